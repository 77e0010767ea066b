/*
 * Engine callbacks are turned here into client values, store writes, notifications and calls of
 * the caller's blocks. Listeners for a single request delete themselves in their final callback,
 * so they must be created with new and not touched after it. Those with setters stay, and copy
 * their fields under the mutex so that outside code runs unlocked. A picture passes through two of
 * them: the upload's end completes its place in the send order, and the step run at its turn hands
 * the engine a new listener for the publish result.
 */
#include "messaging/client/KWListeners.h"

#include <utility>

#include "messaging/client/KWImageMessage.h"
#include "messaging/client/KWNaviDataManager.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/client/KWRealTimeLocationService.h"
#include "messaging/store/CDiscussionRecord.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/store/KWStore.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/NotificationCenter.h"

// Empty lines are dropped: "a\n\nb\n" gives "a" and "b". When no newline is left, `end` becomes
// the text's size, so `start` moves one past it and the loop ends.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

namespace {

// The listener belongs to itself from here on: whichever of its two callbacks comes deletes it, so
// no pointer to it is kept.
void fetchDiscussion(KWIMClient& client, const std::string& owner, const std::string& id,
                     std::function<void(std::shared_ptr<KWDiscussion>)> ok, KWIMClient::ErrorBlock error) {
    client.engine().getDiscussion(id.c_str(), ConversationType::kDiscussion, owner.c_str(),
                                  new KWDiscussionInfoListener(std::move(ok), std::move(error)));
}

}  // namespace

std::shared_ptr<KWDiscussion> discussionFromRecord(const CDiscussionRecord& r) {
    auto d = std::make_shared<KWDiscussion>();
    d->discussionId = convertDataBuffer(r.discussionId);
    d->discussionName = convertDataBuffer(r.name);
    d->creatorId = convertDataBuffer(r.adminId);
    d->conversationType = r.conversationType;
    // The record holds the member ids as one text with an id on each line.
    d->memberIdList = splitLines(r.memberIds.ToString());
    d->inviteStatus = r.inviteStatus;
    d->pushMessageNotificationStatus = r.blockPush;
    return d;
}

// ---- receiving ----

void KWReceiveMessageListener::setDelegate(std::weak_ptr<KWIMClientReceiveMessageDelegate> delegate,
                                           std::shared_ptr<void> object) {
    std::lock_guard lock(mutex_);
    // Held weakly, so being registered here does not keep the delegate alive; deliver skips one
    // that is gone.
    delegate_ = std::move(delegate);
    object_ = std::move(object);
}

void KWReceiveMessageListener::setLocationService(std::shared_ptr<KWRealTimeLocationService> service) {
    std::lock_guard lock(mutex_);
    locationService_ = std::move(service);
}

void KWReceiveMessageListener::setClient(std::weak_ptr<KWIMClient> client) {
    std::lock_guard lock(mutex_);
    client_ = std::move(client);
}

void KWReceiveMessageListener::setChat(std::shared_ptr<KWChatSession> chat) {
    std::lock_guard lock(mutex_);
    chat_ = std::move(chat);
}

void KWReceiveMessageListener::OnReceived(const CMessageRecord* record, int left) {
    if (!record) return;
    auto message = KWMessage::fromRecord(*record, /*withExtra=*/true);
    // Another user's message never points into this device's files: only our own
    // messages may carry a local picture path.
    if (message->messageDirection == kKWMessageDirectionReceive)
        if (auto* image = dynamic_cast<KWImageMessage*>(message->content.get()))
            if (KWImageMessage::isLocalPath(image->rawImageUrl())) image->setImageUrl(std::nullopt);

    // All three are copied under one lock, so the rest of the call works with one matching set
    // even if a setter runs meanwhile. The lock must be released before deliver, which takes the
    // same non-recursive mutex.
    std::shared_ptr<KWIMClient> client;
    std::shared_ptr<KWRealTimeLocationService> service;
    std::shared_ptr<KWChatSession> chat;
    {
        std::lock_guard lock(mutex_);
        client = client_.lock();
        service = locationService_;
        chat = chat_;
    }
    if (client && isExactly<KWDiscussionNotificationMessage>(message->content.get())) {
        auto notice = std::static_pointer_cast<KWDiscussionNotificationMessage>(message->content);
        std::string target = message->targetId.value_or("");
        std::weak_ptr<KWIMClient> weak = client;
        // The notice is the parent's whose chat received it; the queued block does
        // nothing once her chat session has ended.
        std::string owner = KWChatSession::ownerOf(chat);
        // The client is captured weakly, so a waiting block does not keep it alive, while the chat
        // is held to be asked later whether it has ended. The owner is tested before the chat is
        // dereferenced.
        client->discussionQueue()->async([weak, notice, target, owner, chat] {
            auto c = weak.lock();
            if (!c || owner.empty() || chat->ended()) return;
            // The fetch is only started here: its result posts the reload notification whenever it
            // comes, a failure is silent because no error block is given, and the store change
            // below does not wait for it.
            fetchDiscussion(
                *c, owner, target,
                [](std::shared_ptr<KWDiscussion> d) {
                    base::NotificationCenter::shared().post(kKWNeedReloadDiscussionListNotification, d);
                },
                nullptr);
            std::string extension = notice->extension.value_or("");
            // Into the notice's user's store or nowhere, though her session may have
            // ended since the check above.
            if (notice->type == 4)
                KWStoreRemoveDiscussionMembers(target.c_str(), extension.c_str(), chat->writer());
            else if (notice->type == 3)
                KWStoreRenameDiscussion(target.c_str(), extension.c_str(), chat->writer());
        });
    }
    if (client) client->notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitReceivedMessage(message); });
    // A message the location service claims by returning true stops here: it gets no receipt
    // handling and never reaches the delegate. The watch has already been told of it.
    if (service && service->onReceived(message)) return;
    if (client && isExactly<KWHasReadNotificationMessage>(message->content.get()) &&
        client->getConversationMessageReceiptStatus(message->conversationType)) {
        auto receipt = std::static_pointer_cast<KWHasReadNotificationMessage>(message->content);
        std::string target = message->targetId.value_or("");
        KWStoreMarkReceiptRead(target.c_str(), static_cast<int32_t>(message->conversationType),
                               receipt->lastMessageSendTime, KWChatSession::writerOf(chat));
        // Observers get the conversation and the receipt's send time, the same values the store
        // was just given. The receipt message itself still goes on to the delegate below.
        base::NotificationCenter::shared().post(
            kKWSetMessageHasReadNotification, nullptr,
            {{"cType", message->conversationType}, {"messageTime", receipt->lastMessageSendTime}, {"tId", target}});
    }
    deliver(message, left);
}

void KWReceiveMessageListener::deliver(const std::shared_ptr<KWMessage>& message, int left) {
    std::shared_ptr<KWIMClientReceiveMessageDelegate> delegate;
    std::shared_ptr<void> object;
    {
        std::lock_guard lock(mutex_);
        // The strong pointer keeps the delegate alive through its call, even if its owner lets go
        // of it on another thread.
        delegate = delegate_.lock();
        object = object_;
    }
    if (delegate) delegate->onReceived(message, left, object);
}

// For messages that do not come from the engine: they go straight to the delegate with 0 left,
// past the location service, the receipts and the watch. With `save`, the delegate gets the stored
// message if the insert returned one, otherwise the message as passed in.
void KWReceiveMessageListener::PostReceivedMessage(std::shared_ptr<KWMessage> message, bool save) {
    if (!message) return;
    if (save) {
        std::shared_ptr<KWIMClient> client;
        std::shared_ptr<KWChatSession> chat;
        {
            std::lock_guard lock(mutex_);
            client = client_.lock();
            chat = chat_;
        }
        if (client)
            if (auto stored = client->insertMessage(chat, message->conversationType, message->targetId,
                                                    message->senderUserId, message->sentStatus, message->content))
                message = stored;
    }
    deliver(message, 0);
}

// ---- connection ----

void KWConnectAckListener::OnConnectResult(int code, const char* userId) {
    // The id is copied because the block runs later, when the engine's text may be gone. The
    // callbacks are moved into locals for a like reason: `delete this` comes before the block is
    // queued, so it may not use a member.
    std::optional<std::string> id = userId ? std::optional<std::string>(userId) : std::nullopt;
    auto client = client_;
    auto success = std::move(success_);
    auto error = std::move(error_);
    auto tokenIncorrect = std::move(tokenIncorrect_);
    delete this;
    base::DispatchQueue::main()->async([client, code, id, success, error, tokenIncorrect] {
        if (auto c = client.lock()) c->onConnectAck(code, id, success, error, tokenIncorrect);
    });
}

void KWConnectionStatusChangeListener::setClient(std::weak_ptr<KWIMClient> client) {
    std::lock_guard lock(mutex_);
    client_ = std::move(client);
}

// This listener is not deleted, so it can report one status after another. Each is passed on from
// the main queue, as the connect result is, so the client handles both there.
void KWConnectionStatusChangeListener::OnException(int code, const char*) {
    std::weak_ptr<KWIMClient> client;
    {
        std::lock_guard lock(mutex_);
        client = client_;
    }
    base::DispatchQueue::main()->async([client, code] {
        if (auto c = client.lock()) c->onEngineStatus(code);
    });
}

void KWEnvironmentChangeNotifyListener::setCompletion(Completion completion) {
    std::lock_guard lock(mutex_);
    completion_ = std::move(completion);
}

void KWEnvironmentChangeNotifyListener::OnEnvironmentChanged(int code, const char* text) {
    Completion completion;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock, so each completion runs at most once: a second event finds
        // none until another is set. It is cleared explicitly because a moved-from std::function
        // has no specified state. It runs after the unlock, so it may set the next completion
        // itself.
        completion = std::move(completion_);
        completion_ = nullptr;
    }
    if (completion) completion(code, text ? std::optional<std::string>(text) : std::nullopt);
}

void KWNaviDataListener::OnNaviData(const char* text) {
    if (text) KWNaviDataManager::sharedInstance().OnNaviData(text);
}

// ---- messages ----

void KWSendMessageListener::OnPublishAck(int status) {
    // Id 0 is reported when there is no message. Any status other than 0 is a failure, and the
    // watch hears of both outcomes, after the caller's block.
    int64_t id = message_ ? message_->messageId : 0;
    if (status != 0) {
        if (error_) error_(status, id);
    } else if (success_) {
        success_(id);
    }
    if (auto client = client_.lock())
        client->notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitSendMessageCompletion(id, status); });
    delete this;
}

// May come many times, so it leaves the listener alive; only OnComplete ends it.
void KWUploadFileListener::OnProgress(int percent) {
    int64_t id = message_ ? message_->messageId : 0;
    if (progress_) progress_(percent, id);
    if (auto client = client_.lock())
        client->notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitUploadFileProgress(percent, id); });
}

std::shared_ptr<KWUploadImageStatusListener> KWUploadFileListener::forwardCallerUpload() {
    // The caller's blocks own the adapter through one shared link. The first verdict
    // ends it; a caller who lets go of every block without a verdict can never send
    // the picture, so the adapter then ends as a failed upload instead of waiting for
    // ever (and the message is reported failed rather than left sending).
    struct Link {
        std::mutex mutex;
        KWUploadFileListener* adapter;
        KWUploadFileListener* take() {
            std::lock_guard lock(mutex);
            // The exchange gives the adapter to the first verdict and null to later ones, so
            // OnComplete, which deletes the adapter, runs at most once. If success is followed by
            // an error, the error does nothing.
            return std::exchange(adapter, nullptr);
        }
        // Runs when the last block holding the link is gone, so no other block can be using the
        // pointer and no lock is needed.
        ~Link() {
            if (adapter) adapter->OnComplete(-1, "");
        }
    };
    auto link = std::make_shared<Link>();
    link->adapter = this;
    return std::make_shared<KWUploadImageStatusListener>(
        message_,
        [link](int percent) {
            // Held during the whole call, so a verdict on another thread cannot take and delete
            // the adapter while it reports progress.
            std::lock_guard lock(link->mutex);
            if (link->adapter) link->adapter->OnProgress(percent);
        },
        [link](const std::string& url) {
            if (auto* adapter = link->take()) adapter->OnComplete(0, url.c_str());
        },
        [link](int code) {
            // OnComplete reads 0 as success, so an error block called with 0 is passed on as -1.
            if (auto* adapter = link->take()) adapter->OnComplete(code == 0 ? -1 : code, "");
        });
}

void KWUploadFileListener::OnComplete(int code, const char* url) {
    int64_t id = message_->messageId;
    auto client = client_.lock();
    auto* image = dynamic_cast<KWImageMessage*>(message_->content.get());
    // The session that sent it has ended: the upload went for nothing.
    const bool ended = client && client->imageSendOrder().ended(place_);
    // With an error code in place of 0, the finished upload takes the failure branch below and is
    // reported as a disconnect.
    if (code == 0 && ended) code = ResultCode::kSocketDisconnect;
    if (code != 0 || !client || !image) {
        // A failed upload publishes nothing: it gives up its turn at once, and its row
        // is failed for every chat that reads it later, as a failed send's is.
        if (client) {
            // The empty step still uses up the turn; a place never completed would hold back every
            // later picture of its line. If place 0 fails while place 1 waits, picture 1 goes out
            // during this call.
            client->imageSendOrder().complete(place_, {});
            client->setMessageSentStatus(chat_, id, kKWSentStatusFailed);
        }
        // A code of 0 gets here when the upload worked but the client is gone or the content is
        // not a picture; it is reported as -1 so that it does not read as success.
        if (error_) error_(code == 0 ? -1 : code, id);
        delete this;
        return;
    }
    // The picture is sent whether or not the caller asked to hear of it: an uploaded
    // picture that is never sent would leave its message sending for ever. It goes
    // out in its turn, after the pictures handed over before it, unless its session
    // ends first. What goes out names the uploaded picture; the message the chat shows
    // (read on the main thread meanwhile) keeps its local one and is not touched here.
    KWImageMessage sent(*image);
    sent.setImageUrl(url ? std::optional<std::string>(url) : std::nullopt);
    // Encoded now and captured as text, because the step may run long after this listener and the
    // copy are gone.
    auto json = sent.encode();
    // The step may run inside this call or later, on the thread that completes an earlier place.
    // It therefore captures copies and never `this`, which is deleted right after.
    client->imageSendOrder().complete(
        place_, [weak = client_, owner = owner_, message = message_, success = success_, error = error_, json,
                 push = pushText_, data = pushData_.value_or(""), id](bool publish) {
            // Made before the checks so that each outcome ends in the same listener: when nothing
            // is sent, calling OnPublishAck by hand reports the error and frees it; otherwise the
            // engine gets it.
            auto* ack = new KWSendMessageListener(weak, message, success, error);
            auto client = weak.lock();
            if (!client || !publish) {
                ack->OnPublishAck(client ? ResultCode::kSocketDisconnect : -1);
                return;
            }
            std::string target = message->targetId.value_or("");
            // The local message id goes along with the send, and `owner` is the one stored with
            // the upload, not whoever is signed in when the turn comes.
            client->engine().sendMessage(target.c_str(), static_cast<int32_t>(message->conversationType), 3,
                                         KWImageMessage::getObjectName().c_str(), json ? json->c_str() : nullptr,
                                         push ? push->c_str() : nullptr, data.c_str(), id, owner.c_str(), ack);
        });
    delete this;
}

void KWDownFileListener::OnProgress(int percent) {
    if (progress_) progress_(percent);
}

void KWDownFileListener::OnComplete(int code, const char* path) {
    if (code == 0) {
        // A null path reaches the success block as an empty string.
        if (success_) success_(path ? path : "");
    } else if (error_) {
        error_(code);
    }
    delete this;
}

void KWHistoryMessageListener::OnHistory(const CMessageRecord* records, int count) {
    // Records without content data are skipped, so the list can be shorter than `count`: three
    // records with one empty give two messages. A null array gives an empty list, and the result
    // block is still called, so the caller always gets an answer.
    std::vector<std::shared_ptr<KWMessage>> out;
    for (int i = 0; records && i < count; ++i)
        if (records[i].content.GetData()) out.push_back(KWMessage::fromRecord(records[i], false));
    if (result_) result_(std::move(out));
    delete this;
}

// Either this or OnError ends the request, never both, since each deletes the listener. The block
// gets a discussion built from the record, so it does not depend on the engine's record
// afterwards.
void KWDiscussionInfoListener::OnDiscussionInfo(const CDiscussionRecord* record, int) {
    if (success_ && record) success_(discussionFromRecord(*record));
    delete this;
}

void KWDiscussionInfoListener::OnError(int code) {
    if (error_) error_(code);
    delete this;
}
