// ConversationViewController: the application's chat with one conversation: the
// kit's chat screen with the application's back button, the plain input bar of style
// 4 (voice switch, text, emoji button, no plus button) whose emoji button opens the
// plugin board, and no location item on that board.
// Pushed by the conversation list; main thread only.
#pragma once

#include "messaging/chat/KWConversationViewController.h"

namespace app {

class ConversationViewController : public KWConversationViewController {
public:
    static constexpr int kBackTag = 912;
    static constexpr int kInputTag = 914;

    std::string className() const override { return "ConversationViewController"; }
    void viewDidLoad() override;
    void didTouchEmojiButton(ui::Button& button) override;
    void BackToPre();
};

}  // namespace app
