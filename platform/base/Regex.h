// Regex: a compiled regular expression with ICU's syntax and semantics, matched
// over UTF-16 so positions agree with the rest of the interface's text handling.
// A Regex is immutable once made and may be shared between threads.
//
//   auto re = base::Regex::make(u"\\[[^\\]]+\\]");
//   for (auto& m : re->allMatches(text)) use(m.range);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Text.h"

namespace base {

class Regex {
public:
    enum Flags : unsigned { None = 0, CaseInsensitive = 1, DotAll = 2, Multiline = 4 };

    struct Match {
        TextRange range;                // the whole match
        std::vector<TextRange> groups;  // capture groups 1..n; {npos, 0} when not taking part
    };
    static constexpr size_t npos = static_cast<size_t>(-1);

    // nullopt when the pattern is not valid.
    static std::optional<Regex> make(std::u16string_view pattern, unsigned flags = None);
    static std::optional<Regex> make(std::string_view utf8Pattern, unsigned flags = None);

    // True when the whole text matches.
    bool matchesWhole(std::u16string_view text) const;
    bool matchesWhole(std::string_view utf8) const;
    std::optional<Match> firstMatch(std::u16string_view text) const;
    std::vector<Match> allMatches(std::u16string_view text) const;

    ~Regex();
    Regex(const Regex&);
    Regex& operator=(const Regex&);
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

private:
    struct Impl;
    explicit Regex(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> impl_;
};

}  // namespace base
