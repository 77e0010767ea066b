/*
 * Builds the callout bubble a selected annotation view carries as a subview, and paints the pin
 * with cairo. Selecting rebuilds the bubble from the annotation's present title; deselecting,
 * which prepareForReuse also does, takes it away. The bubble is placed from the view's bounds at
 * that moment, so the view needs its size before it is selected.
 */
#include "platform/device/AnnotationView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/graphics/Font.h"

namespace device {

AnnotationView::AnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier)
    : annotation_(std::move(annotation)), reuseIdentifier_(std::move(reuseIdentifier)) {}

void AnnotationView::setSelected(bool selected) {
    selected_ = selected;
    if (callout_) {
        callout_->removeFromSuperview();
        callout_.reset();
    }
    // The old bubble is already gone here, so a view that does not qualify still counts as
    // selected but shows nothing.
    if (!selected || !canShowCallout || !annotation_ || annotation_->title().empty()) return;
    callout_ = std::make_shared<ui::Label>();
    callout_->setText(annotation_->title());
    callout_->setFont(gfx::Font::systemFont(14));
    callout_->setTextAlignment(gfx::TextAlignment::Center);
    callout_->setBackgroundColor(gfx::Color::white());
    callout_->setBorderColor(gfx::Color::fromRGB(160, 160, 160));
    callout_->setBorderWidth(0.5);
    callout_->setCornerRadius(6);
    callout_->setClipsToBounds(true);
    callout_->sizeToFit();
    const gfx::Size text = callout_->bounds().size;
    const double w = text.width + 20, h = std::max(30.0, text.height + 12);
    // For text 60 by 17 over a view 20 wide, w is 80 and h is 30, giving the frame {-30, -34, 80,
    // 30}: centred, with a 4 point gap above the view.
    callout_->setFrame({(bounds().size.width - w) / 2, -h - 4, w, h});
    addSubview(callout_);
}

PinAnnotationView::PinAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier)
    : AnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
    setFrame({0, 0, kWidth, kHeight});
}

void PinAnnotationView::draw(cairo_t* cr, const gfx::Rect&) {
    // With kWidth 20, r is 8: the head spans y 1 to 17, and covers the top of the stem, which
    // starts at 16 and is drawn first.
    const double r = kWidth / 2 - 2;
    static const double colours[3][3] = {{0.9, 0.2, 0.2}, {0.2, 0.75, 0.3}, {0.6, 0.3, 0.85}};
    const double* c = colours[std::clamp(static_cast<int>(pinColor), 0, 2)];
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, kWidth / 2, r * 2);
    cairo_line_to(cr, kWidth / 2, kHeight);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, c[0], c[1], c[2]);
    cairo_arc(cr, kWidth / 2, r + 1, r, 0, 2 * M_PI);
    // Keeps the circle as the current path, so the stroke below can outline it.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_arc(cr, kWidth / 2 - 2.5, r - 1.5, 2.5, 0, 2 * M_PI);
    cairo_fill(cr);
}

}  // namespace device
