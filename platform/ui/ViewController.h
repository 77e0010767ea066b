// ViewController: manages one screen's view and its life cycle. The view is made
// on first use (loadView, then viewDidLoad); containers (navigation and tab bar
// controllers, the window, modal presentation) call the appearance hooks in order:
// will-appear, did-appear, will-disappear, did-disappear, each once per transition.
// Animated transitions apply their final layout at once; the "did" calls and
// completions come when base::clock() passes the transition's duration.
//
// Controllers are shared objects (std::make_shared); a parent holds its children,
// a presenter holds the controller it presents; back references are weak.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NavigationItem.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

namespace gfx {
class Image;
}

namespace ui {

class NavigationController;
class TabBarController;
class Window;

// What a tab shows for its controller.
struct TabBarItem {
    std::string title;
    std::shared_ptr<gfx::Image> image;
    std::shared_ptr<gfx::Image> selectedImage;
    std::string badgeValue;
    int tag = 0;
};

enum RectEdge : unsigned {
    RectEdgeNone = 0,
    RectEdgeTop = 1 << 0,
    RectEdgeLeft = 1 << 1,
    RectEdgeBottom = 1 << 2,
    RectEdgeRight = 1 << 3,
    RectEdgeAll = 15,
};

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;
    virtual std::string className() const { return "ViewController"; }

    // --- the view ---------------------------------------------------------------
    // Loads the view on first use.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);
    // Makes the view; the default is a plain view the size of the screen.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    // --- titles and items ---------------------------------------------------------
    const std::string& title() const { return title_; }
    // Also the navigation item's and the tab's title, as they follow the controller's.
    void setTitle(std::string title);
    NavigationItem& navigationItem() { return navigationItem_; }
    TabBarItem& tabBarItem() { return tabBarItem_; }
    void setTabBarItem(TabBarItem item) { tabBarItem_ = std::move(item); }

    // --- containment ------------------------------------------------------------------
    std::shared_ptr<ViewController> parentViewController() const {
        return parent_ ? parent_->weak_from_this().lock() : nullptr;
    }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(ViewController* /*parent*/) {}
    // The nearest navigation / tab bar controller above this one (itself excluded).
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // --- modal presentation -----------------------------------------------------------
    static constexpr double kPresentationDuration = 0.4;
    // Presents over the whole window. The completion runs once the presented
    // controller has appeared (after kPresentationDuration when animated).
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller presents, or, when it presents nothing, this
    // controller itself from its presenter. The completion runs after the dismissal.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const;
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // --- layout flags -------------------------------------------------------------------
    unsigned edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(unsigned edges) { edgesForExtendedLayout_ = edges; }
    bool extendedLayoutIncludesOpaqueBars() const { return extendedLayoutIncludesOpaqueBars_; }
    void setExtendedLayoutIncludesOpaqueBars(bool on) { extendedLayoutIncludesOpaqueBars_ = on; }
    bool automaticallyAdjustsScrollViewInsets() const { return adjustsScrollViewInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool on) { adjustsScrollViewInsets_ = on; }
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool on) { hidesBottomBarWhenPushed_ = on; }

    // --- appearance bookkeeping (containers) -------------------------------------------
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return appearance_; }
    bool isVisible() const { return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared; }
    // Calls will-appear / will-disappear (and forwards to the visible children);
    // a call that would repeat the current transition does nothing.
    void beginAppearanceTransition(bool appearing, bool animated);
    // Calls the matching did-appear / did-disappear.
    void endAppearanceTransition();

    Responder* nextResponder() const override;

protected:
    // The children whose appearance follows this controller's (the top of a
    // navigation stack, the selected tab); the default is none.
    virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren() const { return {}; }
    // Runs `finish` now, or after `duration` on the clock when animated, through the
    // animation system so that pending transitions are visible to tests.
    static void runTransition(bool animated, double duration, std::function<void()> finish);

private:
    friend class Window;
    void finishDismissal(bool animated, std::function<void()> completion);

    std::shared_ptr<View> view_;
    bool loading_ = false;
    std::string title_;
    NavigationItem navigationItem_;
    TabBarItem tabBarItem_;
    ViewController* parent_ = nullptr;  // the parent owns this controller
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    unsigned edgesForExtendedLayout_ = RectEdgeAll;
    bool extendedLayoutIncludesOpaqueBars_ = false;
    bool adjustsScrollViewInsets_ = true;
    bool hidesBottomBarWhenPushed_ = false;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
};

}  // namespace ui
