// ILRegularExpressionManager: the markup of post texts: emoji codes "[em:N:]",
// mobile numbers and web links, found with ICU-style patterns over UTF-16 (so every
// position is a UTF-16 index), plus the range helpers that cook a text (each emoji
// code becomes one space) and map code ranges onto their slots. Pure functions; any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classcircle/MatchItem.h"

namespace classcircle {

class ILRegularExpressionManager {
public:
    static const std::u16string kEmotionPattern;
    static const std::u16string kMobilePattern;
    static const std::u16string kWebLinkPattern;

    // Every match of `pattern` (case-insensitive) in order; nullopt when the pattern
    // does not compile.
    static std::optional<std::vector<TextRange>> itemIndexesWithPattern(std::u16string_view pattern,
                                                                        std::u16string_view text);
    // Items of the mobile numbers / web links of a cooked text, in text order.
    static std::vector<MatchItem> matchMobileLink(std::u16string_view text);
    static std::vector<MatchItem> matchWebLink(std::u16string_view text);

    // `text` with each range (ascending, non-overlapping) replaced by `replacement`.
    static std::u16string replaceCharactersAtIndexes(std::u16string_view text, const std::vector<TextRange>& ranges,
                                                     std::u16string_view replacement);
    // The texts of capture group `group` of every match; nullopt when the pattern
    // does not compile.
    static std::optional<std::vector<std::u16string>> itemsForPattern(std::u16string_view text,
                                                                      std::u16string_view pattern, size_t group);
    // Where each replacement of length n lies once the ranges were replaced.
    static std::vector<std::string> offsetRangesInArrayBy(const std::vector<TextRange>& ranges, size_t n);

    // The cooked text: every emoji code replaced by one space.
    static std::u16string cook(std::u16string_view raw);
};

}  // namespace classcircle
