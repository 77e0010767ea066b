// KWConversationSettingTableViewController: the table of a conversation's settings:
// a row with a switch to pin the conversation to the top, one to turn its new-message
// notifications on or off, and a row that clears its messages, under an optional grid
// of the conversation's members. The switch, clear and grid actions are hooks that do
// nothing here; KWSettingViewController binds the rows to the client and hides the
// grid. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "messaging/kit/KWConversationSettingTableViewHeader.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"

// A row with a title and a switch.
class KWConversationSettingTableViewCell : public ui::TableViewCell {
public:
    KWConversationSettingTableViewCell();
    std::string className() const override { return "KWConversationSettingTableViewCell"; }
    void layoutSubviews() override;
    std::shared_ptr<ui::Switch> swich;
    std::shared_ptr<ui::Label> label;
};

// A row with a title under a button that covers it.
class KWConversationSettingClearMessageCell : public ui::TableViewCell {
public:
    KWConversationSettingClearMessageCell();
    std::string className() const override { return "KWConversationSettingClearMessageCell"; }
    void layoutSubviews() override;
    std::shared_ptr<ui::Label> nameLabel;
    std::shared_ptr<ui::Button> touchBtn;
};

class KWConversationSettingTableViewController : public ui::TableViewController,
                                                 public KWConversationSettingTableViewHeaderDelegate {
public:
    // The two switches, found by scripts.
    static constexpr int kTopSwitchTag = 1995, kNotifySwitchTag = 1996;

    KWConversationSettingTableViewController() : ui::TableViewController(ui::TableViewStyle::Plain) {}
    std::string className() const override { return "KWConversationSettingTableViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // When set the member grid is not shown.
    bool headerHidden = false;
    // The members last given to addUsers.
    const std::vector<KWUserInfo>& users() const { return users_; }
    void addUsers(std::vector<KWUserInfo> users);
    void disableDeleteMemberEvent(bool disable) { header()->isAllowedDeleteMember = !disable; }
    void disableInviteMemberEvent(bool disable) { header()->isAllowedInviteMember = !disable; }
    // The member grid and its container, the table's header view.
    const std::shared_ptr<KWConversationSettingTableViewHeader>& header();
    const std::shared_ptr<ui::View>& headerView() const { return headerView_; }
    // The rows, made once: the top row, the notification row, the clear row.
    const std::vector<std::shared_ptr<ui::TableViewCell>>& defaultCells();
    bool switch_isTop() const { return isTop_; }
    void setSwitch_isTop(bool on);
    bool switch_newMessageNotify() const { return notify_; }
    void setSwitch_newMessageNotify(bool on);
    const std::shared_ptr<KWConversationSettingTableViewCell>& cell_isTop() {
        defaultCells();
        return cellIsTop_;
    }
    const std::shared_ptr<KWConversationSettingTableViewCell>& cell_newMessageNotify() {
        defaultCells();
        return cellNotify_;
    }

    virtual void onClickIsTopSwitch(ui::Switch&) {}
    virtual void onClickNewMessageNotificationSwitch(ui::Switch&) {}
    virtual void onClickClearMessageHistory(ui::Button&) {}

    long numberOfRowsInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 44.0; }
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override { return 20.0; }

private:
    // Sizes the grid's container to the grid's content and shows it as the table's
    // header, unless the grid is hidden.
    void layoutHeader();

    std::vector<KWUserInfo> users_;
    std::shared_ptr<KWConversationSettingTableViewHeader> header_;
    std::shared_ptr<ui::View> headerView_;
    base::NotificationCenter::Token orientationObservation_;
    bool isTop_ = false;
    bool notify_ = false;
    std::vector<std::shared_ptr<ui::TableViewCell>> cells_;
    std::shared_ptr<KWConversationSettingTableViewCell> cellIsTop_, cellNotify_;
};
