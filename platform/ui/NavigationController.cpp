/*
 * Keeps a stack of child controllers in step with one container view and the bar. The push, pop
 * and set methods first finish a running move, then change stack_, then call transition(), which
 * reads the new stack to update the bar and installs the new top view. The closing work (removing
 * the old view, ending appearance calls, unparenting, didShow) sits in one closure, run at once or
 * kept in pendingFinish_ until the timer or the next move runs it. A left-edge pan leads to the
 * same pop as the back button.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

namespace ui {
namespace {

// A pan that only starts at the screen's left edge, and only while there is a
// controller to go back to.
class EdgePanGestureRecognizer : public PanGestureRecognizer {
public:
    static constexpr double kEdgeWidth = 20;
    // Asked when a touch begins; if unset, the pan is allowed.
    std::function<bool()> canPop;

    void touchesBegan(const TouchSet& touches) override {
        // Only the first touch of the set is tested, in window coordinates: x 20 still counts as
        // the edge, x 21 fails.
        bool atEdge = !touches.empty() && touches.front()->locationInWindow().x <= kEdgeWidth;
        if (!atEdge || (canPop && !canPop())) {
            setState(State::Failed);
            return;
        }
        PanGestureRecognizer::touchesBegan(touches);
    }
};

}  // namespace

// The bar is made here and not in loadView(), so stack changes and bar settings work before the
// view is loaded.
NavigationController::NavigationController() {
    bar_ = std::make_shared<NavigationBar>();
    bar_->setBackHandler([this] { popViewController(true); });
}

NavigationController::NavigationController(std::shared_ptr<ViewController> root) : NavigationController() {
    installRoot(std::move(root));
}

NavigationController::~NavigationController() {
    // The bar points at the navigation items of the controllers on the stack, which go
    // before the view that holds the bar; let go of them while they are still there.
    bar_->setItems({});
    bar_->setBackHandler(nullptr);
}

// Sets up the first controller without transition(): that relies on weak_from_this(), which is
// still empty while a constructor runs. A null root leaves the stack empty.
void NavigationController::installRoot(std::shared_ptr<ViewController> root) {
    if (!root) return;
    addChildViewController(root);
    stack_.push_back(root);
    root->didMoveToParentViewController(this);
    updateBar();
}

void NavigationController::loadView() {
    auto view = std::make_shared<View>(Screen::main().bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    container_ = std::make_shared<View>(view->bounds());
    container_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view->addSubview(container_);
    bar_->setFrame({0, Screen::kStatusBarHeight, view->bounds().size.width, kBarHeight});
    bar_->setAutoresizingMask(AutoresizingFlexibleWidth);
    bar_->setHidden(barHidden_);
    // Added after the container, so the bar lies above content that extends under it.
    view->addSubview(bar_);
    auto edge = std::make_shared<EdgePanGestureRecognizer>();
    // Refusing while a move is pending stops a second swipe from popping another controller before
    // the first has finished.
    edge->canPop = [this] { return stack_.size() > 1 && !pendingFinish_; };
    edge->addTarget([this](GestureRecognizer& g) { handlePopGesture(g); });
    popGesture_ = edge;
    view->addGestureRecognizer(popGesture_);
    setView(view);
    // Controllers may have been pushed before the view existed; transition() skipped their views
    // then, so the top one is installed here.
    if (auto top = topViewController()) {
        auto v = top->view();
        v->setFrame(contentFrameFor(*top));
        container_->addSubview(v);
    }
}

std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const {
    if (auto top = topViewController()) return {top};
    return {};
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto presented = presentedViewController()) return presented;
    return topViewController();
}

gfx::Rect NavigationController::contentFrameFor(const ViewController& controller) const {
    // view() is not const, hence the cast; the isViewLoaded() check keeps this query from loading
    // the view, and the screen's bounds stand in until then.
    gfx::Rect b = isViewLoaded() ? const_cast<NavigationController*>(this)->view()->bounds() : Screen::main().bounds();
    // Whole bounds when the bar is hidden or the controller extends under the top edge; otherwise
    // the status bar and the 44 point bar are cut off the top.
    if (barHidden_ || (controller.edgesForExtendedLayout() & RectEdgeTop)) return b;
    double top = Screen::kStatusBarHeight + kBarHeight;
    return {b.origin.x, b.origin.y + top, b.size.width, b.size.height - top};
}

void NavigationController::layoutContent() {
    if (!isViewLoaded()) return;
    if (auto top = topViewController(); top && top->isViewLoaded()) top->view()->setFrame(contentFrameFor(*top));
}

// Hands the bar raw pointers into the controllers, so it must run after each change of stack_ and
// before controllers taken off it are released.
void NavigationController::updateBar() {
    std::vector<NavigationItem*> items;
    for (auto& vc : stack_) items.push_back(&vc->navigationItem());
    bar_->setItems(items);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    (void)animated;  // the end state applies at once
    barHidden_ = hidden;
    bar_->setHidden(hidden);
    layoutContent();
}

void NavigationController::finishPending() {
    if (!pendingFinish_) return;
    // The closure is moved out and the member cleared before the call, because callbacks such as
    // didShow may start another move, which calls finishPending() again. Raising the serial makes
    // the waiting timer stale.
    auto finish = std::move(pendingFinish_);
    pendingFinish_ = nullptr;
    ++transitionSerial_;
    finish();
}

// Expects stack_ to hold the new state already. The delegate's willShow comes before the bar and
// views change; a null `to` (an emptied stack) skips the delegate and view steps.
void NavigationController::transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                      std::vector<std::shared_ptr<ViewController>> removed, bool animated) {
    // Read once up front, so that the begin and end appearance calls stay paired even if the state
    // changes before the move finishes.
    bool onScreen = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    if (to) {
        if (auto d = delegate()) d->willShowViewController(*this, *to, animated);
    }
    updateBar();
    if (auto tabs = tabBarController()) tabs->updateTabBarVisibility();
    if (isViewLoaded() && to) {
        auto v = to->view();
        v->setFrame(contentFrameFor(*to));
        container_->addSubview(v);
    }
    if (onScreen) {
        if (from && from != to) from->beginAppearanceTransition(false, animated);
        if (to && from != to) to->beginAppearanceTransition(true, animated);
    }
    // The closure is stored in this object, so a strong reference to it would form a cycle and
    // keep the controller alive. `from`, `to` and `removed` are held strongly until the closure
    // has run.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    auto finish = [weakSelf, from, to, removed, onScreen, animated] {
        auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock());
        if (from && from != to && from->isViewLoaded()) from->view()->removeFromSuperview();
        if (onScreen && from != to) {
            if (from) from->endAppearanceTransition();
            if (to) to->endAppearanceTransition();
        }
        // Popped controllers remain children until here, so they still have their parent while the
        // move runs.
        for (auto& vc : removed) vc->removeFromParentViewController();
        if (self && to) {
            if (auto d = self->delegate()) d->didShowViewController(*self, *to, animated);
        }
    };
    if (!animated) {
        finish();
        return;
    }
    pendingFinish_ = finish;
    // Tells this move's timer from older ones. A push gets serial 1; a second push during it
    // raises the serial to 2 when finishing the first and takes 3, so the first timer finds a
    // mismatch and returns.
    uint64_t serial = ++transitionSerial_;
    runTransition(true, kTransitionDuration, [weakSelf, serial] {
        auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock());
        if (!self || self->transitionSerial_ != serial) return;
        self->finishPending();
    });
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller) return;
    // Must come before the stack is examined: a controller popped a moment ago is off stack_ but
    // still a child, and finishing unparents it before it is added again.
    finishPending();
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
    auto from = topViewController();
    addChildViewController(controller);
    stack_.push_back(controller);
    controller->didMoveToParentViewController(this);
    transition(from, controller, {}, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    finishPending();
    if (stack_.size() <= 1) return nullptr;
    auto popped = stack_.back();
    stack_.pop_back();
    transition(popped, topViewController(), {popped}, animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* controller,
                                                                                       bool animated) {
    finishPending();
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](auto& vc) { return vc.get() == controller; });
    // Nothing to do if the controller is not on the stack or is already on top.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    // Bottom first. With A, B, C, D, popping to B returns C and D; the move runs from D to B, and
    // C gets no appearance calls here.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    auto from = stack_.back();
    stack_.erase(it + 1, stack_.end());
    transition(from, topViewController(), popped, animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    finishPending();
    auto from = topViewController();
    std::vector<std::shared_ptr<ViewController>> removed;
    for (auto& vc : stack_)
        if (std::find(controllers.begin(), controllers.end(), vc) == controllers.end()) removed.push_back(vc);
    // Controllers that stay are children already, so adding and the did-move call are for
    // newcomers only.
    for (auto& vc : controllers)
        if (vc->parentViewController().get() != this) {
            addChildViewController(vc);
            vc->didMoveToParentViewController(this);
        }
    stack_ = std::move(controllers);
    auto to = topViewController();
    // Same top, so no move is run. Going from A, B, C to A, C unparents B at once and refreshes
    // the bar, whose back button now names A.
    if (from == to) {
        for (auto& vc : removed) vc->removeFromParentViewController();
        updateBar();
        return;
    }
    transition(from, to, removed, animated);
}

void NavigationController::handlePopGesture(GestureRecognizer& g) {
    auto& pan = static_cast<PanGestureRecognizer&>(g);
    // The views do not follow the finger; the decision falls when the pan ends. On a 320 wide view
    // it takes more than about 107 points to the right, or a rightward velocity above 300.
    if (g.state() == GestureRecognizer::State::Ended) {
        gfx::Point t = pan.translationInView(nullptr);
        gfx::Point v = pan.velocityInView(nullptr);
        double width = isViewLoaded() ? view()->bounds().size.width : Screen::main().bounds().size.width;
        if (t.x > width / 3 || v.x > 300) popViewController(true);
    }
}

}  // namespace ui
