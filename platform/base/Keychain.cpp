#include "platform/base/Keychain.h"

#include <sys/stat.h>

#include <memory>
#include <vector>

#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/RuntimeCopy.h"

namespace base {

Keychain& Keychain::shared() {
    static std::mutex mutex;
    static auto* all = new std::vector<std::unique_ptr<Keychain>>();
    std::filesystem::path folder = AppHome::library() / "Keychain";
    std::lock_guard<std::mutex> lock(mutex);
    if (all->empty() || all->back()->folder_ != folder) all->push_back(std::make_unique<Keychain>(folder));
    return *all->back();
}

Keychain::Keychain(std::filesystem::path folder) : folder_(std::move(folder)), file_(folder_ / "items.json") {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
}

void Keychain::load() {
    (void)makePrivateFolders(folder_);
    items_.clear();
    bool fromCopy = false;
    auto text = readKept(file_, &fromCopy);
    if (!text) return;
    (void)keepPrivate(file_);  // tighten a file left too open
    auto json = parseJson(*text);
    bool ok = json && json->is_object();
    if (ok) {
        for (const auto& [name, value] : json->items()) {
            if (!value.is_string()) {
                ok = false;
                break;
            }
            items_[name] = value.get<std::string>();
        }
    }
    if (ok) {
        // Kept in the session's runtime folder while the disk was full: it goes home
        // now if there is room.
        if (fromCopy) save();
        return;
    }
    items_.clear();
    // Kept aside (never over a copy kept before); made the owner's alone above, and the
    // move keeps its mode.
    (void)setAside(file_);
    LOG_WARN("keychain file was unreadable; kept aside and started empty");
}

bool Keychain::save() {
    Json json = Json::object();
    for (const auto& [name, value] : items_) json[name] = value;
    (void)makePrivateFolders(folder_);
    dirty_ = true;
    // Where the home's disk refuses it (a full disk), it is kept as privately in the
    // session's runtime folder, for a start in the same desktop session; the file is
    // written at the next chance.
    switch (writeKept(file_, json.dump(-1, ' ', false, Json::error_handler_t::replace))) {
        case KeptAt::File:
            dirty_ = false;
            return true;
        case KeptAt::RuntimeCopy:
            return true;
        case KeptAt::Nowhere:
            break;
    }
    LOG_WARN("keychain could not be written");
    return false;
}

bool Keychain::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !dirty_ || save();
}

std::optional<std::string> Keychain::get(std::string_view name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = items_.find(name);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

bool Keychain::set(std::string_view name, std::string_view value) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_[std::string(name)] = std::string(value);
    return save();
}

bool Keychain::remove(std::string_view name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = items_.find(name);
    if (it == items_.end()) return true;
    items_.erase(it);
    return save();
}

}  // namespace base
