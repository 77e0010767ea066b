/*
 * Converts, measures and cuts text through ICU. The methods that take UTF-8 and need code units or
 * case rules decode it to an icu::UnicodeString first, and encode again when they return text. The
 * cluster methods take UTF-16: boundaries walks a whole text for clusterLengths and clusterCount,
 * while clusterRangeAt looks only around one index with an iterator of its own. Those iterators
 * are kept per thread and outlive each call, so both functions detach them from the caller's text
 * before returning.
 */
#include "platform/base/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

namespace base {

namespace {
icu::UnicodeString fromUtf8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::u16string toStd(const icu::UnicodeString& u) {
    // The length is passed explicitly because ICU's buffer need not end in a NUL, and a NUL inside
    // the text must survive.
    return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<size_t>(u.length()));
}

// Cluster boundaries of `text` (0 and length included).
std::vector<size_t> boundaries(std::u16string_view text) {
    // The leading 0 makes each cluster length a difference of two neighbours, and keeps the list
    // from ever being empty.
    std::vector<size_t> out{0};
    if (text.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    // One break iterator per thread: creating one is costly.
    thread_local std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without an iterator each code unit counts as its own cluster, so callers still get lengths
    // that add up to the text.
    if (!it) {
        for (size_t i = 1; i <= text.size(); ++i) out.push_back(i);
        return out;
    }
    // This constructor aliases the caller's buffer instead of copying it; false says that the
    // buffer need not be NUL-terminated.
    icu::UnicodeString u(false, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
    it->setText(u);
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) out.push_back(static_cast<size_t>(b));
    // The iterator keeps a reference to its text: leave it one that lives on.
    static const icu::UnicodeString kNoText;
    it->setText(kNoText);
    return out;
}
}  // namespace

std::u16string Text::toUtf16(std::string_view utf8) { return toStd(fromUtf8(utf8)); }

std::string Text::toUtf8(std::u16string_view utf16) {
    icu::UnicodeString u(false, reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()));
    std::string out;
    u.toUTF8String(out);
    return out;
}

size_t Text::utf16Length(std::string_view utf8) { return static_cast<size_t>(fromUtf8(utf8).length()); }

std::string Text::substring(std::string_view utf8, TextRange range) {
    icu::UnicodeString u = fromUtf8(utf8);
    size_t len = static_cast<size_t>(u.length());
    size_t start = std::min(range.location, len);
    // start is clamped first, so len - start cannot wrap, and location + length is never added up,
    // which could overflow. For {3, 10} in a text of 5 units, count is 2.
    size_t count = std::min(range.length, len - start);
    std::string out;
    u.tempSubString(static_cast<int32_t>(start), static_cast<int32_t>(count)).toUTF8String(out);
    return out;
}

std::vector<size_t> Text::clusterLengths(std::u16string_view text) {
    std::vector<size_t> b = boundaries(text);
    std::vector<size_t> out;
    // For "a😀b" the boundaries 0, 1, 3, 4 give the lengths 1, 2, 1.
    for (size_t i = 1; i < b.size(); ++i) out.push_back(b[i] - b[i - 1]);
    return out;
}

TextRange Text::clusterRangeAt(std::u16string_view text, size_t index) {
    // An index at or past the end gets an empty range at the end, so the search below has a
    // boundary after the index to find.
    if (index >= text.size()) return {text.size(), 0};
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!it) return {index, 1};
    // The iterator finds the boundaries around `index` from the text near it, not
    // from the text's start: the cost does not grow with the text.
    icu::UnicodeString u(false, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
    it->setText(u);
    // The first boundary after the index ends the cluster, and the one before that starts it. In
    // "a😀b", index 2 gives end 3 and start 1.
    const int32_t end = it->following(static_cast<int32_t>(index));
    const int32_t start = it->preceding(end);
    static const icu::UnicodeString kNoText;
    it->setText(kNoText);
    return {static_cast<size_t>(start), static_cast<size_t>(end - start)};
}

size_t Text::clusterCount(std::u16string_view text) { return boundaries(text).size() - 1; }

std::string Text::toLower(std::string_view utf8) {
    std::string out;
    // The root locale keeps the result the same on every device; under Turkish rules, for one, 'I'
    // would not become 'i'.
    fromUtf8(utf8).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::string Text::toUpper(std::string_view utf8) {
    std::string out;
    fromUtf8(utf8).toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::string Text::trim(std::string_view utf8) {
    icu::UnicodeString u = fromUtf8(utf8);
    // Both ends move by whole code points, so a surrogate pair is not split. For a text of white
    // space alone they meet and the result is empty.
    int32_t start = 0, end = u.length();
    while (start < end && u_isUWhiteSpace(u.char32At(start))) start = u.moveIndex32(start, 1);
    while (end > start) {
        // end is exclusive, so the code point to test is the one before it.
        int32_t prev = u.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(u.char32At(prev))) break;
        end = prev;
    }
    std::string out;
    u.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

std::string Text::htmlEscaped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Going byte by byte is enough: the bytes of a multi-byte UTF-8 character are all 0x80 or
    // above and cannot match these ASCII cases. Output is not scanned again, so the '&' of an
    // added reference is not escaped twice.
    for (char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace base
