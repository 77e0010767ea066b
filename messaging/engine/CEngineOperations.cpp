// The engine's operations: each entry point fills its command's arguments and starts
// the command (users, messages and files, discussions, the blacklist, notification
// settings, groups, chat rooms, quiet hours, history, public services, user data).
#include "messaging/engine/CEngine.h"

#include "messaging/engine/AccountCommands.h"
#include "messaging/engine/CDownFileCommand.h"
#include "messaging/engine/CSendFileCommand.h"
#include "messaging/engine/CommandArgs.h"
#include "messaging/engine/GroupCommands.h"
#include "messaging/engine/MessageCommands.h"

// Turns each caller's plain C parameters into a heap-allocated argument object, pairs it with a
// new command and passes both to Launch. The methods return nothing, so an operation's outcome can
// only reach the caller through the listener placed in the arguments. Text goes through ArgText
// and id arrays through IdList. Arguments must be complete before Launch, and nothing here touches
// them afterwards. SendMessage, UploadMedia and GetDiscussion also pass Launch an owner, the user
// on whose behalf the call was made.
void CEngine::GetUserInfo(const char* userId, UserInfoListener* listener) {
    auto* args = new CUserInfoArgs;
    args->userId = ArgText(userId);
    args->category = 1;
    args->listener = listener;
    Launch(NewCommand<CUserInfoCommand>(), args);
}

// Sends a message the caller has normally saved already; messageId is the id of that row. With an
// owner who is no longer signed in, the send is answered 30011 and does not go out on the next
// user's connection. A null owner is accepted.
void CEngine::SendMessage(const char* targetId, int32_t type, int transferType, const char* objectName,
                          const char* content, const char* pushText, const char* pushData, int64_t messageId,
                          const char* owner, PublishAckListener* listener) {
    bool registered = false;
    // The flags are looked up from the message class and travel with the send; whether the class
    // was registered makes no difference here. In the receiving code bit 1 means stored and bit 2
    // means counted as unread, so a class with flags 3 is both.
    const uint32_t flags = FlagsOf(ArgText(objectName), &registered);
    Launch(NewCommand<CMessageCommand>(),
           new CMessageArgs(targetId, type, transferType, objectName, content, pushText, pushData, messageId,
                            static_cast<int>(flags), listener),
           owner);
}

void CEngine::UploadMedia(const char* targetId, int32_t type, int mediaType, const unsigned char* data, int length,
                          const char* owner, ImageListener* listener) {
    auto* args = new CSendFileArgs;
    args->targetId = ArgText(targetId);
    args->conversationType = type;
    args->mediaType = mediaType;
    // The bytes are copied, so the caller may free its buffer as soon as this call returns.
    if (data && length > 0) args->data.assign(data, data + length);
    // The extra zero ends the data but is not part of the media, and length leaves it out: a
    // 5-byte picture gives 6 bytes of data and a length of 5.
    args->data.push_back(0);
    // A negative length becomes 0; cast directly to size_t it would wrap to a huge value.
    args->length = length > 0 ? size_t(length) : 0;
    args->cacheDir = cacheDir_;
    args->listener = listener;
    Launch(NewCommand<CSendFileCommand>(), args, owner);
}

void CEngine::DownloadFile(const char* targetId, int32_t type, int mediaType, const char* url,
                           ImageListener* listener) {
    auto* args = new CDownFileArgs;
    args->targetId = ArgText(targetId);
    args->conversationType = type;
    args->mediaType = mediaType;
    args->url = ArgText(url);
    args->cacheDir = cacheDir_;
    args->listener = listener;
    Launch(NewCommand<CDownFileCommand>(), args);
}

// Builds a list that owns its strings, so the caller's array need not outlive the call. Order and
// duplicates are kept: {"a", "b", "a"} with count 3 gives the same three entries. A null array, or
// a count of zero or less, gives an empty list.
static std::vector<std::string> IdList(const char* const* ids, int count) {
    std::vector<std::string> out;
    for (int i = 0; ids && i < count; ++i) out.push_back(ArgText(ids[i]));
    return out;
}

void CEngine::CreateDiscussion(const char* name, const char* const* memberIds, int count,
                               CreateDiscussionListener* listener) {
    auto* args = new CCreateInviteDiscussionArgs;
    args->name = ArgText(name);
    args->userIds = IdList(memberIds, count);
    args->listener = listener;
    Launch(NewCommand<CCreateInviteDiscussionCommand>(), args);
}

void CEngine::InviteDiscussionMembers(const char* discussionId, const char* const* memberIds, int count,
                                      PublishAckListener* listener) {
    auto* args = new CInviteMemberDiscussionArgs;
    args->discussionId = ArgText(discussionId);
    args->userIds = IdList(memberIds, count);
    args->listener = listener;
    Launch(NewCommand<CInviteMemberDiscussionCommand>(), args);
}

void CEngine::QuitDiscussion(const char* discussionId, PublishAckListener* listener) {
    auto* args = new CQuitDiscussionArgs;
    args->discussionId = ArgText(discussionId);
    args->listener = listener;
    Launch(NewCommand<CQuitDiscussionCommand>(), args);
}

void CEngine::RemoveDiscussionMember(const char* discussionId, const char* userId, PublishAckListener* listener) {
    auto* args = new CRemoveMemberDiscussionArgs;
    args->discussionId = ArgText(discussionId);
    args->userId = ArgText(userId);
    args->listener = listener;
    Launch(NewCommand<CRemoveMemberDiscussionCommand>(), args);
}

void CEngine::RenameDiscussion(const char* discussionId, const char* name, PublishAckListener* listener) {
    auto* args = new CRenameDiscussionArgs;
    args->discussionId = ArgText(discussionId);
    args->name = ArgText(name);
    args->listener = listener;
    Launch(NewCommand<CRenameDiscussionCommand>(), args);
}

// The unnamed second parameter has no effect. Unlike the other discussion calls, this one takes an
// owner and hands it to Launch.
void CEngine::GetDiscussion(const char* discussionId, int32_t, const char* owner, DiscussionInfoListener* listener) {
    auto* args = new CDiscussionInfoArgs;
    args->discussionId = ArgText(discussionId);
    args->listener = listener;
    Launch(NewCommand<CDiscussionInfoCommand>(), args, owner);
}

void CEngine::SetDiscussionInviteStatus(const char* discussionId, int status, PublishAckListener* listener) {
    auto* args = new CInviteStatusDiscussionArgs;
    args->discussionId = ArgText(discussionId);
    args->status = status;
    args->listener = listener;
    Launch(NewCommand<CInviteStatusDiscussionCommand>(), args);
}

// Adding and removing fill the same argument type with the same fields, so the command class alone
// decides which of the two happens.
void CEngine::AddToBlacklist(const char* userId, PublishAckListener* listener) {
    auto* args = new CBlacklistArgs;
    args->userId = ArgText(userId);
    args->listener = listener;
    Launch(NewCommand<CAddBlacklistCommand>(), args);
}

void CEngine::RemoveFromBlacklist(const char* userId, PublishAckListener* listener) {
    auto* args = new CBlacklistArgs;
    args->userId = ArgText(userId);
    args->listener = listener;
    Launch(NewCommand<CRemoveBlacklistCommand>(), args);
}

// Uses its own argument type because the answer goes to a BizAckListener, where adding and
// removing answer a PublishAckListener.
void CEngine::GetBlacklistStatus(const char* userId, BizAckListener* listener) {
    auto* args = new CBlacklistArgsEx;
    args->userId = ArgText(userId);
    args->listener = listener;
    Launch(NewCommand<CBlacklistStatusCommand>(), args);
}

void CEngine::GetBlacklist(BlacklistInfoListener* listener) {
    auto* args = new CBlacklistInfoArgs;
    args->listener = listener;
    Launch(NewCommand<CBlacklistInfoCommand>(), args);
}

void CEngine::SetConversationNotificationStatus(const char* targetId, int32_t type, int blocked,
                                                BizAckListener* listener) {
    auto* args = new CBlockPushArgs;
    // The second argument of OperationFor separates changing the status (true) from asking for it
    // (false). Any non-zero blocked counts as blocked. Muting a private conversation is answered
    // with status 100, an unmuted one reads 0.
    args->operation = CBlockPushArgs::OperationFor(type, true, blocked != 0);
    args->targetId = ArgText(targetId);
    args->conversationType = type;
    args->listener = listener;
    Launch(NewCommand<CBlockPushCommand>(), args);
}

void CEngine::GetConversationNotificationStatus(const char* targetId, int32_t type, BizAckListener* listener) {
    auto* args = new CBlockPushArgs;
    // Asking runs the same command as changing, and only the operation differs. The last argument
    // is false because a question has no new state to carry.
    args->operation = CBlockPushArgs::OperationFor(type, false, false);
    args->targetId = ArgText(targetId);
    args->conversationType = type;
    args->listener = listener;
    Launch(NewCommand<CBlockPushCommand>(), args);
}

// The whole array goes over in one command, while joining and quitting use the same argument type
// for a single group.
void CEngine::SyncGroups(const CGroupRecord* groups, int count, PublishAckListener* listener) {
    Launch(NewCommand<CSyncGroupCommand>(), new CGroupArgs(groups, count, listener));
}

void CEngine::JoinGroup(const CGroupRecord* group, PublishAckListener* listener) {
    // A null group goes over with a count of 0, so the count never announces a record that is not
    // there.
    Launch(NewCommand<CJoinGroupCommand>(), new CGroupArgs(group, group ? 1 : 0, listener));
}

void CEngine::QuitGroup(const CGroupRecord* group, PublishAckListener* listener) {
    Launch(NewCommand<CQuitGroupCommand>(), new CGroupArgs(group, group ? 1 : 0, listener));
}

// The unnamed second parameter has no effect; the room is found by its id alone.
void CEngine::JoinChatRoom(const char* roomId, int32_t, int count, PublishAckListener* listener) {
    auto* args = new CChatRoomArgs;
    args->roomId = ArgText(roomId);
    args->count = count;
    args->listener = listener;
    Launch(NewCommand<CJoinChatRoomCommand>(), args);
}

void CEngine::QuitChatRoom(const char* roomId, int32_t, PublishAckListener* listener) {
    auto* args = new CChatRoomArgs;
    args->roomId = ArgText(roomId);
    // Quitting shares the argument type of joining but has no count of its own to pass, so the
    // field is set to 0.
    args->count = 0;
    args->listener = listener;
    Launch(NewCommand<CQuitChatRoomCommand>(), args);
}

// Start and span are passed on as given; the end of the quiet time is not worked out here.
void CEngine::SetQuietHours(const char* startTime, int spanMinutes, PublishAckListener* listener) {
    auto* args = new CAddPushSettingArgs;
    args->startTime = ArgText(startTime);
    args->spanMinutes = spanMinutes;
    args->listener = listener;
    Launch(NewCommand<CAddPushSettingCommand>(), args);
}

void CEngine::RemoveQuietHours(PublishAckListener* listener) {
    auto* args = new CRemovePushSettingArgs;
    args->listener = listener;
    Launch(NewCommand<CRemovePushSettingCommand>(), args);
}

void CEngine::GetQuietHours(PushSettingListener* listener) {
    auto* args = new CQueryPushSettingArgs;
    args->listener = listener;
    Launch(NewCommand<CQueryPushSettingCommand>(), args);
}

void CEngine::GetRemoteHistory(const char* targetId, int32_t type, int64_t recordTime, int count,
                               HistoryMessageListener* listener) {
    auto* args = new CHistoryArgs;
    args->targetId = ArgText(targetId);
    args->conversationType = type;
    args->recordTime = recordTime;
    args->count = count;
    // The user is read when the request is made, not when its answer arrives, so a later sign-in
    // does not change whose history was asked for.
    args->currentUserId = UserId();
    args->listener = listener;
    Launch(NewCommand<CHistoryCommand>(), args);
}

void CEngine::SubscribePublicService(const char* serviceId, int32_t type, int follow, PublishAckListener* listener) {
    auto* args = new CSubscribeArgs;
    args->serviceId = ArgText(serviceId);
    args->conversationType = type;
    args->follow = follow != 0;
    // The topic depends on both the kind of service and the direction, so it must be derived from
    // the same follow value as the field above. Following and unfollowing run the same command:
    // follow 1 subscribes, 0 unsubscribes, and any other non-zero value counts as 1.
    args->topic = CSubscribeArgs::TopicFor(type, follow != 0);
    args->listener = listener;
    Launch(NewCommand<CSubscribeCommand>(), args);
}

void CEngine::SearchPublicService(const char* text, int kind, int searchType, AccountListener* listener) {
    auto* args = new CSearchAccountArgs;
    args->text = ArgText(text);
    args->kind = kind;
    args->searchType = searchType;
    args->listener = listener;
    Launch(NewCommand<CSearchAccountCommand>(), args);
}

void CEngine::SyncUserData(const char* data, PublishAckListener* listener) {
    auto* args = new CUploadUserDataArgs;
    args->data = ArgText(data);
    args->listener = listener;
    Launch(NewCommand<CUploadUserDataCommand>(), args);
}

// Answers through the listener type that CreateDiscussion uses, so one listener class can serve
// both calls.
void CEngine::GetUserData(CreateDiscussionListener* listener) {
    auto* args = new CDownloadUserDataArgs;
    args->listener = listener;
    Launch(NewCommand<CDownloadUserDataCommand>(), args);
}

void CEngine::UploadUserInfo(const char* name, const char* data, int mode, TokenListener* listener) {
    auto* args = new CUploadUserInfoArgs;
    // The argument fields are named by position: the name must go into first and the data into
    // second. Swapping them would still compile.
    args->first = ArgText(name);
    args->second = ArgText(data);
    args->mode = mode;
    args->listener = listener;
    Launch(NewCommand<CUploadUserInfoCommand>(), args);
}
