#include "platform/base/UserDefaults.h"

#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/RuntimeCopy.h"

namespace base {

UserDefaults& UserDefaults::standard() {
    static std::mutex mutex;
    // Instances are kept for the process: callers may hold a reference across a
    // change of home (tests only).
    static std::vector<std::unique_ptr<UserDefaults>>* all = new std::vector<std::unique_ptr<UserDefaults>>();
    // The home the last instance belongs to: asked on every read of a setting (a chat
    // row asks several times), so the folder is looked at (a file system call) only
    // when the home changes. Writing the file makes the folder again if it went.
    static std::filesystem::path* home = new std::filesystem::path();
    const std::filesystem::path root = AppHome::root();
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!all->empty() && root == *home) return *all->back();
    }
    std::filesystem::path file = AppHome::preferences() / "defaults.json";
    std::lock_guard<std::mutex> lock(mutex);
    if (all->empty() || all->back()->file() != file) {
        all->push_back(std::make_unique<UserDefaults>(file));
    }
    *home = root;
    return *all->back();
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
}

void UserDefaults::loadLocked() {
    values_ = Json::object();
    dirty_ = false;
    held_ = false;
    if (auto file = readObjectLocked()) values_ = std::move(*file);
    // Kept in the session's runtime folder while the disk was full: it goes home now
    // if there is room.
    if (fromCopy_) {
        dirty_ = true;
        saveLocked();
    }
}

std::optional<Json> UserDefaults::readObjectLocked() {
    // What was kept in the session's runtime folder while the disk was full is newer.
    fromCopy_ = false;
    if (const auto copy = runtimeCopyOf(file_); copy && base::exists(*copy))
        if (auto kept = readFile(*copy)) {
            auto json = parseJson(*kept);
            fromCopy_ = json && json->is_object();
            if (fromCopy_) return std::move(*json);
        }
    auto text = readFile(file_);
    if (!text) {
        std::error_code ec;
        if (!std::filesystem::exists(file_, ec) && !ec) {  // no settings (any more)
            held_ = false;
            return std::nullopt;
        }
        // There, but refused for now (an I/O error, a permission): kept as it is, and
        // read again before anything is written over it.
        if (!held_)
            LOG_WARN("user defaults file cannot be read now ("
                     << text.error().message << "); it is kept as it is and read again before a write");
        held_ = true;
        return std::nullopt;
    }
    held_ = false;
    (void)keepPrivate(file_);  // one written before settings were kept private
    auto json = parseJson(*text);
    if (json && json->is_object()) return std::move(*json);
    // Keep the bad file for inspection (never over one kept before) and start afresh.
    auto aside = setAside(file_);
    LOG_WARN("user defaults file was unreadable; "
             << (aside ? "kept aside as " + aside->filename().string() : std::string("it could not be kept aside")));
    return std::nullopt;
}

void UserDefaults::reload() {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
}

std::optional<Json> UserDefaults::object(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

bool UserDefaults::contains(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.contains(key);
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto v = object(key);
    return v ? stringValue(*v) : std::nullopt;
}

long long UserDefaults::integer(std::string_view key) const {
    auto v = object(key);
    return v ? intValue(*v) : 0;
}

double UserDefaults::number(std::string_view key) const {
    auto v = object(key);
    return v ? doubleValue(*v) : 0.0;
}

bool UserDefaults::boolean(std::string_view key) const {
    auto v = object(key);
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return doubleValue(*v) != 0;
    if (v->is_string()) {
        // A text counts as true when it starts with Y, y, T, t or a non-zero digit.
        const std::string& s = v->get_ref<const std::string&>();
        size_t i = s.find_first_not_of(" \t\n\r");
        if (i == std::string::npos) return false;
        char c = s[i];
        if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
        return leadingInteger(s) != 0;
    }
    return false;
}

std::optional<Json> UserDefaults::array(std::string_view key) const {
    auto v = object(key);
    if (!v || !v->is_array()) return std::nullopt;
    return v;
}

std::optional<Json> UserDefaults::dictionary(std::string_view key) const {
    auto v = object(key);
    if (!v || !v->is_object()) return std::nullopt;
    return v;
}

void UserDefaults::set(std::string_view key, Json value) {
    if (value.is_null()) {
        remove(key);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    values_[std::string(key)] = std::move(value);
    dirty_ = true;
    saveLocked();
}

void UserDefaults::remove(std::string_view key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_ = true;
    saveLocked();
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !dirty_ || saveLocked();
}

bool UserDefaults::saveLocked() {
    if (held_) {
        // The file that could not be read holds the settings: read now, they are kept,
        // under what was set meanwhile; still unreadable, nothing is written over it.
        auto file = readObjectLocked();
        if (held_) return false;
        if (file) {
            for (auto& [key, value] : values_.items()) (*file)[key] = value;
            values_ = std::move(*file);
        }
    }
    // Where the home's disk refuses them (a full disk), they are kept in the session's
    // runtime folder for a start in the same desktop session, and written home at the
    // next chance.
    switch (writeKept(file_, values_.dump(2, ' ', false, Json::error_handler_t::replace))) {
        case KeptAt::File:
            dirty_ = false;
            return true;
        case KeptAt::RuntimeCopy:
            return true;
        case KeptAt::Nowhere:
            break;
    }
    LOG_WARN("user defaults could not be written");
    return false;
}

}  // namespace base
