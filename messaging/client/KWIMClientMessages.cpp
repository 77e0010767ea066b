// The facade's messages and conversations: sending text, pictures and media,
// inserting and reading stored messages, history, deleting and marking, read receipts,
// the customer-service chat, and the conversation list, unread counts and drafts.
#include "messaging/client/KWIMClient.h"

#include <algorithm>
#include <filesystem>

#include "messaging/client/KWListeners.h"
#include "messaging/client/KWNaviDataManager.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/client/KWUtilities.h"
#include "messaging/store/CReceiptRecord.h"
#include "messaging/store/StoreCodes.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/store/KWStore.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

// The sends below write and compare the store's constant, while holders of a KWMessage may compare
// its messageId with the client's. If either value changed alone, the build would stop here.
static_assert(kKWMessageIdNotStored == kKWStoreRefused, "a message the store has not taken has its refused id");

namespace {

// The pointer belongs to the optional passed in and is good only while that object lives
// unchanged. Absent and empty stay different: no value gives null, an empty value gives a pointer
// to empty text.
const char* textOrNull(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

// Absent and empty count as the same here. Callers test this before they dereference the target id
// with *targetId.
bool emptyText(const std::optional<std::string>& s) { return !s || s->empty(); }

// A read receipt's outcome is kept in the store of the user who sent the receipt, and
// in no other's: nothing is written once her chat session has ended.
void saveReceiptOf(const std::shared_ptr<KWChatSession>& chat, const std::string& targetId, int32_t type, int64_t time,
                   const char* pendingFlag) {
    // With no chat there is no writer to hand over, so the outcome is dropped. Callers pass "1"
    // when the receipt failed and is still owed, "0" when it went out.
    if (chat) KWStoreSaveReadReceipt(targetId.c_str(), type, time, pendingFlag, chat->writer());
}

// A list of conversation types: every element a number, at most the store's limit.
std::optional<std::vector<int32_t>> typeList(const base::Json& types) {
    constexpr size_t kMaxTypes = 300;
    // A list of 300 types passes and one of 301 is refused whole, not cut short. An empty list is
    // refused as well, so the store functions below get at least one type.
    if (!types.is_array() || types.empty() || types.size() > kMaxTypes) return std::nullopt;
    std::vector<int32_t> out;
    for (const auto& t : types) {
        // One element that is not a number voids the entire list: [1, "x"] gives nullopt, not {1}.
        // A clear or a count therefore does not act on part of what was asked.
        if (!t.is_number()) return std::nullopt;
        out.push_back(static_cast<int32_t>(base::intValue(t)));
    }
    return out;
}

}  // namespace

// Builds the message in memory and fills json with its encoded body; nothing is stored or sent.
// The callers set messageId afterwards from the store's answer. The content must not be null,
// because it is dereferenced here, and the callers check that first.
std::shared_ptr<KWMessage> KWIMClient::makeOutgoing(uint32_t type, const std::string& targetId,
                                                    std::shared_ptr<KWMessageContent> content, std::string* json) {
    auto message = std::make_shared<KWMessage>(type, targetId, kKWMessageDirectionSend, 0, content);
    auto user = currentUserInfo();
    // With nobody signed in the sender stays absent, and the saving code turns that into empty
    // text.
    message->senderUserId = user ? user->userId : std::nullopt;
    message->sentStatus = kKWSentStatusSending;
    json->clear();
    message->objectName.reset();
    // Content that does not take part in coding leaves json empty and objectName absent. If it
    // does but encode() yields nothing, the object name is still set and json stays empty.
    if (content->conformsToCoding()) {
        if (auto body = content->encode()) *json = *body;
        message->objectName = content->objectName();
    }
    return message;
}

// Stores the message first, then queues it for the engine, and returns at once with the message to
// show. The outcome arrives later through the blocks. A null return means that the arguments were
// refused: nothing was stored or queued, and neither block will be called.
std::shared_ptr<KWMessage> KWIMClient::sendMessage(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                                   const std::optional<std::string>& targetId,
                                                   std::shared_ptr<KWMessageContent> content,
                                                   const std::optional<std::string>& pushContent,
                                                   const std::optional<std::string>& pushData, int transferType,
                                                   SendSuccess success, SendError error) {
    if (emptyText(targetId) || !content) return nullptr;
    // The block may run after a sign-out and another sign-in: it carries the user the
    // message is of, and the engine sends it only while that user is signed in.
    const std::string owner = KWChatSession::ownerOf(chat);
    std::string json;
    auto message = makeOutgoing(type, *targetId, content, &json);
    // Content without the stored flag keeps id 0. That is not the refused id, so such a message
    // still goes out but leaves no row; read receipts travel this way.
    int64_t id = 0;
    if (content->flags() & kKWPersistentStored) {
        std::string sender = message->senderUserId.value_or("");
        // An absent pushContent reaches the store as null, an absent pushData as empty text. The
        // temporary made by value_or lives to the end of this full expression, so its pointer
        // holds for the length of the call.
        id = engine_.saveMessage(targetId->c_str(), static_cast<int32_t>(type), textOrNull(message->objectName),
                                 sender.c_str(), json.c_str(), textOrNull(pushContent), pushData.value_or("").c_str(),
                                 KWChatSession::writerOf(chat));
    }
    message->messageId = id;
    // Before her first connect, or while her store is held, no file is open to take the
    // message: it is refused as a full store's is, and kept in memory until hers opens.
    const bool held = id <= 0 && (content->flags() & kKWPersistentStored) && keepsFor(chat);
    // Whatever non-positive id came back, a held message gets the refused id. refusedByStore
    // compares with exactly that value, so with a plain 0 the message would pass as one that is
    // not meant to be stored and would be sent.
    if (held) message->messageId = kKWStoreRefused;
    // The success and error blocks move into the listener here. From now on every outcome, a
    // refusal included, has to be reported through it, since the local blocks no longer hold the
    // caller's code.
    auto* listener = new KWSendMessageListener(weak_from_this(), message, std::move(success), std::move(error));
    if (refusedByStore(message, [listener] { listener->OnPublishAck(ResultCode::kStoreWriteFailed); })) {
        // Only a held message is kept in memory. One that an open store refused is just shown
        // failed, and the caller has the returned object.
        if (held) keepMessageWhileHeld(chat, message);
        return message;
    }
    std::string target = *targetId, push = pushContent.value_or(""), data = pushData.value_or("");
    // value_or above turns an absent push text into an empty one. This flag keeps the difference,
    // so that the queued block can pass null for absent and "" for empty.
    bool hasPush = pushContent.has_value();
    auto objectName = message->objectName;
    // Naming engine_ inside the block would make [=] capture this. The plain pointer avoids that,
    // and the text locals are copied into the block because it runs after this call has returned.
    KWEngineApi* engine = &engine_;
    sendQueue_->async([=] {
        // The engine is looked for when the block's turn comes, not when it was queued, because it
        // may come or go in between. Without one the listener is still answered, so the error
        // block hears of it.
        if (!engine->hasEngine()) return listener->OnPublishAck(ResultCode::kNoEngine);
        engine->sendMessage(target.c_str(), static_cast<int32_t>(type), transferType, textOrNull(objectName),
                            json.c_str(), hasPush ? push.c_str() : nullptr, data.c_str(), id, owner.c_str(), listener);
    });
    // The watch hears of the message once it is queued, without waiting for the engine's answer.
    // The queued block may run before or after this notice.
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitSendMessage(message); });
    return message;
}

// The listeners are answered with the wire constant, while callers may compare the code in their
// error block with the client's name for it. Both must be one number.
static_assert(kKWErrorStoreRefused == ResultCode::kStoreWriteFailed, "a refused send is answered as the store says");

// Returns true when the caller must stop: the message is marked failed, fail is queued and the
// watch is told. Otherwise nothing is touched. The three sends call it after making their listener
// and before asking the engine for anything, and fail has to answer that listener, because no
// engine call will.
bool KWIMClient::refusedByStore(const std::shared_ptr<KWMessage>& message, std::function<void()> fail) {
    if (message->messageId != kKWStoreRefused) return false;
    // A message the store could not keep is never sent: a parent would take it for
    // delivered while it is nowhere on this device. It is shown failed at once, and its
    // error block hears why from the send queue, as it would hear the engine.
    message->sentStatus = kKWSentStatusFailed;
    // Queued after the status is set, so an error block that looks at the message already finds it
    // failed.
    sendQueue_->async(std::move(fail));
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitSendMessage(message); });
    return true;
}

// Message 7 of user u1 gets u1/KWImageCache/Image_7 under the image cache directory. There is no
// path for an id below 1, which has no row, nor for a missing user id or one that would lead
// outside its own folder, such as "..".
std::optional<std::filesystem::path> KWIMClient::imageCachePath(int64_t messageId) const {
    auto user = currentUserInfo();
    std::string userId = user && user->userId ? *user->userId : "";
    // The user id names a folder: it must be one plain path component.
    if (messageId < 1 || userId.empty() || userId == "." || userId == ".." || userId.find('/') != std::string::npos)
        return std::nullopt;
    return KWUtilities::kestImageCacheDirectory() / userId / "KWImageCache" / ("Image_" + std::to_string(messageId));
}

// Works in a fixed order: save the row to get an id, write the JPEG to a file named by that id,
// then put the file's path into the content and rewrite the row's body. The first body cannot hold
// the path, as the id is not known before the save. fullJpeg returns the encoded picture for
// upload or keeping.
std::shared_ptr<KWMessage> KWIMClient::storeImageMessage(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                                         const std::string& targetId,
                                                         const std::shared_ptr<KWImageMessage>& content,
                                                         const std::optional<std::string>& pushContent,
                                                         const std::optional<std::string>& pushData,
                                                         std::optional<std::string>* fullJpeg) {
    std::string json;
    auto message = makeOutgoing(type, targetId, content, &json);
    std::string sender = message->senderUserId.value_or("");
    int64_t id = engine_.saveMessage(targetId.c_str(), static_cast<int32_t>(type), textOrNull(message->objectName),
                                     sender.c_str(), json.c_str(), textOrNull(pushContent),
                                     pushData.value_or("").c_str(), KWChatSession::writerOf(chat));
    // Set whatever the store answered. A refused id is left for refusedByStore in the callers, and
    // imageCachePath gives no path for it.
    message->messageId = id;
    *fullJpeg = content->originalImage ? content->originalImage->jpegData(1.0) : std::nullopt;
    // The picture is kept locally only for a stored message: its file is named by the
    // message id, and a refused row has none of its own.
    if (auto path = imageCachePath(id); path && *fullJpeg) {
        // If the file cannot be written, the row and the content stay without a local path.
        // fullJpeg is still handed back, so the send goes on.
        if (base::writeFileAtomic(*path, **fullJpeg)) {
            // Must come before encode(), or the body written back to the row would lack the path
            // and a later read of the history would not find the local picture.
            content->setImageUrl(path->string());
            if (auto body = content->encode())
                KWStoreSetMessageContent(id, body->c_str(), KWChatSession::writerOf(chat));
        }
    }
    return message;
}

// Stores the picture, then queues its upload. The message itself is not sent here: the listener
// sends it once the upload has finished with an address. As in sendMessage, the message comes back
// at once, and null means that nothing was started.
std::shared_ptr<KWMessage> KWIMClient::sendImageMessage(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                                        const std::optional<std::string>& targetId,
                                                        std::shared_ptr<KWImageMessage> content,
                                                        const std::optional<std::string>& pushContent,
                                                        const std::optional<std::string>& pushData, Progress progress,
                                                        SendSuccess success, SendError error) {
    if (emptyText(targetId) || !content) return nullptr;
    const std::string owner = KWChatSession::ownerOf(chat);
    std::optional<std::string> fullJpeg;
    auto message = storeImageMessage(chat, type, *targetId, content, pushContent, pushData, &fullJpeg);
    // fullJpeg is local to this call, so a held picture's bytes have to be offered for keeping
    // before the early return for a refused message below.
    keepPictureWhileHeld(chat, message, fullJpeg);
    // A full picture goes up as the quality 1.0 JPEG. Any other is scaled to fit 960 by 960 and
    // encoded at 0.85: 2000 by 1000 is scaled by 0.48 and goes up as 960 by 480.
    std::optional<std::string> upload =
        content->isFull() ? fullJpeg
                          : KWUtilities::compressedImageAndScalingSizePercent(content->originalImage, {960, 960}, 0.85);
    // The place is taken now, in the order of the calls, and not when the upload starts. The
    // queued block uses it to learn whether the user's sends have ended meanwhile.
    const KWImageSendOrder::Place place = imageSendOrder_.take(owner, type, *targetId);
    auto* listener = new KWUploadFileListener(weak_from_this(), chat, message, pushContent, pushData,
                                              std::move(progress), std::move(success), std::move(error), place);
    if (refusedByStore(message, [listener] { listener->OnComplete(ResultCode::kStoreWriteFailed, nullptr); }))
        return message;
    std::string target = *targetId;
    KWEngineApi* engine = &engine_;
    KWImageSendOrder* order = &imageSendOrder_;
    // Shared, so that copying the block does not copy the picture. The block holds the bytes,
    // which keeps the pointer given to uploadMedia good during that call.
    auto data = std::make_shared<std::string>(upload.value_or(""));
    sendQueue_->async([=] {
        if (!engine->hasEngine()) return listener->OnComplete(ResultCode::kNoEngine, nullptr);
        // Signed out before its turn on the queue: nothing goes up.
        if (order->ended(place)) return listener->OnComplete(ResultCode::kSocketDisconnect, nullptr);
        engine->uploadMedia(target.c_str(), static_cast<int32_t>(type), 1,
                            reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()),
                            owner.c_str(), listener);
    });
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitSendMessage(message); });
    return message;
}

// The variant for callers who upload the picture themselves. Storing, keeping and refusing work as
// in the other overload, but no engine upload is queued: the caller gets a status object and
// reports progress, address or failure through it.
std::shared_ptr<KWMessage> KWIMClient::sendImageMessage(
    const std::shared_ptr<KWChatSession>& chat, uint32_t type, const std::optional<std::string>& targetId,
    std::shared_ptr<KWImageMessage> content, const std::optional<std::string>& pushContent,
    const std::optional<std::string>& pushData,
    std::function<void(std::shared_ptr<KWUploadImageStatusListener>)> uploadPrepare, Progress progress,
    SendSuccess success, SendError error) {
    if (emptyText(targetId) || !content) return nullptr;
    const std::string owner = KWChatSession::ownerOf(chat);
    std::optional<std::string> fullJpeg;
    auto message = storeImageMessage(chat, type, *targetId, content, pushContent, pushData, &fullJpeg);
    keepPictureWhileHeld(chat, message, fullJpeg);
    // The same listener type serves both kinds of upload, so progress, the final send and errors
    // reach the caller's blocks in one way. The place in the order is taken here too, which keeps
    // these pictures in line with the engine's uploads.
    auto* adapter =
        new KWUploadFileListener(weak_from_this(), chat, message, pushContent, pushData, std::move(progress),
                                 std::move(success), std::move(error), imageSendOrder_.take(owner, type, *targetId));
    // Nothing is asked of the caller for a picture that is never sent.
    if (refusedByStore(message, [adapter] { adapter->OnComplete(ResultCode::kStoreWriteFailed, nullptr); }))
        return message;
    // The status object is the caller's handle on the upload. If it is let go without a verdict,
    // the upload ends as failed, so a caller has to hold it until the upload is done.
    auto status = adapter->forwardCallerUpload();
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitSendMessage(message); });
    // Called last, because the caller may report a result from inside it; the watch has then
    // already heard of the message. The status is handed over before this function returns.
    if (uploadPrepare) uploadPrepare(status);
    return message;
}

void KWIMClient::downloadMediaFile(uint32_t type, const std::optional<std::string>& targetId, int mediaType,
                                   const std::optional<std::string>& mediaUrl, std::function<void(int)> progress,
                                   std::function<void(const std::string&)> success, ErrorBlock error) {
    // Must run before error is moved into the listener, as engineOrAnswer needs the block to
    // answer a missing engine. A media type other than 1 returns before that, and no block is
    // called.
    if (mediaType != 1 || !engineOrAnswer(error)) return;
    auto* listener = new KWDownFileListener(std::move(progress), std::move(success), std::move(error));
    engine_.downloadMedia(targetId.value_or("").c_str(), static_cast<int32_t>(type), 1, mediaUrl.value_or("").c_str(),
                          listener);
}

namespace {

// Saves a message without sending it. The sender is replaced after makeOutgoing has encoded the
// body, which changes nothing in json, since that comes from the content alone. An absent
// senderUserId leaves the current user as sender.
std::shared_ptr<KWMessage> insertInto(KWEngineApi& engine, const CBoundWriter& writer,
                                      std::shared_ptr<KWMessage> message, const std::string& json,
                                      const std::optional<std::string>& senderUserId, uint32_t sendStatus) {
    if (senderUserId) message->senderUserId = senderUserId;
    // Replaces the sending status that makeOutgoing set, which would be wrong for a message that
    // is not on its way.
    message->sentStatus = sendStatus;
    if (message->content->flags() & kKWPersistentStored) {
        std::string sender = message->senderUserId.value_or("");
        std::string target = message->targetId.value_or("");
        // The store's answer goes straight into the message, refused or not. Nothing is reported
        // through a block here, so a caller who needs the row has to look at messageId.
        message->messageId =
            engine.saveMessage(target.c_str(), static_cast<int32_t>(message->conversationType),
                               textOrNull(message->objectName), sender.c_str(), json.c_str(), "", "", writer);
    }
    return message;
}

}  // namespace

// Null means a missing target or content. A message the store refused still comes back, with its
// refused id. No listener is made and nothing is queued for the engine.
std::shared_ptr<KWMessage> KWIMClient::insertMessage(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                                     const std::optional<std::string>& targetId,
                                                     const std::optional<std::string>& senderUserId,
                                                     uint32_t sendStatus, std::shared_ptr<KWMessageContent> content) {
    if (emptyText(targetId) || !content) return nullptr;
    std::string json;
    auto message = makeOutgoing(type, *targetId, content, &json);
    return insertInto(engine_, KWChatSession::writerOf(chat), std::move(message), json, senderUserId, sendStatus);
}

std::vector<std::shared_ptr<KWMessage>> KWIMClient::readHistory(const std::shared_ptr<KWChatSession>& chat,
                                                                uint32_t type, const std::string& targetId,
                                                                int64_t oldest, int count) {
    // The latest page begins with what she sent while no store could take it (before
    // her first connect, or while hers is held), newer than anything stored; what her
    // store has taken in is read from it.
    std::unique_lock<std::mutex> writing;
    // One lock is held across the memory read and the store read. A message moved from memory into
    // the store between them could otherwise appear twice or not at all.
    if (chat) writing = std::unique_lock(chat->kept().writing);
    std::vector<std::shared_ptr<KWMessage>> out;
    // Only the newest page, asked for with -1, includes what is kept in memory. Pages that start
    // from a stored id hold stored rows alone.
    if (oldest == -1 && chat) out = chat->keptMessages(type, targetId, static_cast<size_t>(count));
    // The kept messages use up part of the page: with count 10 and 3 kept, 7 are asked of the
    // store. If they fill the page, the store is not read.
    count -= static_cast<int>(out.size());
    if (count < 1) return out;
    CMessageRecord* records = nullptr;
    int n = 0;
    if (KWStoreGetHistoryMessages(targetId.c_str(), static_cast<int32_t>(type), oldest, count, &records, &n) &&
        records) {
        // Rows without content are skipped, so a page can be shorter than count although older
        // messages exist.
        for (int i = 0; i < n; ++i)
            if (records[i].content.GetData()) out.push_back(KWMessage::fromRecord(records[i], false));
    }
    // Stands outside the if so that the array is released however the read went; delete[] on null
    // does nothing.
    delete[] records;
    return out;
}

std::optional<std::vector<std::shared_ptr<KWMessage>>> KWIMClient::getLatestMessages(
    const std::shared_ptr<KWChatSession>& chat, uint32_t type, const std::optional<std::string>& targetId, int count) {
    // Refused arguments give nullopt, while a conversation without messages gives an empty list.
    // The -1 passed on below asks for the newest page.
    if (emptyText(targetId) || count < 1) return std::nullopt;
    return getHistoryMessages(chat, type, targetId, -1, count);
}

std::optional<std::vector<std::shared_ptr<KWMessage>>> KWIMClient::getHistoryMessages(
    const std::shared_ptr<KWChatSession>& chat, uint32_t type, const std::optional<std::string>& targetId,
    int64_t oldestMessageId, int count) {
    // -1 is the lowest value with a meaning, the newest page; -2 is refused.
    if (emptyText(targetId) || oldestMessageId < -1 || count < 1) return std::nullopt;
    return readHistory(chat, type, *targetId, oldestMessageId, count);
}

void KWIMClient::getRemoteHistoryMessages(uint32_t type, const std::optional<std::string>& targetId, int64_t recordTime,
                                          int count,
                                          std::function<void(std::vector<std::shared_ptr<KWMessage>>)> success) {
    // Asks the engine and not the store. The messages arrive later through the listener and are
    // not merged with what readHistory returns.
    engine_.getRemoteHistory(targetId.value_or("").c_str(), static_cast<int32_t>(type), recordTime, count,
                             new KWHistoryMessageListener(std::move(success)));
}

// The ids are checked before anything is deleted: [5, "x"] returns false and message 5 stays.
bool KWIMClient::deleteMessages(const std::shared_ptr<KWChatSession>& chat, const base::Json& ids) {
    if (!ids.is_array() || ids.empty()) return false;
    std::vector<int64_t> list;
    for (const auto& v : ids) {
        if (!v.is_number()) return false;
        list.push_back(base::intValue(v));
    }
    bool ok = KWStoreDeleteMessages(list.data(), static_cast<int>(list.size()), KWChatSession::writerOf(chat)) != 0;
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitDeleteMessages(ids); });
    return ok;
}

bool KWIMClient::clearMessages(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                               const std::optional<std::string>& targetId) {
    if (emptyText(targetId)) return false;
    bool ok = KWStoreClearMessages(targetId->c_str(), static_cast<int32_t>(type), KWChatSession::writerOf(chat)) != 0;
    // Posted only after the store has really cleared the conversation. Observers would otherwise
    // drop messages that are still stored and would return with the next read.
    if (ok)
        base::NotificationCenter::shared().post(kKWClearConversationMessagesNotification, nullptr,
                                                {{"conversationType", type}, {"targetId", *targetId}});
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitClearMessages(type, *targetId); });
    return ok;
}

bool KWIMClient::clearMessagesUnreadStatus(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                           const std::optional<std::string>& targetId) {
    if (emptyText(targetId)) return false;
    bool ok =
        KWStoreClearUnreadStatus(targetId->c_str(), static_cast<int32_t>(type), KWChatSession::writerOf(chat)) != 0;
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitClearUnReadStatus(type, *targetId); });
    return ok;
}

bool KWIMClient::setMessageExtra(const std::shared_ptr<KWChatSession>& chat, int64_t messageId,
                                 const std::optional<std::string>& value) {
    // Ids below 1 belong to messages without a row. An empty value is refused too, so this call
    // cannot blank an extra that was set before.
    if (messageId < 1 || emptyText(value)) return false;
    return KWStoreSetMessageExtra(messageId, value->c_str(), KWChatSession::writerOf(chat)) != 0;
}

bool KWIMClient::setMessageReceivedStatus(const std::shared_ptr<KWChatSession>& chat, int64_t messageId, int status) {
    return messageId >= 1 && KWStoreSetReceivedStatus(messageId, status, KWChatSession::writerOf(chat)) != 0;
}

bool KWIMClient::setMessageSentStatus(const std::shared_ptr<KWChatSession>& chat, int64_t messageId, int status) {
    return messageId >= 1 && KWStoreSetSentStatus(messageId, status, KWChatSession::writerOf(chat)) != 0;
}

int64_t KWIMClient::getMessageSendTime(int64_t messageId) { return KWStoreGetMessageSendTime(messageId); }

// The navigation data lists the types as decimal text, so type 1 is looked up as "1". Missing
// data, a closed switch or a missing list all mean that receipts are off.
bool KWIMClient::getConversationMessageReceiptStatus(uint32_t type) const {
    auto data = KWNaviDataManager::sharedInstance().getNaviData();
    if (!data || !data->isOpenMessageReceipt || !data->messageReceiptSupportConversationTypes) return false;
    const auto& types = *data->messageReceiptSupportConversationTypes;
    return std::find(types.begin(), types.end(), std::to_string(type)) != types.end();
}

void KWIMClient::sendReceiptMessage(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                    const std::optional<std::string>& targetId, int64_t time) {
    if (emptyText(targetId)) return;
    std::string target = *targetId;
    // Both blocks save the same time and differ in the flag: a failed receipt is recorded as "1"
    // and found later by resendPendingReceipts. They hold the chat and copies of the values,
    // because they run after this call has returned.
    const auto category = static_cast<int32_t>(type);
    // A receipt that went out clears the one pending for the conversation (the
    // user's own messages stay as they are: only the peer's receipt marks them read).
    sendMessage(
        chat, type, targetId, KWHasReadNotificationMessage::notificationWithLastMessageSendTime(time), std::string(),
        std::string(), 3, [chat, target, category, time](int64_t) { saveReceiptOf(chat, target, category, time, "0"); },
        [chat, target, category, time](int, int64_t) { saveReceiptOf(chat, target, category, time, "1"); });
}

// Reads the pending receipts once and schedules a send for each. Those that get through are marked
// "0"; the others stay pending for a later call.
void KWIMClient::resendPendingReceipts() {
    // The receipts are this user's: each goes out, a second after the one before,
    // only while the user is still signed in.
    const auto chat = connectionChat();
    CReceiptRecord* records = nullptr;
    int n = 0;
    if (!KWStoreGetPendingReceipts(&records, &n) || !records) {
        // This early return skips the release further down, so an array the store may have left is
        // freed here.
        delete[] records;
        return;
    }
    // The delayed blocks run after the store's records have been freed, so what they need is
    // copied out first.
    struct Pending {
        std::string targetId;
        int32_t type;
        int64_t time;
    };
    std::vector<Pending> pending;
    for (int i = 0; i < n; ++i)
        pending.push_back({records[i].targetId.ToString(), records[i].conversationType, records[i].receiptTime});
    delete[] records;
    if (pending.empty()) return;
    // One after another on their own queue, a second apart.
    auto queue = base::DispatchQueue::serial("com.kestwin.sendReceiptQueue");
    // The blocks wait for seconds and should not keep the client alive that long. If it is gone
    // when one runs, the receipt is not sent and stays pending.
    std::weak_ptr<KWIMClient> weak = weak_from_this();
    for (size_t i = 0; i < pending.size(); ++i) {
        // The first receipt goes after 1 second, the second after 2, the third after 3.
        queue->asyncAfter(1.0 * static_cast<double>(i + 1), [weak, chat, p = pending[i]] {
            auto c = weak.lock();
            if (!c) return;
            // There is no error block: the receipt is already recorded as pending, so a failure
            // needs no new write. The chat captured at the start is passed on, so the owner stays
            // the user these receipts were read for.
            c->sendMessage(
                chat, static_cast<uint32_t>(p.type), p.targetId,
                KWHasReadNotificationMessage::notificationWithLastMessageSendTime(p.time), std::string(), std::string(),
                3, [chat, p](int64_t) { saveReceiptOf(chat, p.targetId, p.type, p.time, "0"); }, nullptr);
        });
    }
}

// Joining is nothing more than sending a handshake message in a conversation of type 5, and its
// outcome is the outcome of that send. With an empty id sendMessage returns null and neither block
// is called.
void KWIMClient::joinCustomerServiceChat(const std::shared_ptr<KWChatSession>& chat,
                                         const std::optional<std::string>& id, VoidBlock success, ErrorBlock error) {
    sendMessage(
        chat, 5, id, std::make_shared<KWHandShakeMessage>(), std::nullopt, std::nullopt,
        [success](int64_t) {
            // The caller may pass no block, and calling an empty one would fail, hence the test.
            // The message id is dropped, as this interface does not offer it.
            if (success) success();
        },
        [error](int code, int64_t) {
            if (error) error(code);
        });
}

// The counterpart of joining, built the same way with a suspend message. The blocks tell how the
// send went, and an empty id again calls neither.
void KWIMClient::quitCustomerServiceChat(const std::shared_ptr<KWChatSession>& chat,
                                         const std::optional<std::string>& id, VoidBlock success, ErrorBlock error) {
    sendMessage(
        chat, 5, id, std::make_shared<KWSuspendMessage>(), std::nullopt, std::nullopt,
        [success](int64_t) {
            if (success) success();
        },
        [error](int code, int64_t) {
            if (error) error(code);
        });
}

// ---- conversations ----

std::optional<std::vector<std::shared_ptr<KWConversation>>> KWIMClient::getConversationList(const base::Json& types) {
    auto list = typeList(types);
    // A bad type list gives nullopt. No conversations, or a read that failed, gives an empty list,
    // so the caller cannot tell those two apart.
    if (!list) return std::nullopt;
    CConversationRecord* records = nullptr;
    int n = 0;
    std::vector<std::shared_ptr<KWConversation>> out;
    if (KWStoreGetConversationList(list->data(), static_cast<int>(list->size()), &records, &n) && records)
        for (int i = 0; i < n; ++i) out.push_back(KWConversation::fromRecord(records[i]));
    delete[] records;
    return out;
}

std::shared_ptr<KWConversation> KWIMClient::getConversation(uint32_t type, const std::optional<std::string>& targetId) {
    if (emptyText(targetId)) return nullptr;
    // The store fills one record on the stack, so unlike the list read there is no array to
    // release.
    CConversationRecord record;
    if (!KWStoreGetConversation(targetId->c_str(), static_cast<int32_t>(type), &record)) return nullptr;
    return KWConversation::fromRecord(record);
}

bool KWIMClient::removeConversation(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                    const std::optional<std::string>& targetId) {
    if (emptyText(targetId)) return false;
    const bool ok =
        KWStoreRemoveConversation(targetId->c_str(), static_cast<int32_t>(type), KWChatSession::writerOf(chat)) != 0;
    // Told only on success, or the watch would drop a conversation that is still in the store.
    if (ok) notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitRemoveConversation(type, *targetId); });
    return ok;
}

bool KWIMClient::setConversationToTop(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                      const std::optional<std::string>& targetId, bool isTop) {
    // The test of the target has to stand first: the && keeps an absent id from being
    // dereferenced.
    return !emptyText(targetId) && KWStoreSetConversationTop(targetId->c_str(), static_cast<int32_t>(type),
                                                             isTop ? 1 : 0, KWChatSession::writerOf(chat)) != 0;
}

// A closed store answers -1, so the result is not a usable count in every case; check for it
// before showing or adding it.
int32_t KWIMClient::getTotalUnreadCount() { return KWStoreGetTotalUnreadCount(); }

int KWIMClient::getUnreadCount(uint32_t type, const std::optional<std::string>& targetId) {
    // A missing target gives 0, the same answer as a conversation with nothing unread.
    if (emptyText(targetId)) return 0;
    return KWStoreGetUnreadCount(targetId->c_str(), static_cast<int32_t>(type));
}

int KWIMClient::getUnreadCount(const base::Json& types) {
    auto list = typeList(types);
    // A list with one bad element counts nothing: [1, "x"] gives 0, not the count for type 1.
    if (!list) return 0;
    return KWStoreGetUnreadCountByTypes(list->data(), static_cast<int>(list->size()));
}

bool KWIMClient::clearConversations(const std::shared_ptr<KWChatSession>& chat, const base::Json& types) {
    auto list = typeList(types);
    if (!list) return false;
    bool ok =
        KWStoreClearConversations(list->data(), static_cast<int>(list->size()), KWChatSession::writerOf(chat)) != 0;
    // The watch gets the types as the caller gave them, whatever the store answered. Only the
    // return value tells whether the conversations were cleared.
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitClearConversations(types); });
    return ok;
}

std::optional<std::string> KWIMClient::getTextMessageDraft(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                                           const std::optional<std::string>& targetId) {
    if (emptyText(targetId)) return std::nullopt;
    // A draft kept in memory wins, because it was written while the store could not take it. An
    // empty one means that the user cleared the draft, so the answer is no draft; falling through
    // to the store would bring back the old text.
    if (auto kept = chat ? chat->keptDraft(type, *targetId) : std::nullopt) return kept->empty() ? std::nullopt : kept;
    CDataBuffer draft;
    KWStoreGetDraft(targetId->c_str(), static_cast<int32_t>(type), &draft);
    if (draft.IsEmpty()) return std::nullopt;
    return draft.ToString();
}

bool KWIMClient::draftReadable(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                               const std::optional<std::string>& targetId) const {
    if (emptyText(targetId)) return false;
    // getTextMessageDraft gives nullopt both for no draft and for a store that is not open. This
    // tells the two apart: a draft can be known if one is kept in memory or if the open store is
    // this user's own.
    return (chat && chat->keptDraft(type, *targetId)) || KWStoreIsOpenFor(KWChatSession::ownerOf(chat));
}

bool KWIMClient::saveTextMessageDraft(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                      const std::optional<std::string>& targetId,
                                      const std::optional<std::string>& content) {
    if (KWChatSession::ownerOf(chat).empty() || emptyText(targetId)) return false;
    // No content is saved as empty text, which is how a draft is cleared; getTextMessageDraft then
    // reports none.
    const std::string text = content.value_or("");
    // A conversation with no message yet has no row for the draft: one is made for it.
    if (KWStoreKeepDraft(targetId->c_str(), static_cast<int32_t>(type), text.c_str(), chat->writer()) != 0) {
        // Once the store has the draft, the copy in memory must go. It is read first and would
        // otherwise hide this newer text.
        forgetKeptDraft(chat, type, *targetId);
        return true;
    }
    // No store is open before her first connect or while hers is held: the draft waits
    // in memory until it opens.
    return keepDraftWhileHeld(chat, type, *targetId, text);
}

void KWIMClient::getDiscussion(const std::optional<std::string>& discussionId,
                               std::function<void(std::shared_ptr<KWDiscussion>)> success, ErrorBlock error) {
    // With an empty id neither block is called.
    if (emptyText(discussionId)) return;
    // Takes both blocks, so all three ways out below answer through it: the stored discussion, the
    // missing engine and the engine's own reply.
    auto* listener = new KWDiscussionInfoListener(std::move(success), std::move(error));
    CDiscussionRecord record;
    // A stored row counts only if it has both an id and a name. A row that lacks either is treated
    // as unknown, and the engine is asked.
    if (KWStoreGetDiscussion(discussionId->c_str(), ConversationType::kDiscussion, &record) &&
        !record.discussionId.IsEmpty() && !record.name.IsEmpty()) {
        // The record lives on this stack and is good only during the call. The success block can
        // therefore run before getDiscussion returns.
        listener->OnDiscussionInfo(&record, 1);
        return;
    }
    if (!engine_.hasEngine()) {
        listener->OnError(ResultCode::kNoEngine);
        return;
    }
    engine_.getDiscussion(discussionId->c_str(), ConversationType::kDiscussion, nullptr, listener);
}
