// MatchItem and range texts: a tappable stretch of a post text (phone number, web
// link, user name) as its range in UTF-16 units, written "{loc, len}" the way the
// layout model and the rich text view pass ranges, and the matched text. Values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Text.h"

namespace classcircle {

using base::TextRange;

// "{3, 11}".
std::string rangeText(TextRange range);
// The range of a range text; {0, 0} for text that is not one.
TextRange rangeFromText(std::string_view text);

struct MatchItem {
    std::string key;       // range text
    std::u16string value;  // the matched text
    TextRange range() const { return rangeFromText(key); }
    bool operator==(const MatchItem&) const = default;
};

}  // namespace classcircle
