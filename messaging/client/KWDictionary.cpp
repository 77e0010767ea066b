/*
 * Looks up a key in one JSON object and hands the value back only when its kind suits the
 * question, so a missing key and a wrong kind look alike to the caller. Every typed reader goes
 * through objectForKey, the numeric ones by way of numberObjectForKey. The pointers returned point
 * into this object's own JSON and must not outlive it.
 */
#include "messaging/client/KWDictionary.h"

#include <cmath>

#include "messaging/client/KWJSONConverter.h"

std::optional<KWDictionary> KWDictionary::initWithDictionary(const base::Json& value) {
    if (!value.is_object()) return std::nullopt;
    return KWDictionary(value);
}

const base::Json* KWDictionary::objectForKey(std::string_view key) const {
    auto it = dictionary_.find(key);
    return it == dictionary_.end() ? nullptr : &*it;
}

std::optional<std::string> KWDictionary::stringObjectForKey(std::string_view key) const {
    const base::Json* v = objectForKey(key);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_object()) return KWJSONConverter::createJSONStringFromData(*v);
    return std::nullopt;
}

const base::Json* KWDictionary::numberObjectForKey(std::string_view key) const {
    const base::Json* v = objectForKey(key);
    return v && (v->is_number() || v->is_boolean()) ? v : nullptr;
}

std::optional<int64_t> KWDictionary::int64ForKey(std::string_view key) const {
    const base::Json* v = numberObjectForKey(key);
    if (!v) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    if (v->is_number_integer()) return v->get<int64_t>();
    double d = v->get<double>();
    // The bounds lie just inside the int64_t range, because casting a double beyond it is
    // undefined: 1e19 gives 0, while 3.9 passes and is cut to 3.
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return 0;
    return static_cast<int64_t>(d);
}

std::optional<double> KWDictionary::doubleForKey(std::string_view key) const {
    const base::Json* v = numberObjectForKey(key);
    if (!v) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>() ? 1.0 : 0.0;
    return v->get<double>();
}
