// The chat screen's receiving (received messages shown, unread cleared, read
// receipts, the new-message counter, the back button's count) and its message
// actions (taps by content, links, phone numbers, the Copy / Delete menu).
#include "messaging/chat/KWBackBarButtonItem.h"
#include "messaging/chat/KWConversationViewController.h"
#include "messaging/chat/KWVoicePlayer.h"
#include "messaging/client/KWVoiceMessage.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/kit/KWIM.h"
#include "messaging/kit/KWKitUtility.h"
#include "messaging/kit/KWOldMessageNotificationMessage.h"
#include "platform/base/DispatchQueue.h"
#include "platform/net/UrlBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"

// Applies received messages and read receipts to the open conversation, and carries out the
// actions on a tapped or held message. Both notification handlers read the payload where it
// arrives and leave the rest to onMainWhileAlive, since the conversation's identity and its list
// belong to the main thread. From there messageArrived clears the unread state, sends a receipt,
// trims and extends the list and counts what arrives out of sight. A long press stores
// longPressSelectedModel, which the Copy and Delete actions read when the menu calls them.
void KWConversationViewController::didReceiveMessageNotification(const base::Notification& n) {
    auto message = std::static_pointer_cast<KWMessage>(n.object);
    if (!message) return;
    // A payload that is no object or has no such key counts as 0, the value on which
    // messageArrived marks a chat room's history as loaded.
    const long long left = n.userInfo.is_object() ? n.userInfo.value("left", 0LL) : 0;
    // Called on the thread that delivers, possibly while the screen is still being made.
    // Which conversation the screen shows, and all it keeps, is the main thread's (the
    // list sets them after the screen is made), so the message is looked at there.
    onMainWhileAlive([message, left](KWConversationViewController& s) { s.messageArrived(message, left); });
}

void KWConversationViewController::onMainWhileAlive(std::function<void(KWConversationViewController&)> block) {
    // Only the life token is read here: the screen's own weak reference is set once it
    // is made, on the main thread, and is read there too.
    std::weak_ptr<char> alive = alive_;
    base::DispatchQueue::main()->async([this, alive, block = std::move(block)] {
        // The screen may be destroyed before this runs, so the token is tested before
        // weak_from_this touches the object. The reference taken next keeps the screen alive while
        // the block works on it.
        if (alive.expired()) return;
        if (auto s = lockScreen(weak_from_this())) block(*s);
    });
}

void KWConversationViewController::messageArrived(const std::shared_ptr<KWMessage>& message, long long left) {
    if (conversationType == ConversationType::kChatRoom && left == 0 && !isChatRoomHistoryMessageLoaded) {
        isNeedScrollToButtom = true;
        isChatRoomHistoryMessageLoaded = true;
    }
    // A message for another conversation changes nothing in this list; only the count on the back
    // button is brought up to date.
    if (message->conversationType != conversationType || message->targetId != targetId) {
        notifyUpdateUnreadMessageCount();
        return;
    }
    auto client = KWIMClient::sharedKWIMClient();
    // While the screen is not showing, the message stays unread.
    if (isConversationAppear)
        client->clearMessagesUnreadStatus(chat_, static_cast<uint32_t>(conversationType), targetId);
    // A receipt goes out only if receipts are on for this conversation type and the content is of
    // a kind that is stored.
    if (client->getConversationMessageReceiptStatus(static_cast<uint32_t>(conversationType)) && message->content &&
        (message->content->flags() & kKWPersistentStored))
        client->sendReceiptMessage(chat_, static_cast<uint32_t>(conversationType), targetId, message->sentTime);
    // A long-open conversation does not grow without bound.
    if (conversationDataRepository.size() >= 301) {
        // At 301 messages the oldest 200 go and 101 stay, so the list holds 102 once the new one
        // is appended. Trimming in bulk keeps the full reload rare.
        conversationDataRepository.erase(conversationDataRepository.begin(), conversationDataRepository.begin() + 200);
        // The view must know the shortened list before a row is added to it, or its row count
        // would not match the data.
        if (collection_) collection_->reloadData();
    }
    appendAndDisplayMessage(message);
    ui::MenuController::shared().setMenuVisible(false);
    // Tested after the message is appended: a reader who is at the bottom sees it, so only one who
    // has scrolled up gets the counter.
    if (enableNewComingMessageIcon && !isAtTheBottomOfTableView()) {
        ++unreadNewMsgCount;
        updateUnreadMsgCountLabel();
    }
}

// Marks as read the sent messages up to the time the receipt names, if the receipt is for the
// conversation on screen.
void KWConversationViewController::receiveMessageHasReadNotification(const base::Notification& n) {
    const auto& info = n.userInfo;
    if (!info.is_object()) return;
    const long long type = base::intValue(info, "cType");
    const std::optional<std::string> target = base::stringValue(info, "tId");
    const long long time = base::intValue(info, "messageTime");
    // Which conversation the screen shows is read on the main thread, as it is set there.
    onMainWhileAlive([type, target, time](KWConversationViewController& screen) {
        auto* s = &screen;
        if (type != static_cast<long long>(s->conversationType) || target != s->targetId) return;
        for (const auto& m : s->conversationDataRepository) {
            // The receipt covers its own time: with a time of 1000, messages sent at 900 and 1000
            // become read and one sent at 1001 does not. Messages in any other status, such as
            // failed or already read, are left alone.
            if (m->messageDirection != kKWMessageDirectionSend || m->sentStatus != kKWSentStatusSent ||
                m->sentTime > time)
                continue;
            m->sentStatus = kKWSentStatusRead;
            s->postStatus(m->messageId, kConversationCellStatusSendHasRead);
        }
    });
}

// The count is taken on the calling thread and the button is replaced on the main one. Without a
// list of conversation types the button stays as it is.
void KWConversationViewController::notifyUpdateUnreadMessageCount() {
    if (!displayConversationTypeArray) return;
    base::Json types = base::Json::array();
    for (int t : *displayConversationTypeArray) types.push_back(t);
    const int count = KWIMClient::sharedKWIMClient()->getUnreadCount(types);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak, count] {
        auto s = lockScreen(weak);
        if (!s) return;
        std::string title = KWKitUtility::localized("Back");
        // A count of 0 gives the plain title, 1 to 999 put the number in place of %d, and from
        // 1000 on the title without a number is used. A translation without %d is shown unchanged.
        if (count >= 1000) {
            title = KWKitUtility::localized("Back(...)");
        } else if (count >= 1) {
            title = KWKitUtility::localized("Back(%d)");
            if (auto at = title.find("%d"); at != std::string::npos) title.replace(at, 2, std::to_string(count));
        }
        // The screen holds this button, so the button's action holds the screen weakly; a strong
        // reference would keep both alive.
        s->navigationItem().setLeftBarButtonItem(KWBackBarButtonItem(title, 72, [weak] {
            if (auto screen = lockScreen(weak)) screen->leftBarButtonItemPressed();
        }));
    });
}

// Leaving quits a chat room and tells a customer service conversation that it is suspended; other
// types need nothing here. The results are ignored, so going back does not wait for them.
void KWConversationViewController::leftBarButtonItemPressed() {
    auto client = KWIMClient::sharedKWIMClient();
    if (conversationType == ConversationType::kChatRoom)
        client->quitChatRoom(
            chat_, targetId, [] {}, [](int) {});
    if (conversationType == ConversationType::kCustomerService)
        client->sendMessage(
            chat_, static_cast<uint32_t>(conversationType), targetId, std::make_shared<KWSuspendMessage>(),
            std::nullopt, std::nullopt, [](int64_t) {}, [](int, int64_t) {});
}

// ---- the new-message counter -----------------------------------------------------------

const std::shared_ptr<ui::ImageView>& KWConversationViewController::unreadRightBottomIcon() {
    if (!newMessageIcon_) {
        auto image = KWKitUtility::imageNamed("conversation_item_unreadcount_icon", "Kestwin.bundle");
        newMessageIcon_ = std::make_shared<ui::ImageView>(image);
        // Without the image a size of 36 by 36 is assumed, so the counter can still be placed and
        // tapped.
        const gfx::Size s = image ? image->size() : gfx::Size{36, 36};
        newMessageIcon_->setFrame({0, 0, s.width, s.height});
        newMessageIcon_->setUserInteractionEnabled(true);
        newMessageIcon_->addGestureRecognizer(
            std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) {
                if (g.state() == ui::GestureRecognizer::State::Ended) scrollToBottomAnimated(true);
            }));
        newMessageIcon_->setHidden(true);
        view()->addSubview(newMessageIcon_);
        const gfx::Rect b = view()->bounds();
        // Leaves 25 to the right of the icon and 58 below it: in a view of 375 by 667 an icon of
        // 36 by 36 has its centre at 332, 591.
        newMessageIcon_->setCenter({b.width() - 25 - s.width / 2, b.height() - 50 - s.height / 2 - 8});
    }
    return newMessageIcon_;
}

// The label lies inside the icon, so hiding the icon hides the number too, and asking for the
// label creates the icon if need be. Its centre is 2 above the icon's.
const std::shared_ptr<ui::Label>& KWConversationViewController::unReadNewMessageLabel() {
    if (!newMessageLabel_) {
        const gfx::Rect b = unreadRightBottomIcon()->bounds();
        newMessageLabel_ = std::make_shared<ui::Label>(b);
        newMessageLabel_->setFont(gfx::Font::systemFont(12));
        newMessageLabel_->setTextAlignment(gfx::TextAlignment::Center);
        newMessageLabel_->setTextColor(gfx::Color::white());
        newMessageLabel_->setCenter({b.width() / 2, b.height() / 2 - 2});
        unreadRightBottomIcon()->addSubview(newMessageLabel_);
    }
    return newMessageLabel_;
}

void KWConversationViewController::updateUnreadMsgCountLabel() {
    if (unreadNewMsgCount == 0) {
        unreadRightBottomIcon()->setHidden(true);
        return;
    }
    unreadRightBottomIcon()->setHidden(false);
    // 99 is shown as it is, 100 and more as 99+.
    unReadNewMessageLabel()->setText(unreadNewMsgCount < 100 ? std::to_string(unreadNewMsgCount) : "99+");
}

void KWConversationViewController::checkVisiableCell() {
    auto last = getLastIndexPathForVisibleItems();
    const size_t count = conversationDataRepository.size();
    // The counter is cleared as soon as the first of the new messages is visible: with 50 messages
    // of which 3 are new, that is index 47. It is also cleared when no row is visible or the list
    // is at its bottom.
    if (!last || static_cast<size_t>(last->item()) >= count - static_cast<size_t>(unreadNewMsgCount) ||
        isAtTheBottomOfTableView()) {
        unreadNewMsgCount = 0;
        updateUnreadMsgCountLabel();
    }
}

// ---- message actions -------------------------------------------------------------------

bool KWConversationViewController::didTapMessageCell(const std::shared_ptr<KWMessageModel>& model) {
    // Voice, location and image contents react to a tap; a text or a notice does nothing.
    if (!model) return true;
    // The exact type is compared, so a content type derived from one of these does not react as
    // its base would.
    if (isExactly<KWVoiceMessage>(model->content.get())) {
        // The cell plays the voice and stores the listened state.
        if (auto first = firstModelWithId(model->messageId)) first->receivedStatus = 2;
    } else if (auto location = std::dynamic_pointer_cast<KWLocationMessage>(model->content);
               location && isExactly<KWLocationMessage>(model->content.get())) {
        // The cast supplies the typed pointer the location view needs, while the exact comparison
        // beside it keeps derived types out.
        presentLocationViewController(location);
    } else if (isExactly<KWImageMessage>(model->content.get())) {
        presentImagePreviewController(model);
    }
    return true;
}

bool KWConversationViewController::didTapUrlInMessageCell(const std::string& url,
                                                          const std::shared_ptr<KWMessageModel>&) {
    auto nav = navigationController();
    if (!nav) return true;
    // The client supplies the page. If it gives none, or there is no navigation controller, the
    // tap has no effect but still counts as handled.
    auto page = KWIMClient::sharedKWIMClient()->getPublicServiceWebViewController(net::UrlBuilder::escapeAddress(url));
    if (page) nav->pushViewController(page, true);
    return true;
}

bool KWConversationViewController::didTapPhoneNumberInMessageCell(const std::string& url,
                                                                  const std::shared_ptr<KWMessageModel>&) {
    ui::Application::shared().openURL(url);
    return true;
}

bool KWConversationViewController::didLongTouchMessageCell(const std::shared_ptr<KWMessageModel>& model,
                                                           ui::View& touched) {
    // Turns off the text view's own action menu while the message's menu is up; the Copy and
    // Delete actions turn it on again.
    if (inputBar_ && inputBar_->inputTextView()) inputBar_->inputTextView()->disableActionMenu = true;
    longPressSelectedModel = model;
    // A view's frame is in its superview's coordinates, so it is converted from there to the
    // screen's view, in which the menu is placed.
    const gfx::Rect target =
        touched.superview() ? touched.superview()->convertRectToView(touched.frame(), view().get()) : touched.frame();
    std::vector<ui::MenuItem> items;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Only a plain text message offers Copy; Delete is offered for every kind.
    if (model && isExactly<KWTextMessage>(model->content.get()))
        items.push_back({KWKitUtility::localized("Copy"), "onCopyMessage:", [weak] {
                             if (auto s = lockScreen(weak)) s->onCopyMessage();
                         }});
    items.push_back({KWKitUtility::localized("Delete"), "onDeleteMessage:", [weak] {
                         if (auto s = lockScreen(weak)) s->onDeleteMessage();
                     }});
    becomeFirstResponder();
    auto& menu = ui::MenuController::shared();
    menu.setMenuItems(std::move(items));
    menu.setTargetRect(target, view().get());
    menu.setMenuVisible(true, true);
    return true;
}

bool KWConversationViewController::canPerformAction(const std::string& action, const void* sender) const {
    // These names must stay equal to the ones given to the menu items in didLongTouchMessageCell.
    if (action == "onCopyMessage:" || action == "onDeleteMessage:") return true;
    return ui::ViewController::canPerformAction(action, sender);
}

void KWConversationViewController::onCopyMessage() {
    if (inputBar_ && inputBar_->inputTextView()) inputBar_->inputTextView()->disableActionMenu = false;
    if (!longPressSelectedModel) return;
    // The content is checked again, as the model is the one kept since the long press; if it holds
    // no text the pasteboard stays unchanged.
    if (auto text = std::dynamic_pointer_cast<KWTextMessage>(longPressSelectedModel->content))
        ui::Pasteboard::general().setString(text->content);
}

void KWConversationViewController::onDeleteMessage() {
    if (inputBar_ && inputBar_->inputTextView()) inputBar_->inputTextView()->disableActionMenu = false;
    auto player = KWVoicePlayer::defaultPlayer();
    // The player keeps the message id as a string, hence the conversion. Playback stops before the
    // message is deleted, and a voice from another message plays on.
    if (longPressSelectedModel && player->isPlaying() &&
        player->messageId() == std::to_string(longPressSelectedModel->messageId))
        player->stopPlayVoice();
    if (longPressSelectedModel) deleteMessage(longPressSelectedModel);
}

// Removes the message from the store in any case, and from the list if it is still there. The
// result is true only if a row went.
bool KWConversationViewController::removeMessage(const std::shared_ptr<KWMessageModel>& model) {
    const long index = findDataIndexFromMessageList(*model);
    auto client = KWIMClient::sharedKWIMClient();
    // Only a message with an id above 0 can be deleted by id; others are found by their content
    // object.
    if (model->messageId > 0)
        client->deleteMessages(chat_, base::Json::array({model->messageId}));
    else
        // One no store took (sent before her first connect, or while hers is held) is
        // let go where it is kept, or from her store once it took it in.
        client->forgetKeptMessage(chat_, model->content);
    // A model that has left the list meanwhile (trimmed by received messages) is only
    // deleted from the store.
    if (index >= static_cast<long>(conversationDataRepository.size()) || conversationDataRepository[index] != model)
        return false;
    // The data shrinks before the view is told, so the view finds one row fewer when it asks
    // again.
    conversationDataRepository.erase(conversationDataRepository.begin() + index);
    if (collection_) collection_->deleteItemsAtIndexPaths({ui::IndexPath::forItem(index, 0)});
    return true;
}

void KWConversationViewController::deleteMessage(const std::shared_ptr<KWMessageModel>& model) {
    if (!removeMessage(model)) return;
    // The notice about older messages makes no sense alone: deleting the only real message below
    // it leaves a list of one, and then the notice goes as well.
    if (conversationDataRepository.size() == 1 &&
        isExactly<KWOldMessageNotificationMessage>(conversationDataRepository.front()->content.get())) {
        conversationDataRepository.clear();
        if (collection_) collection_->deleteItemsAtIndexPaths({ui::IndexPath::forItem(0, 0)});
    }
}
