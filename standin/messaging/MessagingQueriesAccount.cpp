// MessagingService's account queries: profiles, the blacklist, push blocking per
// conversation, quiet hours, the user's own data and uploads of their details. Run
// on the server thread with the service's lock held.
#include <algorithm>

#include "standin/messaging/MessagingService.h"
#include "standin/messaging/ServicePayloads.h"

namespace standin {

using Kestwin::PbcReadMessage;
using Kestwin::PbcWriteMessage;
using namespace payload;

// Looks up the target, not the asking user. An empty portrait is left out of the answer instead of
// being sent as an empty string.
QueryReply MessagingService::UserInfo(const Query& q) {
    const std::optional<Profile> profile = FindProfile(q.target);
    if (!profile) return Status(404);
    PbcWriteMessage out = New("GetUserInfoOutput");
    out.SetString("userId", q.target);
    out.SetString("userName", profile->name);
    if (!profile->portrait.empty()) out.SetString("userPortrait", profile->portrait);
    return Reply(out);
}

// ---- blacklist ----

QueryReply MessagingService::AddToBlacklist(const Query& q) {
    std::string id = TextOf(q.payload);
    auto& list = blacklist_[q.user];
    // Keeps each id once, in the order added, so GetBlacklist doesn't repeat one.
    if (!std::count(list.begin(), list.end(), id)) list.push_back(id);
    return QueryReply();
}

QueryReply MessagingService::RemoveFromBlacklist(const Query& q) {
    std::string id = TextOf(q.payload);
    auto& list = blacklist_[q.user];
    // std::remove only moves the kept ids forward; erase then trims the tail. An id that isn't
    // listed leaves the list as it was, and the answer is the same.
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
    return QueryReply();
}

// Status 1 when listed.
QueryReply MessagingService::BlacklistStatus(const Query& q) {
    std::string id = TextOf(q.payload);
    // Indexing creates an empty list for a user who has none, so even this lookup can change the
    // map and needs the lock.
    const auto& list = blacklist_[q.user];
    return std::count(list.begin(), list.end(), id) ? Status(1) : QueryReply();
}

QueryReply MessagingService::GetBlacklist(const Query& q) {
    PbcWriteMessage out = New("ChannelInvitationInput");
    // Adds one "users" value per listed id; InviteToDiscussion reads the same message type and
    // field.
    for (const auto& id : blacklist_[q.user]) out.SetString("users", id);
    return Reply(out);
}

// ---- push blocking: "P" private, "D" discussion, as the topic's "PPush"/"DPush" says ----

namespace {

// Builds the key that blocking, unblocking and the status query share; they find each other's
// entries only while all three use it. The conversation's kind is part of the key, so a private
// chat and a discussion with the same id are blocked apart.
std::tuple<std::string, std::string, std::string> PushKey(const std::string& user, const std::string& topic,
                                                          const std::string& bytes) {
    // Takes the fifth character from the end: a topic ending in "PPush" gives "P", one ending in
    // "DPush" gives "D", whatever stands before. The topic must have at least five characters, or
    // the unsigned subtraction wraps and substr throws.
    return {user, topic.substr(topic.size() - 5, 1), TextOf(bytes)};
}

}  // namespace

QueryReply MessagingService::BlockPushing(const Query& q) {
    blocked_.insert(PushKey(q.user, q.topic, q.payload));
    return QueryReply();
}

QueryReply MessagingService::UnblockPushing(const Query& q) {
    blocked_.erase(PushKey(q.user, q.topic, q.payload));
    return QueryReply();
}

// Status 1 when blocked.
QueryReply MessagingService::PushingStatus(const Query& q) {
    return blocked_.count(PushKey(q.user, q.topic, q.payload)) ? Status(1) : QueryReply();
}

// ---- quiet hours ----

QueryReply MessagingService::AddQuietHours(const Query& q) {
    PbcReadMessage in = Read("AddUnpushPeriodInput", q.payload);
    // One period per user: a new one replaces the last.
    quiet_[q.user] = {in.String("startTime"), static_cast<int>(in.Integer("period"))};
    return QueryReply();
}

QueryReply MessagingService::DeleteQuietHours(const Query& q) {
    quiet_.erase(q.user);
    return QueryReply();
}

QueryReply MessagingService::QueryQuietHours(const Query& q) {
    PbcWriteMessage out = New("QueryUnpushPeriodOutput");
    auto it = quiet_.find(q.user);
    // The flag is sent either way, 1 or 0; the start and period follow only when a period is set,
    // so a reader should check the flag first.
    out.SetInteger("isUnpush", int64_t{it != quiet_.end() ? 1 : 0});
    if (it != quiet_.end()) {
        out.SetString("startTime", it->second.first);
        out.SetInteger("period", int64_t{it->second.second});
    }
    return Reply(out);
}

// ---- user data ----

QueryReply MessagingService::SetUserData(const Query& q) {
    userData_[q.user] = TextOf(q.payload);
    return QueryReply();
}

QueryReply MessagingService::GetUserData(const Query& q) {
    PbcWriteMessage out = New("DownUserExtendOutput");
    out.SetInteger("nothing", int64_t{0});
    // A user without stored data gets an answer lacking "info", not an error status. Using find
    // avoids creating an entry just by asking.
    if (auto it = userData_.find(q.user); it != userData_.end()) out.SetString("info", it->second);
    return Reply(out);
}

// The answers name the topic and the first value sent, so tests see what arrived.
QueryReply MessagingService::UploadUserInfo(const Query& q) {
    PbcReadMessage in = Read("GetUserInfoOutput", q.payload);
    const std::string first = in.String("userId");
    // With "u1" and "Ann" this keeps "u1|Ann", while the answer is the topic, a colon and "u1".
    lastUserInfoUpload_ = first + "|" + in.String("userName");
    return payload::TextReply(q.topic + ":" + first);
}

QueryReply MessagingService::SingleSignOnToken(const Query& q) {
    const std::string first = TextOf(q.payload);
    // Shares the field with UploadUserInfo, so it holds whichever of the two came last, here
    // without the "|".
    lastUserInfoUpload_ = first;
    return payload::TextReply(q.topic + ":" + first);
}

}  // namespace standin
