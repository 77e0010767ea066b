// The engine's receiving: the server's pushes read into records, stored in batches
// and acknowledged only once stored, delivered to the listener, and the chat room
// whose messages the engine pulls.
#include "messaging/engine/CEngine.h"

#include <algorithm>
#include <cstring>

#include "messaging/store/CMessageStore.h"
#include "messaging/engine/CommandArgs.h"
#include "messaging/store/StoreCodes.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/engine/EngineUtilities.h"
#include "messaging/engine/MessageCommands.h"
#include "messaging/wire/SendTopic.h"

using Kestwin::PbcReadMessage;

// Sorts a push by topic: "s_msg" carries a whole message, "s_ntf" only a notice that may start a
// pull, and other topics echo the user's own sends. Messages are decoded, checked for storing and
// counting, written through a writer bound to the owner, then queued by DeliverInOrder. The id
// tells later steps the outcome: kWriteFailed withholds the acknowledgement and owes a pull,
// kDuplicate is acknowledged but not delivered again, and 0 means delivered without being stored.
// Pulled replies share the same field reading but are written as one batch. Chat room pulls and
// deliveries are listed under chatRoomMutex_ so they can be cancelled.
void CEngine::OnPublish(ChannelHandle channel, const std::string& topic, const std::string& targetId, int qos,
                        const unsigned char* payload, size_t length, Kestwin::ICallback* ackCallback) {
    // A push is for the user of the connection it came on. One that a connection
    // delivers after it was replaced (its user signed out, or another signed in) is
    // neither stored nor delivered, and not acknowledged: the server sends it again to
    // its owner.
    const std::string owner = UserOfChannel(channel);
    if (owner.empty()) {
        if (ackCallback) ackCallback->OnResult(kStoreWriteFailed, "");
        return;
    }
    // Stored only into that user's file.
    const CBoundWriter writer(Store(), owner);
    // A message the store could not take is not acknowledged, so the server sends it
    // again rather than it being lost.
    int result = 0;
    if (topic == "s_msg") {
        result = OnPushedMessage(writer, payload, length, qos);
    } else if (topic == "s_ntf") {
        // A notice stores nothing itself, so result stays 0 and the notice is acknowledged even if
        // it starts no pull.
        OnNotify(payload, length);
    } else {
        // The user's own send, echoed from another device.
        const size_t at = topic.find(Kestwin::kSendTopicMark);
        // A mark this early leaves fewer than two characters before it. Topics such as "Msg" and
        // "xMsg" are acknowledged and dropped, while "ppMsgP" goes on. A topic without the mark
        // gives npos and goes on too.
        if (at == 0 || at == 1) {
            if (ackCallback) ackCallback->OnResult(0, "");
            return;
        }
        result = OnEchoedSend(writer, topic, targetId, payload, length);
    }
    // Not acknowledged, it waits on the server for the next pull.
    if (result == kStoreWriteFailed) OwePull(owner);
    if (ackCallback) ackCallback->OnResult(result, "");
}

int CEngine::OnPushedMessage(const CBoundWriter& writer, const unsigned char* payload, size_t length, int qos) {
    auto message = pbcEnv_.Decode("DownStreamMessage", payload, length);
    // A payload that does not decode is acknowledged, because the same bytes sent again would fail
    // the same way.
    if (!message) return 0;
    CMessageRecord record;
    ParseDownStreamMessage(writer, *message, &record, qos);
    if (record.messageId == CMessageStore::kWriteFailed) return kStoreWriteFailed;
    // A duplicate is already in the store, so it is acknowledged without reaching the listener
    // twice. Id 0, a message not meant for storing, is still delivered.
    if (record.messageId != CMessageStore::kDuplicate)
        DeliverInOrder(writer.Owner(), {std::move(record)}, 0, nullptr, nullptr);
    return 0;
}

void CEngine::OnNotify(const unsigned char* payload, size_t length) {
    auto note = pbcEnv_.Decode("NotifyMsg", payload, length);
    if (!note) return;
    const int64_t type = note->Integer("type");
    const int64_t time = note->Integer("time");
    if (type == 1) {
        int64_t stored = 0;
        Store().GetSyncTime(&stored);
        // A notice no newer than the stored sync time tells of nothing new. With no sync time
        // stored the comparison is against 0, so a notice without a time never starts a pull.
        if (time <= stored) return;
        {
            base::MutexLock guard(mutex_);
            // Testing the flag and queueing the time happen under one hold of the mutex, so a sync
            // that ends under the same mutex cannot slip in between and leave the time unnoticed.
            // A notice for 950 that arrives during the pull started by 900 waits here and leads to
            // the next pull.
            if (syncRunning_) {
                notifyQueue_.push_back(time);
                return;
            }
        }
        StartSync(false);
    } else if (note->Size("chrmId") > 0) {
        auto* args = new CChatMessageArgs;
        // The room id in the notice only selects this branch; what the command receives is the
        // time of the notice.
        args->syncTime = time;
        args->count = 0;
        Launch(NewCommand<CChatMessageCommand>(), args);
    }
}

int CEngine::OnEchoedSend(const CBoundWriter& writer, const std::string& topic, const std::string& targetId,
                          const unsigned char* payload, size_t length) {
    int32_t type = Kestwin::ConversationTypeOfSendTopic(topic);
    // A topic whose kind is not recognised is treated as a private conversation.
    if (type == 0) type = ConversationType::kPrivate;
    auto up = pbcEnv_.Decode("UpStreamMessage", payload, length);
    if (!up) return 0;
    const std::string content = up->String("content");
    const std::string pushText = up->String("pushText");
    const std::string pushData = up->String("appData");
    const std::string classname = up->String("classname");
    const std::string& user = writer.Owner();
    const int64_t now = Kestwin::NowMs(clock_);
    bool registered = false;
    const uint32_t flags = FlagsOf(classname, &registered);
    int64_t id = 0;
    // Only a registered class with the store bit is written. No status bits are read from an echo,
    // so an unregistered class has nothing to fall back on: it keeps id 0 and is delivered without
    // a row.
    if (registered && (flags & 1)) {
        bool created = false;
        // Set before the write so that a block the writer does not run counts as a failure, not as
        // a message that needed no storing.
        id = CMessageStore::kWriteFailed;
        writer.Write([&](CStoreWriter& store) {
            id = store.InsertMessage(targetId.c_str(), type, classname.c_str(), user.c_str(), content.c_str(),
                                     pushText.c_str(), pushData.c_str(), false, 1, SendStatus::kSent, now, now,
                                     clockOffset_.load(), &created);
        });
        // A stored message that opened a new conversation is also reported to the server as a
        // relation.
        if (created) AddRelation(targetId.c_str(), type);
    }
    CMessageRecord record;
    record.targetId.Assign(targetId);
    record.senderId.Assign(user);
    record.objectName.Assign(classname);
    record.content.Assign(content);
    record.pushText.Assign(pushText);
    record.pushData.Assign(pushData);
    record.conversationType = type;
    record.messageId = id;
    record.direction = false;
    record.readStatus = 1;
    record.sendStatus = SendStatus::kSent;
    record.sendTime = now;
    record.receiveTime = now;
    if (id == CMessageStore::kWriteFailed) return kStoreWriteFailed;
    if (id != CMessageStore::kDuplicate) DeliverInOrder(user, {std::move(record)}, 0, nullptr, nullptr);
    return 0;
}

// Only records the debt when a push or a batch was refused; the pull itself happens later.
void CEngine::OwePull(const std::string& owner) {
    // Only while the refusing file is still the user's: another user's pulls are theirs.
    if (Store().UserId() == owner) pullOwed_ = true;
}

// What one downstream message means before it is stored: the record (without its id)
// and, when its type asks for storing, the store's arguments.
struct CEngine::DownStreamItem {
    std::string target, from, classname, content;
    int32_t type = 0;
    // True means received and false means sent by the user.
    bool direction = true;
    bool countFlag = false;
    bool doStore = false;
    // Stays false for pulled messages, which are read with qos 0; only a push with qos 1 and
    // status bit 1 sets it.
    bool movesSyncTime = false;
    int64_t dataTime = 0;
};

// The fields of a downstream message, looked up by name once for all its kind.
struct CEngine::DownStreamFields {
    explicit DownStreamFields(const PbcReadMessage& message)
        : from(message.FieldNamed("fromUserId")),
          type(message.FieldNamed("type")),
          classname(message.FieldNamed("classname")),
          content(message.FieldNamed("content")),
          dataTime(message.FieldNamed("dataTime")),
          status(message.FieldNamed("status")),
          groupId(message.FieldNamed("groupId")) {}
    PbcReadMessage::FieldRef from, type, classname, content, dataTime, status, groupId;
};

void CEngine::ReadDownStream(const PbcReadMessage& message, const DownStreamFields& fields, int qos,
                             DownStreamItem* item) {
    item->from = message.String(fields.from);
    item->type = static_cast<int32_t>(message.Integer(fields.type));
    item->classname = message.String(fields.classname);
    item->content = message.String(fields.content);
    item->dataTime = message.Integer(fields.dataTime);
    const int64_t status = message.Integer(fields.status);
    const int32_t type = item->type;
    const bool toGroup = type == ConversationType::kDiscussion || type == ConversationType::kGroup ||
                         type == ConversationType::kChatRoom;
    // Group kinds are filed under the group and all others under the sender: type 4 from
    // "parent-9" with groupId "room-1" belongs to "room-1", type 1 from "teacher-2" to
    // "teacher-2".
    item->target = toGroup ? message.String(fields.groupId) : item->from;
    CMessageStore& store = Store();

    // Moved once the message is safely stored (ParseDownStreamMessage).
    item->movesSyncTime = qos == 1 && (status & 1);
    bool registered = false;
    const uint32_t flags = FlagsOf(item->classname, &registered);
    // The flags of a registered class override the server's status bits, 16 for storing and 32 for
    // counting. With status 48 an unregistered class is stored and counted, but a class registered
    // with flags 0 is neither.
    bool storeFlag = registered ? (flags & 1) != 0 : (status & 16) != 0;
    bool countFlag = registered ? (flags & 2) != 0 : (status & 32) != 0;
    // The user's own message coming back from a chat room is marked as sent, not received.
    item->direction = !(type == ConversationType::kChatRoom && item->from == UserId());

    bool doStore = storeFlag;
    if (type == ConversationType::kAppPublicService || type == ConversationType::kPublicService) {
        // Once the followed services are pulled, a message from a service not among them is not
        // stored. Before that nobody can tell, so it is stored whatever its flags say, but not
        // counted as unread.
        if (publicServicesPulled_.load()) {
            doStore = storeFlag && store.UserExists(item->target.c_str(), type, 1);
        } else {
            countFlag = false;
            doStore = true;
        }
    }
    item->countFlag = countFlag;
    item->doStore = doStore;
}

// The id is copied as it is, failure and duplicate codes included, because OnPushedMessage decides
// by the record's messageId. The send time is the server's, the receive time this device's clock.
void CEngine::FillRecord(const DownStreamItem& item, int64_t id, CMessageRecord* record) const {
    record->targetId.Assign(item.target);
    record->senderId.Assign(item.from);
    record->objectName.Assign(item.classname);
    record->content.Assign(item.content);
    record->conversationType = item.type;
    record->messageId = id;
    record->direction = item.direction;
    record->readStatus = 0;
    record->sendStatus = SendStatus::kSent;
    record->sendTime = item.dataTime;
    record->receiveTime = Kestwin::NowMs(clock_);
}

// Handles a single pushed message: reads it, writes it if asked to, moves the sync time and fills
// the record last, when the id is known.
void CEngine::ParseDownStreamMessage(const CBoundWriter& writer, const PbcReadMessage& message, CMessageRecord* record,
                                     int qos) {
    DownStreamItem item;
    ReadDownStream(message, DownStreamFields(message), qos, &item);
    int64_t id = 0;
    if (item.doStore) {
        bool created = false;
        id = CMessageStore::kWriteFailed;
        writer.Write([&](CStoreWriter& store) {
            id = store.InsertMessage(item.target.c_str(), item.type, item.classname.c_str(), item.from.c_str(),
                                     item.content.c_str(), nullptr, nullptr, item.direction, item.countFlag ? 0 : 1,
                                     SendStatus::kSent, 0, item.dataTime, clockOffset_.load(), &created);
        });
        if (created) AddRelation(item.target.c_str(), item.type);
    }
    // A message that could not be written must come again: the sync time stays.
    if (item.movesSyncTime && id != CMessageStore::kWriteFailed) {
        {
            base::MutexLock guard(mutex_);
            // The watchdog measures idleness from this time, so a push that moves the sync time
            // also puts off its next pull.
            lastActivityTime_ = Kestwin::NowSeconds(clock_);
        }
        // Also reached for duplicates and for messages not meant for storing: neither needs to
        // come again.
        writer.Write([&](CStoreWriter& store) { store.SetSyncTime(item.dataTime); });
    }
    FillRecord(item, id, record);
}

// Appends to kept without clearing it, and returns false only when the store refused the batch.
// Messages not meant for storing are kept even then.
bool CEngine::StoreDownStreamBatch(const CBoundWriter& writer, const PbcReadMessage& reply,
                                   std::vector<CMessageRecord>* kept) {
    const PbcReadMessage::FieldRef list = reply.FieldNamed("list");
    const int n = reply.Size("list");
    std::vector<DownStreamItem> items(static_cast<size_t>(n));
    // The fields are looked up on the first message, so an empty list must skip this.
    if (n > 0) {
        // Every item is of one type.
        const DownStreamFields fields(reply.Message(list, 0));
        for (int i = 0; i < n; ++i) ReadDownStream(reply.Message(list, i), fields, 0, &items[size_t(i)]);
    }

    std::vector<CMessageStore::NewMessage> batch;
    std::vector<size_t> batchIndex;  // batch position -> item
    const int64_t offset = clockOffset_.load();
    for (size_t i = 0; i < items.size(); ++i) {
        const DownStreamItem& item = items[i];
        if (!item.doStore) continue;
        CMessageStore::NewMessage m;
        // The text is handed over as pointers into items, which is sized once above and must not
        // change until the write is done.
        m.targetId = item.target.c_str();
        m.conversationType = item.type;
        m.objectName = item.classname.c_str();
        m.senderId = item.from.c_str();
        m.content = item.content.c_str();
        m.direction = item.direction;
        m.unreadFlag = item.countFlag ? 0 : 1;
        m.sendStatus = SendStatus::kSent;
        m.receiveTime = 0;
        m.sendTime = item.dataTime;
        m.clockOffset = offset;
        batch.push_back(m);
        batchIndex.push_back(i);
    }
    // Ids go back to item positions through batchIndex. If items 0 and 2 of three are stored as 41
    // and 42, batchIndex is {0, 2} and ids becomes {41, 0, 42}; the 0 marks an item that needed no
    // row.
    std::vector<int64_t> ids(items.size(), 0);
    bool committed = true;
    if (!batch.empty()) {
        std::vector<int64_t> stored(batch.size(), -1);
        std::vector<bool> created(batch.size(), false);
        committed = false;
        // The whole batch is one write, and committed is false beforehand, so a block that never
        // runs counts as refused.
        writer.Write([&](CStoreWriter& store) { committed = store.InsertMessages(batch, &stored, &created) == 1; });
        if (!committed) OwePull(writer.Owner());
        for (size_t k = 0; k < batch.size(); ++k) {
            // A batch the store could not take keeps none of its stored messages.
            ids[batchIndex[k]] = committed ? stored[k] : -1;
            if (committed && created[k]) AddRelation(items[batchIndex[k]].target.c_str(), items[batchIndex[k]].type);
        }
    }
    kept->reserve(kept->size() + items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        // Skips what has no row although it should: every item of a refused batch that was meant
        // for storing, and single ones the store gave no id.
        if (ids[i] == -1) continue;
        CMessageRecord record;
        FillRecord(items[i], ids[i], &record);
        kept->push_back(std::move(record));
    }
    return committed;
}

void CEngine::DeliverMessage(const CMessageRecord* record, int left) {
    // Loaded once, so a listener cleared by another thread between the test and the call cannot
    // turn into a null call. left is the number of messages still to follow, 0 for the last.
    MessageListener* listener = messageListener_.load();
    if (listener && IsConnected()) listener->OnReceived(record, left);
}

// Only queues the records; the listener is called later on the delivery thread, so a slow listener
// does not hold up the connection. With a pause of 10 ms, 10,000 messages take about 100 s. A null
// cancelled means that only a change of user ends the batch early.
void CEngine::DeliverInOrder(const std::string& owner, std::vector<CMessageRecord> records, int pauseMs,
                             std::shared_ptr<std::atomic<bool>> cancelled, std::function<void()> done) {
    if (cancelled) {
        base::MutexLock guard(chatRoomMutex_);
        // The list holds weak references; dropping the expired ones at each new entry keeps it
        // from growing with finished deliveries.
        std::erase_if(chatRoomDeliveries_, [](const auto& flag) { return flag.expired(); });
        chatRoomDeliveries_.push_back(cancelled);
    }
    // The messages are in their owner's store: once another user has signed in, the
    // rest are not the listener's any more.
    CDeliveryQueue::Batch batch;
    batch.records = std::move(records);
    batch.pauseMs = pauseMs;
    // The copies of owner and cancelled live as long as the queued batch, which also keeps the
    // weak entry in chatRoomDeliveries_ valid until then.
    batch.wanted = [this, owner, cancelled] { return !(cancelled && cancelled->load()) && UserId() == owner; };
    batch.done = std::move(done);
    delivery_.Push(std::move(batch));
}

// ---- chat room ----

std::string CEngine::ChatRoomId() {
    base::MutexLock guard(chatRoomMutex_);
    return chatRoomId_;
}

void CEngine::SetChatRoomId(const std::string& roomId) {
    base::MutexLock guard(chatRoomMutex_);
    chatRoomId_ = roomId;
}

// The list borrows the pointer and does not own the command. A listed command must be removed
// before it is deleted, or CancelChatRoomPulls would call into freed memory.
void CEngine::AddChatRoomPull(CCommand* command) {
    base::MutexLock guard(chatRoomMutex_);
    chatRoomPulls_.push_back(command);
}

void CEngine::RemoveChatRoomPull(CCommand* command) {
    base::MutexLock guard(chatRoomMutex_);
    auto it = std::find(chatRoomPulls_.begin(), chatRoomPulls_.end(), command);
    // Not finding the command is normal: CancelChatRoomPulls may have emptied the list already.
    if (it != chatRoomPulls_.end()) chatRoomPulls_.erase(it);
}

void CEngine::CancelChatRoomPulls() {
    // Under the lock a listed pull cannot complete (and delete itself) meanwhile.
    base::MutexLock guard(chatRoomMutex_);
    // Cancel runs with the mutex held and must not come back into RemoveChatRoomPull, which would
    // change the list during this loop.
    for (CCommand* command : chatRoomPulls_) command->Cancel();
    chatRoomPulls_.clear();
    // Setting the flag makes the batch's wanted test fail, so the messages still queued are
    // dropped; one already with the listener is not interrupted. A delivery that has finished no
    // longer locks and is passed over.
    for (const auto& delivery : chatRoomDeliveries_)
        if (auto cancelled = delivery.lock()) cancelled->store(true);
    chatRoomDeliveries_.clear();
}
