/*
 * Chooses one image and paints it fitted to the view: the current animation frame while an
 * animation runs, otherwise the highlighted image if that state is on and one is set, otherwise
 * the plain image. Measuring, drawing and the cut-corner path all ask displayedImage(), so they
 * follow the same choice. Animating keeps no frame counter; startAnimating() stores the clock's
 * time and the frame is worked out from the elapsed time on each query.
 */
#include "platform/ui/ImageView.h"

#include <cmath>

#include "platform/base/Clock.h"
#include "platform/ui/TimedDrawing.h"
#include "platform/ui/Painter.h"

namespace ui {

ImageView::ImageView() { setUserInteractionEnabled(false); }

ImageView::ImageView(const gfx::Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(std::shared_ptr<gfx::Image> image) : image_(std::move(image)) {
    setUserInteractionEnabled(false);
    if (image_) setFrame({0, 0, image_->size().width, image_->size().height});
}

void ImageView::setImage(std::shared_ptr<gfx::Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<gfx::Image> image) {
    highlightedImage_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool h) {
    highlighted_ = h;
    setNeedsDisplay();
}

void ImageView::startAnimating() {
    if (animationImages_.empty()) return;
    animating_ = true;
    animationStart_ = base::clock().now();
}

void ImageView::stopAnimating() { animating_ = false; }

bool ImageView::isAnimating() const {
    // animating_ stays true after the last repeat; the elapsed time alone ends a limited
    // animation.
    if (!animating_ || animationImages_.empty()) return false;
    if (repeatCount_ <= 0) return true;
    // Without a duration each image lasts a thirtieth of a second, so 15 images make a 0.5 second
    // cycle. displayedImage() must use the same rule.
    double cycle = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
    return base::clock().now() - animationStart_ < cycle * double(repeatCount_);
}

std::shared_ptr<gfx::Image> ImageView::displayedImage() const {
    if (isAnimating()) {
        noteTimedDrawing();
        size_t n = animationImages_.size();
        double cycle = animationDuration_ > 0 ? animationDuration_ : n / 30.0;
        double t = std::fmod(base::clock().now() - animationStart_, cycle);
        // With 2 images and a 1 second cycle, t = 0.6 gives 1.2 and so index 1. The bounds keep
        // rounding or a clock behind the start from leaving the vector.
        size_t i = std::min(n - 1, size_t(std::max(0.0, t / cycle * double(n))));
        return animationImages_[i];
    }
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

gfx::Size ImageView::sizeThatFits(gfx::Size) const {
    auto img = displayedImage();
    return img ? img->size() : gfx::Size{0, 0};
}

gfx::Size ImageView::intrinsicContentSize() const {
    auto img = displayedImage();
    return img ? img->size() : gfx::Size{kNoIntrinsicMetric, kNoIntrinsicMetric};
}

void ImageView::draw(cairo_t* cr, const gfx::Rect&) {
    if (auto img = displayedImage()) Painter::drawImage(cr, *img, bounds(), contentMode());
}

bool ImageView::drawCutToCorners(cairo_t* cr) {
    auto img = displayedImage();
    // Having no image counts as handled, since there is nothing to cut.
    return !img || Painter::drawImageCutToCorners(cr, *img, bounds(), contentMode(), cornerRadius());
}

}  // namespace ui
