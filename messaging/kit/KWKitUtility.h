// KWKitUtility: helpers every kit screen uses: the kit's texts (strings table
// "KestwinKit"; a missing key is its own text), the time text of a list row, the
// one-line digest of a message content, and the payload of the kit's local
// notifications. Static functions; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "messaging/client/KWMessage.h"
#include "platform/base/Json.h"

class KWKitUtility {
public:
    static std::string localized(const std::string& key);
    // Seconds since 1970: "HH:mm" today, "Yesterday" the day before, else the date.
    static std::string ConvertMessageTime(int64_t seconds);
    static std::string formatMessage(const std::shared_ptr<KWMessageContent>& content);
    // {"kw": {"cType", "fId", "oName", "tId"}}, or nothing for chat rooms and unknown types.
    static std::optional<base::Json> getNotificationUserInfoDictionary(const KWMessage& message);
    static std::optional<base::Json> getNotificationUserInfoDictionary(uint32_t conversationType,
                                                                       const std::optional<std::string>& fromUserId,
                                                                       const std::optional<std::string>& targetId,
                                                                       const std::shared_ptr<KWMessageContent>& content);
};
