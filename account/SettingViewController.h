// SettingViewController: the personal centre, a base screen with a menu of five
// rows: personal information, pick-up cards, password change, clearing the cache and
// logging out (which it leaves to the home screen through "__logout_not").
// Clearing the cache removes the user's downloaded folders and store and starts the
// store again with an empty "Status" table and the session's "UserInfo" row.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame/Session.h"
#include "frame/views/RootViewController.h"
#include "platform/ui/TableView.h"

namespace account {

class SettingViewController : public frame::RootViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
public:
    std::string className() const override { return "SettingViewController"; }
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    long numberOfRowsInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 50; }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

    void ShowSelfInfo();
    void showCardManage();
    void ChangePassword();
    void ClearCaches();
    void BackToMainPage();

    const std::shared_ptr<ui::TableView>& STableView() const { return table_; }
    const std::vector<std::string>& SDataSource() const { return rows_; }

private:
    void InitData();

    frame::HeldSession session_{frame::Session::current()};  // the session it was made in: whose caches it clears
    std::shared_ptr<ui::TableView> table_;
    std::vector<std::string> rows_;
};

}  // namespace account
