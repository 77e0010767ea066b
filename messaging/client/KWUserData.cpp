/*
 * Turns a user's profile into JSON text and back. Each of the four parts has a fieldsOf table
 * pairing JSON keys with pointers to its members, and writePart and readPart both walk that table,
 * so the two directions share one set of names. Adding a field to a part means adding it to its
 * struct and its table; appVersion and extra sit at the top level and are handled by hand.
 */
#include "messaging/client/KWUserData.h"

#include <utility>
#include <vector>

#include "messaging/client/KWJSONConverter.h"
#include "platform/base/Json.h"

namespace {

using FieldList = std::vector<std::pair<const char*, std::optional<std::string>*>>;

// The returned pointers aim into p, so the list must not outlive it or be used after p is moved
// elsewhere.
FieldList fieldsOf(KWPersonalInfo& p) {
    return {{"realName", &p.realName}, {"sex", &p.sex}, {"birthday", &p.birthday},
            {"age", &p.age},           {"job", &p.job}, {"portraitUri", &p.portraitUri},
            {"comment", &p.comment}};
}
FieldList fieldsOf(KWAccountInfo& a) {
    return {{"userName", &a.userName}, {"nickName", &a.nickName}, {"appUserId", &a.appUserId}};
}
FieldList fieldsOf(KWContactInfo& c) {
    return {{"tel", &c.tel}, {"email", &c.email}, {"address", &c.address},
            {"qq", &c.qq},   {"weiBo", &c.weiBo}, {"weiXin", &c.weiXin}};
}
FieldList fieldsOf(KWClientInfo& c) {
    return {
        {"network", &c.network}, {"carrier", &c.carrier}, {"systemVersion", &c.systemVersion},
        {"os", &c.os},           {"device", &c.device},   {"mobilePhoneManufacturers", &c.mobilePhoneManufacturers}};
}

std::optional<std::string> text(const base::Json& o, const char* key) {
    // Checks the type before reading, so "age": "30" gives "30" while the number 30 reads as
    // absent instead of throwing.
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
}

template <class Part>
void writePart(base::Json& top, const char* key, const std::optional<Part>& part) {
    if (!part) return;
    // fieldsOf takes a non-const reference because readPart writes through it, so the const part
    // is copied first; the pointers then aim into that copy.
    Part copy = *part;
    base::Json o = base::Json::object();
    for (auto& [k, f] : fieldsOf(copy))
        if (*f) o[k] = **f;
    // A part that is set but has no fields still writes an empty object, which readPart turns back
    // into a set, empty part.
    top[key] = std::move(o);
}

template <class Part>
void readPart(const base::Json& top, const char* key, std::optional<Part>& part) {
    auto it = top.find(key);
    if (it == top.end() || !it->is_object()) return;
    // Starts from a fresh part, so fieldsOf has storage to point into and nothing old remains.
    part.emplace();
    for (auto& [k, f] : fieldsOf(*part)) *f = text(*it, k);
}

}  // namespace

std::string KWUserData::encode() const {
    base::Json top = base::Json::object();
    writePart(top, "personalInfo", personalInfo);
    writePart(top, "accountInfo", accountInfo);
    writePart(top, "contactInfo", contactInfo);
    writePart(top, "clientInfo", clientInfo);
    if (appVersion) top["appVersion"] = *appVersion;
    if (extra) top["extra"] = *extra;
    return KWJSONConverter::createJSONStringFromData(top).value_or("{}");
}

KWUserData KWUserData::decodeWithJsonString(const std::optional<std::string>& input) {
    KWUserData d;
    if (!input) return d;
    auto top = KWJSONConverter::jsonObject(*input);
    // Absent text, unparsable text and a top level that is not an object all give a profile with
    // nothing set.
    if (!top || !top->is_object()) return d;
    readPart(*top, "personalInfo", d.personalInfo);
    readPart(*top, "accountInfo", d.accountInfo);
    readPart(*top, "contactInfo", d.contactInfo);
    readPart(*top, "clientInfo", d.clientInfo);
    d.appVersion = text(*top, "appVersion");
    d.extra = text(*top, "extra");
    return d;
}
