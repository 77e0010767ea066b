// SearchHistory: the user's recent library searches, newest first, at most 8, no
// two equal (texts compared exactly: no trimming, no case folding), kept under
// "HistoryArr" in the parent's own defaults file, so each account on the
// device has its own history. A value that is not an array (the trash button
// stores "") reads as no history. The search page and the results page both add
// to it. Static functions; main thread.
#pragma once

#include <string>
#include <vector>

#include "frame/Helper.h"

namespace base {
class UserDefaults;
}

namespace library {

class SearchHistory {
public:
    static constexpr size_t kCapacity = 8;

    // The history after searching `query`: an empty query changes nothing; a full
    // history drops every entry equal to the query or else its oldest entry; the
    // query then goes to the front.
    static std::vector<std::string> added(std::vector<std::string> history, const std::string& query);

    // The defaults of the parent whose record is given ("<user>/Library.defaults").
    static base::UserDefaults& userDefaults(const frame::Helper& parent);
    static std::vector<std::string> read(const frame::Helper& parent);
    static void add(const frame::Helper& parent, const std::string& query);
    static void trash(const frame::Helper& parent);
};

}  // namespace library
