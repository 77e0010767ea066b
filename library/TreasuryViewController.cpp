/*
 * Builds the tabbed library and puts it on top of this controller, which stays beneath it in the
 * navigation stack. From there it still handles the bar's back, search and age buttons, since
 * their handlers call its methods. A chosen band comes back through the delegate overload of
 * ChoseAge and is passed to the category tabs. Those methods rely on the members that viewDidLoad
 * creates, so the view must have loaded first.
 */
#include "library/TreasuryViewController.h"

#include "frame/views/Common.h"
#include "library/AgeBandListViewController.h"
#include "library/LibraryCodes.h"
#include "library/SearchViewController.h"
#include "platform/base/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "frame/views/Palette.h"

namespace library {

void TreasuryViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("宝库");
    auto back = frame::Common::GetButtonWithPic("NavBtn_back.png");
    back->setFrame({0, 0, 20, 20});
    back->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { BackToMainPage(); });
    auto search = frame::Common::GetButtonWithPic("NavBtn_search.png");
    search->setFrame({0, 0, 20, 20});
    search->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { SearchFile(); });
    // A clear, disabled button 10 wide that only makes a gap between back and search.
    auto spacer = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{0, 0, 10, 20});
    spacer->setBackgroundColor(gfx::Color::clear());
    spacer->setEnabled(false);
    // The same three items go to this screen's bar and, further down, to the tab controller's, so
    // back and search lead to the same handlers in both.
    std::vector<std::shared_ptr<ui::BarButtonItem>> left = {ui::BarButtonItem::withCustomView(back),
                                                            ui::BarButtonItem::withCustomView(spacer),
                                                            ui::BarButtonItem::withCustomView(search)};
    navigationItem().setLeftBarButtonItems(left);

    TTabBar_ = std::make_shared<ui::TabBarController>();
    // 44 is used when the controller is not inside a navigation controller; otherwise the real bar
    // height sizes the age button.
    double barHeight = 44;
    if (auto nav = navigationController()) barHeight = nav->navigationBar()->frame().size.height;
    // AgeBtnText_ is handed over here and assigned nowhere else in this class; ChoseAge(band)
    // later writes the chosen band into that label.
    AgeBtn_ = makeAgeButton(barHeight, AgeBtnText_);
    AgeBtn_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { ChoseAge(); });
    TTabBar_->navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(AgeBtn_));

    TBLookVC_ = std::make_shared<LookViewController>();
    TBListenVC_ = std::make_shared<ListeningViewController>();
    TBStudyVC_ = std::make_shared<StudyViewController>();
    TBMyVC_ = std::make_shared<BBMyViewController>();
    // The order here must match titles below and the list given to setViewControllers. The loop
    // pairs title and picture by index, so swapping one list alone would put a wrong label on a
    // tab.
    const std::pair<ui::ViewController*, const char*> tabs[] = {{TBListenVC_.get(), "Btn_bblisten"},
                                                                {TBLookVC_.get(), "Btn_bblook"},
                                                                {TBStudyVC_.get(), "Btn_bbstudy"},
                                                                {TBMyVC_.get(), "Btn_bbmy"}};
    const char* titles[] = {"宝贝听", "宝贝看", "宝贝学", "我的"};
    for (size_t i = 0; i < 4; ++i) {
        ui::TabBarItem item;
        item.title = titles[i];
        item.image = gfx::Image::named(tabs[i].second);
        // The selected picture's name is the normal one plus "ed": "Btn_bblook" becomes
        // "Btn_bblooked".
        item.selectedImage = gfx::Image::named(std::string(tabs[i].second) + "ed");
        tabs[i].first->setTabBarItem(item);
    }
    TTabBar_->navigationItem().setLeftBarButtonItems(left);

    auto& appearance = ui::TabBar::itemAppearance();
    appearance.normalColor = gfx::Color::white();
    appearance.selectedColor = frame::palette::barYellow();

    TTabBar_->setViewControllers({TBListenVC_, TBLookVC_, TBStudyVC_, TBMyVC_});
    // A coloured background for the tab bar. Index 0 puts it behind the bar's other subviews, and
    // with interaction off it takes no taps meant for the tabs.
    auto strip = std::make_shared<ui::View>(gfx::Rect{0, 0, view()->frame().size.width, 50});
    strip->setBackgroundColor(gfx::Color{1.0, 0.45, 0.45});
    strip->setOpaque(true);
    strip->setUserInteractionEnabled(false);
    TTabBar_->tabBar()->insertSubview(strip, 0);
    TTabBar_->setTitle("宝库");
    (void)media::AudioSession::shared().setCategory(media::AudioCategory::Playback);

    // The tab bar controller goes on top once this screen's own push has ended.
    std::weak_ptr<TreasuryViewController> weak = std::static_pointer_cast<TreasuryViewController>(shared_from_this());
    // The block holds the controller weakly and asks for the navigation controller only when it
    // runs, so if the screen has gone by then nothing is pushed.
    base::DispatchQueue::main()->async([weak] {
        auto me = weak.lock();
        if (!me) return;
        if (auto nav = me->navigationController()) nav->pushViewController(me->TTabBar_, true);
    });
}

// Opens the pop-up. An earlier one is removed first, so repeated taps do not stack them. It is
// added to the tab controller's view because that is the one on screen, though its size comes from
// this controller's view beneath.
void TreasuryViewController::ChoseAge() {
    if (ChoseAge_) ChoseAge_->removeFromSuperview();
    std::vector<std::string> bands(LibraryCodes::kAgeBands.begin(), LibraryCodes::kAgeBands.end());
    // shared_from_this() yields a pointer to the view controller base, and ChoseAgeDelegate is a
    // separate base of this class, so a dynamic cast is needed to get from one to the other.
    ChoseAge_ =
        ChoseAgeView::make(view()->bounds(), std::dynamic_pointer_cast<ChoseAgeDelegate>(shared_from_this()), bands);
    TTabBar_->view()->addSubview(ChoseAge_);
}

// The pop-up's answer. The "mine" tab is left out, as it takes no age band.
void TreasuryViewController::ChoseAge(const std::string& band) {
    AgeBtnText_->setText(band);
    TBLookVC_->SetAge(band);
    TBListenVC_->SetAge(band);
    TBStudyVC_->SetAge(band);
}

// Goes to the root, not one step back: a single pop would uncover this controller, whose own view
// only serves as the base for the tabs.
void TreasuryViewController::BackToMainPage() {
    if (auto nav = navigationController()) nav->popToRootViewController(false);
}

// Uses this controller's own place in the stack, so the search screen lands above the tabs and
// going back returns to them.
void TreasuryViewController::SearchFile() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<SearchViewController>(), true);
}

}  // namespace library
