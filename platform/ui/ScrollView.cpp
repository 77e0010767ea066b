/*
 * Scrolls and zooms content by moving the origin of the view's own bounds, which is the content
 * offset. Pan events become a begin, drag and end sequence, and a drag that runs out of room can
 * pass to an enclosing scroll view halfway. Releases, paging and animated scrolls jump to their
 * final offset at once; only the closing delegate call is delayed, guarded by a serial number.
 * Each changed offset goes to the refresh control, then the load-more footer, then the delegate.
 * Zooming scales the view the delegate supplies and sizes the content to match.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/base/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LoadMoreFooterView.h"
#include "platform/ui/RefreshControl.h"

namespace ui {

namespace {

// Lets one of the scroll view's recognisers begin only when the scroll view says so:
// the pinch when it can zoom (running beside the pan, as two fingers also drag), the
// pan when the finger is the scroll view's to follow.
class Gate : public GestureRecognizerDelegate {
public:
    // A null `alongside` means the recogniser agrees to run beside no other.
    Gate(std::function<bool()> canBegin, GestureRecognizer* alongside)
        : canBegin_(std::move(canBegin)), alongside_(alongside) {}
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return canBegin_(); }
    bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer& other) override {
        return alongside_ && &other == alongside_;
    }

private:
    std::function<bool()> canBegin_;
    // Not owned, and only compared by address.
    GestureRecognizer* alongside_;
};

// Offsets closer than this to an edge are at it (zoomed sizes are not whole points).
constexpr double kEdgeSlack = 1e-6;

}  // namespace

ScrollView::ScrollView() { init(); }

ScrollView::ScrollView(const gfx::Rect& frame) : View(frame) { init(); }

ScrollView::~ScrollView() = default;

void ScrollView::init() {
    setClipsToBounds(true);
    // The pan comes first because the pinch's gate takes a pointer to it.
    initPan();
    initPinch();
}

void ScrollView::initPan() {
    pan_ = std::make_shared<PanGestureRecognizer>();
    // The gate and the recogniser live as long as the view; plain pointers back are safe.
    panGate_ = std::make_shared<Gate>([this] { return panShouldBegin(); }, nullptr);
    pan_->setDelegate(panGate_);
    addGestureRecognizer(pan_);
    pan_->addTarget([this](GestureRecognizer&) { handlePan(); });
}

void ScrollView::initPinch() {
    pinch_ = std::make_shared<PinchGestureRecognizer>();
    // The gate and the recogniser live as long as the view; plain pointers back are safe.
    pinchGate_ = std::make_shared<Gate>([this] { return canZoom(); }, pan_.get());
    pinch_->setDelegate(pinchGate_);
    addGestureRecognizer(pinch_);
    pinch_->addTarget([this](GestureRecognizer&) { handlePinch(); });
}

// Without a delegate that supplies a view there is nothing to scale, whatever the limits are.
bool ScrollView::canZoom() { return maximumZoomScale_ > minimumZoomScale_ && zoomingView() != nullptr; }

// Keeps the content point under the fingers in place. At scale 1 and offset (0, 50), fingers at
// content point (100, 150) are at (100, 100) on the visible part. At scale 2 that point lies at
// (200, 300), so the offset becomes (100, 200), if the range allows it.
void ScrollView::handlePinch() {
    using State = GestureRecognizer::State;
    auto view = zoomingView();
    const State state = pinch_->state();
    if (state == State::Began) {
        zooming_ = true;
        pinchStartScale_ = zoomScale_;
        const gfx::Point c = pinch_->locationInView(this);
        // Divided by the scale, so the anchor is in unscaled content units and stays valid as the
        // scale changes.
        pinchAnchor_ = {c.x / zoomScale_, c.y / zoomScale_};
    }
    // Ignores changes and endings of a pinch whose beginning was not seen here.
    if (!zooming_) return;
    if (state == State::Began || state == State::Changed) {
        if (!view) return;
        // Where the fingers are on the visible part, before the content changes size.
        const gfx::Point c = pinch_->locationInView(this);
        const gfx::Point onScreen{c.x - contentOffset().x, c.y - contentOffset().y};
        // The pinch's scale counts from its start, so it multiplies the starting scale, not the
        // current one.
        applyZoom(*view, pinchStartScale_ * pinch_->scale());
        setContentOffset(
            clampedOffset({pinchAnchor_.x * zoomScale_ - onScreen.x, pinchAnchor_.y * zoomScale_ - onScreen.y}));
        if (auto d = delegate()) d->scrollViewDidZoom(*this);
    } else if (state == State::Ended || state == State::Cancelled) {
        // Cleared before the delegate is told, and reached even if the zoomed view is gone; the
        // delegate then gets null.
        zooming_ = false;
        if (auto d = delegate()) d->scrollViewDidEndZooming(*this, view.get(), zoomScale_);
    }
}

// Turns the pan's running translation into steps. If the translation goes from 10 to 25, the
// content is dragged by 15.
void ScrollView::handlePan() {
    using State = GestureRecognizer::State;
    gfx::Point t = pan_->translationInView(nullptr);
    gfx::Point release{0, 0};
    switch (pan_->state()) {
        case State::Began:
            // A new gesture starts with this view, even if the last one was handed on.
            handedTo_.reset();
            beginDragging();
            panTranslation_ = {0, 0};
            [[fallthrough]];
        case State::Changed:
            // While a pinch zooms, it keeps the content under the fingers itself.
            if (!zooming_) followFinger({t.x - panTranslation_.x, t.y - panTranslation_.y});
            // Updated during a zoom too, so the first drag step after the pinch does not include
            // the distance moved meanwhile.
            panTranslation_ = t;
            return;
        case State::Ended:
            // Only a normal end carries a velocity; a cancelled or failed pan is released with
            // zero and so does not fling.
            release = pan_->velocityInView(nullptr);
            break;
        case State::Cancelled:
        case State::Failed:
            break;
        default:
            return;
    }
    // The release belongs to whichever scroll view follows the finger now.
    auto outer = std::static_pointer_cast<ScrollView>(handedTo_.lock());
    // Cleared before the release is delivered, as that calls delegates.
    handedTo_.reset();
    (outer ? *outer : *this).endDragging(release);
}

// Returns how far the content can still move along one axis in the finger's direction, or 0 when
// disabled or at the edge. With offsets from 0 to 300 and the offset at 280, a leftward finger has
// 20 left and a rightward one 280.
double ScrollView::roomToFollow(bool horizontal, double along) const {
    if (!scrollEnabled_ || along == 0) return 0;
    const gfx::Point o = contentOffset(), lo = minimumContentOffset(), hi = maximumContentOffset();
    // A finger moving left (or up) brings in the content further on: the offset grows.
    const double room = horizontal ? (along < 0 ? hi.x - o.x : o.x - lo.x) : (along < 0 ? hi.y - o.y : o.y - lo.y);
    return room > kEdgeSlack ? room : 0;
}

// Finds the nearest scroll view further out that can move this way, passing over those that are
// disabled or at their edge.
ScrollView* ScrollView::enclosingScrollViewFollowing(bool horizontal, double along) const {
    for (View* v = superview(); v; v = v->superview())
        if (auto* outer = dynamic_cast<ScrollView*>(v); outer && outer->roomToFollow(horizontal, along) > 0)
            return outer;
    return nullptr;
}

// Declines the pan only when this view has no room and an enclosing one does, leaving the touch to
// that one. If neither has room it still begins, so the content can bounce.
bool ScrollView::panShouldBegin() const {
    const gfx::Point t = pan_->translationInView(nullptr);
    const bool horizontal = std::fabs(t.x) >= std::fabs(t.y);
    const double along = horizontal ? t.x : t.y;
    return roomToFollow(horizontal, along) > 0 || !enclosingScrollViewFollowing(horizontal, along);
}

void ScrollView::followFinger(gfx::Point d) {
    // After a handover the rest of the gesture goes to the outer view, even if the finger turns
    // back.
    if (auto outer = std::static_pointer_cast<ScrollView>(handedTo_.lock())) {
        outer->dragBy(d.x, d.y);
        return;
    }
    const bool horizontal = std::fabs(d.x) >= std::fabs(d.y);
    const double along = horizontal ? d.x : d.y;
    const double room = roomToFollow(horizontal, along);
    // Looks outward only when this step is longer than the room left here.
    ScrollView* outer = std::fabs(along) > room ? enclosingScrollViewFollowing(horizontal, along) : nullptr;
    if (!outer) {
        dragBy(d.x, d.y);
        return;
    }
    // This content goes up to its edge; the rest of the drag moves the enclosing one.
    const double mine = std::copysign(room, along);
    // With 10 points left and a step of -30, this view takes -10 and the outer one -20. Movement
    // across the main axis stays here.
    dragBy(horizontal ? mine : d.x, horizontal ? d.y : mine);
    // Ends this drag before the outer one begins, with no velocity, so it does not fling as well.
    endDragging({0, 0});
    handedTo_ = outer->weak_from_this();
    // Must come before dragBy(), which does nothing outside a drag.
    outer->beginDragging();
    outer->dragBy(horizontal ? along - mine : 0, horizontal ? 0 : along - mine);
}

void ScrollView::setScrollEnabled(bool on) {
    scrollEnabled_ = on;
    // Stops new pans; the flag itself also stops drags started by direct calls or handed over from
    // an inner view.
    pan_->setEnabled(on);
}

void ScrollView::setContentSize(gfx::Size size) {
    contentSize_ = size;
    setNeedsLayout();
}

void ScrollView::setContentOffset(gfx::Point offset) {
    gfx::Rect b = bounds();
    // An unchanged offset notifies nobody, so a listener that sets the same offset again does not
    // loop.
    if (b.origin == offset) return;
    b.origin = offset;
    setBounds(b);
    contentOffsetDidChange();
    notifyDidScroll();
}

// The offset changes at once in either case; `animated` only adds a delayed end call, and only if
// the offset really changed.
void ScrollView::setContentOffset(gfx::Point offset, bool animated) {
    bool changed = !(offset == contentOffset());
    setContentOffset(offset);
    if (!animated || !changed) return;
    uint64_t serial = ++decelerationSerial_;
    // Held weakly, so a pending callback does not keep the view alive.
    std::weak_ptr<View> weak = weak_from_this();
    base::RunLoop::main().postAfter(kScrollAnimationDuration, [weak, serial] {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!self || self->decelerationSerial_ != serial) return;
        if (auto d = self->delegate()) d->scrollViewDidEndScrollingAnimation(*self);
    });
}

void ScrollView::setContentInset(const gfx::EdgeInsets& inset) {
    contentInset_ = inset;
    setNeedsLayout();
}

gfx::Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

// Content of 200 points in a 480-point view would give -280, so the minimum is used instead. This
// also keeps the low limit at or below the high one, which std::clamp requires.
gfx::Point ScrollView::maximumContentOffset() const {
    gfx::Point lo = minimumContentOffset();
    double maxX = contentSize_.width + contentInset_.right - bounds().size.width;
    double maxY = contentSize_.height + contentInset_.bottom - bounds().size.height;
    return {std::max(lo.x, maxX), std::max(lo.y, maxY)};
}

gfx::Point ScrollView::clampedOffset(gfx::Point p) const {
    gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

// Moves as little as needed. With 0 to 100 visible, a rect from 150 to 180 gives offset 80. The
// near edge is checked last, so a rect from 150 to 300, too big to fit, shows its start at 150.
void ScrollView::scrollRectToVisible(const gfx::Rect& r, bool animated) {
    gfx::Rect visible{contentOffset(), bounds().size};
    gfx::Point o = contentOffset();
    if (r.maxX() > visible.maxX()) o.x = r.maxX() - visible.width();
    if (r.minX() < o.x) o.x = r.minX();
    if (r.maxY() > visible.maxY()) o.y = r.maxY() - visible.height();
    if (r.minY() < o.y) o.y = r.minY();
    setContentOffset(clampedOffset(o), animated);
}

bool ScrollView::canScrollHorizontally() const {
    // The flag lets content that already fits be dragged.
    return alwaysBounceHorizontal_ || maximumContentOffset().x > minimumContentOffset().x;
}

bool ScrollView::canScrollVertically() const {
    return alwaysBounceVertical_ || maximumContentOffset().y > minimumContentOffset().y;
}

void ScrollView::beginDragging() {
    if (!scrollEnabled_) return;
    // A finger stops a running deceleration where it is.
    if (decelerating_) {
        decelerating_ = false;
        // Makes the pending end-of-deceleration callback stale.
        ++decelerationSerial_;
    }
    dragging_ = true;
    // Direction locking and paging both measure from this point.
    dragStartOffset_ = contentOffset();
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

void ScrollView::dragBy(double dx, double dy) {
    if (!dragging_) return;
    gfx::Point o = contentOffset();
    // The offset runs against the finger: dragging right by 10 lowers x by 10.
    if (canScrollHorizontally()) o.x -= dx;
    if (canScrollVertically()) o.y -= dy;
    if (directionalLock_) {
        // Compares the movement since the drag began. A movement of (3, 8) puts x back to its
        // start; a tie also keeps y.
        gfx::Point moved{o.x - dragStartOffset_.x, o.y - dragStartOffset_.y};
        if (std::fabs(moved.x) > std::fabs(moved.y))
            o.y = dragStartOffset_.y;
        else
            o.x = dragStartOffset_.x;
    }
    // Without bouncing the offset stops at the edge; otherwise it may pass it until the release.
    if (!bounces_) o = clampedOffset(o);
    setContentOffset(o);
}

void ScrollView::endDragging(gfx::Point velocity) {
    // A view that handed its drag on has already ended it, so a second end does nothing.
    if (!dragging_) return;
    dragging_ = false;
    gfx::Point released = contentOffset();
    gfx::Point target;
    if (pagingEnabled_ && bounds().size.width > 0 && bounds().size.height > 0) {
        // Pages are the bounds' size; a flick moves one page on, else the nearest page.
        auto page = [](double offset, double start, double size, double v) {
            // Counts from the page where the drag began. With 320-point pages and a start at 320,
            // a velocity of -2 leads to 640, while a slow release at 350 returns to 320.
            double current = std::round(start / size);
            double nearest = std::round(offset / size);
            if (v < -1) return (current + 1) * size;  // finger moved left/up
            if (v > 1) return (current - 1) * size;
            return nearest * size;
        };
        target = {page(released.x, dragStartOffset_.x, bounds().size.width, velocity.x),
                  page(released.y, dragStartOffset_.y, bounds().size.height, velocity.y)};
    } else {
        // The content keeps moving against the finger's direction for about half a
        // second's worth of the release velocity.
        target = {released.x - (canScrollHorizontally() ? velocity.x * 0.5 : 0),
                  released.y - (canScrollVertically() ? velocity.y * 0.5 : 0)};
    }
    // Brings an overshot offset back into range and stops a flick at the last page from going
    // further.
    target = clampedOffset(target);
    // Worked out before the calls below, which may change the insets or the offset.
    bool decelerate = !(target == released);
    if (refreshControl_) refreshControl_->scrollViewDidEndDragging();
    if (loadMoreFooter_) loadMoreFooter_->scrollViewDidEndDragging();
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, decelerate);
    if (!decelerate) return;
    decelerating_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
    // The refresh control or the footer may have grown an inset: settle inside the new range.
    if (refreshControl_ || loadMoreFooter_) target = clampedOffset(target);
    // The content is at its target from here on; the timer below only delays the end call.
    setContentOffset(target);
    uint64_t serial = ++decelerationSerial_;
    std::weak_ptr<View> weak = weak_from_this();
    base::RunLoop::main().postAfter(kDecelerationDuration, [weak, serial] {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        // Silent if a finger stopped the deceleration or a newer movement took the serial.
        if (!self || self->decelerationSerial_ != serial || !self->decelerating_) return;
        self->decelerating_ = false;
        if (auto d = self->delegate()) d->scrollViewDidEndDecelerating(*self);
    });
}

void ScrollView::notifyDidScroll() {
    if (refreshControl_) refreshControl_->scrollViewDidScroll();
    if (loadMoreFooter_) loadMoreFooter_->scrollViewDidScroll();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

std::shared_ptr<View> ScrollView::zoomingView() {
    auto d = delegate();
    return d ? d->viewForZoomingInScrollView(*this) : nullptr;
}

void ScrollView::applyZoom(View& view, double scale) {
    // The inner max keeps the limits in order if the maximum is set below the minimum.
    scale = std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
    zoomScale_ = scale;
    gfx::Size natural = view.bounds().size;
    view.setTransform(gfx::AffineTransform::scale(scale, scale));
    // Scaling works about the centre, so the centre moves to keep the top-left corner at the
    // origin. A 200 x 100 view at scale 2 gets centre (200, 100) and content size 400 x 200.
    view.setCenter({natural.width * scale / 2, natural.height * scale / 2});
    contentSize_ = {natural.width * scale, natural.height * scale};
    setNeedsLayout();
}

void ScrollView::setZoomScale(double scale, bool animated) {
    (void)animated;  // the final state applies at once
    auto view = zoomingView();
    if (!view) return;
    applyZoom(*view, scale);
    // Shrinking the content can leave the old offset outside the new range.
    setContentOffset(clampedOffset(contentOffset()));
    if (auto d = delegate()) {
        d->scrollViewDidZoom(*this);
        d->scrollViewDidEndZooming(*this, view.get(), zoomScale_);
    }
}

void ScrollView::zoomToRect(const gfx::Rect& rect, bool animated) {
    auto view = zoomingView();
    if (!view || rect.width() <= 0 || rect.height() <= 0) return;
    // The smaller ratio makes the whole rect fit: 100 x 100 in a 320 x 480 view gives 3.2, not
    // 4.8.
    double scale = std::min(bounds().size.width / rect.width(), bounds().size.height / rect.height());
    setZoomScale(scale, animated);
    // Uses the scale actually applied, as the requested one may have been limited.
    setContentOffset(clampedOffset({rect.minX() * zoomScale_, rect.minY() * zoomScale_}), animated);
}

// Remembers the control and footer as plain pointers, so they hear of scrolling without
// registering; a later one replaces the earlier.
void ScrollView::didAddSubview(View* subview) {
    if (auto* rc = dynamic_cast<RefreshControl*>(subview)) refreshControl_ = rc;
    if (auto* footer = dynamic_cast<LoadMoreFooterView*>(subview)) loadMoreFooter_ = footer;
}

// Forgets the pointer before the subview leaves, or later scrolling would call a view that may be
// gone.
void ScrollView::willRemoveSubview(View* subview) {
    if (subview == refreshControl_) refreshControl_ = nullptr;
    if (subview == loadMoreFooter_) loadMoreFooter_ = nullptr;
}

void ScrollView::boundsSizeDidChange(gfx::Size oldSize) {
    View::boundsSizeDidChange(oldSize);
    // A new size shows a different part of the content even though the offset is the same.
    contentOffsetDidChange();
}

}  // namespace ui
