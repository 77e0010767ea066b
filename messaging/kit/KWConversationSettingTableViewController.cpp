/*
 * Builds a conversation's settings screen: a grid of users as the table's header above three fixed
 * rows, namely the pin switch, the notification switch and the clear-history button. The grid and
 * the rows are created on first use, so users and switch values may be set before the view loads.
 * Values set early wait in fields and are read when the cells are built; later ones go straight to
 * the switches. The header is measured again when the view loads its users, appears or the device
 * turns, because its height follows from the grid's content.
 */
#include "messaging/kit/KWConversationSettingTableViewController.h"

#include <algorithm>

#include "messaging/kit/KWKitUtility.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

namespace {
constexpr double kHeaderTop = 10;
}  // namespace

KWConversationSettingTableViewCell::KWConversationSettingTableViewCell() {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    label = std::make_shared<ui::Label>();
    label->setTextAlignment(gfx::TextAlignment::Left);
    swich = std::make_shared<ui::Switch>();
    contentView()->addSubview(label);
    contentView()->addSubview(swich);
}

// The switch is placed from the right edge and the label takes what is left. In a 320 x 44 content
// view with a 50 x 30 switch, the switch stands at x 250, y 7, and the label runs from 16 to 242,
// 8 points short of it.
void KWConversationSettingTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const auto b = contentView()->bounds();
    const auto s = swich->intrinsicContentSize();
    swich->setFrame({b.width() - 20 - s.width, (b.height() - s.height) / 2, s.width, s.height});
    label->setFrame({16, (b.height() - 30) / 2, b.width() - 16 - 20 - s.width - 8, 30});
}

KWConversationSettingClearMessageCell::KWConversationSettingClearMessageCell() {
    nameLabel = std::make_shared<ui::Label>();
    nameLabel->setTextAlignment(gfx::TextAlignment::Left);
    touchBtn = std::make_shared<ui::Button>();
    contentView()->addSubview(nameLabel);
    contentView()->addSubview(touchBtn);
}

// The button is added after the label and spans the full width, so a tap anywhere along the row's
// top 44 points reaches it, the text included.
void KWConversationSettingClearMessageCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const auto b = contentView()->bounds();
    nameLabel->setFrame({16, (b.height() - 30) / 2, b.width() - 36, 30});
    touchBtn->setFrame({0, 0, b.width(), 44});
}

void KWConversationSettingTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    // The platform does not inset a table under the bars: the first row (the pin
    // switch) would sit under the navigation bar.
    setEdgesForExtendedLayout(ui::RectEdgeNone);
    // The observer holds the controller weakly, so the observation does not keep the screen alive;
    // once it is gone, lock() gives null and the block does nothing.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    orientationObservation_ = base::NotificationCenter::shared().observe(
        ui::kDeviceOrientationDidChangeNotification, nullptr, [weak](const base::Notification&) {
            if (auto self = std::static_pointer_cast<KWConversationSettingTableViewController>(weak.lock()))
                self->layoutHeader();
        });
    headerView_ = std::make_shared<ui::View>();
    // This call also creates the grid if addUsers has not done so yet; the lines below use header_
    // directly and rely on that. The cast gives null for an object that does not implement the
    // delegate interface.
    header()->settingTableViewHeaderDelegate =
        std::dynamic_pointer_cast<KWConversationSettingTableViewHeaderDelegate>(shared_from_this());
    header_->setBackgroundColor(gfx::Color::white());
    headerView_->addSubview(header_);
    // An empty footer stops the plain table from drawing empty rows.
    tableView()->setTableFooterView(std::make_shared<ui::View>());
}

void KWConversationSettingTableViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    layoutHeader();
}

const std::shared_ptr<KWConversationSettingTableViewHeader>& KWConversationSettingTableViewController::header() {
    if (!header_) header_ = KWConversationSettingTableViewHeader::create();
    return header_;
}

// The given list replaces the previous one. It is copied to the grid first, since the move into
// users_ empties the parameter.
void KWConversationSettingTableViewController::addUsers(std::vector<KWUserInfo> users) {
    header()->users = users;
    users_ = std::move(users);
    // The grid's new count first: the container's height is the laid-out content's.
    header_->reloadData();
    layoutHeader();
}

void KWConversationSettingTableViewController::layoutHeader() {
    // Before viewDidLoad there is no container; users given that early are laid out by
    // viewWillAppear.
    if (!headerView_ || !tableView()) return;
    const double width = ui::Screen::main().bounds().width();
    // The width has to be set and laid out before the height is asked for, since the number of
    // users per line, and so of lines, can depend on it.
    header_->setFrame({0, kHeaderTop, width, header_->frame().height()});
    header_->layoutIfNeeded();
    const double height = header_->collectionViewLayout()->collectionViewContentSize().height;
    headerView_->setFrame({0, 0, width, height});
    // The grid sits 10 points down in its container and runs to the container's foot.
    header_->setFrame({0, kHeaderTop, width, std::max(0.0, height - kHeaderTop)});
    tableView()->setTableHeaderView(headerView_);
    // Hiding only detaches the container: the grid is still measured, so its frames are current
    // when it is shown again by a later layout.
    if (headerHidden) tableView()->setTableHeaderView(nullptr);
}

// Built once and then kept, because the cells themselves carry the switch states and the handlers.
// The switches start from isTop_ and notify_, which is how values set before the first call reach
// them.
const std::vector<std::shared_ptr<ui::TableViewCell>>& KWConversationSettingTableViewController::defaultCells() {
    if (!cells_.empty()) return cells_;
    cellIsTop_ = std::make_shared<KWConversationSettingTableViewCell>();
    cellIsTop_->swich->setOn(isTop_);
    cellIsTop_->swich->setTag(kTopSwitchTag);
    cellIsTop_->swich->addTarget(this, ui::ControlEventValueChanged,
                                 [this](ui::Control& c) { onClickIsTopSwitch(static_cast<ui::Switch&>(c)); });
    cellIsTop_->label->setText(KWKitUtility::localized("SetToTop"));
    cellNotify_ = std::make_shared<KWConversationSettingTableViewCell>();
    cellNotify_->swich->setOn(notify_);
    cellNotify_->swich->setTag(kNotifySwitchTag);
    cellNotify_->swich->addTarget(this, ui::ControlEventValueChanged, [this](ui::Control& c) {
        onClickNewMessageNotificationSwitch(static_cast<ui::Switch&>(c));
    });
    cellNotify_->label->setText(KWKitUtility::localized("NewMsgNotification"));
    auto clear = std::make_shared<KWConversationSettingClearMessageCell>();
    clear->touchBtn->addTarget(this, ui::ControlEventTouchUpInside,
                               [this](ui::Control& c) { onClickClearMessageHistory(static_cast<ui::Button&>(c)); });
    clear->nameLabel->setText(KWKitUtility::localized("ClearRecord"));
    // The order here is the row order on screen.
    cells_ = {cellIsTop_, cellNotify_, clear};
    return cells_;
}

// The field is always written, so a value set before the cell exists is picked up by defaultCells.
void KWConversationSettingTableViewController::setSwitch_isTop(bool on) {
    isTop_ = on;
    if (cellIsTop_) cellIsTop_->swich->setOn(on);
}

void KWConversationSettingTableViewController::setSwitch_newMessageNotify(bool on) {
    notify_ = on;
    if (cellNotify_) cellNotify_->swich->setOn(on);
}

long KWConversationSettingTableViewController::numberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(defaultCells().size());
}

std::shared_ptr<ui::TableViewCell> KWConversationSettingTableViewController::cellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    // The same cell object is returned for a row every time, with no reuse queue; at() throws for
    // a row outside the list.
    return defaultCells().at(static_cast<size_t>(path.row));
}
