/*
 * Implements the tree of views: its geometry, layout, hit testing, drawing, gestures and
 * animations. A view is placed by its center, bounds and transform, and its frame is computed from
 * these. Parents own their children through subviews_, kept from back to front, while superview_
 * is a plain pointer that must be cleared when the link ends. Layout requests leave marks up the
 * tree, which layoutIfNeeded follows down again. Drawing uses the animated opacity and scale,
 * while hit testing and coordinate conversion use the values that were set.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/graphics/DevicePixels.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Window.h"

namespace ui {

View::View() = default;

View::View(const gfx::Rect& frame) {
    gfx::Rect f = frame.standardized();
    // A frame of {10, 100, 300, 36} is stored as the center (160, 118) and the bounds {0, 0, 300,
    // 36}.
    center_ = f.center();
    bounds_ = {0, 0, f.size.width, f.size.height};
}

View::~View() {
    // Subviews and recognizers may be held by others too, so their plain pointers back to this
    // view are cleared before it goes.
    for (auto& sub : subviews_) sub->superview_ = nullptr;
    for (auto& g : recognizers_) g->view_ = nullptr;
}

std::vector<View::ReadText> View::readTexts() const {
    std::string text = visibleText();
    // A view without text gives no entry at all, not an empty one.
    if (text.empty()) return {};
    return {{text, text, bounds()}};
}

// ---- geometry -------------------------------------------------------------------

gfx::Rect View::frame() const {
    gfx::Size s = bounds_.size;
    if (transform_.isIdentity()) return {center_.x - s.width / 2, center_.y - s.height / 2, s.width, s.height};
    // The box is transformed around its own middle and then moved to the center: 100 by 40 at
    // center (200, 100) with a scale of 2 gives {100, 60, 200, 80}. The bounds origin plays no
    // part.
    gfx::Rect r = transform_.apply(gfx::Rect{-s.width / 2, -s.height / 2, s.width, s.height});
    return r.offsetBy(center_.x, center_.y);
}

void View::setFrame(const gfx::Rect& frame) {
    gfx::Rect f = frame.standardized();
    center_ = f.center();
    if (!transform_.isIdentity()) {
        // The frame is the transformed box: undo the transform's scale on the size.
        gfx::AffineTransform inv = transform_.inverted();
        // With a scale of 2, a requested frame of 200 by 80 gives bounds of 100 by 40. Only the
        // size is used, as the center is already set.
        gfx::Rect r = inv.apply(gfx::Rect{-f.size.width / 2, -f.size.height / 2, f.size.width, f.size.height});
        f.size = r.size;
    }
    // A move alone changes just the center and asks for neither layout nor drawing. The bounds
    // origin is kept in either case.
    if (f.size != bounds_.size) {
        gfx::Size old = bounds_.size;
        bounds_.size = f.size;
        boundsSizeDidChange(old);
    }
}

void View::setBounds(const gfx::Rect& bounds) {
    gfx::Size old = bounds_.size;
    bounds_ = bounds.standardized();
    // A new origin alone still asks for layout but resizes no subviews. The center stays, so a new
    // size makes the frame grow or shrink evenly around it.
    if (old != bounds_.size)
        boundsSizeDidChange(old);
    else
        setNeedsLayout();
}

void View::setCenter(gfx::Point center) { center_ = center; }

void View::setTransform(const gfx::AffineTransform& t) { transform_ = t; }

void View::boundsSizeDidChange(gfx::Size oldSize) {
    // Each resized subview comes through here in turn, so a change of size runs down the tree. The
    // old size is passed along because the right and bottom margins are measured against it.
    if (autoresizesSubviews_) {
        for (auto& sub : subviews_) autoresizeSubview(*sub, oldSize, bounds_.size);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

namespace {

// Shares `delta` among the flexible parts of one axis in proportion to their sizes
// (equally when they are all zero).
void distribute(double delta, bool flex[3], double part[3]) {
    // With parts of 20, 60 and 20, the last two flexible and a delta of 40, the sum is 80: the
    // middle gets 30 and the last 10, giving 20, 90 and 30. With nothing flexible the parts stay
    // as they are.
    int n = flex[0] + flex[1] + flex[2];
    if (n == 0) return;
    double sum = 0;
    for (int i = 0; i < 3; ++i)
        if (flex[i]) sum += std::max(0.0, part[i]);
    for (int i = 0; i < 3; ++i) {
        if (!flex[i]) continue;
        // The sum was taken before any part changed, so the shares add up to delta. A negative
        // part counts as zero and gets no share while another is positive.
        part[i] += sum > 0 ? delta * std::max(0.0, part[i]) / sum : delta / n;
    }
}

}  // namespace

void View::autoresizeSubview(View& sub, gfx::Size oldSize, gfx::Size newSize) {
    unsigned m = sub.autoresizingMask_;
    if (m == AutoresizingNone) return;
    gfx::Rect f = sub.frame();
    // The margin before, the size and the margin after add up to the old width. In a parent
    // growing from 320 to 480, a subview at 10 that is 300 wide with only its width flexible
    // becomes 460 wide and keeps both margins of 10.
    double h[3] = {f.minX(), f.width(), oldSize.width - f.maxX()};
    bool hf[3] = {bool(m & AutoresizingFlexibleLeftMargin), bool(m & AutoresizingFlexibleWidth),
                  bool(m & AutoresizingFlexibleRightMargin)};
    distribute(newSize.width - oldSize.width, hf, h);
    double v[3] = {f.minY(), f.height(), oldSize.height - f.maxY()};
    bool vf[3] = {bool(m & AutoresizingFlexibleTopMargin), bool(m & AutoresizingFlexibleHeight),
                  bool(m & AutoresizingFlexibleBottomMargin)};
    distribute(newSize.height - oldSize.height, vf, v);
    // A parent that shrinks far enough would make the size negative, so it stops at zero. The
    // margins after are not needed, as they follow from the rest.
    sub.setFrame({h[0], v[0], std::max(0.0, h[1]), std::max(0.0, v[1])});
}

// ---- appearance -------------------------------------------------------------------

void View::setAlpha(double alpha) { alpha_ = std::clamp(alpha, 0.0, 1.0); }
void View::setHidden(bool hidden) { hidden_ = hidden; }
void View::setClipsToBounds(bool clips) { clipsToBounds_ = clips; }
void View::setBackgroundColor(const gfx::Color& color) {
    backgroundColor_ = color;
    setNeedsDisplay();
}
void View::setTintColor(const gfx::Color& color) {
    tintColor_ = color;
    setNeedsDisplay();
}
void View::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    setNeedsDisplay();
}
// Kept at zero or more, so the drawing code can take zero to mean none.
void View::setCornerRadius(double r) { cornerRadius_ = std::max(0.0, r); }
void View::setBorderWidth(double w) { borderWidth_ = std::max(0.0, w); }
void View::setBorderColor(const gfx::Color& c) { borderColor_ = c; }
void View::setShadowColor(const gfx::Color& c) { shadowColor_ = c; }
void View::setShadowOffset(gfx::Size offset) { shadowOffset_ = offset; }
void View::setShadowOpacity(double opacity) { shadowOpacity_ = std::clamp(opacity, 0.0, 1.0); }
void View::setShadowRadius(double r) { shadowRadius_ = std::max(0.0, r); }

// ---- hierarchy --------------------------------------------------------------------

Window* View::window() const {
    // Walks up to the root on each call, so the answer follows the current links. It is null when
    // the root is not a Window, as in a tree not yet added to one.
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

void View::notifyWindowChange(Window* newWindow, bool before) {
    // Called twice for one move, before and after the links change, and each time a view hears of
    // it ahead of its subviews.
    if (before)
        willMoveToWindow(newWindow);
    else {
        // A view that has left its window must not keep the focus. This waits for the second pass,
        // when the view is already cut off.
        if (!newWindow && isFirstResponder()) resignFirstResponder();
        didMoveToWindow();
    }
    // Copy: a hook may change the subviews.
    auto subs = subviews_;
    for (auto& sub : subs) sub->notifyWindowChange(newWindow, before);
}

void View::detachFromSuperview(bool notify) {
    View* parent = superview_;
    if (!parent) return;
    // Read before superview_ is cleared, since window() walks through it.
    Window* oldWindow = window();
    // Keep this view alive while it is moved.
    auto keep = weak_from_this().lock();
    // The "will" hooks run while the view is still in the tree and the "did" hooks once it is out,
    // so each sees the state its name tells of.
    if (notify) {
        willMoveToSuperview(nullptr);
        if (oldWindow) notifyWindowChange(nullptr, true);
        parent->willRemoveSubview(this);
    }
    auto& subs = parent->subviews_;
    // This may drop the last reference to the view held by the tree; `keep` lets the lines below
    // go on using its members.
    subs.erase(std::remove_if(subs.begin(), subs.end(), [this](const auto& v) { return v.get() == this; }), subs.end());
    superview_ = nullptr;
    if (notify) {
        if (oldWindow) notifyWindowChange(nullptr, false);
        didMoveToSuperview();
    }
}

void View::insertSubview(std::shared_ptr<View> view, size_t index) {
    base::checkMainThread();
    // Null and the view itself are ignored; a view inside itself would make the walks up the tree
    // endless.
    if (!view || view.get() == this) return;
    Window* oldWindow = view->window();
    Window* newWindow = window();
    if (view->superview_ == this) {
        // A move within this view only changes the order.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t at = size_t(it - subviews_.begin());
        subviews_.erase(it);
        // The index was counted with the view still in the list. In [A, B, C], putting A above B
        // asks for index 2; with A taken out that becomes 1 and gives [B, A, C].
        if (index > at) --index;
        subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
        // No hooks run, as neither the superview nor the window changed.
        return;
    }
    // The hooks get the new superview directly. The old one is left without detachFromSuperview,
    // so the view never hears of a null superview or window in between.
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow) view->notifyWindowChange(newWindow, true);
    if (view->superview_) {
        view->superview_->willRemoveSubview(view.get());
        auto& old = view->superview_->subviews_;
        // The `view` parameter holds a reference of its own, so the view survives leaving its old
        // superview.
        old.erase(std::remove(old.begin(), old.end(), view), old.end());
    }
    view->superview_ = this;
    // An index past the end puts the view in front.
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    // Marks made while the view was outside this tree stopped at its old root. Without carrying
    // them on, layoutIfNeeded on the new root would pass over this subtree.
    if (view->needsLayout_ || view->subtreeNeedsLayout_) view->markAncestorsForLayout();
    // Runs after the new links are in place, so window() called from a hook gives the new window.
    if (oldWindow != newWindow) view->notifyWindowChange(newWindow, false);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    setNeedsLayout();
}

void View::addSubview(std::shared_ptr<View> view) {
    base::checkMainThread();
    // Adding a subview again brings it to the front and runs no hooks.
    if (view && view->superview_ == this) {
        bringSubviewToFront(view.get());
        return;
    }
    insertSubview(std::move(view), subviews_.size());
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    base::checkMainThread();
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == sibling; });
    // An unknown sibling puts the view in front of all the others.
    insertSubview(std::move(view), it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()));
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
    base::checkMainThread();
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == sibling; });
    // One past the sibling is just above it, as later entries are drawn over earlier ones.
    insertSubview(std::move(view), it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()) + 1);
}

void View::bringSubviewToFront(const View* view) {
    base::checkMainThread();
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    // Erasing destroys the entry `it` points to, so a reference is taken first to have something
    // to put back.
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
}

void View::sendSubviewToBack(const View* view) {
    base::checkMainThread();
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
}

void View::exchangeSubviews(size_t index1, size_t index2) {
    base::checkMainThread();
    // If either index is out of range, nothing changes.
    if (index1 < subviews_.size() && index2 < subviews_.size()) std::swap(subviews_[index1], subviews_[index2]);
}

void View::removeFromSuperview() {
    base::checkMainThread();
    detachFromSuperview(true);
}

bool View::isDescendantOfView(const View* view) const {
    // The view counts as its own descendant, and null gives false.
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

View* View::viewWithTag(int tag) {
    // The view itself comes first, then each subview with all it holds, from back to front. Where
    // several share a tag, the first in that order is found.
    if (tag_ == tag) return this;
    for (auto& sub : subviews_)
        if (View* v = sub->viewWithTag(tag)) return v;
    return nullptr;
}

std::shared_ptr<View> View::sharedViewWithTag(int tag) {
    View* v = viewWithTag(tag);
    // Also null when the view found is not held by a shared_ptr.
    return v ? v->weak_from_this().lock() : nullptr;
}

// ---- layout -----------------------------------------------------------------------

ConstraintLayout& View::constraints() {
    if (!constraints_) constraints_ = std::make_unique<ConstraintLayout>();
    // Asking for the constraints counts as changing them. Layout is only marked here, so the
    // caller can still add to them before they are applied.
    setNeedsLayout();
    return *constraints_;
}

void View::setNeedsLayout() {
    // This mark asks for the view's own layoutSubviews, while subtreeNeedsLayout_ says only that
    // some view below has asked.
    needsLayout_ = true;
    markAncestorsForLayout();
}

void View::markAncestorsForLayout() {
    // An ancestor already marked has its own ancestors marked.
    for (View* v = superview_; v && !v->subtreeNeedsLayout_; v = v->superview_) v->subtreeNeedsLayout_ = true;
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the work, so a request made during layoutSubviews is kept for the next
        // pass. The constraints go first, so layoutSubviews sees the frames they set and has the
        // last word.
        needsLayout_ = false;
        if (constraints_ && !constraints_->empty()) constraints_->apply(*this);
        layoutSubviews();
    }
    // Tested after layoutSubviews, because resizing subviews there marks them, and they are then
    // laid out in this same call.
    if (!subtreeNeedsLayout_) return;
    // Cleared first: a view below marked while its siblings are laid out marks this
    // one again, for the next pass.
    subtreeNeedsLayout_ = false;
    // A copy, as laying out a subview may add or remove others.
    auto subs = subviews_;
    for (auto& sub : subs)
        if (sub->needsLayout_ || sub->subtreeNeedsLayout_) sub->layoutIfNeeded();
}

// Without an override the best size is the current one.
gfx::Size View::sizeThatFits(gfx::Size) const { return bounds_.size; }

void View::sizeToFit() {
    gfx::Rect f = frame();
    gfx::Size s = sizeThatFits(bounds_.size);
    // The frame's origin is passed on unchanged, so the view grows or shrinks to the right and
    // downward.
    setFrame({f.origin.x, f.origin.y, s.width, s.height});
}

// ---- coordinates ------------------------------------------------------------------

gfx::AffineTransform View::toSuperviewTransform() const {
    // The middle of the bounds is moved to zero, transformed and then moved to the center. With
    // bounds {0, 20, 100, 100} and center (50, 50), the point (0, 20) lands on (0, 0), so a bounds
    // origin shifts the content.
    double bmx = bounds_.origin.x + bounds_.size.width / 2;
    double bmy = bounds_.origin.y + bounds_.size.height / 2;
    return gfx::AffineTransform::translation(-bmx, -bmy)
        .concat(transform_)
        .concat(gfx::AffineTransform::translation(center_.x, center_.y));
}

gfx::Point View::convertPointToView(gfx::Point p, const View* view) const {
    // Stops at the root, whose own transform is not applied: a null view means the root's
    // coordinates. Both views must be in the same tree for the result to mean anything.
    for (const View* v = this; v->superview_; v = v->superview_) p = v->toSuperviewTransform().apply(p);
    return view ? view->convertPointFromView(p, nullptr) : p;
}

gfx::Point View::convertPointFromView(gfx::Point p, const View* view) const {
    if (view) p = view->convertPointToView(p, nullptr);
    gfx::AffineTransform t;
    // Collects the way from this view up to the root; its inverse then leads back down.
    for (const View* v = this; v->superview_; v = v->superview_) t = t.concat(v->toSuperviewTransform());
    return t.inverted().apply(p);
}

gfx::Rect View::convertRectToView(const gfx::Rect& r, const View* view) const {
    gfx::AffineTransform t;
    // The steps are joined into one transform before it is applied. Boxing a rotated rect again at
    // each level would make it grow.
    for (const View* v = this; v->superview_; v = v->superview_) t = t.concat(v->toSuperviewTransform());
    gfx::Rect inRoot = t.apply(r);
    return view ? view->convertRectFromView(inRoot, nullptr) : inRoot;
}

gfx::Rect View::convertRectFromView(const gfx::Rect& r, const View* view) const {
    // Goes up to the root from the one view and down into the other, so neither needs to be an
    // ancestor of the other.
    gfx::Rect inRoot = view ? view->convertRectToView(r, nullptr) : r;
    gfx::AffineTransform t;
    for (const View* v = this; v->superview_; v = v->superview_) t = t.concat(v->toSuperviewTransform());
    return t.inverted().apply(inRoot);
}

// ---- hit testing ------------------------------------------------------------------

View* View::hitTest(gfx::Point p) {
    // A view that takes no touches hides its whole subtree from them as well.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
    // Subviews are drawn past a holder that does not clip them, and take touches
    // wherever they are drawn.
    const bool inside = pointInside(p);
    if (!inside && clipsToBounds_) return nullptr;
    // From front to back, so the subview drawn on top gets the touch first.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View& sub = **it;
        gfx::Point q = sub.toSuperviewTransform().inverted().apply(p);
        if (View* hit = sub.hitTest(q)) return hit;
    }
    // A point outside can still reach a subview above, but never this view itself.
    return inside ? this : nullptr;
}

bool View::pointInside(gfx::Point p) const { return bounds_.contains(p); }

// ---- drawing ----------------------------------------------------------------------

void View::draw(cairo_t*, const gfx::Rect&) {}

void View::renderInContext(cairo_t* cr) { renderSubtree(cr, false); }

namespace {

// `rects` less `cut`: each rect it overlaps gives way to the up to four parts of it
// around `cut`.
void subtract(std::vector<gfx::Rect>& rects, const gfx::Rect& cut) {
    // Cutting {20, 30, 40, 50} out of {0, 0, 100, 100} leaves {0, 0, 100, 30} above, {0, 80, 100,
    // 20} below, {0, 30, 20, 50} to the left and {60, 30, 40, 50} to the right. The upper and
    // lower parts take the full width, so no two parts overlap.
    std::vector<gfx::Rect> out;
    for (const gfx::Rect& r : rects) {
        const double x0 = std::max(r.minX(), cut.minX()), x1 = std::min(r.maxX(), cut.maxX());
        const double y0 = std::max(r.minY(), cut.minY()), y1 = std::min(r.maxY(), cut.maxY());
        // Rects that merely touch do not overlap, and the rect stays whole.
        if (x0 >= x1 || y0 >= y1) {
            out.push_back(r);
            continue;
        }
        if (r.minY() < y0) out.push_back({r.minX(), r.minY(), r.width(), y0 - r.minY()});
        if (y1 < r.maxY()) out.push_back({r.minX(), y1, r.width(), r.maxY() - y1});
        if (r.minX() < x0) out.push_back({r.minX(), y0, x0 - r.minX(), y1 - y0});
        if (x1 < r.maxX()) out.push_back({x1, y0, r.maxX() - x1, y1 - y0});
    }
    rects = std::move(out);
}

}  // namespace

std::vector<gfx::Rect> View::coveredBySubviews(cairo_t* cr, bool wholePixelClip) const {
    std::vector<gfx::Rect> covered;
    // Only a plain box of whole pixels, drawn under a clip of whole pixels, is the same
    // whether it is filled and then painted over or not filled there at all.
    if (!wholePixelClip || cornerRadius_ > 0 || backgroundColor_.isClear() || !gfx::onWholePixels(cr, bounds_))
        return covered;
    for (const auto& sub : subviews_) {
        const View& v = *sub;
        // Only a subview sure to fill its whole frame with solid color may count; anything else
        // would show a hole in the background. Both transforms are tested, since an animation can
        // scale a view whose own transform is the identity.
        if (v.hidden_ || v.cornerRadius_ > 0 || v.backgroundColor_.isPattern() || v.backgroundColor_.alpha() < 1 ||
            v.presentationAlpha() < 1 || !v.transform_.isIdentity() || !v.presentationTransform().isIdentity())
            continue;
        const gfx::Rect frame = v.frame();
        // An edge that cuts through a pixel blends with what is below it, so the background is
        // still needed there.
        if (frame.isEmpty() || !gfx::onWholePixels(cr, frame)) continue;
        covered.push_back(frame);
    }
    return covered;
}

void View::drawDecorationBelow(cairo_t* cr, const std::vector<gfx::Rect>& covered) {
    if (shadowOpacity_ > 0 && shadowColor_.alpha() > 0) {
        // A soft edge made of a few widening fills; cheap and enough for screenshots.
        int steps = shadowRadius_ > 0 ? 3 : 1;
        for (int i = steps; i >= 1; --i) {
            // A radius of 6 gives fills grown by 6, 4 and 2, each with a third of the opacity.
            // They overlap toward the middle, which makes the shadow fade outward.
            double grow = shadowRadius_ * i / steps;
            gfx::Rect r = bounds_.offsetBy(shadowOffset_.width, shadowOffset_.height).insetBy(-grow, -grow);
            Painter::roundedRect(cr, r, cornerRadius_ + grow);
            shadowColor_.setSource(cr, shadowOpacity_ / steps);
            cairo_fill(cr);
        }
    }
    if (backgroundColor_.isClear()) return;
    // Covered areas are reported only for a view without round corners, so the other branch can do
    // with plain rects.
    if (covered.empty()) {
        Painter::roundedRect(cr, bounds_, cornerRadius_);
    } else {
        std::vector<gfx::Rect> open{bounds_};
        for (const gfx::Rect& c : covered) subtract(open, c);
        // Nothing of the background would be seen, so it is not filled at all.
        if (open.empty()) return;
        for (const gfx::Rect& r : open) cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
    }
    backgroundColor_.setSource(cr);
    cairo_fill(cr);
}

void View::drawBorder(cairo_t* cr) {
    if (borderWidth_ <= 0 || borderColor_.isClear()) return;
    // A stroke lies half on each side of its path. Moving the path in by half the width keeps the
    // border inside the bounds, and the smaller radius keeps its outer edge on the view's corners.
    double h = borderWidth_ / 2;
    Painter::roundedRect(cr, bounds_.insetBy(h, h), std::max(0.0, cornerRadius_ - h));
    borderColor_.setSource(cr);
    cairo_set_line_width(cr, borderWidth_);
    cairo_stroke(cr);
}

void View::renderSubtree(cairo_t* cr, bool applyOwnGeometry) {
    // The clip is examined once at the top; further down the answer is passed along and narrowed
    // as views add their own clips.
    renderSubtree(cr, applyOwnGeometry, gfx::clipIsWholePixels(cr));
}

void View::renderSubtree(cairo_t* cr, bool applyOwnGeometry, bool wholePixelClip) {
    if (hidden_) return;
    double alpha = presentationAlpha();
    // An invisible view skips its whole subtree, so its subviews' draw is not called either.
    if (alpha <= 0) return;
    cairo_save(cr);
    if (applyOwnGeometry) {
        double bmx = bounds_.origin.x + bounds_.size.width / 2;
        double bmy = bounds_.origin.y + bounds_.size.height / 2;
        // The same steps as toSuperviewTransform, but with the animated transform, so an animation
        // shows without changing transform_.
        gfx::AffineTransform t = gfx::AffineTransform::translation(-bmx, -bmy)
                                     .concat(presentationTransform())
                                     .concat(gfx::AffineTransform::translation(center_.x, center_.y));
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(cr, &m);
    } else {
        // The view is drawn as the root of the picture: its center and transform are left out, and
        // the origin of its bounds goes to the origin of the context.
        cairo_translate(cr, -bounds_.origin.x, -bounds_.origin.y);
    }
    // Whole-subtree opacity needs a group, so overlapping children do not show
    // through each other.
    bool group = alpha < 1;
    if (group) cairo_push_group(cr);
    // Drawn before this view's own clip is set, which would otherwise cut off the shadow outside
    // the bounds.
    drawDecorationBelow(cr, coveredBySubviews(cr, wholePixelClip));
    bool wholePixelsInside = wholePixelClip;
    // A view that can draw itself cut to its round corners needs their clip only for
    // its subviews.
    const bool drawnCut = clipsToBounds_ && cornerRadius_ > 0 && wholePixelClip && drawCutToCorners(cr);
    if (clipsToBounds_ && (!drawnCut || !subviews_.empty())) {
        Painter::roundedRect(cr, bounds_, cornerRadius_);
        cairo_clip(cr);
        // Round corners, or bounds off the pixel grid, leave partly covered pixels at the clip's
        // edge. Views inside then may not leave out any of their background.
        wholePixelsInside = wholePixelClip && cornerRadius_ <= 0 && gfx::onWholePixels(cr, bounds_);
    }
    if (!drawnCut) draw(cr, bounds_);
    // A copy, so that a subview changing the list while it draws does not disturb the loop.
    auto subs = subviews_;
    for (auto& sub : subs) sub->renderSubtree(cr, true, wholePixelsInside);
    if (clipsToBounds_) cairo_reset_clip(cr);
    drawBorder(cr);
    if (group) {
        // Everything drawn since the group began is painted as one picture, so the alpha is
        // applied only once.
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

// ---- gestures ---------------------------------------------------------------------

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer) return;
    if (recognizer->view_ == this) return;
    // A recognizer belongs to one view at a time. Leaving the old view also resets it, and the
    // `recognizer` parameter keeps it alive meanwhile.
    if (recognizer->view_) recognizer->view_->removeGestureRecognizer(recognizer.get());
    recognizer->view_ = this;
    recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it =
        std::find_if(recognizers_.begin(), recognizers_.end(), [&](const auto& g) { return g.get() == recognizer; });
    if (it == recognizers_.end()) return;
    (*it)->view_ = nullptr;
    (*it)->reset();
    // Erased last, as this may free the recognizer that the lines above still use.
    recognizers_.erase(it);
}

// ---- layer animations -------------------------------------------------------------

void View::addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key) {
    if (!animation) return;
    std::string k = key.empty() ? "anim" + std::to_string(animations_.size()) : key;
    if (auto old = animations_.find(k); old != animations_.end()) {
        auto prev = old->second;
        // The old animation leaves the map before it is told to stop, so whatever runs in
        // stopped() no longer finds it there.
        animations_.erase(old);
        prev->stopped(false);
    }
    animations_[k] = animation;
    // Started only after it is stored, so animationForKey already finds it. It gets a weak
    // reference to the view.
    animation->started(weak_from_this(), k);
}

std::shared_ptr<LayerAnimation> View::animationForKey(const std::string& key) const {
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : it->second;
}

void View::removeAnimationForKey(const std::string& key) {
    auto it = animations_.find(key);
    if (it == animations_.end()) return;
    // Holds the animation past the erase, so that it can still be told to stop.
    auto a = it->second;
    animations_.erase(it);
    a->stopped(false);
}

void View::removeAllAnimations() {
    // The whole map is moved out first, so an animation added while the old ones stop goes into
    // the emptied map and is kept, and the loop is not disturbed.
    auto all = std::move(animations_);
    animations_.clear();
    for (auto& [k, a] : all) a->stopped(false);
}

std::vector<std::string> View::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& [k, a] : animations_) keys.push_back(k);
    return keys;
}

double View::presentationAlpha() const {
    // Starts from the alpha that was set. If several animations give an opacity, the last one
    // visited wins.
    double a = alpha_;
    for (auto& [k, anim] : animations_)
        if (auto v = anim->presentedValue("opacity")) a = std::clamp(*v, 0.0, 1.0);
    return a;
}

gfx::AffineTransform View::presentationTransform() const {
    // An animated scale takes the place of the view's transform and is not combined with it.
    gfx::AffineTransform t = transform_;
    for (auto& [k, anim] : animations_)
        if (auto v = anim->presentedValue("transform.scale")) t = gfx::AffineTransform::scale(*v, *v);
    return t;
}

// ---- responder chain --------------------------------------------------------------

Responder* View::nextResponder() const {
    // A responder set explicitly goes before the superview; at the root without one, the chain
    // ends with null.
    if (nextResponder_) return nextResponder_;
    return superview_;
}

}  // namespace ui
