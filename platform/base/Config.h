// Config: the build-time settings of the application (server addresses, the
// messaging application key, the push client's id, key and secret, ...). The
// defaults are built into the binary from resources/config/cubby.json; the file
// named by $CUBBY_CONFIG, when set, overrides them at first use, and a run or a
// test may override single values with set(). Values are never logged.
// Safe from any thread.
//
// Keys: "appServerBase", "naviAddress", "uploadHost", "uploadPort", "imAppKey",
// "bundleId", "desKey", "pushAppId", "pushAppKey", "pushAppSecret",
// "publicServicePortrait" (an address, or a path on the application server),
// "onScreenKeyboard" ("pinned": its keys stay while a desktop's keyboard types;
// "auto": they slide away then), "soundOutput" and "microphone" (the sound device
// or fixtures: media/SoundOutput.h, media/Microphone.h).
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace base {

class Config {
public:
    static Config& shared();

    // The value of a key; "" when it has none.
    std::string get(std::string_view key) const;
    // The value's leading integer, or `fallback` when it does not start with one.
    long long getInt(std::string_view key, long long fallback = 0) const;
    void set(std::string_view key, std::string value);
    // True while the key holds its built-in value: neither a file nor set() gave it one
    // (the application tells so whether a server was configured).
    bool isBuiltIn(std::string_view key) const;
    // Overlays the keys of a JSON object file (texts and numbers). False, with
    // nothing changed, when the file cannot be read or is not a JSON object.
    bool loadFile(const std::filesystem::path& path);
    // Overlays the file named by $CUBBY_CONFIG; false when the variable is unset
    // or the file cannot be used. shared() does this once when first asked.
    bool loadEnvironmentFile();
    // Back to the built-in defaults and the $CUBBY_CONFIG file's values, which are
    // this run's (tests: the fixtures the test programs are started with).
    void resetToDefaults();

    Config();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> values_;
    std::string environment_;  // the $CUBBY_CONFIG file's text, once loaded
    std::set<std::string, std::less<>> given_;
};

}  // namespace base
