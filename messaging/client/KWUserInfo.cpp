/*
 * Archives a user as a JSON object and rebuilds one from it.
 */
#include "messaging/client/KWUserInfo.h"

#include "platform/base/Json.h"

base::Json KWUserInfo::encodeWithCoder() const {
    base::Json a = base::Json::object();
    if (userId) a["userId"] = *userId;
    // Writes the fallback too: id "42" with no name is archived as "user<42>", which initWithCoder
    // then stores as the set name.
    a["name"] = name();
    if (portraitUri) a["portraitUri"] = *portraitUri;
    return a;
}

KWUserInfo KWUserInfo::initWithCoder(const base::Json& archive) {
    KWUserInfo u;
    u.userId = base::stringValue(archive, "userId");
    u.name_ = base::stringValue(archive, "name");
    u.portraitUri = base::stringValue(archive, "portraitUri");
    return u;
}
