/*
 * Shows an image behind a crop frame and turns pans and pinches into an offset and a scale.
 * Gesture handlers call beginTransform, then panBy or pinchBy for each step, then endTransform,
 * which moves the image back over the frame. The image's rectangle is not stored: imageRect works
 * it out from the offset, the scale and the covering size. Both the drawing and done use that
 * rectangle, so the exported part matches what the frame showed. Either button ends in the done
 * callback.
 */
#include "platform/ui/ImageCropViewController.h"

#include <algorithm>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"

namespace ui {

class ImageCropViewController::CropView : public View {
public:
    explicit CropView(ImageCropViewController* owner) : View(Screen::main().bounds()), owner_(owner) {
        setBackgroundColor(gfx::Color::black());
    }
    std::string className() const override { return "ImageCropView"; }
    void draw(cairo_t* cr, const gfx::Rect&) override {
        if (!owner_) return;
        const gfx::Rect crop = owner_->cropRect();
        if (const auto& image = owner_->shownImage()) image->draw(cr, owner_->imageRect());
        // Dim everything outside the frame.
        const gfx::Rect b = bounds();
        // Both rectangles form one path. A point inside the frame lies in two of them, an even
        // count, and stays clear; a point outside lies in one and is dimmed. The winding rule
        // would dim the frame too.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
        cairo_rectangle(cr, crop.minX(), crop.minY(), crop.width(), crop.height());
        gfx::Color::black().withAlpha(0.6).setSource(cr);
        cairo_fill(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_line_width(cr, 1);
        // A line of width 1 is centred on its path, so the half-point inset keeps it inside the
        // frame. For a frame from 0 to 320 the path runs from 0.5 to 319.5 and the ink from 0 to
        // 320.
        cairo_rectangle(cr, crop.minX() + 0.5, crop.minY() + 0.5, crop.width() - 1, crop.height() - 1);
        gfx::Color::white().setSource(cr);
        cairo_stroke(cr);
    }
    ImageCropViewController* owner_;
};

ImageCropViewController::ImageCropViewController() {
    // Made here, not in viewDidLoad, so that saveButton() and cancelButton() are usable before the
    // view loads.
    saveButton_ = BarButtonItem::withTitle("选取", BarButtonItemStyle::Done, [this](BarButtonItem&) { done(); });
    cancelButton_ = BarButtonItem::withTitle("取消", BarButtonItemStyle::Plain, [this](BarButtonItem&) { cancel(); });
}

void ImageCropViewController::loadView() { setView(std::make_shared<CropView>(this)); }

void ImageCropViewController::viewDidLoad() {
    auto v = view();
    const gfx::Rect b = v->bounds();
    toolbar_ = std::make_shared<Toolbar>(gfx::Rect{0, b.height() - Toolbar::kHeight, b.width(), Toolbar::kHeight});
    toolbar_->setBarTintColor(gfx::Color::black().withAlpha(0.7));
    toolbar_->setTintColor(gfx::Color::white());
    v->addSubview(toolbar_);
    // The flexible space pushes the two buttons to opposite ends.
    toolbar_->setItems({cancelButton_, BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace), saveButton_});

    // The recognisers only translate fingers into the scriptable calls.
    auto pan = std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& g) {
        auto& p = static_cast<PanGestureRecognizer&>(g);
        const gfx::Point t = p.translationInView(view().get());
        if (g.state() == GestureRecognizer::State::Began) {
            lastPan_ = {};
            beginTransform();
        }
        if (g.state() == GestureRecognizer::State::Began || g.state() == GestureRecognizer::State::Changed) {
            // The translation is a running total while panBy takes steps: totals of 10, 25 and 30
            // become steps of 10, 15 and 5.
            panBy(t.x - lastPan_.x, t.y - lastPan_.y);
            lastPan_ = t;
        }
        if (g.state() == GestureRecognizer::State::Ended || g.state() == GestureRecognizer::State::Cancelled)
            endTransform();
    });
    auto pinch = std::make_shared<PinchGestureRecognizer>([this](GestureRecognizer& g) {
        auto& p = static_cast<PinchGestureRecognizer&>(g);
        if (g.state() == GestureRecognizer::State::Began) {
            lastPinch_ = 1;
            beginTransform();
        }
        if (g.state() == GestureRecognizer::State::Began || g.state() == GestureRecognizer::State::Changed) {
            // The pinch scale is also a running total: 1.2 then 1.5 gives factors 1.2 and 1.25,
            // whose product is 1.5. The test avoids dividing by zero.
            if (lastPinch_ > 0) pinchBy(p.scale() / lastPinch_);
            lastPinch_ = p.scale();
        }
        if (g.state() == GestureRecognizer::State::Ended || g.state() == GestureRecognizer::State::Cancelled)
            endTransform();
    });
    v->addGestureRecognizer(pan);
    v->addGestureRecognizer(pinch);
}

void ImageCropViewController::setCropSize(gfx::Size size) {
    cropSize_ = size;
    redraw();
}

void ImageCropViewController::setSourceImage(std::shared_ptr<gfx::Image> image) {
    sourceImage_ = std::move(image);
    redraw();
}

void ImageCropViewController::setPreviewImage(std::shared_ptr<gfx::Image> image) {
    previewImage_ = std::move(image);
    redraw();
}

void ImageCropViewController::reset(bool) {
    scale_ = 1;
    offset_ = {};
    redraw();
}

gfx::Rect ImageCropViewController::cropRect() const {
    const gfx::Rect b =
        isViewLoaded() ? const_cast<ImageCropViewController*>(this)->view()->bounds() : Screen::main().bounds();
    // The frame is centred in the space above the toolbar. With a 400 by 844 view, a toolbar 44
    // high and a 320 square, usable is 800 and the frame starts at 40, 240.
    const double usable = b.height() - Toolbar::kHeight;
    const double w = std::min(cropSize_.width, b.width());
    const double h = std::min(cropSize_.height, usable);
    return {b.midX() - w / 2, usable / 2 - h / 2, w, h};
}

double ImageCropViewController::coverScale() const {
    const auto& image = shownImage();
    // Without an image, or with an empty one, 1 avoids a division by zero.
    if (!image || image->size().width <= 0 || image->size().height <= 0) return 1;
    const gfx::Rect crop = cropRect();
    // The larger ratio makes both sides reach the frame. A 640 by 480 image in a 320 square gives
    // 0.5 and 0.667; 0.667 makes it about 427 by 320, where 0.5 would leave it 240 high.
    return std::max(crop.width() / image->size().width, crop.height() / image->size().height);
}

gfx::Rect ImageCropViewController::imageRect() const {
    const auto& image = shownImage();
    const gfx::Rect crop = cropRect();
    if (!image) return crop;
    const double s = coverScale() * scale_;
    const double w = image->size().width * s, h = image->size().height * s;
    return {crop.midX() + offset_.x - w / 2, crop.midY() + offset_.y - h / 2, w, h};
}

void ImageCropViewController::beginTransform() {
    // Pan and pinch share this flag, so a pinch that begins during a pan does not call the start
    // hook again.
    if (transforming_) return;
    transforming_ = true;
    startTransformHook();
}

// No limit applies during the drag; the image may leave the frame until endTransform settles it.
void ImageCropViewController::panBy(double dx, double dy) {
    offset_.x += dx;
    offset_.y += dy;
    redraw();
}

void ImageCropViewController::pinchBy(double factor) {
    // Written as a negation so that NaN is refused as well.
    if (!(factor > 0)) return;
    // The offset follows the clamped scale, not the raw factor. At scale 2 with maximum 3, a
    // factor of 2 gives 3, a ratio of 1.5, and an offset of 40 becomes 60. At the limit the ratio
    // is 1 and nothing moves.
    const double next = std::clamp(scale_ * factor, minimumScale_, maximumScale_);
    // Scale about the frame's centre: the offset grows with the image.
    offset_.x *= next / scale_;
    offset_.y *= next / scale_;
    // Must come after both offset lines, which divide by the old scale.
    scale_ = next;
    redraw();
}

void ImageCropViewController::endTransform() {
    if (!transforming_) return;
    transforming_ = false;
    const gfx::Rect crop = cropRect();
    const gfx::Rect img = imageRect();
    auto settle = [](double offset, double imageSide, double cropSide) {
        if (imageSide <= cropSide) return 0.0;  // smaller than the frame: centred
        // The furthest the centre may move before an edge enters the frame. An image 480 wide in a
        // 320 frame has a limit of 80, so an offset of 120 settles at 80, edge on edge.
        const double limit = (imageSide - cropSide) / 2;
        return std::clamp(offset, -limit, limit);
    };
    offset_.x = settle(offset_.x, img.width(), crop.width());
    offset_.y = settle(offset_.y, img.height(), crop.height());
    redraw();
    // Called last, so a subclass sees the settled position.
    endTransformHook();
}

void ImageCropViewController::done() {
    const auto& image = shownImage();
    // With nothing to crop, the callback hears a cancel.
    if (!image) return cancel();
    const gfx::Rect crop = cropRect();
    const gfx::Rect img = imageRect();
    auto cropped = gfx::Image::drawn(
        crop.size,
        [&](cairo_t* cr) {
            // Moves the frame's corner to the origin of the new picture and keeps the image's size
            // and relative place.
            image->draw(cr, {img.minX() - crop.minX(), img.minY() - crop.minY(), img.width(), img.height()});
        },
        Screen::main().scale());
    if (doneCallback_) doneCallback_(cropped, false);
}

void ImageCropViewController::cancel() {
    if (doneCallback_) doneCallback_(nullptr, true);
}

void ImageCropViewController::redraw() {
    // Setters may run before the view is loaded; there is nothing to repaint then, and the first
    // draw reads the current values.
    if (isViewLoaded()) view()->setNeedsDisplay();
}

}  // namespace ui
