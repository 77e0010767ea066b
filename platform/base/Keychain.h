// Keychain: the store for secrets (the remembered password), kept apart from the
// user defaults in an owner-only file (0600) inside a private folder (0700) of the
// application's home: Library/Keychain/items.json (while the home's disk refuses it,
// the same file in the desktop session's runtime folder, as privately: RuntimeCopy.h).
// Values are never logged. A file that cannot be read is set aside as
// "items.json.corrupt" and the store starts empty.
//
// shared() follows AppHome::root() like UserDefaults::standard(). Safe from any
// thread.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace base {

class Keychain {
public:
    static Keychain& shared();
    // `folder` is the private folder; it is made (0700) when missing.
    explicit Keychain(std::filesystem::path folder);

    std::optional<std::string> get(std::string_view name) const;
    // False when the item could not be written (a full disk, and no runtime folder to
    // take it; see RuntimeCopy.h): the value is still kept in memory for this run, and
    // written with the next write that can be made (any change, or synchronize). Kept
    // in the runtime copy, it is written home at the next chance too.
    bool set(std::string_view name, std::string_view value);
    bool remove(std::string_view name);
    // Writes what is not yet in its file (normally nothing); false when it can be kept
    // nowhere.
    bool synchronize();

    const std::filesystem::path& file() const { return file_; }

private:
    void load();
    bool save();

    const std::filesystem::path folder_;
    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> items_;
    // Items changed in memory that the disk has not had yet.
    bool dirty_ = false;
};

}  // namespace base
