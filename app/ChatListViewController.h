// ChatListViewController: the 家校联系 screen the home screen opens (plain init, kept,
// pushed): the kit's conversation list of private conversations and discussions with
// the teachers, and the school's public-service accounts. Its right button opens the
// teacher list; a row or a chosen teacher opens the chat, titled with the teacher's
// name when the selected class lists her; a public-service row opens that account's
// chat with its menu.
// Main thread only.
#pragma once

#include "app/TalkerTableViewController.h"
#include "frame/Session.h"
#include "messaging/client/KWChatSession.h"
#include "messaging/kit/KWConversationListViewController.h"

namespace app {

class ChatListViewController : public KWConversationListViewController, public TalkerDelegate {
public:
    // The new-conversation button (the tour taps it).
    static constexpr int kNewChatTag = 911;

    ChatListViewController() : KWConversationListViewController({1, 2, 7, 8}, {}) {}
    std::string className() const override { return "ChatListViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void onSelectedTableRow(unsigned modelType, std::shared_ptr<KWConversationModel> model,
                            const ui::IndexPath& path) override;

    void rightBarButtonItemPressed() { FriendsTable(); }
    void FriendsTable();
    void Talker(const frame::TeacherMode& teacher) override;
    void BackToPre();
    // Pushes the chat of this conversation, titled with the teacher's name when the
    // selected class lists her (else with `title`).
    void openConversation(uint32_t type, const std::optional<std::string>& targetId,
                          const std::optional<std::string>& title);

private:
    // The session it was made in: the class context it reads is that session's.
    frame::HeldSession session_{frame::Session::current()};
};

}  // namespace app
