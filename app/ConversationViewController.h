// ConversationViewController: the application's chat with one conversation: the
// kit's chat screen with the application's back button, the plain input bar of style
// 4 (voice switch, text, emoji button, no plus button) whose emoji button opens the
// plugin board, and no location item on that board.
// Pushed by the conversation list; main thread only.
#pragma once

#include <memory>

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
    // A chat opened without a title (a notification's, of a teacher of another class
    // than the chosen one) is titled as its conversation list row is: by the name the
    // kit's user information gives its target, at once when known, else once it comes.
    void titleAsListRow();

private:
    class TitleFollower;
    std::shared_ptr<TitleFollower> titleFollower_;
};

}  // namespace app
