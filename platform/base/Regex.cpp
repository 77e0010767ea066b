/*
 * Compiles patterns through ICU and runs them over UTF-16 text. Both make() overloads end in one
 * compile step, and its result sits behind a shared pointer, so copies of a Regex share one
 * compiled pattern. Each matching call builds its own ICU matcher over an alias of the caller's
 * text, which keeps the match position out of the shared pattern. Alias and matcher must not
 * outlive that text, and neither leaves the method that made it.
 */
#include "platform/base/Regex.h"

#include <unicode/regex.h>

namespace base {

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

Regex::Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
Regex::~Regex() = default;
Regex::Regex(const Regex&) = default;
Regex& Regex::operator=(const Regex&) = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::optional<Regex> Regex::make(std::u16string_view pattern, unsigned flags) {
    uint32_t icuFlags = 0;
    if (flags & CaseInsensitive) icuFlags |= UREGEX_CASE_INSENSITIVE;
    if (flags & DotAll) icuFlags |= UREGEX_DOTALL;
    if (flags & Multiline) icuFlags |= UREGEX_MULTILINE;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    icu::UnicodeString p(reinterpret_cast<const UChar*>(pattern.data()), static_cast<int32_t>(pattern.size()));
    auto impl = std::make_shared<Impl>();
    impl->pattern.reset(icu::RegexPattern::compile(p, icuFlags, parseError, status));
    if (U_FAILURE(status) || !impl->pattern) return std::nullopt;
    return Regex(std::move(impl));
}

std::optional<Regex> Regex::make(std::string_view utf8Pattern, unsigned flags) {
    // The converted text has to last until make() returns, and within this one expression it does.
    return make(std::u16string_view(Text::toUtf16(utf8Pattern)), flags);
}

namespace {
// A matcher over the caller's text (not copied; it must outlive the matcher).
std::unique_ptr<icu::RegexMatcher> matcherFor(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
    if (U_FAILURE(status)) return nullptr;
    return m;
}

// The matcher must stand on a match just found. ICU's ends are exclusive while a range is start
// and length, so a match from 2 to 5 becomes {2, 3}.
Regex::Match currentMatch(icu::RegexMatcher& m) {
    UErrorCode status = U_ZERO_ERROR;
    Regex::Match match;
    int32_t s = m.start(status), e = m.end(status);
    match.range = {static_cast<size_t>(s), static_cast<size_t>(e - s)};
    for (int32_t g = 1; g <= m.groupCount(); ++g) {
        int32_t gs = m.start(g, status), ge = m.end(g, status);
        // ICU gives -1 for a group that took no part. With (a)|(b) over "b", group 1 becomes
        // {npos, 0} and group 2 {0, 1}, so groups[g - 1] stays group g.
        if (gs < 0) {
            match.groups.push_back({Regex::npos, 0});
        } else {
            match.groups.push_back({static_cast<size_t>(gs), static_cast<size_t>(ge - gs)});
        }
    }
    return match;
}

// Wraps the text without copying it; false tells ICU that no terminating NUL is promised.
icu::UnicodeString alias(std::u16string_view text) {
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
}
}  // namespace

bool Regex::matchesWhole(std::u16string_view text) const {
    icu::UnicodeString u = alias(text);
    auto m = matcherFor(*impl_->pattern, u);
    if (!m) return false;
    UErrorCode status = U_ZERO_ERROR;
    // Unlike find(), this needs the match to span the text: a+ finds "aa" in "aab" but does not
    // match it whole.
    bool ok = m->matches(status);
    return U_SUCCESS(status) && ok;
}

bool Regex::matchesWhole(std::string_view utf8) const { return matchesWhole(std::u16string_view(Text::toUtf16(utf8))); }

std::optional<Regex::Match> Regex::firstMatch(std::u16string_view text) const {
    icu::UnicodeString u = alias(text);
    auto m = matcherFor(*impl_->pattern, u);
    if (!m || !m->find()) return std::nullopt;
    return currentMatch(*m);
}

std::vector<Regex::Match> Regex::allMatches(std::u16string_view text) const {
    std::vector<Regex::Match> out;
    icu::UnicodeString u = alias(text);
    auto m = matcherFor(*impl_->pattern, u);
    if (!m) return out;
    // ICU moves past empty matches itself, so this loop always ends.
    while (m->find()) out.push_back(currentMatch(*m));
    return out;
}

}  // namespace base
