/*
 * Turns moments, messages and notices into the short texts the kit shows, shares bundle images,
 * and builds the payload of a local notification. Both time functions cut up one text from
 * dayAndTime and compare its day with the dates from daysAround. formatMessage chooses a digest by
 * content type and passes notices to the two sentence builders, which take names from the user
 * cache through knownName and nameOf. The image, date and minute caches are function statics, each
 * behind its own mutex, and the two time caches are renewed when the device's time zone changes.
 */
#include "messaging/kit/KWKitUtility.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // An image is shared while anyone holds it, and the latest kKeptImages asked for are
    // held here too: a list asks for a row's placeholder at every row it configures,
    // and let go by the row before, the picture would be read and decoded each time. A
    // failed load is remembered as an empty entry, so it is tried again.
    static std::mutex lock;
    // Weak pointers find an image that someone still holds without keeping it alive themselves;
    // only the list below holds images.
    static std::map<std::string, std::weak_ptr<gfx::Image>> cache;
    static std::list<std::pair<std::string, std::shared_ptr<gfx::Image>>> kept;  // the latest first
    const std::string key = bundle + name;
    // Held through the file read as well, so two threads asking for the same absent image read it
    // once and the second finds it cached.
    std::lock_guard guard(lock);
    // Marks the image as the latest one asked for. An entry in kept keeps its weak pointer alive,
    // so a key found there already has this same image and only needs moving to the front.
    auto keep = [&](const std::shared_ptr<gfx::Image>& image) {
        auto it = std::find_if(kept.begin(), kept.end(), [&](const auto& e) { return e.first == key; });
        if (it != kept.end())
            kept.splice(kept.begin(), kept, it);
        else
            kept.emplace_front(key, image);
        // With a limit of 32, the 33rd different image drops the one asked for longest ago. It is
        // freed then unless someone else holds it.
        if (kept.size() > kKeptImages) kept.pop_back();
        return image;
    };
    // lock() gives null both for an image that has been let go and for a load that failed, and
    // both fall through to a new read.
    if (auto it = cache.find(key); it != cache.end())
        if (auto image = it->second.lock()) return keep(image);
    std::shared_ptr<gfx::Image> image = gfx::Image::loadResource(bundle + "/" + name);
    cache[key] = image;
    // A failed load is not put in kept, so names without an image cannot push out real ones.
    return image ? keep(image) : image;
}

namespace {

// Today's and yesterday's dates as the time texts write them, formatted once a minute
// (a list formats a time for every row it configures).
struct Days {
    std::string today, yesterday;
};
Days daysAround(double now) {
    static std::mutex lock;
    // No time from 1970 on falls in minute -1, so the first call formats the dates.
    static double minute = -1;
    static std::string zone;
    static Days days;
    const double m = std::floor(now / 60);
    std::string z = base::DateFormat::deviceTimeZone();
    std::lock_guard guard(lock);
    // At 1700013600 the minute is 28333560, and the dates are reused until 28333561 begins. The
    // zone is compared too, since changing it can change the date within the same minute.
    if (m != minute || z != zone) {
        days = {base::DateFormat::format(now, "yyyy-MM-dd"), base::DateFormat::format(now - 86400, "yyyy-MM-dd")};
        minute = m;
        zone = std::move(z);
    }
    // Returned as a copy, because another thread may rewrite the static once the lock is released.
    return days;
}

// The day and the time of a moment, "yyyy-MM-dd HH:mm", kept for the minutes formatted
// lately: a list formats its rows' times again at every row it configures.
std::string dayAndTime(int64_t seconds) {
    static std::mutex lock;
    static std::string zone;
    static std::unordered_map<int64_t, std::string> minutes;
    // Division truncates toward zero, so times before 1970 are shifted to round down: -1 gives -60
    // / 60 = -1, and -61 gives -120 / 60 = -2. Without the shift, -30 and 30 would share minute 0
    // and one cached text.
    const int64_t minute = seconds >= 0 ? seconds / 60 : (seconds - 59) / 60;
    std::string z = base::DateFormat::deviceTimeZone();
    {
        std::lock_guard guard(lock);
        if (z != zone) {
            minutes.clear();
            // Copied and not moved, since z is compared again after the formatting.
            zone = z;
        }
        if (auto it = minutes.find(minute); it != minutes.end()) return it->second;
    }
    // Formatted outside the lock, so other threads can read cached minutes meanwhile.
    std::string full = base::DateFormat::format(static_cast<double>(seconds), "yyyy-MM-dd' 'HH':'mm");
    std::lock_guard guard(lock);
    // Another thread may have switched the zone during the formatting. The text is then still
    // returned but not stored among those of the new zone.
    if (z == zone) {
        // Bounds the map by emptying it whole at 1024 minutes; a dropped text is simply formatted
        // again.
        if (minutes.size() >= 1024) minutes.clear();
        minutes.emplace(minute, full);
    }
    return full;
}

}  // namespace

std::string KWKitUtility::ConvertMessageTime(int64_t seconds) {
    auto full = dayAndTime(seconds);
    const auto space = full.rfind(' ');
    if (space == std::string::npos) return full;
    // A view into full, so full must stay unchanged until both comparisons are done; the resize
    // comes after them.
    const std::string_view day(full.data(), space);
    const Days days = daysAround(base::clock().now());
    if (day == days.today) return full.substr(space + 1);
    if (day == days.yesterday) {
        auto yesterday = localized("Yesterday");
        // An empty translation falls through to the date, so a row is not left blank.
        if (!yesterday.empty()) return yesterday;
    }
    full.resize(space);
    return full;
}

std::string KWKitUtility::ConvertChatMessageTime(int64_t seconds) {
    auto full = dayAndTime(seconds);
    const auto space = full.rfind(' ');
    if (space == std::string::npos) return full;
    const std::string_view day(full.data(), space);
    const std::string time = full.substr(space + 1);
    const Days days = daysAround(base::clock().now());
    if (day == days.today) return time;
    if (day == days.yesterday) {
        auto yesterday = localized("Yesterday");
        // Without a word for yesterday the time stands alone, where the list text shows the date.
        return yesterday.empty() ? time : yesterday + " " + time;
    }
    return full;
}

namespace {

// The table's texts carry "%@" where a name goes; a text without it stays as it is.
std::string withArgument(std::string format, const std::string& argument) {
    // Replaces the first marker only and does not scan the inserted name, so a name containing
    // "%@" stays as written.
    const auto at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, argument);
    return format;
}

// The cached name of a user; nothing while the application has not named them (a
// miss asks it, for the next time).
std::optional<std::string> knownName(const std::optional<std::string>& userId) {
    auto info = KWUserInfoCache::sharedCache().fetchUserInfo(userId);
    // A cached record with an absent or empty name counts as unnamed, just like a missing record.
    if (info && info->rawName() && !info->rawName()->empty()) return *info->rawName();
    return std::nullopt;
}

// Falls back to the id, as in "user<u0>"; an absent id gives "user<>".
std::string nameOf(const std::optional<std::string>& userId) {
    return knownName(userId).value_or("user<" + userId.value_or("") + ">");
}

}  // namespace

std::string KWKitUtility::__formatContactNotificationMessageContent(const KWContactNotificationMessage& notice) {
    // A miss here asks the application, so the same notice may carry the name when it is formatted
    // later.
    if (auto name = knownName(notice.sourceUserId)) return withArgument(localized("FromFriendInvitation"), *name);
    return localized("AddFriendInvitation");
}

std::optional<std::string> KWKitUtility::__formatDiscussionNotificationMessageContent(
    const KWDiscussionNotificationMessage& notice) {
    const std::string extension = notice.extension.value_or("");
    std::string members;
    if (notice.type == 1 || notice.type == 4) {
        // Only the outer ends are trimmed. " p1 , u7" splits into "p1 " and " u7", which does no
        // harm because several ids are only counted; a single id is looked up by name and has been
        // trimmed.
        const std::string trimmed = base::Text::trim(extension);
        std::vector<std::string> ids;
        // Yields at least one entry even for an empty text, so ids.front() below is valid and the
        // member reads "user<>".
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
            // Only "1" means Close; any other extension, an absent one included, reads as Open.
            return byWhom + " " + localized(extension == "1" ? "Close" : "Open") + " " + localized("InviteStatus");
        default:
            return std::nullopt;
    }
}

std::string KWKitUtility::formatMessage(const std::shared_ptr<KWMessageContent>& content) {
    if (!content) return "";
    // The content's own digest wins over the type-based texts below.
    if (auto digest = content->conversationDigest()) return *digest;
    // typeid compares the exact class, which is what the static_cast relies on. A subclass matches
    // none of these branches and ends at the text for its object name.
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
    // The bound is checked before the table is indexed. Type 3 gives "GRP", while 0, 4 and
    // anything from 10 up give nothing.
    if (conversationType >= std::size(kCodes) || !kCodes[conversationType]) return std::nullopt;
    base::Json inner = base::Json::object();
    inner["cType"] = kCodes[conversationType];
    // Absent ids are written as empty strings, so all four keys are present in every payload.
    inner["fId"] = fromUserId.value_or("");
    inner["oName"] = content ? content->objectName() : KWMessageContent::getObjectName();
    inner["tId"] = targetId.value_or("");
    base::Json payload = base::Json::object();
    payload["kw"] = inner;
    return payload;
}
