// KWPublicServiceProfile: a public-service account: id, name, portrait and
// conversation type (7 or 8) set by the client library from the engine's record; the
// introduction, follow state, global flag and menu from the record's content JSON; the
// other fields from a property dictionary. A plain value; one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "messaging/client/publicservice/KWPublicServiceMenu.h"
#include "platform/base/Json.h"
#include "platform/device/Location.h"

class KWPublicServiceProfile {
public:
    // A profile read from a property dictionary, kept as `jsonDict`; absent keys leave
    // their fields unset.
    static std::shared_ptr<KWPublicServiceProfile> publicServiceWithProperties(const base::Json& properties);

    // A JSON object text: sets the introduction, the two flags and, when it names a
    // non-empty menu, the menu. Absent or unreadable text changes nothing.
    void initContent(const std::optional<std::string>& json);

    std::optional<std::string> name;
    std::optional<std::string> introduction;
    std::optional<std::string> publicServiceId;
    std::optional<std::string> portraitUrl;
    std::optional<std::string> owner;
    std::optional<std::string> ownerUrl;
    std::optional<std::string> publicServiceTel;
    std::optional<std::string> histroyMsgUrl;
    device::LocationCoordinate2D location;
    std::optional<std::string> scope;
    uint32_t publicServiceType = 0;
    bool followed = false;
    std::shared_ptr<KWPublicServiceMenu> menu;  // null when the account has none
    bool global = false;
    std::optional<base::Json> jsonDict;
};
