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

// How a desktop's own keyboard types into a text input: through its input method,
// which may compose (Composed), or key by key, each key typing its character and
// nothing ever composed or shown half-made (Plain: a password, a field of digits);
// None where no text input has the focus.
enum class TextEntry { None, Composed, Plain };

// Whether a text input of the keyboard type takes the character: a number pad
// digits alone, a phone pad digits, "*", "#" and "+", a decimal pad digits and ".";
// every other type any character.
constexpr bool acceptsCharacter(KeyboardType type, char32_t c) {
    const bool digit = c >= U'0' && c <= U'9';
    switch (type) {
        case KeyboardType::NumberPad:
            return digit;
        case KeyboardType::PhonePad:
            return digit || c == U'*' || c == U'#' || c == U'+';
        case KeyboardType::DecimalPad:
            return digit || c == U'.';
        default:
            return true;
    }
}
// Whether the keyboard type takes only digits and a few signs: never composed.
constexpr bool takesDigitsOnly(KeyboardType type) {
    return type == KeyboardType::NumberPad || type == KeyboardType::PhonePad || type == KeyboardType::DecimalPad;
}

// Whether the keyboard type is one of numbers, so the keys open on digits.
constexpr bool wantsDigits(KeyboardType type) {
    return type == KeyboardType::NumbersAndPunctuation || type == KeyboardType::NumberPad ||
           type == KeyboardType::PhonePad || type == KeyboardType::DecimalPad;
}

}  // namespace ui
