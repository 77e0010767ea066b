/*
 * Shows the personal centre's menu and carries out the row that is tapped. viewDidLoad fills rows_
 * before the table asks for them, and didSelectRowAtIndexPath picks the action by row number
 * alone, so the order of the titles and the switch must change together. Three rows push another
 * screen, logging out only posts a notification, and clearing the cache works in place on the
 * folders and store of session_'s account.
 */
#include "account/SettingViewController.h"

#include "account/ScreenChrome.h"

#include "account/CardManageViewController.h"
#include "account/ChangePasswordViewController.h"
#include "account/PersonalInfoViewController.h"
#include "frame/AppNames.h"
#include "frame/DataBase.h"
#include "frame/Helper.h"
#include "frame/StringHelper.h"
#include "frame/views/Common.h"
#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace account {

void SettingViewController::viewDidLoad() {
    RootViewController::viewDidLoad();
    setTitle("个人中心");
    view()->setBackgroundColor(gfx::Color::white());
    setBackButton(*this, [this] { BackToMainPage(); });
    InitData();
    const gfx::Rect screen = ui::Screen::main().bounds();
    table_ =
        std::make_shared<ui::TableView>(gfx::Rect{0, 64, screen.width(), screen.height()}, ui::TableViewStyle::Plain);
    auto self = std::dynamic_pointer_cast<SettingViewController>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    // A short menu ends at its last row, without lines of rows that are not there.
    table_->setTableFooterView(std::make_shared<ui::View>());
    view()->addSubview(table_);
    table_->reloadData();
}

void SettingViewController::InitData() {
    // Filled only while empty, so a second call changes nothing. The position is the row's
    // meaning: "清空缓存" at index 3 is case 3 in didSelectRowAtIndexPath.
    if (rows_.empty()) rows_ = {"个人信息", "接送卡", "修改密码", "清空缓存", "退出登录"};
}

void SettingViewController::viewWillDisappear(bool animated) {
    RootViewController::viewWillDisappear(animated);
    // Takes down a message such as "已清空数据" so that it does not hang over the next screen.
    ui::ProgressHUD::dismiss();
}

long SettingViewController::numberOfRowsInSection(ui::TableView&, long) { return static_cast<long>(rows_.size()); }

std::shared_ptr<ui::TableViewCell> SettingViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell("PersonalCenter");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "PersonalCenter");
    // Set for every row, not just the first: a reused cell may still carry the arrow from row 0.
    cell->setAccessoryType(path.row == 0 ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                         : ui::TableViewCellAccessoryType::None);
    cell->textLabel()->setFont(gfx::Font::systemFont(20));
    cell->textLabel()->setText(rows_.at(static_cast<size_t>(path.row)));
    return cell;
}

void SettingViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    // Deselected before the action, so the row is not still highlighted when the user comes back
    // from a pushed screen.
    table.deselectRowAtIndexPath(path, true);
    switch (path.row) {
        case 0:
            ShowSelfInfo();
            break;
        case 1:
            showCardManage();
            break;
        case 2:
            ChangePassword();
            break;
        case 3:
            ClearCaches();
            break;
        case 4:
            base::NotificationCenter::shared().post(frame::note::kLogout);
            break;
        default:
            break;
    }
}

void SettingViewController::ShowSelfInfo() {
    // Without a navigation controller the tap does nothing; the other pushes and BackToMainPage
    // keep to the same rule.
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<PersonalInfoViewController>(), true);
}

void SettingViewController::showCardManage() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<CardManageViewController>(), true);
}

void SettingViewController::ChangePassword() {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<ChangePasswordViewController>(), true);
}

// Removes first and rebuilds after: folders and store files go, then the store is opened again,
// its tables are made and the user's row is written. The order matters, since a table made before
// the removal would go with the old file.
void SettingViewController::ClearCaches() {
    const frame::Helper& helper = session_->parent();
    // The store is the one sign-in opened, named by the account signed in with.
    const std::string storeName = helper.account().value_or("");
    (void)base::removeAll(frame::StringHelper::getTaskBookPath(helper));
    // SQLite keeps its side files next to the store under the same name. For a store at P the loop
    // removes P, P-journal, P-wal and P-shm.
    const std::string store = frame::StringHelper::getSqlitePath(storeName);
    // A journal left beside the old file would be replayed into the new one.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) (void)base::removeAll(store + suffix);
    (void)base::removeAll(frame::StringHelper::GetTreasuryPath(helper));
    (void)base::removeAll(frame::StringHelper::GetClassCirclePath(helper));
    (void)base::removeAll(frame::StringHelper::GetClassNotiNews(helper));

    auto& db = frame::DataBase::sharedDataBase();
    db.createDataBaseWithUserName(storeName);
    // Brings back the tables that features have registered for each user, empty. "UserInfo" is
    // made separately below because it also gets its row.
    db.makeUserTables();
    // A snapshot, so clearing the token below leaves the live session signed in.
    frame::HelperRecord row = helper.snapshot();
    db.createTableWithObject(row, "UserInfo");
    row.tokenId.reset();  // the token is never stored
    db.insertWithObject(row, "UserInfo");
    ui::ProgressHUD::showSuccessWithStatus("已清空数据");
}

void SettingViewController::BackToMainPage() {
    if (auto nav = navigationController()) nav->popToRootViewController(true);
}

}  // namespace account
