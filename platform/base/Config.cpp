/*
 * Keeps settings as texts in one map, built in layers: the built-in JSON, then the environment's
 * file, then later files and single values. Beside the map runs a set of the keys that a layer
 * above the built-in one supplied. One mutex guards both, and a load or a reset prepares its
 * result in local copies before moving it in, so a reader never meets half a layer.
 */
#include "platform/base/Config.h"

#include <cstdlib>

#include "platform/base/ConfigDefaults.h"
#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"

namespace base {

namespace {
// Parses before it writes, so on false the map is untouched. A value that stringValue gives no
// text for is passed over, and its key keeps what it had.
bool overlay(std::map<std::string, std::string, std::less<>>& values, std::string_view text,
             std::set<std::string, std::less<>>* given = nullptr) {
    auto json = parseJson(text);
    if (!json || !json->is_object()) return false;
    for (const auto& [key, value] : json->items()) {
        if (auto s = stringValue(value)) {
            values[key] = *s;
            if (given) given->insert(key);
        }
    }
    return true;
}
}  // namespace

Config& Config::shared() {
    static Config* config = [] {
        auto* c = new Config();
        c->loadEnvironmentFile();
        return c;
    }();
    return *config;
}

bool Config::loadEnvironmentFile() {
    const char* file = std::getenv("CUBBY_CONFIG");
    if (!file || !*file) return false;
    // loadFile takes the mutex itself and the mutex is not recursive, so it must return before the
    // lock below. The text is kept for resetToDefaults to lay over again.
    if (loadFile(file)) {
        auto text = readFile(file);
        std::lock_guard<std::mutex> lock(mutex_);
        environment_ = text ? *text : std::string();
        return true;
    }
    LOG_WARN("configuration file " << file << " could not be read; using the built-in values");
    return false;
}

Config::Config() { resetToDefaults(); }

void Config::resetToDefaults() {
    std::map<std::string, std::string, std::less<>> values;
    // No set is passed here, which is what makes these keys count as built in.
    overlay(values, detail::kConfigDefaultsJson);
    std::set<std::string, std::less<>> given;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!environment_.empty()) overlay(values, environment_, &given);
    values_ = std::move(values);
    given_ = std::move(given);
}

std::string Config::get(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

long long Config::getInt(std::string_view key, long long fallback) const {
    std::string v = get(key);
    size_t i = v.find_first_not_of(" \t");
    if (i != std::string::npos && (v[i] == '+' || v[i] == '-')) ++i;
    // Blanks and one sign may precede the first digit: " -5" goes on to leadingInteger, while "",
    // "+" and "abc1" give the fallback.
    if (i == std::string::npos || i >= v.size() || v[i] < '0' || v[i] > '9') return fallback;
    return leadingInteger(v);
}

void Config::set(std::string_view key, std::string value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[std::string(key)] = std::move(value);
    given_.emplace(key);
}

bool Config::isBuiltIn(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A key that has no value at all also counts as built in.
    return given_.find(key) == given_.end();
}

bool Config::loadFile(const std::filesystem::path& path) {
    auto text = readFile(path);
    if (!text) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto values = values_;
    auto given = given_;
    if (!overlay(values, *text, &given)) return false;
    values_ = std::move(values);
    given_ = std::move(given);
    return true;
}

}  // namespace base
