/*
 * Turns message operations into server requests and handles their replies. Each command copies its
 * arguments in SetArgs, builds and sends its request in Execute, and ends in OnComplete, which
 * deletes it, so nothing may use a command after that. The pull commands also handle a reply in
 * OnResponse: the sync and chat-room pulls store the messages first and then queue them for
 * delivery, while the history query only converts them for its listener. Work that outlasts a
 * command must therefore hold its own copies of what it needs.
 */
#include "messaging/engine/MessageCommands.h"

#include <vector>

#include "messaging/store/CStoreWriter.h"
#include "messaging/engine/CommandArgs.h"
#include "messaging/store/StoreCodes.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/engine/EngineUtilities.h"
#include "messaging/engine/KwMutex.h"

using Kestwin::PbcReadMessage;

namespace {

// The server pauses the channel thread briefly between delivered records, so the
// client library's per-message work is spread out.
constexpr int kDeliveryPauseMs = 10;

// Parses and stores every item of a DownStreamMessages reply through `writer`, keeping
// the records the store did not refuse.
std::vector<CMessageRecord> ParseList(ICommandEngine& engine, const CBoundWriter& writer, const PbcReadMessage& reply,
                                      const std::atomic<bool>* cancelled) {
    std::vector<CMessageRecord> kept;
    const int n = reply.Size("list");
    for (int i = 0; i < n; ++i) {
        // The flag is tested before each item, so a cancel stops further storing, but the records
        // stored before it are still returned.
        if (cancelled && cancelled->load()) break;
        CMessageRecord record;
        engine.ParseDownStreamMessage(writer, reply.Message("list", i), &record, 0);
        if (record.messageId >= 0)  // neither refused as a duplicate nor failed to write
            kept.push_back(std::move(record));
    }
    return kept;
}

}  // namespace

// ---- CMessageCommand ----

void CMessageCommand::SetArgs(CCommandArgs* args) {
    // Arguments of another type leave the fields as they were; the command owns args and frees
    // them either way.
    if (auto* a = dynamic_cast<CMessageArgs*>(args)) {
        targetId_ = a->targetId;
        topic_ = a->topic;
        qos_ = a->qos;
        conversationType_ = a->conversationType;
        objectName_ = a->objectName;
        content_ = a->content;
        pushText_ = a->pushText;
        pushData_ = a->pushData;
        flags_ = a->flags;
        messageId_ = a->messageId;
        listener_ = a->listener;
    }
    delete args;
}

void CMessageCommand::Execute() {
    auto message = NewMessage("UpStreamMessage");
    message.SetString("classname", objectName_);
    // The message flags travel in the field called sessionId.
    message.SetInteger("sessionId", int64_t{flags_});
    message.SetString("content", content_);
    if (!pushText_.empty()) message.SetString("pushText", pushText_);
    if (!pushData_.empty()) message.SetString("appData", pushData_);
    SendPublish(topic_.c_str(), targetId_, qos_, message);
}

void CMessageCommand::OnComplete() {
    int64_t sendTime = 0;
    // A send time of 0 records a failed send. On success the server's time is used, or the local
    // clock when the server gave none, so that a success is not recorded as 0.
    if (status_ == 0) sendTime = serverTime_ != 0 ? serverTime_ : Kestwin::NowMs(Clock());
    // Stored rows have ids from 1 up; with 0 or -1 there is no row to update. The result is
    // recorded before the listener hears of it.
    if (messageId_ >= 1) Writer().NoteSendResult(messageId_, sendTime);
    // A refusal is also kept on the conversation, with the status code itself as the flag.
    if (ResultCode::IsConversationRefusal(status_))
        WriteStore(
            [&](CStoreWriter& store) { store.SetConversationFlag(targetId_.c_str(), conversationType_, status_); });
    if (listener_) listener_->OnPublishAck(status_);
    delete this;
}

// ---- CSyncMessageCommand ----

void CSyncMessageCommand::SetArgs(CCommandArgs* args) { delete args; }

void CSyncMessageCommand::Execute() {
    int64_t syncTime = 0;
    // Without a stored marker the pull asks from time 0.
    if (!Store().GetSyncTime(&syncTime)) syncTime = 0;
    auto message = NewMessage("SyncRequestMsg");
    message.SetInteger("syncTime", syncTime);
    message.SetInteger("ispolling", int64_t{0});
    SendQuery("pullMsg", std::string(), 0, message);
}

void CSyncMessageCommand::OnResponse() {
    if (!engine_) return;
    // The reply is for the user this pull was made on the connection of: it is stored,
    // its marker moved and its messages delivered only for that user, whoever has
    // signed in since.
    const std::string& owner = Owner();
    PbcReadMessage reply = DecodePayload("DownStreamMessages");
    auto moveMarker = [&] { WriteStore([&](CStoreWriter& store) { store.SetSyncTime(reply.Integer("syncTime")); }); };
    // An empty reply has nothing to deliver, so the pull ends here. handedOver_ stays false, which
    // leaves it to OnComplete to drain the notify queue.
    if (reply.Size("list") == 0) {
        moveMarker();
        engine_->SetSyncRunning(false);
        return;
    }
    // The batch is stored in one transaction; the sync time moves only once it is, so
    // a batch the store could not take is pulled again rather than lost.
    std::vector<CMessageRecord> kept;
    if (engine_->StoreDownStreamBatch(Writer(), reply, &kept)) moveMarker();
    // The pull ends, and a notification that came meanwhile starts the next, once its
    // last message is delivered.
    ICommandEngine* engine = engine_;
    // Set so that OnComplete does not drain the queue before the delivery ends. The callback
    // captures a copy of the engine pointer rather than this, because the command may be deleted
    // before the last message is delivered.
    handedOver_ = true;
    engine_->DeliverInOrder(owner, std::move(kept), kDeliveryPauseMs, nullptr, [engine] {
        engine->SetSyncRunning(false);
        engine->DrainNotifyQueue();
    });
}

void CSyncMessageCommand::OnComplete() {
    if (engine_ && !handedOver_) engine_->DrainNotifyQueue();
    delete this;
}

// ---- CChatMessageCommand ----

void CChatMessageCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CChatMessageArgs*>(args)) {
        syncTime_ = a->syncTime;
        count_ = a->count;
    }
    delete args;
}

void CChatMessageCommand::Execute() {
    std::string roomId;
    if (engine_) {
        // Registered before the query is sent: if the query completed at once, OnComplete would
        // find the entry and remove it, and no pointer to a deleted command would stay in the
        // engine's list.
        engine_->AddChatRoomPull(this);
        roomId = engine_->ChatRoomId();
    }
    auto message = NewMessage("ChrmPullMsg");
    message.SetInteger("syncTime", syncTime_);
    message.SetInteger("count", int64_t{count_});
    SendQuery("chrmPull", roomId, 0, message);
}

void CChatMessageCommand::OnResponse() {
    // An empty room id means the user is in no room any more, so a late reply is dropped unstored.
    if (!engine_ || engine_->ChatRoomId().empty() || cancelled_->load()) return;
    KwMutex& lock = engine_->ChatRoomLock();
    // The lock is released by hand at the end, so a return added in between would leave it held.
    // Nothing called before Unlock may take it again on this thread.
    lock.Lock();
    PbcReadMessage reply = DecodePayload("DownStreamMessages");
    if (reply.Size("list") > 0) {
        // ParseList borrows the cancel flag for the call only; the delivery below is given the
        // smart pointer itself, as it can outlast this command.
        std::vector<CMessageRecord> kept = ParseList(*engine_, Writer(), reply, cancelled_.get());
        // Queued under the lock, so two replies are delivered in the order they were
        // stored; leaving the room cancels the delivery too.
        engine_->DeliverInOrder(Owner(), std::move(kept), kDeliveryPauseMs, cancelled_, nullptr);
    }
    lock.Unlock();
}

void CChatMessageCommand::OnComplete() {
    // The engine must forget the pull before the command is deleted.
    if (engine_) engine_->RemoveChatRoomPull(this);
    delete this;
}

// ---- CHistoryCommand ----

const char* CHistoryCommand::TopicFor(int32_t conversationType) {
    switch (conversationType) {
        case ConversationType::kDiscussion:
            return "qryDMsg";
        case ConversationType::kGroup:
            return "qryGMsg";
        case ConversationType::kCustomerService:
            return "qryCMsg";
        case ConversationType::kSystem:
            return "qrySMsg";
        // A type without a case of its own is queried as qryPMsg.
        default:
            return "qryPMsg";
    }
}

void CHistoryCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CHistoryArgs*>(args)) {
        targetId_ = a->targetId;
        conversationType_ = a->conversationType;
        recordTime_ = a->recordTime;
        count_ = a->count;
        currentUserId_ = a->currentUserId;
        listener_ = a->listener;
    }
    delete args;
}

void CHistoryCommand::Execute() {
    auto message = NewMessage("HistoryMessageInput");
    message.SetString("targetId", targetId_);
    message.SetInteger("dataTime", recordTime_);
    message.SetInteger("size", int64_t{count_});
    SendQuery(TopicFor(conversationType_), std::string(), 1, message);
}

void CHistoryCommand::OnResponse() {
    PbcReadMessage reply = DecodePayload("HistoryMessagesOuput");
    const int n = reply.Size("list");
    std::vector<CMessageRecord> records(static_cast<size_t>(n));
    // Taken once, so all records of one reply share a receive time.
    const int64_t now = Kestwin::NowMs(Clock());
    for (int i = 0; i < n; ++i) {
        PbcReadMessage item = reply.Message("list", i);
        CMessageRecord& r = records[static_cast<size_t>(i)];
        std::string sender = item.String("fromUserId");
        int32_t type = static_cast<int32_t>(item.Integer("type"));
        r.senderId.Assign(sender);
        r.conversationType = type;
        r.objectName.Assign(item.String("classname"));
        r.content.Assign(item.String("content"));
        r.sendTime = item.Integer("dataTime");
        r.receiveTime = now;
        r.readStatus = 1;
        r.sendStatus = SendStatus::kSent;
        // History records are not written to the store here, so they carry no row id.
        r.messageId = 0;
        // Everything not sent by the current user counts as incoming.
        const bool fromOther = sender != currentUserId_;
        r.direction = fromOther;
        // In shared conversations the sender is just one member, so the target is the group id.
        // Otherwise it is the other party: when user a asks for the history with b, messages from
        // b and from a both get target b.
        if (type == ConversationType::kDiscussion || type == ConversationType::kGroup ||
            type == ConversationType::kChatRoom)
            r.targetId.Assign(item.String("groupId"));
        else
            r.targetId.Assign(fromOther ? sender : targetId_);
    }
    // An empty result is reported as null with count 0. The records are freed when this method
    // returns, so the listener must copy what it keeps.
    if (listener_) listener_->OnHistory(records.empty() ? nullptr : records.data(), n);
}

void CHistoryCommand::OnComplete() {
    // OnDropped is only for failures: after OnHistory the listener may have deleted itself and
    // must not be touched.
    if (status_ != 0 && listener_) listener_->OnDropped();
    delete this;
}

// ---- CAddRelationCommand ----

void CAddRelationCommand::SetArgs(CCommandArgs* args) {
    if (auto* a = dynamic_cast<CAddRelationArgs*>(args)) {
        targetId_ = a->targetId;
        conversationType_ = a->conversationType;
    }
    delete args;
}

void CAddRelationCommand::Execute() {
    auto message = NewMessage("RelationsInput");
    message.SetInteger("type", int64_t{conversationType_});
    // The target goes beside the message, which itself carries only the conversation type.
    SendQuery("addRelation", targetId_, 0, message);
}

// There is no listener, so the outcome is not reported to anyone.
void CAddRelationCommand::OnComplete() { delete this; }
