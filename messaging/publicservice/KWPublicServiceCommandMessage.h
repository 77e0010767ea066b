// KWPublicServiceCommandMessage ("KW:PSCmd"): what the user's side tells a
// public-service account: "entry" when its chat opens, "VIEW" with a page address
// and "CLICK" with an item id when a menu item is chosen. Only sent, never stored or
// counted; a received one keeps no fields. A plain value; one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "messaging/client/KWMessageContent.h"
#include "messaging/client/publicservice/KWPublicServiceMenuItem.h"

class KWPublicServiceCommandMessage : public KWMessageContent {
public:
    KW_CONTENT_TYPE("KW:PSCmd", 0)

    static std::shared_ptr<KWPublicServiceCommandMessage> messageWithCommand(std::optional<std::string> command,
                                                                             std::optional<std::string> data);
    // "CLICK" with a click item's id, "VIEW" with a view item's page; nothing (and a
    // log line) for any other item, which has no command.
    static std::shared_ptr<KWPublicServiceCommandMessage> messageFromMenuItem(const KWPublicServiceMenuItem& item);

    // {"cmd": command} with "data", "extra" and the sender under "user" when set.
    std::optional<std::string> encode() const override;
    void decodeWithData(const std::optional<std::string>&) override {}

    std::optional<std::string> command;
    std::optional<std::string> data;
    std::optional<std::string> extra;
};
