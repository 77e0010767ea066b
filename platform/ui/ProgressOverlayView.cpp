/*
 * Covers one view with a spinner in a dark box and takes it away again, at once or after a fade.
 * showAddedTo() builds the overlay, adds the spinner and starts it; hide() marks the overlay as
 * leaving before any fade, so overlayFor() no longer finds it. Layout and drawing both derive from
 * boxRect(), which depends on the bounds and the label, so a change of label needs both.
 */
#include "platform/ui/ProgressOverlayView.h"

#include <algorithm>

#include "platform/graphics/TextLayout.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Painter.h"

namespace ui {

namespace {
const gfx::Font& labelFont() {
    static const gfx::Font font = gfx::Font::boldSystemFont(16);
    return font;
}
}  // namespace

ProgressOverlayView::ProgressOverlayView(const gfx::Rect& frame) : View(frame) {
    setBackgroundColor(gfx::Color::clear());
    spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
}

std::shared_ptr<ProgressOverlayView> ProgressOverlayView::showAddedTo(const std::shared_ptr<View>& view,
                                                                      bool animated) {
    // Takes the view's bounds, not its frame, as a subview is placed in its parent's own
    // coordinates.
    auto overlay = std::make_shared<ProgressOverlayView>(view->bounds());
    overlay->addSubview(overlay->spinner_);
    overlay->spinner_->startAnimating();
    view->addSubview(overlay);
    if (animated) {
        // Set outside the animation, so the fade starts from fully transparent.
        overlay->setAlpha(0);
        animate(kFadeDuration, [overlay] { overlay->setAlpha(1); });
    }
    overlay->setNeedsLayout();
    return overlay;
}

std::shared_ptr<ProgressOverlayView> ProgressOverlayView::overlayFor(const View& view) {
    const auto& subs = view.subviews();
    // Later subviews lie on top, so the search runs backwards. An overlay still fading out is
    // passed over.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (auto o = std::dynamic_pointer_cast<ProgressOverlayView>(*it); o && !o->hiding_) return o;
    }
    return nullptr;
}

bool ProgressOverlayView::hideFor(const View& view, bool animated) {
    auto o = overlayFor(view);
    if (!o) return false;
    o->hide(animated);
    return true;
}

void ProgressOverlayView::setLabelText(std::string text) {
    labelText_ = std::move(text);
    // A label makes the box taller and moves its top up, so the spinner must be placed anew as
    // well as the box redrawn.
    setNeedsLayout();
    setNeedsDisplay();
}

void ProgressOverlayView::hide(bool animated) {
    // Hiding is final: the flag is never cleared, and a second call, even one without animation,
    // leaves a running fade to finish.
    if (hiding_) return;
    hiding_ = true;
    spinner_->stopAnimating();
    if (!animated) {
        removeFromSuperview();
        return;
    }
    // The callbacks share ownership, keeping the overlay alive through the fade. This needs an
    // overlay held by a shared_ptr, as showAddedTo() makes it.
    auto self = std::static_pointer_cast<ProgressOverlayView>(shared_from_this());
    animate(
        kFadeDuration, [self] { self->setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
}

gfx::Rect ProgressOverlayView::boxRect() const {
    const gfx::Rect b = bounds();
    const gfx::Size text = gfx::TextLayout::lineSize(labelText_, labelFont());
    // In a view 320 wide, text of 400 asks for 432 but gets 300; draw() then cuts the tail to fit
    // 284.
    const double w = std::min(b.width() - 20, std::max(100.0, text.width + 32));
    const double h = labelText_.empty() ? 100 : 100 + text.height;
    return {b.midX() - w / 2, b.midY() - h / 2, w, h};
}

void ProgressOverlayView::layoutSubviews() {
    const gfx::Rect box = boxRect();
    // 50 below the top is the middle of the box without a label; with one, the extra height goes
    // below the spinner.
    spinner_->setCenter({box.midX(), box.minY() + 50});
}

void ProgressOverlayView::draw(cairo_t* cr, const gfx::Rect&) {
    const gfx::Rect box = boxRect();
    Painter::roundedRect(cr, box, 10);
    gfx::Color::black().withAlpha(0.8).setSource(cr);
    cairo_fill(cr);
    if (labelText_.empty()) return;
    const double h = gfx::TextLayout::lineSize(labelText_, labelFont()).height;
    // The label ends 16 above the box's bottom: with text 20 high the box is 120 and the line runs
    // from 84 to 104.
    gfx::TextLayout::drawText(cr, labelText_, {box.minX() + 8, box.maxY() - h - 16, box.width() - 16, h}, labelFont(),
                              gfx::Color::white(), gfx::TextAlignment::Center, gfx::LineBreakMode::TruncateTail, 1);
}

}  // namespace ui
