/*
 * Gives a controller its lazily loaded view, its place in a parent-child tree, its appearance
 * callbacks and modal presentation over a window, and lets a window swap its root controller.
 * Presentation links run from the root of one containment chain to the presented controller: the
 * host owns it, and it points back weakly. Presenting, dismissing and swapping roots share one
 * sequence: begin the transition on both sides, then end it on both. The appearance state kept by
 * each controller makes repeated or unmatched calls harmless no-ops.
 */
#include "platform/ui/ViewController.h"

#include "platform/base/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace ui {

ViewController::ViewController() = default;

// The view and the children can outlive the controller through other shared owners, so the plain
// pointers they hold back to it are cleared here.
ViewController::~ViewController() {
    if (view_ && view_->nextResponder() == this) view_->setNextResponder(nullptr);
    for (auto& child : children_) child->parent_ = nullptr;
}

std::shared_ptr<View> ViewController::view() {
    // While loadView runs, loading_ stops a nested view() call from recursing; such a call returns
    // whatever is set so far, possibly null. The flag is cleared before viewDidLoad, which can use
    // view() normally because view_ is set by then.
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        // An override of loadView may leave the view unset, so a plain one stands in and
        // viewDidLoad always has a view.
        if (!view_) setView(std::make_shared<View>(Screen::main().bounds()));
        loading_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // Another controller may have claimed the old view since, so its link is cut only if it still
    // points here. Setting null makes the next view() call load again.
    if (view_ && view_->nextResponder() == this) view_->setNextResponder(nullptr);
    view_ = std::move(view);
    if (view_) view_->setNextResponder(this);
}

void ViewController::loadView() {
    auto v = std::make_shared<View>(Screen::main().bounds());
    v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setView(std::move(v));
}

void ViewController::setTitle(std::string title) {
    title_ = title;
    tabBarItem_.title = title;
    navigationItem_.setTitle(std::move(title));
}

// Events climb from the view to this controller, then to the view's superview. The parent
// controller is used only when the view is not in a tree.
Responder* ViewController::nextResponder() const {
    if (view_ && view_->superview()) return view_->superview();
    return parent_;
}

// --- containment ----------------------------------------------------------------------

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this) return;
    if (ViewController* old = child->parent_) {
        if (old == this) return;
        child->removeFromParentViewController();
    }
    // The hook runs before the link is made, so parent_ is still null inside it, even when the
    // child has just left another parent.
    child->willMoveToParentViewController(this);
    child->parent_ = this;
    children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
    ViewController* parent = parent_;
    parent_ = nullptr;
    if (!parent) return;
    // The parent's list may hold the last reference, and erasing it would destroy this object
    // before the hook below runs. On an object with no shared owner, lock() gives null instead of
    // throwing.
    auto self = weak_from_this().lock();  // keeps this alive while it leaves
    auto& list = parent->children_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == this) {
            list.erase(it);
            break;
        }
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* nav = dynamic_cast<NavigationController*>(p))
            return std::static_pointer_cast<NavigationController>(nav->weak_from_this().lock());
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* tabs = dynamic_cast<TabBarController*>(p))
            return std::static_pointer_cast<TabBarController>(tabs->weak_from_this().lock());
    return nullptr;
}

// --- appearance -------------------------------------------------------------------------

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        // A transition can be reversed midway: Appearing goes straight to Disappearing, and
        // viewDidAppear is then not called for it.
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        // Loads the view first, so viewDidLoad comes before viewWillAppear.
        view();
        appearance_ = Appearance::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (auto& child : appearanceChildren()) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        // With no transition under way the children are not visited either.
        return;
    }
    for (auto& child : appearanceChildren()) child->endAppearanceTransition();
}

void ViewController::runTransition(bool animated, double duration, std::function<void()> finish) {
    // Without animation, finish runs before this function returns, so callers must have their
    // state in place first.
    if (!animated || !areAnimationsEnabled()) {
        finish();
        return;
    }
    // The animation block is empty: only its completion matters, and finish runs whatever the flag
    // says.
    animate(
        duration, [] {}, [finish = std::move(finish)](bool) { finish(); });
}

// --- modal presentation ------------------------------------------------------------------

namespace {

// Presentation goes through the root of the containment chain, as the whole
// screen is covered.
std::shared_ptr<ViewController> presentationHost(std::shared_ptr<ViewController> vc) {
    while (auto parent = vc->parentViewController()) vc = parent;
    return vc;
}

}  // namespace

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    if (auto p = presenting_.lock()) return p;
    // Only the containment root carries the link, so a nested child finds its presenter through
    // its ancestors.
    if (parent_) return parent_->presentingViewController();
    return nullptr;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    if (!controller) return;
    auto host = presentationHost(shared_from_this());
    // A host presents one controller at a time. To stack, present from the one on top: if A shows
    // B, then B showing C gives the chain A, B, C.
    if (host->presented_) {
        LOG_WARN("present: " << host->className() << " already presents " << host->presented_->className()
                             << "; ignored");
        return;
    }
    if (controller->presenting_.lock() || controller->parentViewController()) {
        LOG_WARN("present: " << controller->className() << " is already shown elsewhere; ignored");
        return;
    }
    host->presented_ = controller;
    controller->presenting_ = host;
    controller->beingPresented_ = true;

    Window* window = host->isViewLoaded() ? host->view()->window() : nullptr;
    // A host that is not in a window falls back to the key window. With neither, no view is added,
    // but the appearance calls and the completion still run.
    if (!window) window = Window::keyWindow();
    auto view = controller->view();
    if (window) {
        view->setFrame(window->bounds());
        view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        window->addSubview(view);
    }
    host->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    // The pending completion keeps the presented controller alive but not the host, which may go
    // away during the animation.
    std::weak_ptr<ViewController> weakHost = host;
    runTransition(animated, kPresentationDuration, [weakHost, controller, completion] {
        controller->beingPresented_ = false;
        if (auto h = weakHost.lock()) h->endAppearanceTransition();
        controller->endAppearanceTransition();
        if (completion) completion();
    });
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    if (presented_) {
        finishDismissal(animated, std::move(completion));
        return;
    }
    // Having presented nothing itself, the controller asks its presenter to dismiss it, so a
    // presented controller can close itself.
    if (auto presenter = presentingViewController()) {
        presenter->finishDismissal(animated, std::move(completion));
        return;
    }
    // Nothing to dismiss; the completion still runs so callers do not hang.
    if (completion) completion();
}

void ViewController::finishDismissal(bool animated, std::function<void()> completion) {
    auto host = presentationHost(shared_from_this());
    if (host.get() != this) {
        host->finishDismissal(animated, std::move(completion));
        return;
    }
    auto presented = presented_;
    // A dismissal already under way is not started twice.
    if (!presented || presented->beingDismissed_) return;
    // Everything presented above goes with it.
    std::vector<std::shared_ptr<ViewController>> chain;
    // If A shows B and B shows C, dismissing from A collects B, C, and the reverse loops take C
    // down before B.
    for (auto p = presented; p; p = p->presented_) chain.push_back(p);
    for (auto& p : chain) p->beingDismissed_ = true;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->beginAppearanceTransition(false, animated);
    beginAppearanceTransition(true, animated);
    auto self = shared_from_this();
    runTransition(animated, kPresentationDuration, [self, chain, completion] {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            auto& p = *it;
            if (p->isViewLoaded()) p->view()->removeFromSuperview();
            p->endAppearanceTransition();
            p->beingDismissed_ = false;
            p->presenting_.reset();
            // Cutting this link cannot destroy the next controller mid-loop, as chain still owns
            // each one.
            p->presented_.reset();
        }
        // Cleared before the completion runs, so the completion can present another controller
        // from this host.
        self->presented_.reset();
        self->endAppearanceTransition();
        if (completion) completion();
    });
}

// --- the window's root controller ------------------------------------------------------------

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == rootViewController_) return;
    auto old = rootViewController_;
    if (old) {
        old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
    }
    rootViewController_ = controller;
    if (controller) {
        auto view = controller->view();
        view->setFrame(bounds());
        view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        // Index 0 puts the root view beneath the window's other subviews, so presented views stay
        // on top.
        insertSubview(view, 0);
        controller->beginAppearanceTransition(true, false);
    }
    // Both ends come after both begins, when the old view is out and the new one in; the local old
    // keeps the former root alive until here.
    if (old) old->endAppearanceTransition();
    if (controller) controller->endAppearanceTransition();
}

}  // namespace ui
