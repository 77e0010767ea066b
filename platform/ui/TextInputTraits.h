// TextInputTraits: what a text input asks of the keyboard: the kind of keys it
// wants (the on-screen keyboard opens on the page for it) and the title of its
// return key (recorded, not drawn). Plain values; any thread.
#pragma once

namespace ui {

enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    EmailAddress,
    DecimalPad
};
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };

// Whether the keyboard type is one of numbers, so the keys open on digits.
constexpr bool wantsDigits(KeyboardType type) {
    return type == KeyboardType::NumbersAndPunctuation || type == KeyboardType::NumberPad ||
           type == KeyboardType::PhonePad || type == KeyboardType::DecimalPad;
}

}  // namespace ui
