// KWSettingViewController: a conversation's settings screen bound to the client:
// pinning, new-message notifications (read from the store and the server, changed on
// the server) and clearing the messages after a confirmation. The chat screen sets
// the conversation before pushing it. Main thread only; the client's answers are
// moved to the main queue before they touch a switch.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "messaging/client/KWChatSession.h"
#include "messaging/kit/KWConversationSettingTableViewController.h"
#include "platform/ui/ActionSheet.h"

class KWSettingViewController : public KWConversationSettingTableViewController, public ui::ActionSheetDelegate {
public:
    std::string className() const override { return "KWSettingViewController"; }

    std::optional<std::string> targetId;
    uint32_t conversationType = 0;
    // The chat session of the chat whose settings these are: what they change and clear is
    // hers only (none: nothing is written).
    std::shared_ptr<KWChatSession> chat;
    std::function<void(bool)> clearHistoryCompletion;
    const std::shared_ptr<ui::ActionSheet>& clearMsgHistoryActionSheet() const { return sheet_; }

    void viewDidLoad() override;
    void setSwitchState();
    void onClickIsTopSwitch(ui::Switch& s) override;
    void onClickNewMessageNotificationSwitch(ui::Switch& s) override;
    void onClickClearMessageHistory(ui::Button& b) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet&, long index) override;
    void clearHistoryMessage();

private:
    std::shared_ptr<ui::ActionSheet> sheet_;
};
