// CardInfo: one pick-up card: its number as the server knows it and the role code
// ("1".."7") of the person who carries it. A value type.
#pragma once

#include <string>

namespace account {

struct CardInfo {
    std::string cardId;
    std::string role;
};

}  // namespace account
