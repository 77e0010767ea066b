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

base::UserDefaults& SearchHistory::userDefaults() {
    static std::map<std::string, std::unique_ptr<base::UserDefaults>> byUser;
    const std::string file = frame::StringHelper::getUserPath() + "/Library.defaults";
    auto& defaults = byUser[file];
    if (!defaults) {
        (void)base::makePrivateFolders(frame::StringHelper::getUserPath());
        defaults = std::make_unique<base::UserDefaults>(file);
    }
    return *defaults;
}

std::vector<std::string> SearchHistory::read() {
    std::vector<std::string> history;
    auto value = userDefaults().object(kKey);
    if (!value || !value->is_array()) return history;
    for (const auto& entry : *value)
        if (entry.is_string()) history.push_back(entry.get<std::string>());
    return history;
}

void SearchHistory::add(const std::string& query) {
    if (query.empty()) return;
    auto& defaults = userDefaults();
    defaults.set(kKey, base::Json(added(read(), query)));
    defaults.synchronize();
}

void SearchHistory::trash() {
    auto& defaults = userDefaults();
    defaults.set(kKey, base::Json(""));
    defaults.synchronize();
}

}  // namespace library
