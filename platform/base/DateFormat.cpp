/*
 * Turns times into text and back through ICU formatters, each bound to a pattern and a zone.
 * Formatting reuses formatters kept per thread, while parsing builds a fresh one per call. Both
 * resolve the zone in zoneFor(): a known name first, then the zone set here, then ICU's default.
 * Setting the device zone raises a count that is part of the kept formatters' key, so older ones
 * are no longer found.
 */
#include "platform/base/DateFormat.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/base/Clock.h"

namespace base {

namespace {
std::mutex gZoneMutex;
std::unique_ptr<icu::TimeZone> gDeviceZone;  // null: ICU's default (the system's)
// Counts changes of the device zone, so formatters kept for it are made again.
std::atomic<uint64_t> gZoneGeneration{0};

icu::UnicodeString u(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// ICU answers an unrecognised name with its unknown zone, not with null, so that result is
// compared and turned into null here.
std::unique_ptr<icu::TimeZone> knownZone(std::string_view name) {
    if (name.empty()) return nullptr;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(u(name)));
    if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
    return zone;
}

std::unique_ptr<icu::TimeZone> zoneFor(std::string_view name) {
    if (auto zone = knownZone(name)) return zone;
    std::lock_guard<std::mutex> lock(gZoneMutex);
    // A clone, so the caller's zone outlives a later replacement of gDeviceZone.
    if (gDeviceZone) return std::unique_ptr<icu::TimeZone>(gDeviceZone->clone());
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
}

std::unique_ptr<icu::SimpleDateFormat> formatter(std::string_view pattern, std::string_view zoneName) {
    UErrorCode status = U_ZERO_ERROR;
    auto f = std::make_unique<icu::SimpleDateFormat>(u(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return nullptr;
    // adoptTimeZone takes ownership, hence the release().
    f->adoptTimeZone(zoneFor(zoneName).release());
    return f;
}
// Building a formatter costs far more than formatting with it (screens format a time
// for every row they show), so each thread keeps the ones it made, by pattern, zone
// and device-zone generation. A handful of patterns is in use; the set is capped.
icu::SimpleDateFormat* keptFormatter(std::string_view pattern, std::string_view zoneName) {
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::SimpleDateFormat>> kept;
    std::string key(pattern);
    // The separator keeps the parts apart: without it, pattern "a" with zone "bc" and pattern "ab"
    // with zone "c" would share a key.
    key += '\x1f';
    key += zoneName;
    key += '\x1f';
    key += std::to_string(gZoneGeneration.load());
    if (auto it = kept.find(key); it != kept.end()) return it->second.get();
    auto f = formatter(pattern, zoneName);
    if (!f) return nullptr;
    // Cleared before the insert, so the returned pointer is to a live entry; it holds until a
    // later call on this thread clears the set.
    if (kept.size() >= 64) kept.clear();
    return kept.emplace(std::move(key), std::move(f)).first->second.get();
}
}  // namespace

std::string DateFormat::format(double seconds, std::string_view pattern, std::string_view zoneName) {
    icu::SimpleDateFormat* f = keptFormatter(pattern, zoneName);
    if (!f) return {};
    icu::UnicodeString out;
    f->format(static_cast<UDate>(seconds * 1000.0), out);
    std::string s;
    out.toUTF8String(s);
    return s;
}

std::string DateFormat::formatNow(std::string_view pattern, std::string_view zoneName) {
    return format(clock().now(), pattern, zoneName);
}

std::optional<double> DateFormat::parse(std::string_view text, std::string_view pattern, std::string_view zoneName) {
    // Not a kept formatter, because the strict setting below would stay on it for later format()
    // calls.
    auto f = formatter(pattern, zoneName);
    if (!f) return std::nullopt;
    f->setLenient(false);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString t = u(text);
    icu::ParsePosition pos(0);
    UDate d = f->parse(t, pos);
    (void)status;
    // The whole text must be used: "2015-03-12x" under "yyyy-MM-dd" stops at 10 of 11 and is
    // refused.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != t.length()) return std::nullopt;
    return d / 1000.0;
}

bool DateFormat::setDeviceTimeZone(std::string_view name) {
    auto zone = knownZone(name);
    if (!zone) return false;
    std::lock_guard<std::mutex> lock(gZoneMutex);
    gDeviceZone = std::move(zone);
    // Raised under the lock, so a formatter built for the new count finds the new zone in
    // zoneFor().
    ++gZoneGeneration;
    return true;
}

std::string DateFormat::deviceTimeZone() {
    std::unique_ptr<icu::TimeZone> zone = zoneFor({});
    icu::UnicodeString id;
    zone->getID(id);
    std::string s;
    id.toUTF8String(s);
    return s;
}

bool DateFormat::isKnownZone(std::string_view name) { return knownZone(name) != nullptr; }

}  // namespace base
