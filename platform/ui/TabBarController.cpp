/*
 * Keeps a list of child controllers and shows the view of one of them in a container that lies
 * beneath a tab bar. A tap goes through userSelected, which asks the delegate and then takes the
 * same setSelectedIndex path that code uses; that path swaps the views, moves the highlight and
 * updates the bar's visibility. The selected index is the shared state through which the current
 * controller is looked up. No child view is placed before loadView has made the container.
 */
#include "platform/ui/TabBarController.h"

#include <algorithm>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace ui {

TabBarController::TabBarController() : tabBar_(std::make_shared<TabBar>()) {
    tabBar_->setSelectHandler([this](long index) { userSelected(index); });
}

TabBarController::~TabBarController() = default;

void TabBarController::loadView() {
    auto view = std::make_shared<View>(Screen::main().bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    container_ = std::make_shared<View>(view->bounds());
    container_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view->addSubview(container_);
    gfx::Rect b = view->bounds();
    tabBar_->setFrame({0, b.size.height - TabBar::kHeight, b.size.width, TabBar::kHeight});
    tabBar_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    view->addSubview(tabBar_);
    setView(view);
    // Controllers set before the view was loaded get shown here, since setViewControllers skips
    // this step until then.
    showSelected();
}

std::vector<std::shared_ptr<ViewController>> TabBarController::appearanceChildren() const {
    if (auto vc = selectedViewController()) return {vc};
    return {};
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    // Covers both the -1 of an emptied list and the initial 0 with no tabs.
    if (selected_ < 0 || selected_ >= static_cast<long>(tabs_.size())) return nullptr;
    return tabs_[selected_];
}

void TabBarController::refreshTabBar() {
    std::vector<TabBarItem> items;
    for (auto& vc : tabs_) items.push_back(vc->tabBarItem());
    tabBar_->setItems(items);
    tabBar_->setSelectedIndex(selected_);
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    bool onScreen = isVisible();
    auto old = selectedViewController();
    // The old tab goes through its whole disappearance before its controller loses its parent
    // below.
    if (old && onScreen) old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    if (old && onScreen) old->endAppearanceTransition();
    for (auto& vc : tabs_) vc->removeFromParentViewController();
    tabs_ = std::move(controllers);
    for (auto& vc : tabs_) {
        addChildViewController(vc);
        vc->didMoveToParentViewController(this);
    }
    // The selection goes back to the first tab, whichever was selected before.
    selected_ = tabs_.empty() ? -1 : 0;
    refreshTabBar();
    if (isViewLoaded()) showSelected();
    if (auto vc = selectedViewController(); vc && onScreen) {
        vc->beginAppearanceTransition(true, false);
        vc->endAppearanceTransition();
    }
}

void TabBarController::updateTabBarVisibility() {
    bool hide = false;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController())) {
        // The loop starts at 1, so the root's own wish is not counted. With a root, A and B
        // stacked, A's wish still hides the bar while B is on top.
        const auto& stack = nav->viewControllers();
        // Any controller above the root that asked hides it, as on the phone.
        for (size_t i = 1; i < stack.size(); ++i) hide = hide || stack[i]->hidesBottomBarWhenPushed();
    }
    tabBar_->setHidden(hide);
    layoutContent();
}

void TabBarController::layoutContent() {
    if (!container_) return;
    if (auto vc = selectedViewController(); vc && vc->isViewLoaded()) {
        gfx::Rect b = container_->bounds();
        // In a container 568 high the view gets all 568 when it extends under the bar or the bar
        // is hidden, and otherwise 568 - 49 = 519.
        bool extend = (vc->edgesForExtendedLayout() & RectEdgeBottom) || tabBar_->isHidden();
        vc->view()->setFrame({0, 0, b.size.width, extend ? b.size.height : b.size.height - TabBar::kHeight});
    }
}

void TabBarController::showSelected() {
    auto vc = selectedViewController();
    if (!vc || !container_) return;
    // The first time a tab is shown its view is loaded.
    auto v = vc->view();
    container_->addSubview(v);
    layoutContent();
    view()->bringSubviewToFront(tabBar_.get());
}

void TabBarController::setSelectedIndex(long index) {
    if (index < 0 || index >= static_cast<long>(tabs_.size()) || index == selected_) return;
    bool onScreen = isVisible();
    auto old = selectedViewController();
    auto next = tabs_[index];
    if (old && onScreen) old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    // Must change before the calls below, because showSelected and updateTabBarVisibility find the
    // new controller through it.
    selected_ = index;
    tabBar_->setSelectedIndex(index);
    if (isViewLoaded()) showSelected();
    updateTabBarVisibility();
    // The two transitions overlap: the old one begins, the new one begins, the old one ends, the
    // new one ends.
    if (onScreen) next->beginAppearanceTransition(true, false);
    if (old && onScreen) old->endAppearanceTransition();
    if (onScreen) next->endAppearanceTransition();
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller) {
    auto it = std::find(tabs_.begin(), tabs_.end(), controller);
    if (it != tabs_.end()) setSelectedIndex(static_cast<long>(it - tabs_.begin()));
}

void TabBarController::userSelected(long index) {
    if (index < 0 || index >= static_cast<long>(tabs_.size())) return;
    auto vc = tabs_[index];
    if (auto d = delegate()) {
        if (d->shouldSelectViewController(*this, *vc).value_or(true) == false) return;
    }
    setSelectedIndex(index);
    // Tapping the tab already selected gets here too, although setSelectedIndex then did nothing.
    // The delegate is held weakly, so it is fetched again after the switch.
    if (auto d = delegate()) d->didSelectViewController(*this, *vc);
}

}  // namespace ui
