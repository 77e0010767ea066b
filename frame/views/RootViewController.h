// RootViewController: the base screen. It lays its own bar (MyNavBar) under a
// 20-point coloured status strip and turns the bar's taps into actions by tag:
// back, calendar (for subclasses), settings (the personal centre) and the submit
// confirmation. Subclasses reach the bar through myNavBar() to choose its type and
// title. Main thread only.
#pragma once

#include <memory>

#include "frame/views/MyNavBar.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

namespace frame {

class RootViewController : public ui::ViewController, public NavDelegate, public ui::AlertViewDelegate {
public:
    std::string className() const override { return "RootViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void navBarAction(int tag) override;
    virtual void goBack();
    virtual void calendarBtnClick() {}
    // The submit confirmation's answer (alert tag 12); the base screen does nothing.
    void alertViewClickedButtonAtIndex(ui::AlertView&, long) override {}

    const std::shared_ptr<MyNavBar>& myNavBar() const { return myNavBar_; }
    // The last confirmation shown (tests).
    const std::shared_ptr<ui::AlertView>& confirmAlert() const { return confirm_; }

protected:
    std::shared_ptr<MyNavBar> myNavBar_;

private:
    std::shared_ptr<ui::View> statusStrip_;
    std::shared_ptr<ui::AlertView> confirm_;
};

}  // namespace frame
