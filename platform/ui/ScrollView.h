// ScrollView: a view whose bounds origin is the content offset, so its subviews are
// content laid out in a larger plane (contentSize) that the user drags, pages and
// zooms. Dragging is driven by a pan (touches from the window) or directly by tests
// through beginDragging / dragBy / endDragging, which emit the delegate calls in
// the order a finger would. Two fingers pinching zoom it, when the delegate names a
// view for zooming and the maximum scale is above the minimum: the scale follows the
// fingers within the limits, and the content point between them stays under them.
//
// Scroll views inside scroll views (pages of a pager): a finger belongs to the
// innermost one whose content can move the way the finger goes, judged along the
// finger's main axis. So a page that cannot move sideways lets a sideways drag
// through to the pager around it (its pan does not begin), and a page that can (a
// zoomed picture) follows the finger up to its edge and hands the rest of the same
// drag, and its release, to the enclosing scroll view that can move on.
//
// Time: scroll animations and deceleration apply their final offset at once; their
// "did end" calls come when base::clock() passes their duration (the main run loop).
//
// Owned like any view (by its superview); the delegate is held weakly.
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace ui {

class ScrollView;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class GestureRecognizerDelegate;
class RefreshControl;
class LoadMoreFooterView;

// Every call is optional: the defaults do nothing. viewForZooming returning null
// means "not answered", which turns zooming off.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView&) {}
    virtual void scrollViewDidEndZooming(ScrollView&, View* /*view*/, double /*scale*/) {}
};

enum class ScrollViewIndicatorStyle { Default, Black, White };

class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const gfx::Rect& frame);
    ~ScrollView() override;
    std::string className() const override { return "ScrollView"; }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // --- content ----------------------------------------------------------------
    gfx::Size contentSize() const { return contentSize_; }
    virtual void setContentSize(gfx::Size size);
    gfx::Point contentOffset() const { return bounds().origin; }
    void setContentOffset(gfx::Point offset);
    // Animated: the offset is set at once, scrollViewDidEndScrollingAnimation follows
    // kScrollAnimationDuration later (only when the offset changed).
    void setContentOffset(gfx::Point offset, bool animated);
    const gfx::EdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const gfx::EdgeInsets& inset);
    gfx::EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(const gfx::EdgeInsets& inset) { indicatorInsets_ = inset; }
    // The offsets a drag settles between (content plus insets against the bounds).
    gfx::Point minimumContentOffset() const;
    gfx::Point maximumContentOffset() const;
    // Scrolls as little as possible so that `rect` (content coordinates) is visible.
    void scrollRectToVisible(const gfx::Rect& rect, bool animated);

    // --- behaviour flags ----------------------------------------------------------
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on);
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool on) { pagingEnabled_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    bool isDirectionalLockEnabled() const { return directionalLock_; }
    void setDirectionalLockEnabled(bool on) { directionalLock_ = on; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool on) { showsVertical_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsHorizontal_ = on; }
    ScrollViewIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
    void setIndicatorStyle(ScrollViewIndicatorStyle s) { indicatorStyle_ = s; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }

    // --- dragging (a finger, or a test) ----------------------------------------------
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    bool isTracking() const { return dragging_; }
    // Finger down and starting to move: scrollViewWillBeginDragging.
    void beginDragging();
    // The finger moved by (dx, dy): the content follows it, past the edges too when
    // the view bounces (the offset goes negative while pulled down at the top).
    void dragBy(double dx, double dy);
    // Finger up with a velocity in points per second in the finger's direction.
    // scrollViewDidEndDragging(willDecelerate) comes first with the offset as
    // released, then (when decelerating) the offset settles at once and
    // scrollViewDidEndDecelerating follows after kDecelerationDuration.
    void endDragging(gfx::Point velocity = {0, 0});
    // The pan that drives dragging from touches.
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    // How far the content can still follow a finger moving by `along` points on one
    // axis before it meets its edge (0 when it cannot move that way at all).
    double roomToFollow(bool horizontal, double along) const;

    // --- zooming -----------------------------------------------------------------------
    double minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(double s) { minimumZoomScale_ = s; }
    double maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(double s) { maximumZoomScale_ = s; }
    double zoomScale() const { return zoomScale_; }
    // Clamped to [minimum, maximum]; scales the delegate's zooming view about its
    // top-left corner and grows the content size with it.
    void setZoomScale(double scale, bool animated = false);
    // Zooms so that `rect` (in the zooming view's own coordinates) fills the bounds.
    void zoomToRect(const gfx::Rect& rect, bool animated);
    // True while a pinch zooms: scrollViewDidZoom follows each move of the fingers,
    // scrollViewDidEndZooming their lift.
    bool isZooming() const { return zooming_; }
    // The pinch that zooms from touches; it does not begin when nothing can zoom, so
    // an enclosing scroll view's pinch gets the fingers.
    const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }
    bool bouncesZoom() const { return bouncesZoom_; }
    void setBouncesZoom(bool on) { bouncesZoom_ = on; }

    // The refresh control attached to this scroll view (RefreshControl adds itself).
    RefreshControl* refreshControl() const { return refreshControl_; }

    static constexpr double kScrollAnimationDuration = 0.3;
    static constexpr double kDecelerationDuration = 0.5;

    void didAddSubview(View* subview) override;
    void willRemoveSubview(View* subview) override;

protected:
    // Subclasses lay content out again when the visible part moves.
    virtual void contentOffsetDidChange() {}
    void boundsSizeDidChange(gfx::Size oldSize) override;

private:
    void init();
    void initPan();
    void initPinch();
    void handlePinch();
    bool canZoom();
    // Scales `view` to `scale` (clamped) and sizes the content to it; the offset is the caller's.
    void applyZoom(View& view, double scale);
    void notifyDidScroll();
    gfx::Point clampedOffset(gfx::Point p) const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    std::shared_ptr<View> zoomingView();
    void handlePan();
    void followFinger(gfx::Point delta);
    bool panShouldBegin() const;
    // The nearest enclosing scroll view that can follow a finger moving by `along` on
    // the axis, or null.
    ScrollView* enclosingScrollViewFollowing(bool horizontal, double along) const;

    std::weak_ptr<ScrollViewDelegate> delegate_;
    gfx::Size contentSize_;
    gfx::EdgeInsets contentInset_;
    gfx::EdgeInsets indicatorInsets_;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool directionalLock_ = false;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    bool scrollsToTop_ = true;
    ScrollViewIndicatorStyle indicatorStyle_ = ScrollViewIndicatorStyle::Default;
    bool dragging_ = false;
    bool decelerating_ = false;
    uint64_t decelerationSerial_ = 0;
    gfx::Point dragStartOffset_;
    gfx::Point panTranslation_;
    double minimumZoomScale_ = 1;
    double maximumZoomScale_ = 1;
    double zoomScale_ = 1;
    bool zooming_ = false;
    bool bouncesZoom_ = true;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    std::shared_ptr<GestureRecognizerDelegate> pinchGate_;
    std::shared_ptr<GestureRecognizerDelegate> panGate_;
    // The enclosing scroll view this drag was handed to at the content's edge.
    std::weak_ptr<View> handedTo_;
    double pinchStartScale_ = 1;
    gfx::Point pinchAnchor_;  // the zooming view's point under the fingers, unscaled
    RefreshControl* refreshControl_ = nullptr;
    LoadMoreFooterView* loadMoreFooter_ = nullptr;
    friend class RefreshControl;
    friend class LoadMoreFooterView;
};

}  // namespace ui
