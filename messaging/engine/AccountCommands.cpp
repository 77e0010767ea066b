/*
 * Turns account requests into queries to the server and their replies into store writes and
 * listener calls. A command takes its inputs from the holder in SetArgs, so that must come before
 * Execute, which builds a message and sends it under a topic. Where a payload is expected,
 * OnResponse decodes it into members or the store; OnComplete then reads status_ and those
 * members, answers the listener and deletes the command. The message types are shared between
 * unrelated commands, so the topic, not the message or field name, tells what a query means.
 */
#include "messaging/engine/AccountCommands.h"

#include "messaging/store/CStoreWriter.h"
#include "messaging/engine/CommandArgs.h"
#include "messaging/store/StoreCodes.h"
#include "messaging/wire/ResultCodes.h"

using Kestwin::PbcReadMessage;
using Kestwin::PbcWriteMessage;

namespace {

// Shared ending for commands whose whole answer is the status. A null listener is allowed and
// means the result goes unreported.
void AckAccountCommand(PublishAckListener* listener, int status) {
    if (listener) listener->OnPublishAck(status);
}

// A service of type "mc" is conversation type 7, any other 8.
int32_t ServiceType(const std::string& type) { return type == "mc" ? 7 : 8; }

// The caller picks the type: a pull derives it from the entry's own "type", a follow passes the
// conversation type it was asked for. The strings are held in locals so that the pointers handed
// to the store stay valid through the call.
void SaveService(CStoreWriter& store, const PbcReadMessage& info, int32_t type) {
    std::string id = info.String("mpid");
    std::string portrait = info.String("portraitUrl");
    std::string name = info.String("name");
    std::string extra = info.String("extra");
    store.SavePublicService(id.c_str(), type, info.Integer("time"), portrait.c_str(), name.c_str(), extra.c_str());
}

}  // namespace

// ---- CUserInfoCommand ----

void CUserInfoCommand::SetArgs(CCommandArgs* args) {
    // A holder of another class fails the cast and leaves the fields at their defaults, with a
    // null listener. It is deleted below all the same, because SetArgs owns whatever it is given;
    // callers must not use the holder afterwards.
    if (auto* a = dynamic_cast<CUserInfoArgs*>(args)) {
        // An empty id asks for the signed-in user's own profile.
        targetUserId_ = a->userId.empty() ? UserIdCopy() : a->userId;
        category_ = a->category;
        listener_ = a->listener;
    }
    delete args;
}

void CUserInfoCommand::Execute() {
    auto message = NewMessage("ChannelInfosInput");
    message.SetInteger("page", int64_t{1});
    SendQuery("userInf", targetUserId_, 0, message);
}

// The profile is saved under the id in the reply, not the id that was asked for. The three reply
// strings are kept as members because OnComplete hands out pointers to them after this method has
// returned.
void CUserInfoCommand::OnResponse() {
    PbcReadMessage reply = DecodePayload("GetUserInfoOutput");
    replyId_ = reply.String("userId");
    replyName_ = reply.String("userName");
    replyPortrait_ = reply.String("userPortrait");
    CProfileRecord profile;
    profile.id.Assign(replyId_);
    profile.conversationType = category_;
    profile.name.Assign(replyName_);
    profile.portrait.Assign(replyPortrait_);
    WriteStore([&](CStoreWriter& store) { store.SaveUserInfo(replyId_.c_str(), category_, profile); });
}

void CUserInfoCommand::OnComplete() {
    if (listener_) {
        if (status_ == 0)
            listener_->OnUserInfo(replyId_.c_str(), replyName_.c_str(), replyPortrait_.c_str());
        else
            listener_->OnError(status_);
    }
    // Must stay the last statement: the members, the strings just passed to the listener among
    // them, end here. A listener that wants to keep the text has to copy it during the call.
    delete this;
}

// ---- blacklist ----

void CBlacklistCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CBlacklistArgs*>(args)) {
        blockedUserId_ = a->userId;
        listener_ = a->listener;
    }
    delete args;
}

// One body serves both adding and removing; the subclass's constructor has fixed topic_. The
// blocked user's id travels in the field called "startTime", the string slot this message type
// offers, and the query is addressed to the user's own id.
void CBlacklistCommand::Execute() {
    auto message = NewMessage("AddUnpushPeriodInput");
    message.SetString("startTime", blockedUserId_);
    SendQuery(topic_, UserIdCopy(), 1, message);
}

void CBlacklistCommand::OnComplete() {
    AckAccountCommand(listener_, status_);
    delete this;
}

void CBlacklistStatusCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CBlacklistArgsEx*>(args)) {
        blockedUserId_ = a->userId;
        listener_ = a->listener;
    }
    delete args;
}

void CBlacklistStatusCommand::Execute() {
    auto message = NewMessage("AddUnpushPeriodInput");
    message.SetString("startTime", blockedUserId_);
    SendQuery("blackStat", UserIdCopy(), 1, message);
}

void CBlacklistStatusCommand::OnComplete() {
    if (listener_) {
        // Statuses 0 and 1 are both answers here, not success and failure. They reach the listener
        // as code 0 with a second value of 0 or 101; any other status is passed on as the code
        // itself, with 0 beside it.
        if (status_ == 0)
            listener_->OnBizAck(0, 0);
        else if (status_ == 1)
            listener_->OnBizAck(0, 101);
        else
            listener_->OnBizAck(status_, 0);
    }
    delete this;
}

void CBlacklistInfoCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CBlacklistInfoArgs*>(args)) listener_ = a->listener;
    delete args;
}

void CBlacklistInfoCommand::Execute() {
    auto message = NewMessage("ChannelInfosInput");
    message.SetInteger("page", int64_t{0});
    SendQuery("getBlack", UserIdCopy(), 1, message);
}

// Builds one string with a newline between ids and none at the end: "u1" and "u2" become "u1\nu2".
// The first empty id ends the list, so ids after it are not read. Clearing first keeps a second
// reply from being appended to an earlier one.
void CBlacklistInfoCommand::OnResponse() {
    ids_.clear();
    PbcReadMessage reply = DecodePayload("ChannelInvitationInput");
    const int n = reply.Size("users");
    for (int i = 0; i < n; ++i) {
        std::string id = reply.String("users", i);
        if (id.empty()) break;
        if (!ids_.empty()) ids_ += '\n';
        ids_ += id;
    }
}

void CBlacklistInfoCommand::OnComplete() {
    if (listener_) {
        // An empty list is reported as success with a null pointer, not as an empty string, so
        // listeners must test for null before reading.
        if (status_ == 0)
            listener_->OnBlacklist(ids_.empty() ? nullptr : ids_.c_str());
        else
            listener_->OnError(status_);
    }
    delete this;
}

// ---- CBlockPushCommand ----

const char* CBlockPushCommand::TopicFor(int operation) {
    // The order is fixed by the operation codes, and OnComplete relies on it too: 0 and 2 block, 1
    // and 3 unblock, 4 and 5 query. Code 3 gives "unblkDPush"; -1 or 6 gives an empty topic, which
    // Execute turns away. Moving an entry means changing the tests in OnComplete as well.
    static const char* const kTopics[] = {"blkPPush", "unblkPPush", "blkDPush", "unblkDPush", "qryPPush", "qryDPush"};
    return operation >= 0 && operation <= 5 ? kTopics[operation] : "";
}

void CBlockPushCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CBlockPushArgs*>(args)) {
        operation_ = a->operation;
        targetId_ = a->targetId;
        conversationType_ = a->conversationType;
        listener_ = a->listener;
        topic_ = TopicFor(operation_);
    }
    delete args;
}

void CBlockPushCommand::Execute() {
    if (topic_.empty()) {
        // A conversation type without an operation has nothing to ask the server:
        // answer as a parameter error rather than sending to an empty topic.
        status_ = ResultCode::kParameterError;
        if (listener_) listener_->OnBizAck(ResultCode::kParameterError, 0);
        // No query was sent on this path, so Execute does OnComplete's work itself, answering and
        // deleting. Whoever calls Execute must therefore not touch the command once it returns.
        delete this;
        return;
    }
    auto message = NewMessage("AddUnpushPeriodInput");
    message.SetString("startTime", targetId_);
    SendQuery(topic_.c_str(), UserIdCopy(), 0, message);
}

void CBlockPushCommand::OnComplete() {
    // A query's status is its answer: 1 blocked, anything else (a failure too) not
    // blocked. A block or an unblock that succeeded stores what it set.
    const bool query = operation_ >= 4;
    // Some traces: operation 0 with status kOk stores 100 and reports (kOk, 100); operation 1 with
    // kOk stores 1 and reports (kOk, 0); operation 4 with status 1 is a query answered "blocked",
    // so it stores 100 and reports (kOk, 100).
    const bool blocked = query ? status_ == 1 : operation_ == 0 || operation_ == 2;
    int code = query ? ResultCode::kOk : status_;
    int written = 0;
    // The && keeps a failed block or unblock away from the store, since WriteStore runs only when
    // code is kOk. The lambda's result lands in written, which separates a store that refused the
    // writer from one that took it but changed nothing.
    const bool refused = code == ResultCode::kOk && !WriteStore([&](CStoreWriter& store) {
                             written = store.SetBlockPush(targetId_.c_str(), conversationType_, blocked ? 100 : 1);
                         });
    // A user who has gone hears that, not a state; with no user the answer stands.
    if (refused && !Owner().empty()) code = ResultCode::kSocketDisconnect;
    // A state set on the server that the store could not keep is not reported done:
    // the conversation would read otherwise after a restart (the client reads the store).
    if (!query && code == ResultCode::kOk && !refused && !written) code = ResultCode::kStoreWriteFailed;
    // The second value is 100 only together with kOk. A block that was turned into an error by the
    // checks above reports 0 there, so it can't be mistaken for a blocked state.
    if (listener_) listener_->OnBizAck(code, code == ResultCode::kOk && blocked ? 100 : 0);
    delete this;
}

// ---- quiet period ----

void CAddPushSettingCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CAddPushSettingArgs*>(args)) {
        startTime_ = a->startTime;
        spanMinutes_ = a->spanMinutes;
        listener_ = a->listener;
    }
    delete args;
}

void CAddPushSettingCommand::Execute() {
    auto message = NewMessage("AddUnpushPeriodInput");
    message.SetString("startTime", startTime_);
    message.SetInteger("period", int64_t{spanMinutes_});
    SendQuery("addUnpush", std::string(), 1, message);
}

void CAddPushSettingCommand::OnComplete() {
    AckAccountCommand(listener_, status_);
    delete this;
}

void CRemovePushSettingCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CRemovePushSettingArgs*>(args)) listener_ = a->listener;
    delete args;
}

// Sends the same message as the quiet period query, with the same "isUnpush" of 0; only the topic
// makes it a removal.
void CRemovePushSettingCommand::Execute() {
    auto message = NewMessage("QueryUnpushPeriodOutput");
    message.SetInteger("isUnpush", int64_t{0});
    SendQuery("delUnpush", std::string(), 1, message);
}

void CRemovePushSettingCommand::OnComplete() {
    AckAccountCommand(listener_, status_);
    delete this;
}

void CQueryPushSettingCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CQueryPushSettingArgs*>(args)) listener_ = a->listener;
    delete args;
}

void CQueryPushSettingCommand::Execute() {
    auto message = NewMessage("QueryUnpushPeriodOutput");
    message.SetInteger("isUnpush", int64_t{0});
    SendQuery("qryUnpush", std::string(), 1, message);
}

// The start time and span are taken only when the reply's "isUnpush" is 1. Otherwise they keep
// their defaults, and a successful query reports an empty start time and 0 minutes.
void CQueryPushSettingCommand::OnResponse() {
    PbcReadMessage reply = DecodePayload("QueryUnpushPeriodOutput");
    if (reply.Integer("isUnpush") == 1) {
        startTime_ = reply.String("startTime");
        spanMinutes_ = static_cast<int>(reply.Integer("period"));
    }
}

void CQueryPushSettingCommand::OnComplete() {
    if (listener_) {
        if (status_ == 0)
            listener_->OnPushSetting(startTime_.c_str(), spanMinutes_);
        else
            listener_->OnError(status_);
    }
    delete this;
}

// ---- public services ----

void CSubscribeCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CSubscribeArgs*>(args)) {
        serviceId_ = a->serviceId;
        conversationType_ = a->conversationType;
        follow_ = a->follow;
        // A topic named in the holder wins; only when it is empty is one worked out from the
        // conversation type and the follow flag.
        topic_ = a->topic.empty() ? CSubscribeArgs::TopicFor(a->conversationType, a->follow) : a->topic;
        listener_ = a->listener;
    }
    delete args;
}

void CSubscribeCommand::Execute() {
    auto message = NewMessage("AddUnpushPeriodInput");
    message.SetString("startTime", serviceId_);
    SendQuery(topic_.c_str(), std::string(), 1, message);
}

// Unfollowing reads nothing from the reply: it removes the local conversation and returns.
// Following stores the service record the server sent back, under the conversation type the caller
// asked for.
void CSubscribeCommand::OnResponse() {
    if (!follow_) {
        WriteStore([&](CStoreWriter& store) { store.DeleteConversationAll(serviceId_.c_str(), conversationType_); });
        return;
    }
    PbcReadMessage reply = DecodePayload("MPFollowOutput");
    WriteStore([&](CStoreWriter& store) { SaveService(store, reply.Message("info"), conversationType_); });
}

void CSubscribeCommand::OnComplete() {
    AckAccountCommand(listener_, status_);
    delete this;
}

// Nothing is read, but a holder passed in is still owned and freed; deleting null does nothing.
void CAccountCommand::SetArgs(CCommandArgs* args) { delete args; }

// Tells the server what the store already has: the digest goes in "token" and the latest stamp in
// "deadline". Both are read from the store before the message is built.
void CAccountCommand::Execute() {
    std::string digest;
    int64_t latest = 0;
    Store().GetPublicServiceStamps(&digest, &latest);
    auto message = NewMessage("GetQNupTokenOutput");
    message.SetInteger("deadline", latest);
    message.SetString("token", digest);
    SendQuery("pullMp", std::string(), 1, message);
}

void CAccountCommand::OnResponse() {
    PbcReadMessage reply = DecodePayload("PullMpOutput");
    // The list is replaced, saved and its dropped services' conversations purged in one
    // hold of the store: all of it lands in the user's file, or none of it.
    WriteStore([&](CStoreWriter& store) {
        // Only a reply status of 1 drops the old list; with any other, the entries are saved
        // without clearing. The clear has to come before the loop, or it would wipe the services
        // just saved.
        if (reply.Integer("status") == 1) store.ClearPublicServices();
        const int n = reply.Size("info");
        for (int i = 0; i < n; ++i) {
            PbcReadMessage info = reply.Message("info", i);
            SaveService(store, info, ServiceType(info.String("type")));
        }
        // Runs after the loop so that it works from the finished list. Right after a clear, the
        // services about to be saved again would still be absent.
        store.PurgePublicServiceConversations();
    });
}

void CAccountCommand::OnComplete() {
    // The owner goes along with the result so the engine can tell whose list was pulled. A command
    // without an engine skips this and just ends.
    if (engine_) engine_->SetPublicServicesPulled(Owner(), status_ == 0);
    delete this;
}

// Only search type 0 counts as the first form; any other value takes the second number. Kind 1
// gives 9 for type 0 and 33 for type 2. A kind other than 0 or 1 falls to the default pair, 6 and
// 18.
int CSearchAccountCommand::SearchCode(int kind, int searchType) {
    const bool first = searchType == 0;
    switch (kind) {
        case 0:
            return first ? 15 : 51;
        case 1:
            return first ? 9 : 33;
        default:
            return first ? 6 : 18;
    }
}

void CSearchAccountCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CSearchAccountArgs*>(args)) {
        text_ = a->text;
        kind_ = a->kind;
        searchType_ = a->searchType;
        listener_ = a->listener;
    }
    delete args;
}

void CSearchAccountCommand::Execute() {
    auto message = NewMessage("DownUserExtendOutput");
    message.SetInteger("nothing", int64_t{SearchCode(kind_, searchType_)});
    message.SetString("info", text_);
    SendQuery("schMp", std::string(), 1, message);
}

// A successful search is answered here rather than in OnComplete because the records live in a
// local vector. They are gone when this method returns, so the listener must copy what it needs
// during OnAccounts. No matches gives a null pointer and a count of 0.
void CSearchAccountCommand::OnResponse() {
    PbcReadMessage reply = DecodePayload("PullMpOutput");
    const int n = reply.Size("info");
    std::vector<CUserRecord> records(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        PbcReadMessage info = reply.Message("info", i);
        CUserRecord& r = records[static_cast<size_t>(i)];
        r.id.Assign(info.String("mpid"));
        r.name.Assign(info.String("name"));
        r.conversationType = ServiceType(info.String("type"));
        r.portrait.Assign(info.String("portraitUrl"));
        r.content.Assign(info.String("extra"));
    }
    if (listener_) listener_->OnAccounts(records.empty() ? nullptr : records.data(), n);
}

void CSearchAccountCommand::OnComplete() {
    // A search that failed says so: its listener is answered once either way.
    if (status_ != 0 && listener_) listener_->OnError(status_);
    delete this;
}

// ---- user data ----

void CUploadUserDataCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CUploadUserDataArgs*>(args)) {
        data_ = a->data;
        listener_ = a->listener;
    }
    delete args;
}

void CUploadUserDataCommand::Execute() {
    auto message = NewMessage("AddUnpushPeriodInput");
    message.SetString("startTime", data_);
    SendQuery("SuExtend", std::string(), 1, message);
}

void CUploadUserDataCommand::OnComplete() {
    AckAccountCommand(listener_, status_);
    delete this;
}

void CDownloadUserDataCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CDownloadUserDataArgs*>(args)) listener_ = a->listener;
    delete args;
}

void CDownloadUserDataCommand::Execute() {
    auto message = NewMessage("DownUserExtendOutput");
    message.SetInteger("nothing", int64_t{0});
    SendQuery("GuExtend", std::string(), 1, message);
}

// Kept in a member because OnComplete passes the listener a pointer into it.
void CDownloadUserDataCommand::OnResponse() { data_ = DecodePayload("DownUserExtendOutput").String("info"); }

void CDownloadUserDataCommand::OnComplete() {
    if (listener_) {
        if (status_ == 0)
            listener_->OnSuccess(data_.c_str());
        else
            listener_->OnError(status_);
    }
    delete this;
}

void CUploadUserInfoCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CUploadUserInfoArgs*>(args)) {
        first_ = a->first;
        second_ = a->second;
        mode_ = a->mode;
        listener_ = a->listener;
    }
    delete args;
}

// Any mode but 0 sends both texts; mode 0 sends the first alone and ignores the second.
void CUploadUserInfoCommand::Execute() {
    if (mode_ != 0) {
        auto message = NewMessage("GetUserInfoOutput");
        message.SetString("userId", first_);
        message.SetString("userName", second_);
        SendQuery("upUExt", std::string(), 1, message);
        return;
    }
    auto message = NewMessage("AddUnpushPeriodInput");
    message.SetString("startTime", first_);
    SendQuery("ssoToken", std::string(), 1, message);
}

// The same decoding serves both modes, although their queries use different message types.
void CUploadUserInfoCommand::OnResponse() { reply_ = DecodePayload("AddUnpushPeriodInput").String("startTime"); }

// Failure comes through the same callback as success: the listener has to check the first
// argument, since on an error the text is empty.
void CUploadUserInfoCommand::OnComplete() {
    if (listener_) {
        if (status_ == 0)
            listener_->OnToken(0, reply_.c_str());
        else
            listener_->OnToken(status_, "");
    }
    delete this;
}
