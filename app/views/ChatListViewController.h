// ChatListViewController: the 联系老师 screen as the home screen opens it (plain init, pushed);
// a placeholder until its own subsystem provides the screen. Main thread only.
#pragma once

#include "app/views/PlaceholderScreen.h"

namespace app {

class ChatListViewController : public PlaceholderScreen {
public:
    ChatListViewController() : PlaceholderScreen("联系老师") {}
    std::string className() const override { return "ChatListViewController"; }
};

}  // namespace app
