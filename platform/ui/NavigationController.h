// NavigationController: a stack of view controllers under a navigation bar. Pushing
// covers the top controller, popping uncovers the one below; each move runs the
// appearance calls of both (when the navigation controller itself is on screen).
// An animated move lays out its end state at once; the did-calls and the delegate's
// didShow come kTransitionDuration later on the clock. A move that starts while one
// is still running finishes the running one first.
//
// The interactive pop gesture (a swipe from the left edge) pops the top controller
// when its delegate lets it begin.
//
// Holds its controllers (as children). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

namespace ui {

class NavigationController;
class GestureRecognizer;
class PanGestureRecognizer;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
    virtual void didShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
};

class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;
    std::string className() const override { return "NavigationController"; }

    static constexpr double kTransitionDuration = 0.35;
    static constexpr double kBarHeight = 44;

    // --- the stack ----------------------------------------------------------------
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    std::shared_ptr<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
    // The top controller, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // The popped controller; null when only the root is left.
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    // Pops down to `controller` (which must be on the stack; else nothing happens).
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller, bool animated);

    // --- the bar ----------------------------------------------------------------------
    const std::shared_ptr<NavigationBar>& navigationBar() const { return bar_; }
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    // The frame controllers' views get (full screen under a translucent bar, or
    // below the bar when a controller does not extend under it).
    gfx::Rect contentFrameFor(const ViewController& controller) const;

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }

    // A swipe from the left edge; its delegate's gestureRecognizerShouldBegin is
    // asked before the pop.
    const std::shared_ptr<PanGestureRecognizer>& interactivePopGestureRecognizer() const { return popGesture_; }
    bool isTransitioning() const { return static_cast<bool>(pendingFinish_); }

    void loadView() override;

protected:
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

private:
    void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                    std::vector<std::shared_ptr<ViewController>> removed, bool animated);
    void finishPending();
    void layoutContent();
    void updateBar();
    void handlePopGesture(GestureRecognizer& g);
    void installRoot(std::shared_ptr<ViewController> root);

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<View> container_;
    bool barHidden_ = false;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    std::shared_ptr<PanGestureRecognizer> popGesture_;
    std::function<void()> pendingFinish_;
    uint64_t transitionSerial_ = 0;
    bool popGestureActive_ = false;
};

}  // namespace ui
