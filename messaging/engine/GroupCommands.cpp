/*
 * Turns requests about groups, discussions and chat rooms into server queries and mirrors the
 * accepted outcome in the local store. SetArgs copies the arguments in, Execute builds and sends
 * the message, OnResponse takes what is needed from the reply, and OnComplete updates the store,
 * tells the listener and ends the object. Where two queries are needed, OnComplete raises phase_
 * and calls Execute again, so fields filled in the first round steer the second. Message types are
 * shared between unrelated requests, so a field such as "startTime" or "page" may carry a name, an
 * id or a status. Listeners are held as plain pointers and have to outlive the command.
 */
#include "messaging/engine/GroupCommands.h"

#include "messaging/store/CStoreWriter.h"
#include "messaging/engine/CommandArgs.h"
#include "messaging/engine/EngineCommands.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/engine/MessageCommands.h"
#include "messaging/wire/Md5.h"

using Kestwin::PbcReadMessage;
using Kestwin::PbcWriteMessage;

namespace {

// A one-text request: AddUnpushPeriodInput with only startTime set.
void SetText(PbcWriteMessage& message, const std::string& text) { message.SetString("startTime", text); }

// Success and failure go through the same callback, with status 0 meaning the server accepted. A
// null listener is allowed: the command still does its work, and nobody is told.
void AckGroupCommand(PublishAckListener* listener, int status) {
    if (listener) listener->OnPublishAck(status);
}

// Adds one nested "groupInfo" per record, in vector order. The nested type has user field names,
// so the group's id travels as "userId" and its name as "userName". An empty vector adds nothing.
void SetGroupInfos(PbcWriteMessage& message, const std::vector<CGroupRecord>& groups) {
    for (const CGroupRecord& g : groups) {
        PbcWriteMessage info = message.AddMessage("groupInfo");
        info.SetString("userId", g.groupId);
        info.SetString("userName", g.groupName);
    }
}

}  // namespace

// ---- CDiscussionInfoCommand ----

void CDiscussionInfoCommand::SetArgs(CCommandArgs* args) {
    // An argument object of another type, or a null one, fails the cast and leaves the members at
    // their defaults.
    if (auto* a = dynamic_cast<CDiscussionInfoArgs*>(args)) {
        discussionId_ = a->discussionId;
        listener_ = a->listener;
    }
    // SetArgs owns args and deletes it whether or not the cast succeeded, so the caller must not
    // use it afterwards. The other SetArgs methods here follow the same rule.
    delete args;
}

void CDiscussionInfoCommand::Execute() {
    auto message = NewMessage("ChannelInfosInput");
    message.SetInteger("page", int64_t{0});
    SendQuery("dizInf", discussionId_, 0, message);
}

// Fills record_ from the reply and stores it at once. OnComplete later hands the same record_ to
// the listener, so it has to be filled before OnComplete runs.
void CDiscussionInfoCommand::OnResponse() {
    PbcReadMessage reply = DecodePayload("ChannelInfoOutput");
    std::string members;
    const int n = reply.Size("firstTenUserIds");
    // Joins the ids with a newline between them and none at the ends: "a", "b", "c" become
    // "a\nb\nc", and an empty list gives an empty string.
    for (int i = 0; i < n; ++i) {
        if (i) members += '\n';
        members += reply.String("firstTenUserIds", i);
    }
    // The record is saved under the id the server returned, not under discussionId_, which was
    // used to ask.
    std::string channelId = reply.String("channelId");
    record_.memberIds.Assign(members);
    record_.discussionId.Assign(channelId);
    record_.name.Assign(reply.String("channelName"));
    record_.conversationType = static_cast<int32_t>(reply.Integer("type"));
    record_.adminId.Assign(reply.String("adminUserId"));
    record_.inviteStatus = static_cast<int32_t>(reply.Integer("openStatus"));
    WriteStore([&](CStoreWriter& store) { store.SaveDiscussion(channelId.c_str(), record_, n); });
}

void CDiscussionInfoCommand::OnComplete() {
    if (status_ == 0) {
        // The listener gets a pointer to a member that dies with this object a few lines below, so
        // it must copy what it wants to keep during the call.
        if (listener_) listener_->OnDiscussionInfo(&record_, 1);
    } else {
        if (listener_) listener_->OnError(status_);
        // A refusal is also noted on the stored conversation, with the status code as the flag's
        // value. It goes under discussionId_, the id asked for, as a failed query need not have
        // filled record_.
        if (ResultCode::IsConversationRefusal(status_))
            WriteStore([&](CStoreWriter& store) {
                store.SetConversationFlag(discussionId_.c_str(), ConversationType::kDiscussion, status_);
            });
    }
    delete this;
}

// ---- CCreateInviteDiscussionCommand ----

void CCreateInviteDiscussionCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CCreateInviteDiscussionArgs*>(args)) {
        name_ = a->name;
        userIds_ = a->userIds;
        listener_ = a->listener;
    }
    delete args;
}

void CCreateInviteDiscussionCommand::Execute() {
    // Phase 0 creates the discussion from its name alone, with no target id because none exists
    // yet. Phase 1 invites the users into newId_, which the first reply supplied.
    if (phase_ == 0) {
        auto message = NewMessage("AddUnpushPeriodInput");
        SetText(message, name_);
        SendQuery("crDiz", std::string(), 0, message);
        return;
    }
    auto message = NewMessage("ChannelInvitationInput");
    // The same field is set once per user, so "users" has to be a repeated field: two ids give two
    // entries in one invitation.
    for (const std::string& id : userIds_) message.SetString("users", id);
    SendQuery("invtDiz", newId_, 0, message);
}

// The new discussion's id comes back in "startTime", the text field of the shared message type.
// Phase 1 is skipped so that the invitation's reply cannot overwrite newId_.
void CCreateInviteDiscussionCommand::OnResponse() {
    if (phase_ != 0) return;
    newId_ = DecodePayload("AddUnpushPeriodInput").String("startTime");
    gotId_ = true;
}

// Runs once per query. With phase_ 0 and an id it moves to phase 1 and sends the invitation, and
// the next call, with phase_ 1, stores the discussion, reports and deletes the object.
void CCreateInviteDiscussionCommand::OnComplete() {
    if (phase_ == 0) {
        // Without an id there is nothing to invite into, so the command ends here and the second
        // query is not sent.
        if (!gotId_) {
            if (listener_) listener_->OnError(status_);
            delete this;
            return;
        }
        // phase_ must change before Execute, which reads it to choose the query; otherwise the
        // discussion would be created again. Nothing may touch a member after Execute returns,
        // since the second answer comes on the channel thread and may already have deleted the
        // object.
        phase_ = 1;
        Execute();
        return;
    }
    if (status_ == 0) {
        // No reply describes the new discussion, so the record is put together locally: the
        // current user is the admin and comes first in the member list. User "u1" inviting "u2"
        // and "u3" gives "u1\nu2\nu3".
        CDiscussionRecord record;
        record.discussionId.Assign(newId_);
        record.name.Assign(name_);
        record.conversationType = ConversationType::kDiscussion;
        record.adminId.Assign(UserIdCopy());
        std::string members = UserIdCopy();
        for (const std::string& id : userIds_) members += "\n" + id;
        record.memberIds.Assign(members);
        record.inviteStatus = 0;
        WriteStore([&](CStoreWriter& store) {
            store.SaveDiscussion(newId_.c_str(), record, static_cast<int>(userIds_.size()));
        });
    }
    if (status_ == 0) {
        if (listener_) listener_->OnSuccess(newId_.c_str());
    } else if (listener_) {
        listener_->OnError(status_);
    }
    delete this;
}

// ---- CInviteMemberDiscussionCommand ----

void CInviteMemberDiscussionCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CInviteMemberDiscussionArgs*>(args)) {
        discussionId_ = a->discussionId;
        userIds_ = a->userIds;
        listener_ = a->listener;
    }
    delete args;
}

void CInviteMemberDiscussionCommand::Execute() {
    auto message = NewMessage("ChannelInvitationInput");
    for (const std::string& id : userIds_) message.SetString("users", id);
    SendQuery("invtDiz", discussionId_, 0, message);
}

void CInviteMemberDiscussionCommand::OnComplete() {
    // The stored member list changes only after acceptance, so a refused invitation leaves it as
    // it was.
    if (status_ == 0) WriteStore([&](CStoreWriter& store) { store.AddMembers(discussionId_.c_str(), userIds_); });
    AckGroupCommand(listener_, status_);
    delete this;
}

// ---- CQuitDiscussionCommand ----

void CQuitDiscussionCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CQuitDiscussionArgs*>(args)) {
        discussionId_ = a->discussionId;
        listener_ = a->listener;
    }
    delete args;
}

void CQuitDiscussionCommand::Execute() {
    auto message = NewMessage("ChannelInfosInput");
    message.SetInteger("page", int64_t{0});
    SendQuery("quitDiz", discussionId_, 0, message);
}

void CQuitDiscussionCommand::OnComplete() {
    if (status_ == 0)
        WriteStore([&](CStoreWriter& store) {
            // The local conversation goes only once the server has accepted the departure; on
            // failure it stays, and the caller can try again.
            store.RemoveConversation(discussionId_.c_str(), ConversationType::kDiscussion);
        });
    AckGroupCommand(listener_, status_);
    delete this;
}

// ---- CRenameDiscussionCommand ----

void CRenameDiscussionCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CRenameDiscussionArgs*>(args)) {
        discussionId_ = a->discussionId;
        name_ = a->name;
        listener_ = a->listener;
    }
    delete args;
}

void CRenameDiscussionCommand::Execute() {
    auto message = NewMessage("AddUnpushPeriodInput");
    SetText(message, name_);
    SendQuery("rename", discussionId_, 1, message);
}

void CRenameDiscussionCommand::OnComplete() {
    // The store is updated before the listener is told, so a listener that reads the name back
    // from the store finds the new one.
    if (status_ == 0) WriteStore([&](CStoreWriter& store) { store.RenameGroup(discussionId_.c_str(), name_.c_str()); });
    AckGroupCommand(listener_, status_);
    delete this;
}

// ---- CRemoveMemberDiscussionCommand ----

void CRemoveMemberDiscussionCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CRemoveMemberDiscussionArgs*>(args)) {
        discussionId_ = a->discussionId;
        memberId_ = a->userId;
        listener_ = a->listener;
    }
    delete args;
}

void CRemoveMemberDiscussionCommand::Execute() {
    auto message = NewMessage("AddUnpushPeriodInput");
    // The member to remove travels in the one text field, while the discussion is the query's
    // target.
    SetText(message, memberId_);
    SendQuery("evctDiz", discussionId_, 1, message);
}

void CRemoveMemberDiscussionCommand::OnComplete() {
    if (status_ == 0) WriteStore([&](CStoreWriter& store) { store.RemoveMembers(discussionId_.c_str(), {memberId_}); });
    AckGroupCommand(listener_, status_);
    delete this;
}

// ---- CInviteStatusDiscussionCommand ----

void CInviteStatusDiscussionCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CInviteStatusDiscussionArgs*>(args)) {
        discussionId_ = a->discussionId;
        inviteStatus_ = a->status;
        listener_ = a->listener;
    }
    delete args;
}

void CInviteStatusDiscussionCommand::Execute() {
    auto message = NewMessage("ChannelInfosInput");
    // The new invite status is sent in the "page" field, which other queries here set to 0. The
    // same value goes to the store in OnComplete.
    message.SetInteger("page", int64_t{inviteStatus_});
    SendQuery("pdOpen", discussionId_, 1, message);
}

void CInviteStatusDiscussionCommand::OnComplete() {
    if (status_ == 0)
        WriteStore([&](CStoreWriter& store) { store.SetInviteStatus(discussionId_.c_str(), inviteStatus_); });
    AckGroupCommand(listener_, status_);
    delete this;
}

// ---- CSyncGroupCommand ----

std::string CSyncGroupCommand::GroupHash(const std::vector<CGroupRecord>& groups) {
    std::string joined;
    for (const CGroupRecord& g : groups) joined += g.groupId;
    return Kestwin::Md5Hex(joined);
}

void CSyncGroupCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CGroupArgs*>(args)) {
        groups_ = a->groups;
        listener_ = a->listener;
    }
    delete args;
}

void CSyncGroupCommand::Execute() {
    // The comparison query borrows a user-info message: "userId" is the current user and
    // "userName" carries the hash of the group list.
    if (phase_ == 0) {
        auto message = NewMessage("GetUserInfoOutput");
        message.SetString("userId", UserIdCopy());
        message.SetString("userName", GroupHash(groups_));
        SendQuery("uGcmpr", std::string(), 0, message);
        return;
    }
    auto message = NewMessage("GroupInput");
    SetGroupInfos(message, groups_);
    SendQuery("pGrps", std::string(), 0, message);
}

void CSyncGroupCommand::OnResponse() {
    // The upload's reply is not read. An empty reply to the comparison leaves hashMatches_ false,
    // so if the status is 0 the list is uploaded rather than taken as matching.
    if (phase_ != 0 || !HasPayload()) return;
    hashMatches_ = DecodePayload("GroupHashOutput").Integer("result") == 0;
}

void CSyncGroupCommand::OnComplete() {
    if (phase_ == 0) {
        // Ends after one query in two cases: the comparison failed, or the hashes agree. In the
        // second the listener gets 0 and the stored groups are left alone.
        if (status_ != 0 || hashMatches_) {
            AckGroupCommand(listener_, status_);
            delete this;
            return;
        }
        // The phase is raised first because Execute picks its query by it; the return then keeps
        // this call away from an object that the second answer may delete.
        phase_ = 1;
        Execute();
        return;
    }
    if (status_ == 0)
        WriteStore([&](CStoreWriter& store) { store.SyncGroups(groups_.data(), static_cast<int>(groups_.size())); });
    AckGroupCommand(listener_, status_);
    delete this;
}

// ---- CJoinGroupCommand, CQuitGroupCommand ----

void CJoinGroupCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CGroupArgs*>(args)) {
        groups_ = a->groups;
        listener_ = a->listener;
    }
    delete args;
}

void CJoinGroupCommand::Execute() {
    auto message = NewMessage("GroupInput");
    SetGroupInfos(message, groups_);
    // The message lists the groups, but the query takes a single target, so the last group's id is
    // used. The test for empty is needed because back() on an empty vector is undefined.
    SendQuery("joinGrp", groups_.empty() ? std::string() : std::string(groups_.back().groupId), 0, message);
}

void CJoinGroupCommand::OnComplete() {
    if (status_ == 0)
        WriteStore([&](CStoreWriter& store) { store.SaveGroups(groups_.data(), static_cast<int>(groups_.size())); });
    AckGroupCommand(listener_, status_);
    delete this;
}

void CQuitGroupCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CGroupArgs*>(args)) {
        groups_ = a->groups;
        listener_ = a->listener;
    }
    delete args;
}

void CQuitGroupCommand::Execute() {
    auto message = NewMessage("GroupInput");
    SetGroupInfos(message, groups_);
    // As with joining, the last group's id is the target, and an empty list gives an empty target
    // instead of a call to back().
    SendQuery("exitGrp", groups_.empty() ? std::string() : std::string(groups_.back().groupId), 0, message);
}

void CQuitGroupCommand::OnComplete() {
    if (status_ == 0)
        WriteStore([&](CStoreWriter& store) { store.DeleteGroups(groups_.data(), static_cast<int>(groups_.size())); });
    AckGroupCommand(listener_, status_);
    delete this;
}

// ---- CJoinChatRoomCommand, CQuitChatRoomCommand ----

void CJoinChatRoomCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CChatRoomArgs*>(args)) {
        roomId_ = a->roomId;
        count_ = a->count;
        listener_ = a->listener;
    }
    delete args;
}

void CJoinChatRoomCommand::Execute() {
    // The room starts empty, in its user's file; once another user's file is open the
    // join is not asked for.
    const bool cleared = WriteStore([&](CStoreWriter& store) {
        store.RemoveConversation(roomId_.c_str(), 4);
        store.ClearMessages(roomId_.c_str(), 4);
    });
    // A clearing that did not happen stops the join only when the command has an owner; with an
    // empty owner the query is still sent.
    if (!cleared && !Owner().empty()) {
        OnResult(status_, ResultText::kSocketDisconnect);
        return;
    }
    auto message = NewMessage("ChannelInfosInput");
    message.SetInteger("page", int64_t{0});
    SendQuery("joinChrm", roomId_, 0, message);
}

void CJoinChatRoomCommand::OnComplete() {
    if (status_ == 0 && engine_) {
        // The order matters: the pulls of the earlier room are cancelled before the new one is
        // launched, otherwise the cancel could hit the new pull as well.
        engine_->SetChatRoomId(roomId_);
        engine_->CancelChatRoomPulls();
        auto* args = new CChatMessageArgs;
        args->syncTime = 0;
        args->count = count_;
        LaunchNext(NewCommand<CChatMessageCommand>(), args);
    }
    AckGroupCommand(listener_, status_);
    delete this;
}

void CQuitChatRoomCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CChatRoomArgs*>(args)) {
        roomId_ = a->roomId;
        listener_ = a->listener;
    }
    delete args;
}

void CQuitChatRoomCommand::Execute() {
    auto message = NewMessage("ChannelInfosInput");
    message.SetInteger("page", int64_t{0});
    SendQuery("exitChrm", roomId_, 0, message);
}

void CQuitChatRoomCommand::OnComplete() {
    if (status_ == 0 && engine_) {
        // The current room's id is copied out before it is reset below, because the clean-up still
        // needs it. If no room is current, the store is left alone.
        std::string current = engine_->ChatRoomId();
        if (!current.empty())
            WriteStore([&](CStoreWriter& store) {
                store.RemoveConversation(current.c_str(), 4);
                store.ClearMessages(current.c_str(), 4);
            });
        engine_->SetChatRoomId(std::string());
        engine_->CancelChatRoomPulls();
    }
    AckGroupCommand(listener_, status_);
    delete this;
}
