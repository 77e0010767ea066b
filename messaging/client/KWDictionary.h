// KWDictionary: the typed reader every content decoder uses over one decoded JSON
// object. Strings come back only from string values (an object value comes back as
// its compact JSON text); numbers only from numbers and booleans. A value; any thread
// that owns it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Json.h"

class KWDictionary {
public:
    // Nothing when the value is not a JSON object.
    static std::optional<KWDictionary> initWithDictionary(const base::Json& value);

    std::optional<std::string> stringObjectForKey(std::string_view key) const;
    // The number (booleans count as numbers), or null for any other kind.
    const base::Json* numberObjectForKey(std::string_view key) const;
    const base::Json* objectForKey(std::string_view key) const;

    std::optional<int64_t> int64ForKey(std::string_view key) const;
    std::optional<double> doubleForKey(std::string_view key) const;

    const base::Json& dictionary() const { return dictionary_; }

private:
    explicit KWDictionary(base::Json d) : dictionary_(std::move(d)) {}
    base::Json dictionary_;
};
