#include "messaging/kit/KWKitUtility.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "messaging/client/KWTextMessage.h"
#include "messaging/kit/KWUserInfoCache.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Text.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Resources.h"

std::string KWKitUtility::localized(const std::string& key) {
    return gfx::Resources::localizedString(key, "KestwinKit");
}

std::shared_ptr<gfx::Image> KWKitUtility::imageNamed(const std::string& name, const std::string& bundle) {
    // Weak: an image lives while a view shows it; the next request after that reads
    // the file again. A failed load is remembered the same way, as an empty entry.
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<gfx::Image>> cache;
    const std::string key = bundle + name;
    std::lock_guard guard(lock);
    if (auto it = cache.find(key); it != cache.end())
        if (auto image = it->second.lock()) return image;
    std::shared_ptr<gfx::Image> image = gfx::Image::loadResource(bundle + "/" + name);
    cache[key] = image;
    return image;
}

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

std::string KWKitUtility::ConvertChatMessageTime(int64_t seconds) {
    const double now = base::clock().now();
    // The day and the time of one formatting (a chat formats one for every row shown).
    auto full = base::DateFormat::format(static_cast<double>(seconds), "yyyy-MM-dd' 'HH':'mm");
    const auto space = full.rfind(' ');
    if (space == std::string::npos) return full;
    const std::string_view day(full.data(), space);
    const std::string time = full.substr(space + 1);
    if (day == base::DateFormat::format(now, "yyyy-MM-dd")) return time;
    if (day == base::DateFormat::format(now - 86400, "yyyy-MM-dd")) {
        auto yesterday = localized("Yesterday");
        return yesterday.empty() ? time : yesterday + " " + time;
    }
    return full;
}

namespace {

// The table's texts carry "%@" where a name goes; a text without it stays as it is.
std::string withArgument(std::string format, const std::string& argument) {
    const auto at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, argument);
    return format;
}

// The cached name of a user; nothing while the application has not named them (a
// miss asks it, for the next time).
std::optional<std::string> knownName(const std::optional<std::string>& userId) {
    auto info = KWUserInfoCache::sharedCache().fetchUserInfo(userId);
    if (info && info->rawName() && !info->rawName()->empty()) return *info->rawName();
    return std::nullopt;
}

std::string nameOf(const std::optional<std::string>& userId) {
    return knownName(userId).value_or("user<" + userId.value_or("") + ">");
}

}  // namespace

std::string KWKitUtility::__formatContactNotificationMessageContent(const KWContactNotificationMessage& notice) {
    if (auto name = knownName(notice.sourceUserId)) return withArgument(localized("FromFriendInvitation"), *name);
    return localized("AddFriendInvitation");
}

std::optional<std::string> KWKitUtility::__formatDiscussionNotificationMessageContent(
    const KWDiscussionNotificationMessage& notice) {
    const std::string extension = notice.extension.value_or("");
    std::string members;
    if (notice.type == 1 || notice.type == 4) {
        const std::string trimmed = base::Text::trim(extension);
        std::vector<std::string> ids;
        for (size_t from = 0;;) {
            const auto comma = trimmed.find(',', from);
            ids.push_back(trimmed.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        members = ids.size() == 1 ? nameOf(ids.front()) : std::to_string(ids.size()) + " " + localized("MemberNumber");
    }
    const std::string byWhom = nameOf(notice.operatorId);
    switch (notice.type) {
        case 1:
            return byWhom + " " + localized("Invite") + " " + members + " " + localized("JoinDiscussion");
        case 2:
            return byWhom + " " + localized("QuitDiscussion");
        case 3:
            return byWhom + " " + localized("ModifyDiscussion") + "\"" + extension + "\"";
        case 4:
            return members + " " + localized("By") + " " + byWhom + " " + localized("RemoveDiscussion");
        case 5:
            return byWhom + " " + localized(extension == "1" ? "Close" : "Open") + " " + localized("InviteStatus");
        default:
            return std::nullopt;
    }
}

std::string KWKitUtility::formatMessage(const std::shared_ptr<KWMessageContent>& content) {
    if (!content) return "";
    if (auto digest = content->conversationDigest()) return *digest;
    if (typeid(*content) == typeid(KWTextMessage))
        return static_cast<const KWTextMessage&>(*content).content.value_or("");
    if (typeid(*content) == typeid(KWInformationNotificationMessage))
        return static_cast<const KWInformationNotificationMessage&>(*content).message.value_or("");
    if (typeid(*content) == typeid(KWDiscussionNotificationMessage))
        return __formatDiscussionNotificationMessageContent(
                   static_cast<const KWDiscussionNotificationMessage&>(*content))
            .value_or("");
    if (typeid(*content) == typeid(KWContactNotificationMessage))
        return __formatContactNotificationMessageContent(static_cast<const KWContactNotificationMessage&>(*content));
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
