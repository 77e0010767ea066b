/*
 * Keeps a short list of search texts in a defaults file for each user. add() reads the stored
 * list, has added() work out the new one and writes it back whole; added() touches no storage.
 * userDefaults() opens a user's file once and gives the same object to later calls.
 */
#include "library/SearchHistory.h"

#include <algorithm>
#include <map>
#include <memory>

#include "frame/AppNames.h"
#include "frame/StringHelper.h"
#include "platform/base/Files.h"
#include "platform/base/UserDefaults.h"

namespace library {
namespace {

constexpr const char* kKey = frame::defaultsKey::kSearchHistory;

}  // namespace

std::vector<std::string> SearchHistory::added(std::vector<std::string> history, const std::string& query) {
    if (query.empty()) return history;
    // A full list loses an entry before the insert, so 8 stay 8: repeating h5 erases h5, while a
    // new text drops h8, the last and so the oldest.
    if (history.size() >= kCapacity) {
        if (std::find(history.begin(), history.end(), query) != history.end())
            std::erase(history, query);
        else
            history.pop_back();
    } else {
        std::erase(history, query);
    }
    history.insert(history.begin(), query);
    return history;
}

base::UserDefaults& SearchHistory::userDefaults(const frame::Helper& parent) {
    // Held by pointer for the life of the process, so a reference handed out stays good when
    // another user's entry is added.
    static std::map<std::string, std::unique_ptr<base::UserDefaults>> byUser;
    const std::string file = frame::StringHelper::getUserPath(parent) + "/Library.defaults";
    auto& defaults = byUser[file];
    // The folder is made before the file in it is opened; a failure to make it is passed over
    // here.
    if (!defaults) {
        (void)base::makePrivateFolders(frame::StringHelper::getUserPath(parent));
        defaults = std::make_unique<base::UserDefaults>(file);
    }
    return *defaults;
}

std::vector<std::string> SearchHistory::read(const frame::Helper& parent) {
    std::vector<std::string> history;
    auto value = userDefaults(parent).object(kKey);
    if (!value || !value->is_array()) return history;
    for (const auto& entry : *value)
        if (entry.is_string()) history.push_back(entry.get<std::string>());
    return history;
}

void SearchHistory::add(const frame::Helper& parent, const std::string& query) {
    // added() would leave the list as it is anyway; returning here also spares the write.
    if (query.empty()) return;
    auto& defaults = userDefaults(parent);
    defaults.set(kKey, base::Json(added(read(parent), query)));
    defaults.synchronize();
}

void SearchHistory::trash(const frame::Helper& parent) {
    auto& defaults = userDefaults(parent);
    defaults.set(kKey, base::Json(""));
    defaults.synchronize();
}

}  // namespace library
