/*
 * Converts between UTF-16 and UTF-8 and finds grapheme cluster boundaries. The constructor makes
 * two passes: the first writes the UTF-8 text and notes the byte where each unit starts, the
 * second inverts that table so that a byte leads back to its unit. Both tables hold one entry past
 * the last character, so the end of the text maps too. The static functions keep no state; toUtf8
 * builds a whole map and returns just its string.
 */
#include "platform/graphics/Utf16Map.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace gfx {

namespace {

// Checks nothing, so the caller must not pass a surrogate; U+20AC, for example, becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

Utf16Map::Utf16Map(std::u16string_view text) {
    byteOf_.resize(text.size() + 1);
    utf8_.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size();) {
        byteOf_[i] = utf8_.size();
        char16_t u = text[i];
        if (isHigh(u) && i + 1 < text.size() && isLow(text[i + 1])) {
            char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // Both halves get the same byte offset, which is how the second pass recognises a
            // pair. For "a" followed by U+1F600, byteOf_ becomes 0, 1, 1, 5 and unitOf_ becomes 0,
            // 1, 1, 1, 1, 3.
            byteOf_[i + 1] = utf8_.size();
            appendUtf8(utf8_, c);
            i += 2;
        } else {
            // A lone surrogate or NUL cannot go to pango as is.
            char32_t c = (isHigh(u) || isLow(u)) ? 0xFFFD : (u == 0 ? 0xFFFD : char32_t(u));
            appendUtf8(utf8_, c);
            i += 1;
        }
    }
    byteOf_[text.size()] = utf8_.size();
    unitOf_.assign(utf8_.size() + 1, 0);
    size_t unit = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        size_t b = byteOf_[i];
        size_t next = (i + 1 < byteOf_.size()) ? byteOf_[i + 1] : utf8_.size();
        if (next == b) continue;  // high half of a pair: the low half's entry has the start
        unit = (i > 0 && byteOf_[i - 1] == b) ? i - 1 : i;
        for (size_t k = b; k < next; ++k) unitOf_[k] = unit;
    }
    unitOf_[utf8_.size()] = text.size();
}

size_t Utf16Map::byteOf(size_t i) const { return byteOf_[std::min(i, byteOf_.size() - 1)]; }

size_t Utf16Map::unitOf(size_t b) const { return unitOf_[std::min(b, unitOf_.size() - 1)]; }

std::string Utf16Map::toUtf8(std::u16string_view text) { return Utf16Map(text).utf8(); }

std::u16string Utf16Map::toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Stays U+FFFD with a length of 1 when no branch below matches, so a stray or cut-off byte
        // costs one replacement and reading resumes at the very next byte.
        char32_t cp = 0xFFFD;
        size_t len = 1;
        auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && cont(1)) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
            // An overlong form is replaced as a whole: C0 80 gives one U+FFFD, not two.
            if (cp < 0x80) cp = 0xFFFD;
        } else if ((c & 0xF0) == 0xE0 && cont(1) && cont(2)) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        } else if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            len = 4;
            if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // U+1F600 leaves F600 here, which splits into D83D and DE00.
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

std::vector<size_t> Utf16Map::graphemeBoundaries(std::u16string_view text) {
    std::vector<size_t> out{0};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        // Without ICU's iterator every unit counts as a boundary, so a surrogate pair can then be
        // split.
        for (size_t i = 1; i <= text.size(); ++i) out.push_back(i);
        return out;
    }
    // Aliases the caller's characters instead of copying them, so `text` and `s` must both outlive
    // the loop.
    icu::UnicodeString s(false, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
    it->setText(s);
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) out.push_back(static_cast<size_t>(p));
    if (out.back() != text.size()) out.push_back(text.size());
    return out;
}

}  // namespace gfx
