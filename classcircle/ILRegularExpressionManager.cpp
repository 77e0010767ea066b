/*
 * Finds markup in post text with regular expressions and rewrites the text around it. Mobile
 * numbers and web links come out as MatchItems through itemsOf, while callers that pass their own
 * pattern go through caseInsensitive and get plain ranges or group texts. The ranges of one search
 * feed both replaceCharactersAtIndexes and offsetRangesInArrayBy, which use the same running shift
 * and so agree on where each replacement lies. Ranges must therefore be handed on in text order,
 * and they refer to the text before replacement.
 */
#include "classcircle/ILRegularExpressionManager.h"

#include "platform/base/Regex.h"

namespace classcircle {

// At least one digit is required, so "[em::]" stays plain text. Group 1 is the number between the
// colons.
const std::u16string ILRegularExpressionManager::kEmotionPattern = u"\\[em:(\\d+):\\]";
// An optional "(86)" belongs to the match. The prefixes leave out 154, 183 and 184, and nothing
// anchors the ends, so 12 digits in a row still give a match on the first 11.
const std::u16string ILRegularExpressionManager::kMobilePattern = u"(\\(86\\))?(13[0-9]|15[0-35-9]|18[0125-9])\\d{8}";
const std::u16string ILRegularExpressionManager::kWebLinkPattern =
    u"((http[s]{0,1}|ftp)://[a-zA-Z0-9\\.\\-]+\\.([a-zA-Z]{2,4})(:\\d+)?(/[a-zA-Z0-9\\.\\-~!@#$%^&*+?:_/=<>]*)?)"
    u"|(www.[a-zA-Z0-9\\.\\-]+\\.([a-zA-Z]{2,4})(:\\d+)?(/[a-zA-Z0-9\\.\\-~!@#$%^&*+?:_/=<>]*)?)";

namespace {

// The three patterns are fixed; each is compiled once.
const base::Regex& emotionRegex() {
    // The result of make is dereferenced unchecked here and in the two functions below, so an
    // edited pattern must still compile.
    static const base::Regex re =
        *base::Regex::make(ILRegularExpressionManager::kEmotionPattern, base::Regex::CaseInsensitive);
    return re;
}
const base::Regex& mobileRegex() {
    static const base::Regex re = *base::Regex::make(ILRegularExpressionManager::kMobilePattern,
                                                     base::Regex::CaseInsensitive | base::Regex::DotAll);
    return re;
}
const base::Regex& linkRegex() {
    static const base::Regex re = *base::Regex::make(ILRegularExpressionManager::kWebLinkPattern,
                                                     base::Regex::CaseInsensitive | base::Regex::DotAll);
    return re;
}

// The pattern is compared by content, so the emoji pattern gets a copy of the compiled regex and
// other patterns are compiled on each call.
std::optional<base::Regex> caseInsensitive(std::u16string_view pattern) {
    if (pattern == ILRegularExpressionManager::kEmotionPattern) return emotionRegex();
    return base::Regex::make(pattern, base::Regex::CaseInsensitive);
}

std::vector<MatchItem> itemsOf(const base::Regex& re, std::u16string_view text) {
    std::vector<MatchItem> items;
    for (const auto& m : re.allMatches(text))
        items.push_back({rangeText(m.range), std::u16string(text.substr(m.range.location, m.range.length))});
    return items;
}

}  // namespace

std::optional<std::vector<TextRange>> ILRegularExpressionManager::itemIndexesWithPattern(std::u16string_view pattern,
                                                                                         std::u16string_view text) {
    std::optional<base::Regex> re = caseInsensitive(pattern);
    if (!re) return std::nullopt;
    std::vector<TextRange> ranges;
    for (const auto& m : re->allMatches(text)) ranges.push_back(m.range);
    return ranges;
}

std::vector<MatchItem> ILRegularExpressionManager::matchMobileLink(std::u16string_view text) {
    return itemsOf(mobileRegex(), text);
}

std::vector<MatchItem> ILRegularExpressionManager::matchWebLink(std::u16string_view text) {
    return itemsOf(linkRegex(), text);
}

// `shift` is how much shorter `out` has become than `text`. For ranges {3, 8} and {12, 7} and a
// one-space replacement, the first goes in at 3, shift becomes 7, and the second goes in at 12 - 7
// = 5. A replacement longer than its range makes shift wrap around, and the unsigned subtraction
// wraps back to the right position.
std::u16string ILRegularExpressionManager::replaceCharactersAtIndexes(std::u16string_view text,
                                                                      const std::vector<TextRange>& ranges,
                                                                      std::u16string_view replacement) {
    std::u16string out(text);
    size_t shift = 0;
    for (const TextRange& r : ranges) {
        size_t at = r.location - shift;
        if (at > out.size()) break;  // outside the contract: ranges must be ascending
        out.replace(at, r.length, replacement);
        shift += r.length - replacement.size();
    }
    return out;
}

std::optional<std::vector<std::u16string>> ILRegularExpressionManager::itemsForPattern(std::u16string_view text,
                                                                                       std::u16string_view pattern,
                                                                                       size_t group) {
    std::optional<base::Regex> re = caseInsensitive(pattern);
    if (!re) return std::nullopt;
    std::vector<std::u16string> out;
    for (const auto& m : re->allMatches(text)) {
        // Group 0 is the whole match; m.groups starts at group 1, hence the index group - 1.
        if (group == 0) {
            out.emplace_back(text.substr(m.range.location, m.range.length));
        } else if (group <= m.groups.size() && m.groups[group - 1].location != base::Regex::npos) {
            const TextRange& g = m.groups[group - 1];
            out.emplace_back(text.substr(g.location, g.length));
        } else {
            // An unused or nonexistent group still adds an empty string, so the result keeps one
            // entry per match and lines up with itemIndexesWithPattern.
            out.emplace_back();
        }
    }
    return out;
}

// n must be the length of the replacement that was used. Ranges {3, 8} and {12, 7} with n = 1 give
// "{3, 1}" and "{5, 1}".
std::vector<std::string> ILRegularExpressionManager::offsetRangesInArrayBy(const std::vector<TextRange>& ranges,
                                                                           size_t n) {
    std::vector<std::string> out;
    size_t shift = 0;
    for (const TextRange& r : ranges) {
        out.push_back(rangeText({r.location - shift, n}));
        shift += r.length - n;
    }
    return out;
}

std::u16string ILRegularExpressionManager::cook(std::u16string_view raw) {
    auto codes = itemIndexesWithPattern(kEmotionPattern, raw);
    return replaceCharactersAtIndexes(raw, codes.value_or(std::vector<TextRange>{}), u" ");
}

}  // namespace classcircle
