// SampleData: the stand-in application server's data, loaded from plain JSON files.
// Each "<name>.json" of the data folder is one collection named <name> ("accounts",
// "schools", "classes", "teachers", and whatever later commands add: homework,
// feed posts, library resources, cameras...). Collections are usually arrays of
// objects with string ids.
//
// Shared by the server's handlers: every method is thread-safe and hands out copies.
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Json.h"

namespace standin {

class SampleData {
public:
    // Loads every *.json file of `folder`. On failure returns null and says why
    // (the file and the parse problem) in `error`.
    static std::shared_ptr<SampleData> load(const std::filesystem::path& folder, std::string* error);
    // From {"accounts": [...], "classes": [...]} (tests).
    static std::shared_ptr<SampleData> fromJson(const base::Json& collections);

    // The collection, or an empty array when there is none.
    base::Json collection(const std::string& name) const;
    // The first object of the collection whose `key` holds the text `value`.
    std::optional<base::Json> find(const std::string& name, const std::string& key, const std::string& value) const;
    // Changes a collection in place (made as an empty array when missing).
    void update(const std::string& name, const std::function<void(base::Json&)>& change);
    std::vector<std::string> names() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, base::Json> collections_;
};

}  // namespace standin
