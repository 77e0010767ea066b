// View: a node of the retained view tree. A view has a frame in its superview's
// coordinates (derived from centre, bounds size and transform), its own bounds, and
// draws itself (background, corner radius, border, shadow, then draw()) before its
// subviews, later subviews on top.
//
// Ownership: a superview owns its subviews (shared_ptr); superview() is a plain
// back pointer, cleared when the view is removed or the superview dies. Create views
// with std::make_shared so shared_from_this() works once they are in a tree.
//
// Main thread only; the tree's mutators (adding, inserting, reordering and removing
// subviews) stop the process when called from another thread.
#pragma once

#include <cairo.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ConstraintLayout.h"
#include "platform/ui/Responder.h"

namespace ui {

class Window;
class GestureRecognizer;
class LayerAnimation;

// How a view's frame follows its superview's bounds when they change size.
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

// How a view's content (an image view's image) is fitted into its bounds.
enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// The size sizeThatFits/intrinsicContentSize report for a dimension they leave open.
inline constexpr double kNoIntrinsicMetric = -1;

class View : public Responder, public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const gfx::Rect& frame);
    ~View() override;

    // Class name for TestDriver look-ups ("View", "Label", "Button", ...). Subclasses
    // that want to be found by class override it.
    virtual std::string className() const { return "View"; }
    // The text the view itself shows (a label's text, a button's current title),
    // for look-ups by text; empty for views that show none.
    virtual std::string visibleText() const { return {}; }
    // A text as a person reads it on the screen: `shown` is what is drawn (a text cut
    // with "…" up to and with the ellipsis; lines cut off by the view's edge left
    // out), `whole` the text the view was given, `rect` where it is drawn, in the
    // view's coordinates.
    struct ReadText {
        std::string shown;
        std::string whole;
        gfx::Rect rect;
        bool isCut() const { return shown != whole; }
    };
    // The texts the view itself draws (its subviews read their own). By default its
    // visibleText over its bounds; views that lay text out say what of it shows.
    virtual std::vector<ReadText> readTexts() const;

    // --- geometry -------------------------------------------------------------
    // The bounding box of the transformed bounds, in the superview's coordinates.
    gfx::Rect frame() const;
    // Sets the centre and the bounds size (the transform is kept). Overridable: a
    // view that re-fits itself calls View::setFrame first.
    virtual void setFrame(const gfx::Rect& frame);
    const gfx::Rect& bounds() const { return bounds_; }
    void setBounds(const gfx::Rect& bounds);
    gfx::Point center() const { return center_; }
    void setCenter(gfx::Point center);
    const gfx::AffineTransform& transform() const { return transform_; }
    void setTransform(const gfx::AffineTransform& t);

    // --- appearance -----------------------------------------------------------
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    // masksToBounds is the layer's name for the same flag.
    void setMasksToBounds(bool clips) { setClipsToBounds(clips); }
    const gfx::Color& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(const gfx::Color& color);
    const gfx::Color& tintColor() const { return tintColor_; }
    void setTintColor(const gfx::Color& color);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);

    // Layer-like decoration.
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w);
    const gfx::Color& borderColor() const { return borderColor_; }
    void setBorderColor(const gfx::Color& c);
    const gfx::Color& shadowColor() const { return shadowColor_; }
    void setShadowColor(const gfx::Color& c);
    gfx::Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(gfx::Size offset);
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity);
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double r);

    // --- interaction ----------------------------------------------------------
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    virtual void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool e) { multipleTouchEnabled_ = e; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }

    // --- hierarchy ------------------------------------------------------------
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // The window at the root of this view's tree, or null.
    Window* window() const;
    // Appends on top of the other subviews (moving it from its old superview).
    void addSubview(std::shared_ptr<View> view);
    // Index 0 is the bottom-most; an index past the end appends.
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviews(size_t index1, size_t index2);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;  // true for the view itself
    // Depth-first, the view itself first; null when none has the tag.
    View* viewWithTag(int tag);
    std::shared_ptr<View> sharedViewWithTag(int tag);

    // Hooks around moves (called on this view).
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    // Hooks on the superview.
    virtual void didAddSubview(View* /*subview*/) {}
    virtual void willRemoveSubview(View* /*subview*/) {}

    // --- layout ---------------------------------------------------------------
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays this view out if it needs it, then the subviews below it that need it (a
    // subtree where nothing was marked is not walked).
    void layoutIfNeeded();
    // Positions the subviews; the default does nothing (autoresizing has already
    // been applied when the bounds changed).
    virtual void layoutSubviews() {}
    // The size that best fits `size`; the default is the current bounds size.
    virtual gfx::Size sizeThatFits(gfx::Size size) const;
    // Resizes to sizeThatFits(bounds size), keeping the frame's origin.
    virtual void sizeToFit();
    // Natural size, kNoIntrinsicMetric in a dimension that has none.
    virtual gfx::Size intrinsicContentSize() const { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }
    void invalidateIntrinsicContentSize() { setNeedsLayout(); }
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    // Recorded only: frames are always authoritative, and ConstraintLayout sets
    // the frames of the views it names.
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool on) { translatesMask_ = on; }
    // The constraints installed on this view (made on first use); applied to the
    // subviews at each layout pass, before layoutSubviews.
    ConstraintLayout& constraints();
    bool hasConstraints() const { return constraints_ && !constraints_->empty(); }

    // --- coordinates ----------------------------------------------------------
    // `view` null means the window's (root) coordinates.
    gfx::Point convertPointToView(gfx::Point p, const View* view) const;
    gfx::Point convertPointFromView(gfx::Point p, const View* view) const;
    gfx::Rect convertRectToView(const gfx::Rect& r, const View* view) const;
    gfx::Rect convertRectFromView(const gfx::Rect& r, const View* view) const;

    // --- hit testing ----------------------------------------------------------
    // The deepest visible, interactive view containing `p` (this view's
    // coordinates): hidden views, views with alpha below 0.01 and views with
    // interaction off take no touches, nor do their subviews. A subview takes
    // touches wherever it is drawn: past its holder's bounds too, unless the holder
    // clips to them.
    virtual View* hitTest(gfx::Point p);
    virtual bool pointInside(gfx::Point p) const;

    // --- drawing --------------------------------------------------------------
    // Draws the view's own content in bounds coordinates, after the background and
    // before the subviews. `rect` is the part to draw (the bounds).
    virtual void draw(cairo_t* cr, const gfx::Rect& rect);
    // Nothing is cached; kept so callers can say a redraw is due.
    void setNeedsDisplay() { needsDisplay_ = true; }
    // Draws this view and its subtree into `cr`, whose origin is this view's bounds
    // origin (a layer's renderInContext).
    void renderInContext(cairo_t* cr);

    // --- gestures -------------------------------------------------------------
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    // Asked before a recogniser on this view or an ancestor begins, for touches
    // that landed in this view. Controls refuse single taps of their ancestors so a
    // button still takes its tap.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& /*recognizer*/) { return true; }

    // --- layer animations (Animation.h) ----------------------------------------
    void addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key);
    std::shared_ptr<LayerAnimation> animationForKey(const std::string& key) const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    // The opacity and transform as shown: the model values unless a layer
    // animation is running or holds its final value.
    double presentationAlpha() const;
    gfx::AffineTransform presentationTransform() const;

    // --- responder chain ------------------------------------------------------
    Responder* nextResponder() const override;
    // A view controller sets itself as its root view's next responder.
    void setNextResponder(Responder* responder) { nextResponder_ = responder; }

protected:
    // Called after the bounds size changed (before layout): resizes subviews by
    // their autoresizing masks and marks layout as needed.
    virtual void boundsSizeDidChange(gfx::Size oldSize);
    // For a view that clips to its bounds with round corners, under a clip of whole
    // device pixels: draws what draw() would under the clip of the rounded bounds,
    // already cut to it, and returns true; or returns false, drawing nothing, to be
    // drawn under that clip.
    virtual bool drawCutToCorners(cairo_t* /*cr*/) { return false; }

private:
    friend class Window;
    friend class LayerAnimation;
    void detachFromSuperview(bool notify);
    void notifyWindowChange(Window* newWindow, bool before);
    void autoresizeSubview(View& sub, gfx::Size oldSize, gfx::Size newSize);
    // Draws this view and its subviews; `wholePixelClip` says the clip in force is
    // whole device pixels (or there is none), and without it the clip is looked at.
    void renderSubtree(cairo_t* cr, bool applyOwnGeometry);
    void renderSubtree(cairo_t* cr, bool applyOwnGeometry, bool wholePixelClip);
    // The shadow, then the background, less the parts `covered` (rects in bounds
    // coordinates that opaque subviews fill again).
    void drawDecorationBelow(cairo_t* cr, const std::vector<gfx::Rect>& covered);
    // Where opaque subviews will fill every device pixel of their frames anew, so the
    // background under them need not be filled.
    std::vector<gfx::Rect> coveredBySubviews(cairo_t* cr, bool wholePixelClip) const;
    void drawBorder(cairo_t* cr);
    gfx::AffineTransform toSuperviewTransform() const;

    gfx::Point center_;
    gfx::Rect bounds_;
    gfx::AffineTransform transform_;
    double alpha_ = 1;
    bool hidden_ = false;
    bool opaque_ = false;
    int tag_ = 0;
    bool clipsToBounds_ = false;
    gfx::Color backgroundColor_ = gfx::Color::clear();
    gfx::Color tintColor_ = gfx::Color(0, 122 / 255.0, 1.0, 1.0);
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    gfx::Color borderColor_ = gfx::Color::black();
    gfx::Color shadowColor_ = gfx::Color::black();
    gfx::Size shadowOffset_{0, -3};
    double shadowOpacity_ = 0;
    double shadowRadius_ = 3;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool exclusiveTouch_ = false;
    std::string accessibilityLabel_;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    bool needsLayout_ = true;
    // A view below this one needs layout. Set on every ancestor of a view marked, so a
    // view whose flag is clear has nothing to lay out below it.
    bool subtreeNeedsLayout_ = true;
    void markAncestorsForLayout();
    bool needsDisplay_ = true;
    unsigned autoresizingMask_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool translatesMask_ = true;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::map<std::string, std::shared_ptr<LayerAnimation>> animations_;
    Responder* nextResponder_ = nullptr;
    std::unique_ptr<ConstraintLayout> constraints_;
};

}  // namespace ui
