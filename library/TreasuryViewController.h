// TreasuryViewController: the entry into the knowledge library ("宝库"). When its
// view loads it builds the tab bar controller of the four library tabs (listening,
// watching, learning, mine), gives it the library's bar (back, search, the age
// button) and pushes it, so the user sees the tabs at once. A band chosen in the
// age pop-up shows on the button and goes to the three category tabs. The home
// screen pushes it; main thread only.
#pragma once

#include <memory>
#include <string>

#include "library/BBMyViewController.h"
#include "library/CategoryTabViewController.h"
#include "library/ChoseAgeView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarController.h"

namespace library {

class TreasuryViewController : public ui::ViewController, public ChoseAgeDelegate {
public:
    std::string className() const override { return "TreasuryViewController"; }
    void viewDidLoad() override;

    void ChoseAge();
    void ChoseAge(const std::string& band) override;
    void BackToMainPage();
    void SearchFile();

    const std::shared_ptr<ui::TabBarController>& TTabBar() const { return TTabBar_; }
    const std::shared_ptr<ChoseAgeView>& agePopUp() const { return ChoseAge_; }
    const std::shared_ptr<ui::Label>& AgeBtnText() const { return AgeBtnText_; }
    const std::shared_ptr<CategoryTabViewController>& TBListenVC() const { return TBListenVC_; }
    const std::shared_ptr<CategoryTabViewController>& TBLookVC() const { return TBLookVC_; }
    const std::shared_ptr<CategoryTabViewController>& TBStudyVC() const { return TBStudyVC_; }
    const std::shared_ptr<BBMyViewController>& TBMyVC() const { return TBMyVC_; }

private:
    std::shared_ptr<ui::TabBarController> TTabBar_;
    std::shared_ptr<ChoseAgeView> ChoseAge_;
    std::shared_ptr<ui::Button> AgeBtn_;
    std::shared_ptr<ui::Label> AgeBtnText_;
    std::shared_ptr<CategoryTabViewController> TBListenVC_, TBLookVC_, TBStudyVC_;
    std::shared_ptr<BBMyViewController> TBMyVC_;
};

}  // namespace library
