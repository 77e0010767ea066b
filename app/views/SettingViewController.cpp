/*
 * Presents the personal centre as a table whose rows come from rows_, with this screen as both
 * data source and delegate. A tap is dispatched by row number: it pushes the personal information
 * screen, posts the logout notification or does nothing more than clear the selection. Leaving the
 * screen also dismisses the progress display.
 */
#include "app/views/SettingViewController.h"

#include "app/frame/AppNames.h"
#include "app/views/Common.h"
#include "app/views/PersonalInfoViewController.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace app {

void SettingViewController::viewDidLoad() {
    RootViewController::viewDidLoad();
    setTitle("个人中心");
    view()->setBackgroundColor(gfx::Color::white());
    auto back = Common::GetButtonWithPic("NavBtn_back.png");
    back->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { BackToMainPage(); });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
    // The order matters: cellForRowAtIndexPath and didSelectRowAtIndexPath test for positions 0
    // and 4, so a row inserted or moved here needs those numbers changed too. Filled before the
    // table is loaded, as the row count is rows_.size().
    rows_ = {"个人信息", "接送卡", "修改密码", "清空缓存", "退出登录"};
    const gfx::Rect screen = ui::Screen::main().bounds();
    table_ = std::make_shared<ui::TableView>(gfx::Rect{0, 64, screen.width(), screen.height()},
                                             ui::TableViewStyle::Plain);
    // shared_from_this needs the screen to be owned by a shared_ptr already, so this cannot move
    // into a constructor. The cast back to this class makes the two interface casts below
    // possible.
    auto self = std::dynamic_pointer_cast<SettingViewController>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(table_);
    table_->reloadData();
}

void SettingViewController::viewWillDisappear(bool animated) {
    RootViewController::viewWillDisappear(animated);
    ui::ProgressHUD::dismiss();
}

long SettingViewController::numberOfRowsInSection(ui::TableView&, long) { return static_cast<long>(rows_.size()); }

std::shared_ptr<ui::TableViewCell> SettingViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell("PersonalCenter");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "PersonalCenter");
    // Set on both branches because a reused cell may have served another row and would keep that
    // row's arrow.
    cell->setAccessoryType(path.row == 0 ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                         : ui::TableViewCellAccessoryType::None);
    cell->textLabel()->setFont(gfx::Font::systemFont(20));
    // at() throws for a row outside rows_ instead of reading past its end.
    cell->textLabel()->setText(rows_.at(static_cast<size_t>(path.row)));
    return cell;
}

void SettingViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    // Deselected first, so the row does not stay highlighted when a pushed screen is popped again.
    // Rows 1 to 3 end here.
    table.deselectRowAtIndexPath(path, true);
    if (path.row == 0) ShowSelfInfo();
    else if (path.row == 4) base::NotificationCenter::shared().post(note::kLogout);
}

void SettingViewController::ShowSelfInfo() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<PersonalInfoViewController>(), true);
}

// Goes to the bottom of the navigation stack, however many screens lie between, not just one
// screen back.
void SettingViewController::BackToMainPage() {
    if (auto nav = navigationController()) nav->popToRootViewController(true);
}

}  // namespace app
