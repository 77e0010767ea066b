// MessagingService's queries on discussions, groups and chat rooms: their members,
// names and settings. Run on the server thread with the service's lock held.
#include <algorithm>

#include "standin/messaging/MessagingService.h"
#include "standin/messaging/ServicePayloads.h"

namespace standin {

using Kestwin::PbcReadMessage;
using Kestwin::PbcWriteMessage;
using namespace payload;

namespace {

// A linear scan, as members are kept in a vector to preserve the order in which they joined.
bool IsMember(const std::vector<std::string>& members, const std::string& user) {
    return std::count(members.begin(), members.end(), user) > 0;
}

void Remove(std::vector<std::string>& members, const std::string& user) {
    members.erase(std::remove(members.begin(), members.end(), user), members.end());
}

// What joining or leaving groups answers.
QueryReply GroupsChanged() {
    // Uses the message CompareGroups answers with, where 0 stands for no difference.
    PbcWriteMessage out = New("GroupHashOutput");
    out.SetInteger("result", int64_t{0});
    return Reply(out);
}

}  // namespace

// ---- discussions ----

QueryReply MessagingService::DiscussionInfo(const Query& q) {
    auto it = discussions_.find(q.target);
    // An unknown discussion and one the user isn't in get the same status here, while
    // ChangeDiscussion tells them apart. The end check must come first, as the member check reads
    // through the iterator.
    if (it == discussions_.end() || !IsMember(it->second.members, q.user)) return Status(20406);
    PbcWriteMessage out = New("ChannelInfoOutput");
    out.SetInteger("type", int64_t{2});
    out.SetString("channelId", q.target);
    out.SetString("channelName", it->second.name);
    out.SetString("adminUserId", it->second.admin);
    // Sends at most ten members, the earliest to join: with twelve, indexes 0 to 9.
    for (size_t i = 0; i < it->second.members.size() && i < 10; ++i)
        out.SetString("firstTenUserIds", it->second.members[i]);
    out.SetInteger("openStatus", int64_t{it->second.openStatus});
    return Reply(out);
}

QueryReply MessagingService::CreateDiscussion(const Query& q) {
    // The counter moves on with each creation, so ids don't repeat: at 3 this makes "diz-3" and
    // leaves 4 for the next.
    std::string id = "diz-" + std::to_string(nextDiscussion_++);
    // The creator starts as both admin and sole member, so the member check in ChangeDiscussion
    // lets them invite others.
    discussions_[id] = Discussion{TextOf(q.payload), q.user, {q.user}, 0};
    return payload::TextReply(id);
}

// Only a member may change a discussion that exists.
QueryReply MessagingService::ChangeDiscussion(const Query& q, const std::function<void(Discussion&)>& change) {
    auto it = discussions_.find(q.target);
    if (it == discussions_.end()) return Status(20407);
    if (!IsMember(it->second.members, q.user)) return Status(20406);
    // Runs on the stored discussion itself, before this method returns, which is why the callers'
    // lambdas may capture by reference. The change reports nothing back: once it has run, the
    // answer is the plain success reply.
    change(it->second);
    return QueryReply();
}

QueryReply MessagingService::InviteToDiscussion(const Query& q) {
    return ChangeDiscussion(q, [&](Discussion& d) {
        PbcReadMessage in = Read("ChannelInvitationInput", q.payload);
        for (int i = 0; i < in.Size("users"); ++i) {
            std::string id = in.String("users", i);
            // Checks against the list as it grows, so an id named twice in one request is still
            // added once.
            if (!IsMember(d.members, id)) d.members.push_back(id);
        }
    });
}

QueryReply MessagingService::QuitDiscussion(const Query& q) {
    // The member check runs first, so quitting a second time answers 20406.
    return ChangeDiscussion(q, [&](Discussion& d) { Remove(d.members, q.user); });
}

QueryReply MessagingService::RenameDiscussion(const Query& q) {
    return ChangeDiscussion(q, [&](Discussion& d) { d.name = TextOf(q.payload); });
}

QueryReply MessagingService::EvictFromDiscussion(const Query& q) {
    // The asking user must be a member, but the evicted id need not be: an unknown one changes
    // nothing and still succeeds.
    return ChangeDiscussion(q, [&](Discussion& d) { Remove(d.members, TextOf(q.payload)); });
}

QueryReply MessagingService::OpenDiscussion(const Query& q) {
    return ChangeDiscussion(q, [&](Discussion& d) {
        // The new status arrives in the "page" field of this message and is what DiscussionInfo
        // later reports as "openStatus".
        d.openStatus = static_cast<int>(Read("ChannelInfosInput", q.payload).Integer("page"));
    });
}

// ---- groups ----

QueryReply MessagingService::CompareGroups(const Query& q) {
    std::vector<std::string> ids;
    for (const auto& [id, name] : userGroups_[q.user]) ids.push_back(id);
    PbcWriteMessage out = New("GroupHashOutput");
    // The caller's hash arrives in the "userName" field. Only ids are hashed, in the container's
    // order, so a changed group name doesn't count as a difference.
    const bool same = payload::Hash(ids) == Read("GetUserInfoOutput", q.payload).String("userName");
    out.SetInteger("result", int64_t{same ? 0 : 1});
    return Reply(out);
}

// The user's groups become those listed.
QueryReply MessagingService::ReplaceGroups(const Query& q) {
    auto& mine = userGroups_[q.user];
    // Must run before the clear, since it takes from the old list the groups whose member sets
    // still hold the user. From g1 and g2 to a request listing g2 and g3: both old groups lose the
    // user, then JoinGroups adds them to g2 and g3.
    for (const auto& [id, name] : mine) groupMembers_[id].erase(q.user);
    mine.clear();
    // Its "result" reply is dropped; replacing answers with an empty one.
    JoinGroups(q);
    return QueryReply();
}

QueryReply MessagingService::JoinGroups(const Query& q) {
    PbcReadMessage in = Read("GroupInput", q.payload);
    // Membership is kept twice, by user here and by group in groupMembers_. Each change has to
    // touch both, or the two disagree about who is in a group.
    auto& mine = userGroups_[q.user];
    for (int i = 0; i < in.Size("groupInfo"); ++i) {
        PbcReadMessage g = in.Message("groupInfo", i);
        std::string id = g.String("userId");
        // Joining a group again overwrites its name for this user, so a repeated join also serves
        // to rename it. Id and name travel in the fields "userId" and "userName".
        mine[id] = g.String("userName");
        groupMembers_[id].insert(q.user);
    }
    return GroupsChanged();
}

QueryReply MessagingService::ExitGroups(const Query& q) {
    PbcReadMessage in = Read("GroupInput", q.payload);
    auto& mine = userGroups_[q.user];
    for (int i = 0; i < in.Size("groupInfo"); ++i) {
        // Only the id counts when leaving. A group the user isn't in is passed over without an
        // error, and the result is still 0.
        std::string id = in.Message("groupInfo", i).String("userId");
        mine.erase(id);
        groupMembers_[id].erase(q.user);
    }
    return GroupsChanged();
}

// ---- chat rooms ----

QueryReply MessagingService::JoinChatRoom(const Query& q) {
    // The room comes into being with its first join; no status reports an unknown room.
    roomMembers_[q.target].insert(q.user);
    return QueryReply();
}

QueryReply MessagingService::ExitChatRoom(const Query& q) {
    // Leaving a room the user never joined succeeds as well, and indexing creates an empty entry
    // if the room is new.
    roomMembers_[q.target].erase(q.user);
    return QueryReply();
}

}  // namespace standin
