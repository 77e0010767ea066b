// KWPublicServiceProfile: a public-service account as the client library knows it:
// id, name, portrait and conversation type from the engine's record, and the
// introduction, follow state, global flag and menu from the record's content JSON.
// The menu is kept as its JSON array for the public-service screens. A plain value;
// one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Json.h"

class KWPublicServiceProfile {
public:
    // A JSON object text: sets the fields it names; absent or unreadable text
    // changes nothing.
    void initContent(const std::optional<std::string>& json);

    std::optional<std::string> publicServiceId;
    std::optional<std::string> name;
    std::optional<std::string> portraitUrl;
    uint32_t publicServiceType = 0;
    std::optional<std::string> introduction;
    bool followed = false;
    bool global = false;
    std::optional<base::Json> menu;  // a non-empty array
};
