/*
 * Builds the base screen in two stages: the bar once, when the view loads, and the status strip
 * anew at each appearance. The bar reports taps to navBarAction, whose tag picks between going
 * back, the subclass's calendar hook, the settings screen and the submit question. Unknown tags
 * are ignored.
 */
#include "frame/views/RootViewController.h"

#include "frame/views/MyClass.h"
#include "frame/views/FeatureScreens.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace frame {

void RootViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // From system 7.0 on the bar covers 20 to 64, below the strip; on earlier systems it covers 0
    // to 44.
    const double y = ui::Screen::main().systemVersionNumber() >= 7.0 ? 20 : 0;
    myNavBar_ = std::make_shared<MyNavBar>(gfx::Rect{0, y, view()->bounds().width(), 44});
    // shared_from_this needs the screen to be owned by a shared_ptr already.
    myNavBar_->setDelegate(std::dynamic_pointer_cast<NavDelegate>(shared_from_this()));
    view()->addSubview(myNavBar_);
}

void RootViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // One strip is enough however often the screen appears.
    if (statusStrip_) statusStrip_->removeFromSuperview();
    statusStrip_ = MyClass::createViewWithFrame(gfx::Rect{0, 0, view()->bounds().width(), 20},
                                                gfx::Color(1.0, 0.45, 0.44, 1.0), view().get());
}

void RootViewController::navBarAction(int tag) {
    switch (tag) {
        case 1:
            goBack();
            break;
        case 2:
            calendarBtnClick();
            break;
        case 3:
            if (auto nav = navigationController())
                nav->pushViewController(FeatureScreens::make("SettingViewController", "个人中心"), true);
            break;
        case 4:
            confirm_ =
                std::make_shared<ui::AlertView>("提示", "作业提交后无法继续作答!是否确认提交?",
                                                std::dynamic_pointer_cast<ui::AlertViewDelegate>(shared_from_this()),
                                                std::string("否"), std::vector<std::string>{"是"});
            // The tag lets a subclass tell this question from other alerts in the shared answer
            // callback.
            confirm_->setTag(12);
            confirm_->show();
            break;
        default:
            break;
    }
}

void RootViewController::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

}  // namespace frame
