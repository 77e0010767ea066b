// KWConversationSettingTableViewController: the table of a conversation's settings:
// a row with a switch to pin the conversation to the top, one to turn its new-message
// notifications on or off, and a row that clears its messages. The switch and clear
// actions are hooks that do nothing here; KWSettingViewController binds them to the
// client. Main thread only.
#pragma once

#include <memory>
#include <vector>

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

class KWConversationSettingTableViewController : public ui::TableViewController {
public:
    // The two switches, found by scripts.
    static constexpr int kTopSwitchTag = 1995, kNotifySwitchTag = 1996;

    KWConversationSettingTableViewController() : ui::TableViewController(ui::TableViewStyle::Plain) {}
    std::string className() const override { return "KWConversationSettingTableViewController"; }

    void viewDidLoad() override;
    // The rows, made once: the top row, the notification row, the clear row.
    const std::vector<std::shared_ptr<ui::TableViewCell>>& defaultCells();
    bool switch_isTop() const { return isTop_; }
    void setSwitch_isTop(bool on);
    bool switch_newMessageNotify() const { return notify_; }
    void setSwitch_newMessageNotify(bool on);
    const std::shared_ptr<KWConversationSettingTableViewCell>& cell_isTop() { defaultCells(); return cellIsTop_; }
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
    bool isTop_ = false;
    bool notify_ = false;
    std::vector<std::shared_ptr<ui::TableViewCell>> cells_;
    std::shared_ptr<KWConversationSettingTableViewCell> cellIsTop_, cellNotify_;
};
