// The chat screen's sending: the client's stored message shown at once, its status
// moved to sent or failed when the server answers (a refusal adds its notice), the
// push text, the image variants and resending a failed message.
#include <exception>

#include "messaging/chat/KWConversationViewController.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/kit/KWGroupLoader.h"
#include "messaging/kit/KWIM.h"
#include "messaging/kit/KWKitUtility.h"
#include "messaging/kit/KWUserInfoLoader.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Text.h"

// Turns outgoing content into a stored message, a row on screen and later status notices. Both
// send paths pass the content through the willSendMessage hook, hand it to the client with
// callbacks, then queue the returned message for display on the main queue. The callbacks may
// outlive the screen, so they hold it weakly and keep the chat session as owner; onMainFor checks
// that session before work reaches the main thread. Resending removes the failed row and enters
// the same paths again. A code without a notice key, such as 30001, yields nullopt and leaves only
// the failed mark.
std::optional<std::string> KWConversationViewController::refusalNoticeKey(int code) {
    switch (code) {
        case 405:
            return "Message rejected";
        case ResultCode::kNotInDiscussion:
        case 21406:
            return "NOT_IN_DISCUSSION";
        case 22406:
            return "NOT_IN_GROUP";
        case 22408:
            return "FORBIDDEN_IN_GROUP";
        case 23406:
            return "NOT_IN_CHATROOM";
        default:
            return std::nullopt;
    }
}

// Carries a status by message id alone, without a screen, so it still works after the sending
// screen is gone. Both send paths call it inside onMainFor, which puts the post on the main thread
// and behind the session check.
void KWConversationViewController::postStatus(int64_t messageId, const std::string& action, int64_t progress) {
    auto info = std::make_shared<KWMessageCellNotificationModel>();
    info->messageId = messageId;
    info->actionName = action;
    info->progress = progress;
    base::NotificationCenter::shared().post(kKNotificationMessageBaseCellUpdateSendingStatus, info);
}

void KWConversationViewController::onMainFor(const std::shared_ptr<KWChatSession>& chat, double delay,
                                             std::function<void()> work) {
    // The outcome of a send is its user's: once her chat session has ended, or another
    // user's store is open, it is dropped (her store has it, for when she is back),
    // since another user's messages may carry the same ids.
    auto guarded = [chat, work = std::move(work)] {
        // Checked when the work runs, not when it is queued, because the session may end or the
        // store may change during the delay. A null chat drops the work as well.
        if (chat && !chat->ended() && !KWIMClient::storeIsAnothers(chat->userId())) work();
    };
    // A zero delay still queues the work instead of running it in place, so callers must not
    // expect its effects on return.
    if (delay > 0)
        base::RunLoop::main().postAfter(delay, std::move(guarded));
    else
        base::DispatchQueue::main()->async(std::move(guarded));
}

// A send's outcome reaches every screen that shows the message, not only the one that
// sent it: the status notification moves the model of each open chat and the cells,
// and a refusal's notice is shown by each chat of the conversation. Only the hooks and
// the sending screen's own bookkeeping need the screen that sent it.
void KWConversationViewController::sendMessage(std::shared_ptr<KWMessageContent> content,
                                               const std::optional<std::string>& pushContent) {
    if (!targetId) return;
    auto client = KWIMClient::sharedKWIMClient();
    // Attached before the hook runs, so willSendMessage sees the sender's details and can change
    // them.
    if (KWIM::sharedKWIM()->enableMessageAttachUserInfo && content) content->senderUserInfo = client->currentUserInfo();
    content = willSendMessage(std::move(content));
    // The hook cancels the send by returning null; nothing has been stored or shown at this point.
    if (!content) return;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Type and target are copied out of the screen because the failure callback stores its notice
    // even when the screen no longer exists.
    const uint32_t type = static_cast<uint32_t>(conversationType);
    const std::optional<std::string> target = targetId;
    const auto owner = chat_;
    auto message = client->sendMessage(
        owner, type, target, content, pushContent, std::nullopt,
        [weak, content, owner](int64_t messageId) {
            onMainFor(owner, 0, [weak, messageId] {
                // The row was shown with the time it had while sending; the stored send time
                // replaces it here. A missing screen or row skips only this step, and the status
                // below is posted regardless.
                if (auto s = lockScreen(weak))
                    if (auto m = s->firstModelWithId(messageId))
                        m->sentTime = KWIMClient::sharedKWIMClient()->getMessageSendTime(messageId);
                postStatus(messageId, kConversationCellStatusSendSuccess);
            });
            // The hook is called directly in the callback, on whatever thread delivers the answer,
            // and does not wait for the status queued above. Overrides that touch views must move
            // to the main thread themselves.
            if (auto s = lockScreen(weak)) s->didSendMessage(0, content);
        },
        [weak, content, type, target, owner](int code, int64_t messageId) {
            // The failed mark waits 0.1 s, while the notice further down is queued without delay,
            // so the notice row can appear before the mark changes.
            onMainFor(owner, 0.1, [weak, code, messageId] {
                postStatus(messageId, kConversationCellStatusSendFailed);
                if (auto s = lockScreen(weak); s && code == kKWErrorStoreRefused) s->sayStorageFull();
            });
            if (auto s = lockScreen(weak)) s->didSendMessage(code, content);
            const auto key = refusalNoticeKey(code);
            if (!key) return;
            // The notice is stored, so it stays in the history after the failed message.
            auto notice =
                KWInformationNotificationMessage::notificationWithMessage(KWKitUtility::localized(*key), std::nullopt);
            auto stored = KWIMClient::sharedKWIMClient()->insertMessage(owner, type, target, std::nullopt,
                                                                        kKWSentStatusSent, notice);
            // An id below 1 means the notice did not get into the store, so no chat is told to
            // show it.
            if (!stored || stored->messageId < 1) return;
            onMainFor(owner, 0, [stored] { base::NotificationCenter::shared().post(kSendNoticeNotification, stored); });
        });
    // This hook may replace the message or return null. The client already has the send by now, so
    // null only keeps the row off the screen.
    message = willAppendAndDisplayMessage(message);
    tempMessage = message;
    // Display is queued, so an answer arriving on another thread can be posted before the row
    // exists. The code that shows rows has to apply such an early outcome.
    base::DispatchQueue::main()->async([weak, message] {
        if (auto s = lockScreen(weak); s && message) s->appendAndDisplayMessage(message);
    });
}

void KWConversationViewController::sendImageMessage(std::shared_ptr<KWImageMessage> content,
                                                    const std::optional<std::string>& pushContent, bool appUpload) {
    auto client = KWIMClient::sharedKWIMClient();
    // With appUpload set, neither the user info nor the willSendMessage hook is applied, so the
    // caller must have prepared the content already.
    if (!appUpload) {
        if (KWIM::sharedKWIM()->enableMessageAttachUserInfo && content)
            content->senderUserInfo = client->currentUserInfo();
        // The hook must hand back an image message; null or any other content type cancels the
        // send.
        auto checked = std::dynamic_pointer_cast<KWImageMessage>(willSendMessage(content));
        if (!checked) return;
        content = checked;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const auto owner = chat_;
    auto sent = content;
    auto progress = [owner](int percent, int64_t messageId) {
        onMainFor(owner, 0,
                  [percent, messageId] { postStatus(messageId, kConversationCellStatusSendProgress, percent); });
    };
    // Held separately because originalImage is cleared on the message's content further down,
    // while the success callback may still have to save the photo.
    auto photo = content ? content->originalImage : nullptr;
    auto success = [weak, sent, photo, owner](int64_t messageId) {
        onMainFor(owner, 0, [messageId] { postStatus(messageId, kConversationCellStatusSendSuccess); });
        // Cells made after the first notice (a reload) hear it once more.
        onMainFor(owner, 0.3, [messageId] { postStatus(messageId, kConversationCellStatusSendSuccess); });
        if (auto s = lockScreen(weak)) {
            s->didSendMessage(0, sent);
            // Both are needed: the setting must be on and the picture must be marked as newly
            // taken.
            if (s->enableSaveNewPhotoToLocalSystem && s->isTakeNewPhoto)
                s->saveNewPhotoToLocalSystemAfterSendingSuccess(photo);
        }
    };
    auto error = [weak, sent, owner](int code, int64_t messageId) {
        onMainFor(owner, 0.3, [weak, code, messageId] {
            postStatus(messageId, kConversationCellStatusSendFailed);
            if (auto s = lockScreen(weak); s && code == kKWErrorStoreRefused) s->sayStorageFull();
        });
        if (auto s = lockScreen(weak)) s->didSendMessage(code, sent);
    };
    std::shared_ptr<KWMessage> message;
    const uint32_t type = static_cast<uint32_t>(conversationType);
    if (appUpload) {
        message = client->sendImageMessage(
            owner, type, targetId, content, pushContent, std::nullopt,
            [weak](std::shared_ptr<KWUploadImageStatusListener> listener) {
                if (auto s = lockScreen(weak)) s->uploadImage(listener->currentMessage, listener);
            },
            progress, success, error);
    } else {
        message = client->sendImageMessage(owner, type, targetId, content, pushContent, std::nullopt, progress, success,
                                           error);
    }
    // Drops the full-size picture from the message kept for display, so a long chat does not hold
    // every original in memory. resendMessage loads it again from the file.
    if (message)
        if (auto image = std::dynamic_pointer_cast<KWImageMessage>(message->content)) image->originalImage.reset();
    message = willAppendAndDisplayMessage(message);
    tempMessage = message;
    base::DispatchQueue::main()->async([weak, message] {
        if (auto s = lockScreen(weak); s && message) s->appendAndDisplayMessage(message);
    });
}

// Adds the storage notice at most once per screen, however many sends are refused. The row has id
// -1 and is only appended to the list, not inserted into the store.
void KWConversationViewController::sayStorageFull() {
    // Before her first connect nothing is stored since no store is open yet: the disk
    // is not to blame, and only the failed mark shows.
    if (storageFullSaid_ || !targetId || (chat_ && chat_->beforeFirstConnect())) return;
    storageFullSaid_ = true;
    auto line =
        std::make_shared<KWMessage>(static_cast<uint32_t>(conversationType), *targetId, kKWMessageDirectionSend, -1,
                                    KWInformationNotificationMessage::notificationWithMessage(
                                        KWKitUtility::localized("StorageIsFull"), std::nullopt));
    line->sentStatus = kKWSentStatusSent;
    // At the refused message's time: no time line of its own.
    if (!conversationDataRepository.empty())
        line->sentTime = line->receivedTime = conversationDataRepository.back()->separatorTime();
    appendAndDisplayMessage(line);
}

// Default for apps that do not override it: nothing is uploaded, and -1 goes to the listener's
// errorBlock so the waiting send hears of the failure.
void KWConversationViewController::uploadImage(const std::shared_ptr<KWMessage>&,
                                               const std::shared_ptr<KWUploadImageStatusListener>& listener) {
    LOG_ERROR("error, App应该实现uploadImage函数用来上传图片");
    if (listener && listener->errorBlock) listener->errorBlock(-1);
}

std::string KWConversationViewController::getPushContent(const std::shared_ptr<KWMessageContent>& content) {
    try {
        const std::string digest = KWKitUtility::formatMessage(content);
        auto client = KWIMClient::sharedKWIMClient();
        std::optional<std::string> name;
        switch (conversationType) {
            case ConversationType::kGroup:
                if (auto group = KWGroupLoader::shareInstance().loadGroupByGroupId(targetId, nullptr))
                    name = group->groupName;
                break;
            case ConversationType::kDiscussion:
                if (currentDiscussion) name = currentDiscussion->discussionName;
                break;
            // These types show the current user's own name, since the recipient sees the push as
            // coming from the sender. A chat room falls to the default and gets no push text.
            case ConversationType::kPrivate:
            case ConversationType::kCustomerService:
            case ConversationType::kSystem:
            case ConversationType::kAppPublicService:
            case ConversationType::kPublicService: {
                auto me = client->currentUserInfo();
                if (auto info =
                        KWUserInfoLoader::sharedUserInfoLoader().loadUserInfo(me ? me->userId : std::nullopt, nullptr))
                    name = info->rawName();
                break;
            }
            default:
                break;
        }
        // Without a name there is no text at all, not even the general one.
        if (!name || name->empty()) return {};
        auto me = client->currentUserInfo();
        auto payload = KWKitUtility::getNotificationUserInfoDictionary(
            static_cast<uint32_t>(conversationType), me ? me->userId : std::nullopt, targetId, content);
        // Lengths are counted in UTF-16 units, not UTF-8 bytes, so a Chinese character counts as
        // 1. The payload and the text share 167 units: a payload of 120 leaves 47.
        const long long payloadLength = payload ? static_cast<long long>(base::Text::utf16Length(payload->dump())) : 0;
        const long long budget = 167 - payloadLength;
        const std::u16string n = base::Text::toUtf16(*name), d = base::Text::toUtf16(digest);
        const long long ln = static_cast<long long>(n.size()), ld = static_cast<long long>(d.size());
        // The 1 is the colon. With a budget of 47 and a name of 10, a digest of up to 36 goes out
        // whole.
        if (ln + ld + 1 <= budget) return *name + ":" + digest;
        // The 4 covers the colon and three dots. With budget 47, name 10 and digest 47, 33 units
        // are kept: 10 + 1 + 33 + 3 = 47. Requiring 12 leaves at least 8 units of digest. A name
        // of 40 leaves 7, so the general text is used instead.
        if (budget - ln >= 12)
            return *name + ":" + base::Text::toUtf8(d.substr(0, static_cast<size_t>(budget - 4 - ln))) + "...";
        if (budget >= 8) return "你有一条新消息";
        return {};
    } catch (const std::exception&) {
        // Any standard exception while building the text gives an empty string, so a failure here
        // does not reach the caller.
        return {};
    }
}

namespace {

// A picture kept nowhere (图片未能保存) has nothing to send again: its file is gone.
bool nothingToSend(const std::shared_ptr<KWMessageContent>& content) {
    auto image = std::dynamic_pointer_cast<KWImageMessage>(content);
    // Other contents, including subclasses of the image message, are not judged here and count as
    // sendable.
    if (!image || !isExactly<KWImageMessage>(content.get())) return false;
    if (image->notSaved) return true;
    const auto path = image->imageUrl();
    // Only a path starting with '/' is tested by loading the file; any other non-empty address is
    // accepted as it is.
    return !path || path->empty() || (path->front() == '/' && !gfx::Image::fromFile(*path));
}

}  // namespace

void KWConversationViewController::resendMessage(const std::shared_ptr<KWMessageContent>& content) {
    if (auto image = std::dynamic_pointer_cast<KWImageMessage>(content);
        image && isExactly<KWImageMessage>(content.get())) {
        // The original was released after the first send, so it is read back from disk before the
        // image goes out again.
        if (auto path = image->imageUrl()) image->originalImage = gfx::Image::fromFile(*path);
        sendImageMessage(image, std::nullopt);
        return;
    }
    sendMessage(content, std::nullopt);
}

bool KWConversationViewController::didTapmessageFailedStatusViewForResend(
    const std::shared_ptr<KWMessageModel>& model) {
    // A mark with nothing behind it to send offers no resend: it stays as it is.
    if (!model || nothingToSend(model->content)) return true;
    // Taken before the removal: model is a reference, possibly to the very list entry that
    // removeMessage erases.
    auto content = model->content;
    // The failed message goes first, so the resend, which gets a new id, takes its place instead
    // of standing beside it.
    removeMessage(model);
    isNeedScrollToButtom = true;
    resendMessage(content);
    return true;
}
