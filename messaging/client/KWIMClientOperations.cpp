// The facade's server operations: each refuses bad arguments without calling a block,
// then hands an adapter to one engine entry point. Lists that the engine takes in
// fixed-size records are bounded here: a list the store or engine cannot hold is
// refused, and texts are cut only where the Part cuts them (discussion names at 40
// characters), never inside a character.
#include "messaging/client/KWIMClient.h"

#include "messaging/client/KWListeners.h"
#include "messaging/client/KWOperationListeners.h"
#include "messaging/store/CProfileRecord.h"
#include "messaging/store/CUserRecord.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/store/KWStore.h"
#include "platform/base/Log.h"
#include "platform/device/StatisticsClient.h"
#include "platform/ui/Application.h"

namespace {

// Shared bound for member lists and group batches. A list of exactly 300 entries passes; 301 is
// refused, except in syncGroups, which splits it. It also guarantees that the later casts of list
// sizes to int cannot narrow.
constexpr size_t kMaxListEntries = 300;
constexpr size_t kMaxDiscussionNameCharacters = 40;
// Compared with size(), so it counts bytes, not characters: an id of 63 bytes passes and one of 64
// is refused.
constexpr size_t kGroupIdField = 64;
// Characters of a group name that always fit the engine's 256-byte field.
constexpr size_t kGroupNameCharacters = 63;

// Treats an absent text and an empty one alike. Callers return early when this is true, so the
// dereferences of the optional after that check are always valid.
bool missingText(const std::optional<std::string>& s) { return !s || s->empty(); }

// The first `count` characters (code points) of a UTF-8 text.
std::string firstCharacters(const std::string& text, size_t count) {
    // i walks bytes while seen counts characters. For "héllo" and a count of 2, h advances i to 1
    // and é to 3, so three bytes are returned: "hé".
    size_t i = 0, seen = 0;
    while (i < text.size() && seen < count) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the sequence length: 110 means 2 bytes, 1110 means
        // 3, 11110 means 4. For é the lead is 0xC3, and 0xC3 >> 5 is 6, hence 2. A stray
        // continuation or invalid byte counts as one character of one byte, so the loop always
        // moves forward.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        i += len;
        ++seen;
    }
    // A text that ends in the middle of a sequence can push i past the end, since the length comes
    // from the lead byte alone. The clamp brings it back to the real size.
    return text.substr(0, std::min(i, text.size()));
}

// The result borrows the strings' buffers in list order. The list must outlive the returned vector
// and stay unmodified while the engine reads the pointers; duplicates are passed on as they are.
std::vector<const char*> pointers(const std::vector<std::string>& list) {
    std::vector<const char*> out;
    for (auto& s : list) out.push_back(s.c_str());
    return out;
}

}  // namespace

// Gate used before an engine call: true means go on, false means the caller must stop because the
// error block, if there is one, has already received kNoEngine. Calling the error block again
// after a false result would report the same failure twice.
bool KWIMClient::engineOrAnswer(const ErrorBlock& error) const {
    if (engine_.hasEngine()) return true;
    if (error) error(ResultCode::kNoEngine);
    return false;
}

void KWIMClient::getUserInfo(const std::optional<std::string>& userId,
                             std::function<void(std::shared_ptr<KWUserInfo>)> success, ErrorBlock error) {
    // The order of the two tests matters: a missing id returns silently even when there is no
    // engine, and kNoEngine is reported just for a usable id.
    if (missingText(userId) || !engineOrAnswer(error)) return;
    // Both blocks move into a new listener, which is how the answer gets back to the caller. The
    // raw pointer goes to the engine call and is neither used nor deleted here afterwards.
    engine_.getUserInfo(userId->c_str(), new KWUserInfoOutputListener(std::move(success), std::move(error)));
}

void KWIMClient::setDiscussionName(const std::optional<std::string>& id, const std::optional<std::string>& name,
                                   VoidBlock success, ErrorBlock error) {
    if (missingText(id)) return;
    if (!engineOrAnswer(error)) return;
    // An absent name is sent as an empty one, whereas createDiscussion refuses it. The cut text is
    // kept in a local so that its c_str() stays valid for the whole call.
    std::string cut = firstCharacters(name.value_or(""), kMaxDiscussionNameCharacters);
    engine_.renameDiscussion(id->c_str(), cut.c_str(),
                             new KWOperationAckListener(std::move(success), std::move(error)));
}

void KWIMClient::createDiscussion(const std::optional<std::string>& name, const std::vector<std::string>& userIds,
                                  DiscussionBlock success, ErrorBlock error) {
    if (missingText(name) || userIds.empty()) return;
    // Checked before the engine, so an oversized list gets -1 even when no engine exists.
    if (userIds.size() > kMaxListEntries) {
        if (error) error(-1);
        return;
    }
    std::string cut = firstCharacters(*name, kMaxDiscussionNameCharacters);
    auto ids = pointers(userIds);
    // The engine test guards just this call. Without an engine the error block is answered and
    // control still goes on to the watch notification below.
    if (engineOrAnswer(error))
        engine_.createDiscussion(
            cut.c_str(), ids.data(), static_cast<int>(ids.size()),
            new KWCreateDiscussionListener(weak_from_this(), std::move(success), std::move(error)));
    // The watch delegate hears of the request, not of its outcome: this runs without waiting for
    // the acknowledgement. It gets the name as the caller gave it, not the version cut to 40
    // characters.
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitCreateDiscussion(*name, userIds); });
}

void KWIMClient::addMemberToDiscussion(const std::optional<std::string>& id, const std::vector<std::string>& userIds,
                                       DiscussionBlock success, ErrorBlock error) {
    if (missingText(id) || userIds.empty()) return;
    if (userIds.size() > kMaxListEntries) {
        if (error) error(-1);
        return;
    }
    auto ids = pointers(userIds);
    // The listener has two success slots, one for a DiscussionBlock and one for a VoidBlock.
    // Adding and removing members fill the first and pass nullptr for the second; quitDiscussion
    // does the reverse.
    if (engineOrAnswer(error))
        engine_.inviteDiscussionMembers(
            id->c_str(), ids.data(), static_cast<int>(ids.size()),
            new KWOperateDiscussionListener(weak_from_this(), *id, 100, std::move(success), nullptr, std::move(error)));
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitAddMemberToDiscussion(*id, userIds); });
}

void KWIMClient::removeMemberFromDiscussion(const std::optional<std::string>& id,
                                            const std::optional<std::string>& userId, DiscussionBlock success,
                                            ErrorBlock error) {
    // Both ids are needed, and if either is missing the call ends with no block called and no word
    // to the watch delegate.
    if (missingText(id) || missingText(userId)) return;
    if (engineOrAnswer(error))
        engine_.removeDiscussionMember(
            id->c_str(), userId->c_str(),
            new KWOperateDiscussionListener(weak_from_this(), *id, 101, std::move(success), nullptr, std::move(error)));
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitRemoveMemberFromDiscussion(*id, *userId); });
}

void KWIMClient::quitDiscussion(const std::optional<std::string>& id, VoidBlock success, ErrorBlock error) {
    if (missingText(id)) return;
    // Quitting has no discussion to hand back, so the DiscussionBlock slot is nullptr and the
    // caller's VoidBlock takes the second one.
    if (engineOrAnswer(error))
        engine_.quitDiscussion(id->c_str(), new KWOperateDiscussionListener(weak_from_this(), *id, 102, nullptr,
                                                                            std::move(success), std::move(error)));
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitQuitDiscussion(*id); });
}

void KWIMClient::setDiscussionInviteStatus(const std::optional<std::string>& id, bool isOpen, VoidBlock success,
                                           ErrorBlock error) {
    if (missingText(id) || !engineOrAnswer(error)) return;
    // The engine's value is the inverse of the flag: open is sent as 0 and closed as 1. Passing
    // isOpen straight through would reverse the setting.
    engine_.setDiscussionInviteStatus(id->c_str(), isOpen ? 0 : 1,
                                      new KWOperationAckListener(std::move(success), std::move(error)));
}

void KWIMClient::getConversationNotificationStatus(uint32_t type, const std::optional<std::string>& targetId,
                                                   std::function<void(int)> success, ErrorBlock error) {
    if (missingText(targetId)) return;
    // Created before the lookup because a stored value, a missing engine and an engine reply are
    // all delivered through this one listener. The blocks have moved into it, so success and error
    // must not be used directly after this line.
    auto* listener = new KWBizAckListener(true, std::move(success), std::move(error));
    // Serves as the "not found" mark: if the store leaves it unchanged, the engine is asked. A
    // stored 0 or 1 differs from it and is answered at once.
    int value = -100;  // nothing stored
    KWStoreGetBlockPush(targetId->c_str(), static_cast<int32_t>(type), &value);
    if (value != -100) {
        // Answers with code 0 from the local store before this method returns, so the caller's
        // block can run inside the call. The return keeps the engine from answering the same
        // listener a second time.
        listener->OnBizAck(0, value);
        return;
    }
    // Tested after the store lookup, so a stored status can still be answered without an engine.
    // engineOrAnswer would not do here, as the error block already belongs to the listener.
    if (!engine_.hasEngine()) {
        listener->OnBizAck(ResultCode::kNoEngine, 0);
        return;
    }
    engine_.getConversationNotificationStatus(targetId->c_str(), static_cast<int32_t>(type), listener);
}

void KWIMClient::setConversationNotificationStatus(uint32_t type, const std::optional<std::string>& targetId,
                                                   bool isBlocked, std::function<void(int)> success, ErrorBlock error) {
    if (missingText(targetId) || !engineOrAnswer(error)) return;
    // Unlike the invite status, this flag is not inverted: blocked is sent as 1, not blocked as 0.
    engine_.setConversationNotificationStatus(targetId->c_str(), static_cast<int32_t>(type), isBlocked ? 1 : 0,
                                              new KWBizAckListener(true, std::move(success), std::move(error)));
}

// Sends the groups in batches of at most 300, one after another: the success of one batch calls
// this method again with the remainder. For 650 groups the batches are 300, 300 and 50, and a
// final call with an empty list reports success once. A failure ends the chain, and batches
// acknowledged before it stay sent.
void KWIMClient::syncGroups(const std::vector<KWGroup>& groups, VoidBlock success, ErrorBlock error) {
    // End of the recursion as well as the answer to an empty input. It must be handled here
    // because syncGroupsWithMaxCount returns on an empty list without calling a block, which would
    // leave the caller unanswered.
    if (groups.empty()) {
        if (success) success();
        return;
    }
    size_t n = std::min(groups.size(), kMaxListEntries);
    std::vector<KWGroup> batch(groups.begin(), groups.begin() + static_cast<long>(n));
    std::vector<KWGroup> rest(groups.begin() + static_cast<long>(n), groups.end());
    // The continuation holds the client weakly, so a pending batch does not keep it alive. If the
    // client is gone when the acknowledgement arrives, no further batch is sent and neither block
    // is called.
    std::weak_ptr<KWIMClient> weak = weak_from_this();
    syncGroupsWithMaxCount(
        kMaxListEntries, batch,
        [weak, rest, success, error] {
            if (auto c = weak.lock()) c->syncGroups(rest, success, error);
        },
        [error](int code) {
            if (error) error(code);
        });
}

void KWIMClient::syncGroupsWithMaxCount(size_t maxCount, const std::vector<KWGroup>& groups, VoidBlock success,
                                        ErrorBlock error) {
    if (groups.empty()) return;
    // The caller's maxCount can lower the limit but not raise it: with maxCount 500, a list of 301
    // groups is still refused.
    if (groups.size() > maxCount || groups.size() > kMaxListEntries) {
        LOG_WARN("同步群组最大限制时" << maxCount << "，如果超过" << maxCount << "，请分批同步!");
        if (error) error(-1);
        return;
    }
    std::vector<CGroupRecord> records(groups.size());
    // All records are filled before anything is sent, so one overlong id refuses the entire call
    // and no group of the list reaches the engine. Absent ids and names become empty texts.
    for (size_t i = 0; i < groups.size(); ++i) {
        // A cut id would name another group: such a group is refused whole.
        if (groups[i].groupId.value_or("").size() >= kGroupIdField) {
            if (error) error(-1);
            return;
        }
        // A UTF-8 character takes at most 4 bytes, so 63 of them need at most 252 of the 256 bytes
        // in the name field. A name can therefore be shortened here without splitting a character.
        records[i].Set(groups[i].groupId.value_or(""),
                       firstCharacters(groups[i].groupName.value_or(""), kGroupNameCharacters));
    }
    if (!engineOrAnswer(error)) return;
    engine_.syncGroups(records.data(), static_cast<int>(records.size()),
                       new KWOperationAckListener(std::move(success), std::move(error)));
}

void KWIMClient::joinGroup(const std::optional<std::string>& groupId, const std::optional<std::string>& groupName,
                           VoidBlock success, ErrorBlock error) {
    if (missingText(groupId)) return;
    // The same bound as in syncGroupsWithMaxCount: an overlong id is refused with -1 rather than
    // shortened, while an overlong name is merely cut.
    if (groupId->size() >= kGroupIdField) {
        if (error) error(-1);
        return;
    }
    if (!engineOrAnswer(error)) return;
    CGroupRecord record;
    record.Set(*groupId, firstCharacters(groupName.value_or(""), kGroupNameCharacters));
    // A single group uses the engine's list form with a count of 1. The record is a local and ends
    // with this method.
    engine_.joinGroup(&record, 1, new KWOperationAckListener(std::move(success), std::move(error)));
}

void KWIMClient::quitGroup(const std::optional<std::string>& groupId, VoidBlock success, ErrorBlock error) {
    if (missingText(groupId)) return;
    if (groupId->size() >= kGroupIdField) {
        if (error) error(-1);
        return;
    }
    if (!engineOrAnswer(error)) return;
    CGroupRecord record;
    // The group is identified by its id alone, so the name stays empty.
    record.Set(*groupId, "");
    engine_.quitGroup(&record, 1, new KWOperationAckListener(std::move(success), std::move(error)));
}

void KWIMClient::joinChatRoom(const std::optional<std::string>& roomId, int messageCount, VoidBlock success,
                              ErrorBlock error) {
    if (missingText(roomId) || !engineOrAnswer(error)) return;
    // Any negative count is normalised to -1, and larger ones are capped at 50: -7 becomes -1, 0
    // stays 0, 20 stays 20 and 80 becomes 50.
    int count = messageCount < 0 ? -1 : std::min(messageCount, 50);
    engine_.joinChatRoom(roomId->c_str(), 4, count, new KWOperationAckListener(std::move(success), std::move(error)));
}

void KWIMClient::quitChatRoom(const std::shared_ptr<KWChatSession>& chat, const std::optional<std::string>& roomId,
                              VoidBlock success, ErrorBlock error) {
    if (missingText(roomId)) return;
    // Runs before the engine check, so the room's messages are cleared even when no engine exists
    // or the engine later reports an error. It uses the same conversation type value, 4, as the
    // engine call below.
    clearMessages(chat, 4, roomId);
    if (!engineOrAnswer(error)) return;
    engine_.quitChatRoom(roomId->c_str(), 4, new KWOperationAckListener(std::move(success), std::move(error)));
}

void KWIMClient::addToBlacklist(const std::optional<std::string>& userId, VoidBlock success, ErrorBlock error) {
    if (missingText(userId) || !engineOrAnswer(error)) return;
    engine_.addToBlacklist(userId->c_str(), new KWOperationAckListener(std::move(success), std::move(error)));
}

void KWIMClient::removeFromBlacklist(const std::optional<std::string>& userId, VoidBlock success, ErrorBlock error) {
    if (missingText(userId) || !engineOrAnswer(error)) return;
    engine_.removeFromBlacklist(userId->c_str(), new KWOperationAckListener(std::move(success), std::move(error)));
}

void KWIMClient::getBlacklistStatus(const std::optional<std::string>& userId, std::function<void(int)> success,
                                    ErrorBlock error) {
    if (missingText(userId) || !engineOrAnswer(error)) return;
    engine_.getBlacklistStatus(userId->c_str(), new KWBizAckListener(false, std::move(success), std::move(error)));
}

void KWIMClient::getBlacklist(std::function<void(std::optional<std::vector<std::string>>)> success, ErrorBlock error) {
    // There is no argument to refuse, so a missing engine is the one case answered locally.
    if (!engineOrAnswer(error)) return;
    engine_.getBlacklist(new KWBlacklistInfoListener(std::move(success), std::move(error)));
}

void KWIMClient::setConversationNotificationQuietHours(const std::optional<std::string>& startTime, int spanMinutes,
                                                       VoidBlock success, ErrorBlock error) {
    // An absent start time is passed as a null pointer, not as an empty text, so the engine call
    // can tell the two apart.
    engine_.setQuietHours(startTime ? startTime->c_str() : nullptr, spanMinutes,
                          new KWOperationAckListener(std::move(success), std::move(error)));
}

void KWIMClient::removeConversationNotificationQuietHours(VoidBlock success, ErrorBlock error) {
    engine_.removeQuietHours(new KWOperationAckListener(std::move(success), std::move(error)));
}

void KWIMClient::getNotificationQuietHours(std::function<void(std::optional<std::string>, int)> success,
                                           ErrorBlock error) {
    engine_.getQuietHours(new KWPushSettingOperationListener(std::move(success), std::move(error)));
}

void KWIMClient::searchPublicServiceByType(
    uint32_t type, int searchType, const std::optional<std::string>& key,
    std::function<void(std::vector<std::shared_ptr<KWPublicServiceProfile>>)> success, ErrorBlock error) {
    if (!engineOrAnswer(error)) return;
    // Maps the conversation type to the engine's own numbering: kAppPublicService gives 1,
    // kPublicService gives 2, and any other type gives 0 and is still searched.
    int kind = type == ConversationType::kAppPublicService ? 1 : type == ConversationType::kPublicService ? 2 : 0;
    // The temporary made by value_or lives until the end of this full expression, so its c_str()
    // is valid during the call but must not be kept in a variable.
    engine_.searchPublicService(key.value_or("").c_str(), kind, searchType,
                                new KWPublicServiceSearchListener(std::move(success), std::move(error)));
}

void KWIMClient::subscribePublicService(uint32_t type, const std::optional<std::string>& id, bool follow,
                                        VoidBlock success, ErrorBlock error) {
    // An unfollow acknowledged has taken the service's conversation out of the store.
    VoidBlock done = std::move(success);
    if (!follow)
        done = [weak = weak_from_this(), type, target = id.value_or(""), success = std::move(done)] {
            // The watch delegate is told before the caller's block runs. If the client is gone,
            // that step is skipped but the caller still gets its success.
            if (auto client = weak.lock())
                client->notifyWatch(
                    [&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitRemoveConversation(type, target); });
            if (success) success();
        };
    engine_.subscribePublicService(id.value_or("").c_str(), static_cast<int32_t>(type), follow ? 1 : 0,
                                   new KWOperationAckListener(std::move(done), std::move(error)));
}

std::shared_ptr<KWPublicServiceProfile> KWIMClient::getPublicServiceProfile(uint32_t type,
                                                                            const std::optional<std::string>& id) {
    if (missingText(id)) return nullptr;
    CProfileRecord record;
    // Two conditions must hold: the store reports success and the record carries an id. A record
    // without id data counts as not found and gives nullptr.
    if (!KWStoreGetPublicServiceProfile(id->c_str(), static_cast<int32_t>(type), &record) || !record.id.GetData())
        return nullptr;
    return profileFromRecord(record);
}

// Callback form of the lookup above; the swapped order of id and type selects the overload. It
// reads the store directly, so one of the blocks, where set, runs before this method returns.
void KWIMClient::getPublicServiceProfile(const std::optional<std::string>& id, uint32_t type,
                                         std::function<void(std::shared_ptr<KWPublicServiceProfile>)> onSuccess,
                                         ErrorBlock onError) {
    if (auto profile = getPublicServiceProfile(type, id)) {
        if (onSuccess) onSuccess(std::move(profile));
    } else if (onError) {
        // Code 0 covers a missing id and an unknown service alike, since both come back as
        // nullptr.
        onError(0);
    }
}

// Distinguishes failure from emptiness: nullopt means the store could not deliver the list, an
// empty vector means it delivered one with no entries.
std::optional<std::vector<std::shared_ptr<KWPublicServiceProfile>>> KWIMClient::getPublicServiceList() {
    CUserRecord* records = nullptr;
    int n = 0;
    if (!KWStoreGetPublicServiceList(&records, &n)) {
        // The array belongs to this method whichever way the call ends, so the failure path
        // releases it too. If the store set nothing, the pointer is still null and delete[] does
        // nothing.
        delete[] records;
        return std::nullopt;
    }
    std::vector<std::shared_ptr<KWPublicServiceProfile>> out;
    // The test of records covers a success that brought no array: the loop is skipped whatever n
    // says. The array is released after the last record has been converted.
    for (int i = 0; records && i < n; ++i) out.push_back(profileFromRecord(records[i]));
    delete[] records;
    return out;
}

namespace {

// Guards every access to the factory below. As a function-local static it is built on first use,
// so it does not depend on the initialisation order of other globals.
std::mutex& webViewFactoryMutex() {
    static std::mutex m;
    return m;
}

KWPublicServiceWebViewFactory& webViewFactory() {
    // Never destroyed: the engine's threads may still reach it while the process exits.
    static auto* factory = new KWPublicServiceWebViewFactory();
    return *factory;
}

}  // namespace

void KWIMClient::setPublicServiceWebViewFactory(KWPublicServiceWebViewFactory factory) {
    std::lock_guard lock(webViewFactoryMutex());
    // Replaces the factory for the whole process, not for one client. Setting an empty factory
    // makes the getter return nullptr again.
    webViewFactory() = std::move(factory);
}

std::shared_ptr<ui::ViewController> KWIMClient::getPublicServiceWebViewController(const std::string& url) const {
    KWPublicServiceWebViewFactory factory;
    {
        std::lock_guard lock(webViewFactoryMutex());
        // Copied under the lock and called outside it. The mutex is not recursive, so a factory
        // that itself called setPublicServiceWebViewFactory would deadlock if it ran with the lock
        // held. A replacement made meanwhile affects later calls.
        factory = webViewFactory();
    }
    return factory ? factory(url) : nullptr;
}

void KWIMClient::getUserData(std::function<void(std::optional<KWUserData>)> success, ErrorBlock error) {
    if (!engineOrAnswer(error)) return;
    engine_.getUserData(new KWGetUserDataListener(std::move(success), std::move(error)));
}

void KWIMClient::syncUserData(const std::optional<KWUserData>& data, VoidBlock success, ErrorBlock error) {
    // Absent data returns silently, before the engine is considered; kNoEngine is reported just
    // when there is something to sync.
    if (!data || !engineOrAnswer(error)) return;
    engine_.syncUserData(data->encode().c_str(), new KWOperationAckListener(std::move(success), std::move(error)));
}

void KWIMClient::uploadUserInfoWithName(const std::optional<std::string>& name, const std::optional<std::string>& data,
                                        std::function<void(const std::string&)> success,
                                        std::function<void(int, const std::string&)> error) {
    // Done by hand because this error block also takes a text, which engineOrAnswer cannot supply;
    // the text is empty here.
    if (!engine_.hasEngine()) {
        if (error) error(ResultCode::kNoEngine, "");
        return;
    }
    engine_.uploadUserInfo(name.value_or("").c_str(), data.value_or("").c_str(), 1,
                           new KWUploadUserInfoResultListener(std::move(success), std::move(error)));
}

// Yields the "ext" object of a notification whose "cType" is "SYS" or "PH". For
// {"kw":{"cType":"SYS","ext":{"a":"1"}}} the result is {"a":"1"}; another cType, or an ext that is
// not an object, gives nullopt. The result is a copy, so it may outlive the payload.
std::optional<base::Json> KWIMClient::getPushExtraFromRemoteNotification(const base::Json& payload) {
    const base::Json* kw = base::member(payload, "kw");
    if (!kw || !kw->is_object()) return std::nullopt;
    auto type = base::stringValue(*kw, "cType");
    const base::Json* ext = base::member(*kw, "ext");
    if (!type || (*type != "SYS" && *type != "PH") || !ext || !ext->is_object()) return std::nullopt;
    return *ext;
}

std::optional<base::Json> KWIMClient::getPushExtraFromLaunchOptions(const base::Json& launchOptions) {
    const base::Json* payload = base::member(launchOptions, ui::kLaunchOptionsRemoteNotificationKey);
    // Launch options without a remote notification entry are a normal case and give nullopt.
    if (!payload) return std::nullopt;
    return getPushExtraFromRemoteNotification(*payload);
}

// ---- usage statistics ----

namespace {

// The id of a system or "PH" notification, the only kinds counted as opened.
std::optional<std::string> openedNotificationId(const base::Json& payload) {
    const base::Json* kw = base::member(payload, "kw");
    if (!kw || !kw->is_object()) return std::nullopt;
    auto type = base::stringValue(*kw, "cType");
    if (!type || (*type != "SYS" && *type != "PH")) return std::nullopt;
    // Unlike the ext lookup, this does not need an "ext" object: a notification with an id but no
    // extra data still counts. Without an id the result is nullopt.
    return base::stringValue(*kw, "id");
}

// Common end of the launch, local and remote notification paths. A payload of another kind, or one
// without an id, is dropped without a record.
void recordOpened(const base::Json& payload) {
    if (auto id = openedNotificationId(payload)) device::StatisticsClient::shared().recordOpenedNotification(*id);
}

}  // namespace

void KWIMClient::recordEvent(const std::string& key, int count, std::optional<double> sum) {
    device::StatisticsClient::shared().recordEvent(key, count, sum);
}

void KWIMClient::recordEvent(const std::string& key, const base::Json& segmentation, int count,
                             std::optional<double> sum) {
    // The same statistics call as in the overload above, with the segmentation as an extra last
    // argument; an absent sum is passed on as absent.
    device::StatisticsClient::shared().recordEvent(key, count, sum, segmentation);
}

void KWIMClient::recordLocation(double latitude, double longitude) {
    device::StatisticsClient::shared().recordLocation(latitude, longitude);
}

void KWIMClient::recordUserDetails(const base::Json& details) {
    device::StatisticsClient::shared().recordUserDetails(details);
}

void KWIMClient::recordLaunchOptionsEvent(const base::Json& launchOptions) {
    if (const base::Json* payload = base::member(launchOptions, ui::kLaunchOptionsRemoteNotificationKey))
        recordOpened(*payload);
}

void KWIMClient::recordLocalNotificationEvent(const ui::LocalNotification& notification) {
    // userInfo has to carry the same "kw" object as a remote payload, since the same id lookup
    // reads it.
    recordOpened(notification.userInfo);
}

void KWIMClient::recordRemoteNotificationEvent(const base::Json& payload) { recordOpened(payload); }
