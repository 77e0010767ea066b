// UserDefaults: the application's persisted key/value settings ("account",
// "classList", "ClassId", ...). Values are JSON: texts, numbers, booleans, arrays
// and dictionaries. Every change is written at once to a JSON file in the
// application's home (Library/Preferences/defaults.json), replacing the file
// atomically, so a crash never leaves half a file. A file that reads but is not a
// JSON object is set aside as "<name>.corrupt" and the settings start empty; one that
// cannot be read now (an I/O error, a refused permission) is kept as it is, and read
// again, under what was set meanwhile, before anything is written over it. While the
// home's disk refuses the file (a full disk), the settings are kept in the desktop
// session's runtime folder (RuntimeCopy.h) and go home at the next chance.
//
// standard() follows AppHome::root(): after setRoot() it opens the new home's
// file. Safe from any thread. Secrets never go here (see Keychain).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Json.h"

namespace base {

class UserDefaults {
public:
    static UserDefaults& standard();
    explicit UserDefaults(std::filesystem::path file);

    // The stored value, or nullopt when the key has none.
    std::optional<Json> object(std::string_view key) const;
    bool contains(std::string_view key) const;
    // Loose readings (see Json.h): a number read as text is its decimal text.
    std::optional<std::string> string(std::string_view key) const;
    long long integer(std::string_view key) const;
    double number(std::string_view key) const;
    bool boolean(std::string_view key) const;
    // The value when it is an array (a dictionary); otherwise nullopt.
    std::optional<Json> array(std::string_view key) const;
    std::optional<Json> dictionary(std::string_view key) const;

    // Stores a value; a null value removes the key.
    void set(std::string_view key, Json value);
    void remove(std::string_view key);
    // Writes what is not yet on disk (normally nothing); false when it cannot.
    bool synchronize();
    // Reads the file again, dropping what is in memory (tests).
    void reload();

    const std::filesystem::path& file() const { return file_; }

private:
    bool saveLocked();
    void loadLocked();
    // The file's settings; nullopt when there is none, it is set aside, or it cannot
    // be read now (held_).
    std::optional<Json> readObjectLocked();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    Json values_ = Json::object();
    bool dirty_ = false;
    // The file is there but could not be read (an I/O error, a permission): nothing is
    // written over it until it reads.
    bool held_ = false;
    // The settings were read from the runtime copy (RuntimeCopy.h), not the file.
    bool fromCopy_ = false;
};

}  // namespace base
