// TabBarController: switches between child controllers with a tab bar at the
// bottom. A tab's view is loaded the first time the tab is shown, not before.
// Selecting a tab runs the appearance calls of the old and the new tab when the
// controller is on screen. Holds its controllers (as children). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/TabBar.h"
#include "platform/ui/ViewController.h"

namespace ui {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    // nullopt: not answered (the tab may be selected).
    virtual std::optional<bool> shouldSelectViewController(TabBarController&, ViewController&) { return std::nullopt; }
    virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

class TabBarController : public ViewController {
public:
    TabBarController();
    ~TabBarController() override;
    std::string className() const override { return "TabBarController"; }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    long selectedIndex() const { return selected_; }
    void setSelectedIndex(long index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);
    const std::shared_ptr<TabBar>& tabBar() const { return tabBar_; }
    // Rebuilds the tab buttons after a controller's tab item changed.
    void refreshTabBar();
    // Hides the tab bar while the selected tab's navigation stack shows a controller
    // that asked for it (hidesBottomBarWhenPushed); navigation controllers call it.
    void updateTabBarVisibility();

    std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { delegate_ = std::move(d); }

    void loadView() override;

protected:
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

private:
    void userSelected(long index);
    void showSelected();
    void layoutContent();

    std::vector<std::shared_ptr<ViewController>> tabs_;
    long selected_ = 0;
    std::shared_ptr<TabBar> tabBar_;
    std::shared_ptr<View> container_;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace ui
