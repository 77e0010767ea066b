/*
 * Binds the switches and the clear button of the inherited settings table to the client. On load
 * the pin switch is set at once from the stored conversation, while the notification switch waits
 * for an asynchronous status. A switch the user moves goes straight to the client; clearing first
 * passes through an action sheet. The conversation fields must be set before the view loads,
 * because setSwitchState reads them then.
 */
#include "messaging/kit/KWSettingViewController.h"

#include "messaging/client/KWIMClient.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

void KWSettingViewController::viewDidLoad() {
    KWConversationSettingTableViewController::viewDidLoad();
    headerHidden = true;
    setSwitchState();
    setTitle(KWKitUtility::localized("Setting"));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withTitle(
        KWKitUtility::localized("Back"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            if (auto self = weak.lock())
                if (auto nav = self->navigationController()) nav->popViewController(true);
        }));
}

void KWSettingViewController::setSwitchState() {
    auto client = KWIMClient::sharedKWIMClient();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    client->getConversationNotificationStatus(
        conversationType, targetId,
        [weak](int status) {
            // The screen is held weakly and locked only on the main queue, so a late answer
            // neither keeps a popped screen alive nor touches it from another thread.
            base::DispatchQueue::main()->async([weak, status] {
                if (auto self = std::static_pointer_cast<KWSettingViewController>(weak.lock()))
                    self->setSwitch_newMessageNotify(status == 1);
            });
        },
        [](int) {});
    auto conversation = client->getConversation(conversationType, targetId);
    // A conversation that is not in the store counts as not pinned.
    setSwitch_isTop(conversation && conversation->isTop);
}

void KWSettingViewController::onClickIsTopSwitch(ui::Switch& s) {
    KWIMClient::sharedKWIMClient()->setConversationToTop(chat, conversationType, targetId, s.isOn());
}

// The switch says whether messages notify, but the client takes the opposite flag: turning the
// switch on sends false. A successful answer then sets the switch again from the returned status,
// where 1 means on.
void KWSettingViewController::onClickNewMessageNotificationSwitch(ui::Switch& s) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // A failed change leaves the switch where the user put it.
    KWIMClient::sharedKWIMClient()->setConversationNotificationStatus(
        conversationType, targetId, !s.isOn(),
        [weak](int status) {
            base::DispatchQueue::main()->async([weak, status] {
                if (auto self = std::static_pointer_cast<KWSettingViewController>(weak.lock()))
                    self->setSwitch_newMessageNotify(status == 1);
            });
        },
        [](int) {});
}

void KWSettingViewController::onClickClearMessageHistory(ui::Button&) {
    // The delegate comes from shared_from_this, so the screen must be owned by a shared_ptr. Each
    // press replaces the previous sheet.
    sheet_ = std::make_shared<ui::ActionSheet>(KWKitUtility::localized("IsDeleteHistoryMsg"),
                                               std::dynamic_pointer_cast<ui::ActionSheetDelegate>(shared_from_this()),
                                               KWKitUtility::localized("Cancel"), KWKitUtility::localized("OK"),
                                               std::vector<std::string>{});
    sheet_->showInView(view().get());
}

void KWSettingViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet&, long index) {
    // Index 0 is the OK button; any other index, Cancel included, leaves the messages alone.
    if (index == 0) clearHistoryMessage();
}

void KWSettingViewController::clearHistoryMessage() {
    const bool cleared = KWIMClient::sharedKWIMClient()->clearMessages(chat, conversationType, targetId);
    // The completion is optional and hears a failed clearing too, as false.
    if (clearHistoryCompletion) clearHistoryCompletion(cleared);
}
