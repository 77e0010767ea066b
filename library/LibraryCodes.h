// LibraryCodes: the fixed values the library's requests carry: the first-level
// category of each screen, the age band codes chosen by their pop-up text, and
// the two-valued request values. Constants and pure functions; any thread.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace library {

struct FirstLevelCategory {
    std::string_view code;  // "cate1Id"
    std::string_view title;
};

class LibraryCodes {
public:
    static constexpr FirstLevelCategory kListening{"1", "宝贝听"};
    static constexpr FirstLevelCategory kWatching{"2", "宝贝看"};
    static constexpr FirstLevelCategory kLearning{"3", "宝贝学"};
    static constexpr FirstLevelCategory kParenting{"4", "育儿经"};
    static constexpr FirstLevelCategory kTeaching{"5", "教研通"};

    // The band texts in the pop-up's order; each one's code is its position + 1.
    static constexpr std::array<std::string_view, 5> kAgeBands{"0-3岁", "3-4岁", "4-5岁", "5-6岁", "全部"};
    // Every age-filtered screen starts at the first band.
    static constexpr std::string_view kFirstAgeCode = "1";
    // The album page lists every band.
    static constexpr std::string_view kAllAgesCode = "5";

    static constexpr std::string_view kLibraryType = "1";
    static constexpr std::string_view kFavourAdd = "0";
    static constexpr std::string_view kFavourRemove = "1";
    // What the age-band lists send for the level-2 category.
    static constexpr std::string_view kAnyLevel2 = "0";

    // The "ageCate" code of a band text; nullopt for a text not in the table
    // (the screen keeps its code).
    static std::optional<std::string_view> ageCodeForBand(std::string_view bandText);
};

}  // namespace library
