/*
 * Keeps named JSON collections in memory, filled from a folder of .json files or from one JSON
 * object. Both ways of filling work on a new object that no other thread can see yet, so they take
 * no lock. After that every access holds the mutex: reads hand out copies, and changes go through
 * update.
 */
#include "standin/appserver/SampleData.h"

#include <algorithm>

#include "platform/base/Files.h"

namespace standin {

std::shared_ptr<SampleData> SampleData::load(const std::filesystem::path& folder, std::string* error) {
    auto data = std::make_shared<SampleData>();
    std::error_code ec;
    // With an error code, a missing folder gives false instead of an exception.
    if (!std::filesystem::is_directory(folder, ec)) {
        if (error) *error = "no data folder at " + folder.string();
        return nullptr;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting makes the first file reported as bad the same on
    // each run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const auto text = base::readFile(file);
        if (!text) {
            if (error) *error = "cannot read " + file.string();
            return nullptr;
        }
        auto parsed = base::parseJson(*text);
        if (!parsed) {
            if (error) *error = "not valid JSON: " + file.string();
            return nullptr;
        }
        // The file name without its extension becomes the collection's name: "library_users.json"
        // fills "library_users". One bad file fails the whole load, so no partly filled store is
        // returned.
        data->collections_[file.stem().string()] = std::move(*parsed);
    }
    return data;
}

std::shared_ptr<SampleData> SampleData::fromJson(const base::Json& collections) {
    auto data = std::make_shared<SampleData>();
    // Anything but an object gives an empty store, not an error.
    if (collections.is_object()) {
        for (const auto& [name, value] : collections.items()) data->collections_[name] = value;
    }
    return data;
}

base::Json SampleData::collection(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = collections_.find(name);
    // An unknown name reads as an empty array, so callers can loop without a check.
    return it == collections_.end() ? base::Json::array() : it->second;
}

std::optional<base::Json> SampleData::find(const std::string& name, const std::string& key,
                                           const std::string& value) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = collections_.find(name);
    if (it == collections_.end() || !it->second.is_array()) return std::nullopt;
    for (const auto& item : it->second) {
        if (!item.is_object()) continue;
        const auto field = item.find(key);
        // Values are compared as text and the first match wins.
        if (field != item.end() && base::stringValue(*field) == value) return item;
    }
    return std::nullopt;
}

void SampleData::update(const std::string& name, const std::function<void(base::Json&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto [it, inserted] = collections_.try_emplace(name, base::Json::array());
    // Runs with the mutex held, so the callback must not call this store again: the mutex is not
    // recursive. An unknown name starts as an empty array and stays in the store.
    change(it->second);
}

std::vector<std::string> SampleData::names() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, value] : collections_) out.push_back(name);
    return out;
}

}  // namespace standin
