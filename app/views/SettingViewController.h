// SettingViewController: the personal centre, a base screen with its menu of five
// rows. As far as this build goes: row 0 opens the personal information, row 4
// logs out (posts "__logout_not"); the card, password and cache rows wait for the
// account subsystem. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/views/RootViewController.h"
#include "platform/ui/TableView.h"

namespace app {

class SettingViewController : public RootViewController,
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
    void BackToMainPage();

private:
    std::shared_ptr<ui::TableView> table_;
    std::vector<std::string> rows_;
};

}  // namespace app
