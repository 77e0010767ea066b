/*
 * Sets up the list's two bar buttons and turns taps into screens pushed on the navigation
 * controller. The right button pushes the teacher list with this controller as its delegate, so a
 * chosen teacher comes back through Talker. A tapped row goes through onSelectedTableRow, which
 * splits public-service accounts from the chats that openConversation builds. Each of these
 * screens is given the list's own chat session before it is pushed, and nothing is pushed when
 * there is no navigation controller.
 */
#include "app/ChatListViewController.h"

#include "frame/ClassSelect.h"
#include "frame/views/Common.h"
#include "app/ConversationViewController.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/publicservice/KWPublicServiceChatViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

namespace app {

void ChatListViewController::viewDidLoad() {
    setTitle("家校联系");
    KWConversationListViewController::viewDidLoad();
    setDisplayConversationTypes({ConversationType::kPrivate, ConversationType::kDiscussion});
    // The button handlers hold a weak pointer because the buttons end up in this controller's own
    // navigation item; a shared one would form a cycle and keep the controller alive. Once it is
    // gone, lock() gives null and a tap does nothing.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto right = frame::Common::GetButtonWithPic("NavBtn_new.png");
    right->setTag(kNewChatTag);
    right->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<ChatListViewController>(weak.lock()))
            self->rightBarButtonItemPressed();
    });
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(right));
    auto left = frame::Common::GetButtonWithPic("NavBtn_back.png");
    left->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<ChatListViewController>(weak.lock())) self->BackToPre();
    });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(left));
    conversationListTableView()->setTableFooterView(std::make_shared<ui::View>());
}

void ChatListViewController::viewWillAppear(bool animated) {
    KWConversationListViewController::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->navigationItem().setTitle("会话");
}

void ChatListViewController::FriendsTable() {
    auto nav = navigationController();
    if (!nav) return;
    // shared_from_this() yields the view controller base, which is unrelated to TalkerDelegate, so
    // the pointer is first cast down to this class and then up to the delegate.
    auto talkers = std::make_shared<TalkerTableViewController>(
        std::static_pointer_cast<TalkerDelegate>(std::static_pointer_cast<ChatListViewController>(shared_from_this())));
    talkers->setChatSession(chat());
    nav->pushViewController(talkers, true);
}

void ChatListViewController::onSelectedTableRow(unsigned, std::shared_ptr<KWConversationModel> model,
                                                const ui::IndexPath&) {
    if (!model) return;
    // Returns before openConversation, so an account's title is its stored one and is never looked
    // up among the teachers.
    if (model->conversationModelType == KW_CONVERSATION_MODEL_TYPE_PUBLIC_SERVICE) {
        auto chat = std::make_shared<KWPublicServiceChatViewController>(model->conversationType, model->targetId);
        chat->setChatSession(this->chat());
        chat->setTitle(model->conversationTitle.value_or(""));
        if (auto nav = navigationController()) nav->pushViewController(chat, true);
        return;
    }
    openConversation(model->conversationType, model->targetId, model->conversationTitle);
}

void ChatListViewController::openConversation(uint32_t type, const std::optional<std::string>& targetId,
                                              const std::optional<std::string>& title) {
    auto chat = std::make_shared<ConversationViewController>();
    chat->setChatSession(this->chat());
    chat->conversationType = type;
    chat->targetId = targetId;
    chat->userName = title;
    chat->setTitle(title.value_or(""));
    // The given title stands unless a teacher's id matches: "301" stored as "旧的名字" becomes "王丽老师",
    // while "999", not in the class, keeps its own. A null teacher array skips the lookup.
    if (auto teachers = session_->classes().ChatArr()) {
        for (const auto& teacher : *teachers) {
            if (teacher.teacherId.value_or("") != targetId.value_or("")) continue;
            chat->userName = teacher.teacherName;
            chat->setTitle(teacher.teacherName.value_or(""));
        }
    }
    // A teacher of another class than the chosen one is named as the list row names her.
    chat->titleAsListRow();
    if (auto nav = navigationController()) nav->pushViewController(chat, true);
}

// Needs no lookup, as the record carries both id and name. The push lands on whatever is on top,
// so the teacher list has to be popped first for the chat to sit directly on this list.
void ChatListViewController::Talker(const frame::TeacherMode& teacher) {
    auto chat = std::make_shared<ConversationViewController>();
    chat->setChatSession(this->chat());
    chat->conversationType = ConversationType::kPrivate;
    chat->targetId = teacher.teacherId;
    chat->userName = teacher.teacherName;
    chat->setTitle(teacher.teacherName.value_or(""));
    if (auto nav = navigationController()) nav->pushViewController(chat, true);
}

void ChatListViewController::BackToPre() {
    if (auto nav = navigationController()) nav->popViewController(false);
}

}  // namespace app
