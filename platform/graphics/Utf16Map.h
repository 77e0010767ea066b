// Utf16Map: a UTF-16 text converted to UTF-8 (pango's encoding) with the index maps
// both ways. A lone surrogate becomes U+FFFD (three bytes) and keeps its one UTF-16
// unit, so indices never drift. An index inside a surrogate pair maps to the pair's
// start. Immutable after construction; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gfx {

class Utf16Map {
public:
    explicit Utf16Map(std::u16string_view text);

    const std::string& utf8() const { return utf8_; }
    size_t utf16Length() const { return byteOf_.size() - 1; }
    // UTF-8 byte offset of UTF-16 index `i` (clamped to the end).
    size_t byteOf(size_t i) const;
    // UTF-16 index of UTF-8 byte offset `b` (clamped; a byte inside a sequence maps to
    // the sequence's start).
    size_t unitOf(size_t b) const;

    static std::string toUtf8(std::u16string_view text);
    static std::u16string toUtf16(std::string_view utf8);
    // UTF-16 offsets of every grapheme cluster boundary of `text`, 0 and the length
    // included (ICU's character break rules).
    static std::vector<size_t> graphemeBoundaries(std::u16string_view text);

private:
    std::string utf8_;
    std::vector<size_t> byteOf_;  // size utf16Length()+1
    std::vector<size_t> unitOf_;  // size utf8_.size()+1
};

}  // namespace gfx
