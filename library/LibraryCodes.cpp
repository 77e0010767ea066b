/*
 * Finds a band's code by exact text and position: "4-5岁" stands at index 2, which gives "3".
 */
#include "library/LibraryCodes.h"

namespace library {

std::optional<std::string_view> LibraryCodes::ageCodeForBand(std::string_view bandText) {
    static constexpr std::array<std::string_view, 5> codes{"1", "2", "3", "4", "5"};
    for (size_t i = 0; i < kAgeBands.size(); ++i)
        if (kAgeBands[i] == bandText) return codes[i];
    return std::nullopt;
}

}  // namespace library
