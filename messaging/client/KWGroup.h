// KWGroup: a server-side group (id, name, portrait address). A plain value; one
// thread at a time. Archived under "groupId", "groupName", "portraitUri".
#pragma once

#include <optional>
#include <string>

#include "platform/base/Json.h"

struct KWGroup {
    std::optional<std::string> groupId;
    std::optional<std::string> groupName;
    std::optional<std::string> portraitUri;

    base::Json encodeWithCoder() const {
        base::Json a = base::Json::object();
        if (groupId) a["groupId"] = *groupId;
        if (groupName) a["groupName"] = *groupName;
        if (portraitUri) a["portraitUri"] = *portraitUri;
        return a;
    }
    static KWGroup initWithCoder(const base::Json& a) {
        return {base::stringValue(a, "groupId"), base::stringValue(a, "groupName"),
                base::stringValue(a, "portraitUri")};
    }
};
