/*
 * Finds web links and phone numbers in UTF-16 text by one pass from left to right. At each
 * position matches() tries linkAt, then phoneAt; each checks the character before, reads as far as
 * its grammar allows, and then judges the end. A hit moves the scan past itself, so results come
 * in text order and do not overlap. The helpers pass positions along, and an empty optional means
 * that the form does not begin there.
 */
#include "platform/base/DataDetector.h"

#include <algorithm>
#include <array>
#include <optional>

namespace base {

namespace {

using View = std::u16string_view;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLatin(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAlnum(char16_t c) { return isDigit(c) || isLatin(c); }
bool isHostChar(char16_t c) { return isAlnum(c) || c == u'-'; }
bool isUrlChar(char16_t c) {
    if (isAlnum(c)) return true;
    return c < 128 && std::u16string_view(u"-._~:/?#[]@!$&'()*+,;=%").find(c) != View::npos;
}
char16_t lowerUtf16(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }

// The prefix must be in lower case already, as only the text is folded. `at` must not exceed the
// text's size, or the subtraction wraps round.
bool startsWithNoCase(View text, size_t at, View prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (size_t k = 0; k < prefix.size(); ++k)
        if (lowerUtf16(text[at + k]) != prefix[k]) return false;
    return true;
}

// Top-level domains a bare address may end in; a longer list would turn ordinary
// "word.word" text into links.
bool isKnownTld(View label) {
    static constexpr std::array<View, 24> kTlds = {u"com", u"cn", u"net", u"org", u"edu", u"gov", u"info", u"io",
                                                   u"me",  u"cc", u"tv",  u"co",  u"biz", u"hk",  u"tw",   u"jp",
                                                   u"uk",  u"us", u"de",  u"fr",  u"ru",  u"app", u"top",  u"xyz"};
    std::u16string l;
    for (char16_t c : label) l += lowerUtf16(c);
    return std::find(kTlds.begin(), kTlds.end(), View(l)) != kTlds.end();
}

size_t scanUrl(View text, size_t i) {
    while (i < text.size() && isUrlChar(text[i])) ++i;
    return i;
}

// Drops trailing punctuation that ends a sentence rather than the address.
size_t trimUrlEnd(View text, size_t start, size_t end) {
    while (end > start) {
        const char16_t c = text[end - 1];
        if (View(u".,;:!?'\"").find(c) != View::npos) {
            --end;
            continue;
        }
        if (c == u')' || c == u']') {
            const char16_t open = c == u')' ? u'(' : u'[';
            const auto part = text.substr(start, end - start);
            // A closing bracket goes only while it outnumbers the opening ones inside the link, so
            // the balanced "x_(y)" keeps its own.
            if (std::count(part.begin(), part.end(), open) < std::count(part.begin(), part.end(), c)) {
                --end;
                continue;
            }
        }
        break;
    }
    return end;
}

// The end of a host name "label(.label)+" at `i`, and where its last label starts.
std::optional<std::pair<size_t, size_t>> scanHost(View text, size_t i) {
    size_t j = i, lastLabel = i, dots = 0;
    for (;;) {
        const size_t labelStart = j;
        while (j < text.size() && isHostChar(text[j])) ++j;
        if (j == labelStart) return std::nullopt;
        lastLabel = labelStart;
        // A dot joins the host only if a label follows it, so the full stop in "See a.com." stays
        // outside.
        if (j + 1 < text.size() && text[j] == u'.' && isHostChar(text[j + 1])) {
            ++j;
            ++dots;
            continue;
        }
        break;
    }
    if (dots == 0) return std::nullopt;
    return std::make_pair(j, lastLabel);
}

std::optional<TextCheckingResult> linkAt(View text, size_t i) {
    if (i > 0) {
        const char16_t p = text[i - 1];
        if (isAlnum(p) || p == u'.' || p == u'-' || p == u'@' || p == u'_' || p == u'/') return std::nullopt;
    }
    size_t end = 0;
    bool hasScheme = false;
    for (View scheme : {View(u"http://"), View(u"https://"), View(u"ftp://")}) {
        if (startsWithNoCase(text, i, scheme)) {
            // A scheme with nothing usable behind it ends the attempt; it is not tried again as a
            // bare host.
            if (i + scheme.size() >= text.size() || !isAlnum(text[i + scheme.size()])) return std::nullopt;
            end = scanUrl(text, i + scheme.size());
            hasScheme = true;
            break;
        }
    }
    if (!hasScheme) {
        auto host = scanHost(text, i);
        if (!host) return std::nullopt;
        const auto [hostEnd, lastLabel] = *host;
        if (hostEnd < text.size() && text[hostEnd] == u'@') return std::nullopt;  // an e-mail's local part
        const bool www = startsWithNoCase(text, i, u"www.");
        if (!www && !isKnownTld(text.substr(lastLabel, hostEnd - lastLabel))) return std::nullopt;
        end = hostEnd;
        // The colon is taken only with a digit after it: "a.com:8080" keeps its port, "a.com: yes"
        // ends at the host.
        if (end + 1 < text.size() && text[end] == u':' && isDigit(text[end + 1])) {
            ++end;
            while (end < text.size() && isDigit(text[end])) ++end;
        }
        if (end < text.size() && (text[end] == u'/' || text[end] == u'?' || text[end] == u'#'))
            end = scanUrl(text, end);
    }
    end = trimUrlEnd(text, i, end);
    if (end <= i) return std::nullopt;
    TextCheckingResult r{TextCheckingType::Link, {i, end - i}, {}, {}};
    const std::string written = Text::toUtf8(text.substr(i, end - i));
    r.url = hasScheme ? written : "http://" + written;
    return r;
}

// Reads `n` digits at `j`; the position after them, or nullopt.
std::optional<size_t> digits(View text, size_t j, size_t n) {
    // Does not look at what follows the n digits; a longer run is refused later by endsCleanly.
    for (size_t k = 0; k < n; ++k)
        if (j + k >= text.size() || !isDigit(text[j + k])) return std::nullopt;
    return j + n;
}

std::optional<size_t> separator(View text, size_t j) {
    if (j < text.size() && (text[j] == u' ' || text[j] == u'-')) return j + 1;
    return std::nullopt;
}

// Digit groups with optional single separators between them: {3, 4, 4} reads
// "13800138000", "138 0013 8000" and "138-0013-8000", but not a mix of run-on and
// separated groups.
std::optional<size_t> groups(View text, size_t j, std::initializer_list<size_t> sizes) {
    size_t total = 0;
    for (size_t s : sizes) total += s;
    // The unbroken form is tried first. After that each gap needs its separator, so "138 00138000"
    // fails where the third group should be set off.
    if (auto whole = digits(text, j, total)) return whole;
    size_t k = j;
    bool first = true;
    for (size_t s : sizes) {
        if (!first) {
            auto sep = separator(text, k);
            if (!sep) return std::nullopt;
            k = *sep;
        }
        auto d = digits(text, k, s);
        if (!d) return std::nullopt;
        k = *d;
        first = false;
    }
    return k;
}

// Eleven digits beginning with 1 and then 3 to 9.
std::optional<size_t> mobile(View text, size_t j) {
    if (j + 1 >= text.size() || text[j] != u'1' || text[j + 1] < u'3' || text[j + 1] > u'9') return std::nullopt;
    return groups(text, j, {3, 4, 4});
}

// Needs i inside the text. The forms are tried in turn and the first that fits decides the end:
// for "+86 138-0013-8000" the code takes 3 characters, the blank 1 and the number 13, so the end
// is 17.
std::optional<size_t> phoneEnd(View text, size_t i) {
    // Country code, then a mobile number.
    for (View cc : {View(u"(+86)"), View(u"+86"), View(u"86")}) {
        if (text.substr(i, cc.size()) != cc) continue;
        size_t j = i + cc.size();
        if (auto sep = separator(text, j)) j = *sep;
        if (auto end = mobile(text, j)) return end;
    }
    if (auto end = mobile(text, i)) return end;
    // Landline with an area code.
    if (text[i] == u'(') {
        // Four digits are tried before three; for "(010)12345678" the fourth character is ")", so
        // the second round reads it.
        for (size_t area : {4u, 3u}) {
            auto a = digits(text, i + 1, area);
            if (!a || text[i + 1] != u'0' || *a >= text.size() || text[*a] != u')') continue;
            size_t j = *a + 1;
            if (j < text.size() && text[j] == u' ') ++j;
            // Eight before seven: stopping after seven digits of an eight-digit number would leave
            // a digit behind, and endsCleanly would refuse the match.
            for (size_t n : {8u, 7u})
                if (auto end = digits(text, j, n)) return end;
        }
    }
    if (text[i] == u'0') {
        for (size_t area : {4u, 3u}) {
            auto a = digits(text, i, area);
            if (!a) continue;
            // Without brackets the separator is required, so "010-12345678" is read and
            // "01012345678" is not.
            auto sep = separator(text, *a);
            if (!sep) continue;
            for (size_t n : {8u, 7u})
                if (auto end = digits(text, *sep, n)) return end;
        }
    }
    // Service numbers.
    if (text.substr(i, 3) == u"400" || text.substr(i, 3) == u"800") return groups(text, i, {3, 3, 4});
    return std::nullopt;
}

// Rejects a number that is merely the front of a longer run: twelve digits starting "138" match
// eleven in mobile(), and the twelfth fails here. Punctuation with no digit after it is a clean
// end, so "13800138000." still counts.
bool endsCleanly(View text, size_t end) {
    if (end >= text.size()) return true;
    const char16_t c = text[end];
    if (isAlnum(c)) return false;
    // "010-12345678-9" or "138.0013.8000.1": the run goes on.
    if ((c == u'-' || c == u'.' || c == u':' || c == u'/') && end + 1 < text.size() && isDigit(text[end + 1]))
        return false;
    return true;
}

std::optional<TextCheckingResult> phoneAt(View text, size_t i) {
    const char16_t c = text[i];
    if (!isDigit(c) && c != u'+' && c != u'(') return std::nullopt;
    if (i > 0) {
        // Once a position is refused, the scan goes on inside the same run; this check stops it
        // from picking up the tail of a longer number, or digits within a path.
        const char16_t p = text[i - 1];
        if (isAlnum(p) || p == u'.' || p == u'+' || p == u'/' || p == u':' || p == u'-' || p == u'_')
            return std::nullopt;
    }
    auto end = phoneEnd(text, i);
    if (!end || !endsCleanly(text, *end)) return std::nullopt;
    TextCheckingResult r{TextCheckingType::PhoneNumber, {i, *end - i}, {}, {}};
    r.phoneNumber = Text::toUtf8(text.substr(i, *end - i));
    return r;
}

}  // namespace

std::vector<TextCheckingResult> DataDetector::matches(std::u16string_view text, uint64_t types) {
    const bool links = types & static_cast<uint64_t>(TextCheckingType::Link);
    const bool phones = types & static_cast<uint64_t>(TextCheckingType::PhoneNumber);
    std::vector<TextCheckingResult> out;
    size_t i = 0;
    while (i < text.size()) {
        std::optional<TextCheckingResult> found;
        if (links) found = linkAt(text, i);
        if (!found && phones) found = phoneAt(text, i);
        if (found) {
            // Continues right after the match, which is never empty, so the loop always advances.
            i = found->range.end();
            out.push_back(std::move(*found));
            continue;
        }
        // The start rules above keep a match from beginning inside a word
        // ("abc13800138000", "x.com" inside "ax.com").
        ++i;
    }
    return out;
}

// The ranges still count UTF-16 units, not bytes of the argument: in "é a.com" the link starts at
// 2, though at byte 3 of the UTF-8 text.
std::vector<TextCheckingResult> DataDetector::matches(std::string_view utf8, uint64_t types) {
    return matches(std::u16string_view(Text::toUtf16(utf8)), types);
}

}  // namespace base
