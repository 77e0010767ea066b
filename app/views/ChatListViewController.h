// ChatListViewController: the 联系老师 screen the home screen opens (plain init,
// pushed): the kit's conversation list of private conversations and discussions
// with the teachers. Main thread only.
#pragma once

#include "messaging/kit/KWConversationListViewController.h"

namespace app {

class ChatListViewController : public KWConversationListViewController {
public:
    ChatListViewController() : KWConversationListViewController({1, 2}, {}) {}
    std::string className() const override { return "ChatListViewController"; }
    void viewDidLoad() override {
        KWConversationListViewController::viewDidLoad();
        setTitle("联系老师");
    }
};

}  // namespace app
