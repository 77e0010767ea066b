// KWKitUtility: helpers every kit screen uses: the kit's texts (strings table
// "KestwinKit"; a missing key is its own text), the time texts of a list row and of
// a chat time separator, the one-line digest of a message content (with the
// sentences of discussion and contact notices, named through the user cache), and
// the payload of the kit's local notifications. Static functions; any thread but the
// user cache's own queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "messaging/client/KWMessage.h"
#include "messaging/client/KWNotificationMessages.h"
#include "platform/base/JsonFwd.h"

namespace gfx {
class Image;
}

class KWKitUtility {
public:
    static std::string localized(const std::string& key);
    // An image of a bundle folder of the resources ("Kestwin.bundle"), by name without
    // extension; nullptr when there is none. An image is shared while anyone holds it;
    // the latest kKeptImages asked for are kept besides, and any other is read from its
    // file again once nobody holds it.
    static std::shared_ptr<gfx::Image> imageNamed(const std::string& name, const std::string& bundle);
    static constexpr size_t kKeptImages = 32;
    // Seconds since 1970: "HH:mm" today, "Yesterday" the day before, else the date.
    static std::string ConvertMessageTime(int64_t seconds);
    // Seconds since 1970: "HH:mm" today, "Yesterday HH:mm" the day before, else the
    // date and time.
    static std::string ConvertChatMessageTime(int64_t seconds);
    static std::string formatMessage(const std::shared_ptr<KWMessageContent>& content);
    static std::string __formatContactNotificationMessageContent(const KWContactNotificationMessage& notice);
    // Nothing for an unknown notice type.
    static std::optional<std::string> __formatDiscussionNotificationMessageContent(
        const KWDiscussionNotificationMessage& notice);
    // {"kw": {"cType", "fId", "oName", "tId"}}, or nothing for chat rooms and unknown types.
    static std::optional<base::Json> getNotificationUserInfoDictionary(const KWMessage& message);
    static std::optional<base::Json> getNotificationUserInfoDictionary(
        uint32_t conversationType, const std::optional<std::string>& fromUserId,
        const std::optional<std::string>& targetId, const std::shared_ptr<KWMessageContent>& content);
};
