// KWUserInfo: a user of the messaging service (id, name, portrait address), as the
// client library hands it to callers and as contents carry their sender. A plain
// value; one thread at a time. Archived under "userId", "name", "portraitUri".
#pragma once

#include <optional>
#include <string>

#include "platform/base/JsonFwd.h"

class KWUserInfo {
public:
    KWUserInfo() = default;
    KWUserInfo(std::optional<std::string> userId, std::optional<std::string> name, std::optional<std::string> portrait)
        : userId(std::move(userId)), portraitUri(std::move(portrait)), name_(std::move(name)) {}

    std::optional<std::string> userId;
    std::optional<std::string> portraitUri;

    // The name, or "user<id>" for a user whose name is not known; a user with
    // neither gives "user<>".
    std::string name() const { return name_ ? *name_ : "user<" + userId.value_or("") + ">"; }
    // The name as set, without the fallback.
    const std::optional<std::string>& rawName() const { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    void setUserId(std::optional<std::string> id) { userId = std::move(id); }
    void setPortraitUri(std::optional<std::string> uri) { portraitUri = std::move(uri); }

    base::Json encodeWithCoder() const;
    static KWUserInfo initWithCoder(const base::Json& archive);

private:
    std::optional<std::string> name_;
};
