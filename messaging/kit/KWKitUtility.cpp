#include "messaging/kit/KWKitUtility.h"

#include "messaging/client/KWNotificationMessages.h"
#include "messaging/client/KWTextMessage.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/graphics/Resources.h"

std::string KWKitUtility::localized(const std::string& key) { return gfx::Resources::localizedString(key, "KestwinKit"); }

std::string KWKitUtility::ConvertMessageTime(int64_t seconds) {
    const double now = base::clock().now();
    const auto day = base::DateFormat::format(static_cast<double>(seconds), "yyyy-MM-dd");
    if (day == base::DateFormat::format(now, "yyyy-MM-dd"))
        return base::DateFormat::format(static_cast<double>(seconds), "HH':'mm");
    if (day == base::DateFormat::format(now - 86400, "yyyy-MM-dd")) {
        auto yesterday = localized("Yesterday");
        if (!yesterday.empty()) return yesterday;
    }
    return day;
}

std::string KWKitUtility::formatMessage(const std::shared_ptr<KWMessageContent>& content) {
    if (!content) return "";
    if (auto digest = content->conversationDigest()) return *digest;
    if (typeid(*content) == typeid(KWTextMessage))
        return static_cast<const KWTextMessage&>(*content).content.value_or("");
    if (typeid(*content) == typeid(KWInformationNotificationMessage))
        return static_cast<const KWInformationNotificationMessage&>(*content).message.value_or("");
    return localized(content->objectName());
}

std::optional<base::Json> KWKitUtility::getNotificationUserInfoDictionary(const KWMessage& message) {
    return getNotificationUserInfoDictionary(message.conversationType, message.senderUserId, message.targetId,
                                             message.content);
}

std::optional<base::Json> KWKitUtility::getNotificationUserInfoDictionary(
    uint32_t conversationType, const std::optional<std::string>& fromUserId, const std::optional<std::string>& targetId,
    const std::shared_ptr<KWMessageContent>& content) {
    static const char* const kCodes[] = {nullptr, "PR", "DS", "GRP", nullptr, "CS", "SYS", "MC", "MP", "PH"};
    if (conversationType >= std::size(kCodes) || !kCodes[conversationType]) return std::nullopt;
    base::Json inner = base::Json::object();
    inner["cType"] = kCodes[conversationType];
    inner["fId"] = fromUserId.value_or("");
    inner["oName"] = content ? content->objectName() : KWMessageContent::getObjectName();
    inner["tId"] = targetId.value_or("");
    base::Json payload = base::Json::object();
    payload["kw"] = inner;
    return payload;
}
