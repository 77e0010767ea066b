// Text: UTF-8 / UTF-16 conversion and the measures the interface works in. Lengths
// and ranges count UTF-16 code units, as text fields and layout do; clusters are
// user-perceived characters (extended grapheme clusters, ICU's rules). Ill-formed
// input becomes U+FFFD rather than failing. Static functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// A (location, length) range in UTF-16 code units.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

class Text {
public:
    static std::u16string toUtf16(std::string_view utf8);
    static std::string toUtf8(std::u16string_view utf16);

    // Length in UTF-16 code units.
    static size_t utf16Length(std::string_view utf8);
    // The UTF-8 text of a UTF-16 range, clamped to the text.
    static std::string substring(std::string_view utf8, TextRange range);

    // Lengths in code units of the clusters of a text, in order (sum = length).
    static std::vector<size_t> clusterLengths(std::u16string_view text);
    // The range of the cluster holding the unit at `index` (index < length).
    static TextRange clusterRangeAt(std::u16string_view text, size_t index);
    // Number of clusters.
    static size_t clusterCount(std::u16string_view text);

    // Upper/lower case of a whole text (locale-neutral).
    static std::string toLower(std::string_view utf8);
    static std::string toUpper(std::string_view utf8);
    // Without leading and trailing white space (Unicode white space, line breaks).
    static std::string trim(std::string_view utf8);
    // The text with & < > " ' written as character references, safe inside HTML
    // content and quoted attributes.
    static std::string htmlEscaped(std::string_view utf8);
};

}  // namespace base
