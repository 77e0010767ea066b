/*
 * Shows one picture and turns three gestures on the viewer into zoom, movement and dismissal. A
 * pinch changes the image's transform and scale_ together; a pan reads scale_ to choose between
 * recentring the picture and moving it within limits. A tap or closeOverlay runs slideAway, whose
 * animation ends by asking the delegate for removal. Both pinch and pan reset their recogniser
 * after use, so each call handles only the step since the last.
 */
#include "frame/views/ScanImageView.h"

#include "platform/ui/Animation.h"

namespace frame {

ScanImageView::ScanImageView(const gfx::Rect& frame, std::weak_ptr<ScanImageDelegate> delegate)
    : ui::View(frame), delegate_(std::move(delegate)) {
    setBackgroundColor(gfx::Color::black());
    imageV_ = std::make_shared<ui::ImageView>(bounds());
    imageV_->setBackgroundColor(gfx::Color::black());
    imageV_->setContentMode(ui::ContentMode::ScaleAspectFit);
    addSubview(imageV_);
    setUserInteractionEnabled(true);
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) { tap(g); }));
    addGestureRecognizer(std::make_shared<ui::PinchGestureRecognizer>(
        [this](ui::GestureRecognizer& g) { pinchGesture(static_cast<ui::PinchGestureRecognizer&>(g)); }));
    addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>(
        [this](ui::GestureRecognizer& g) { panGes(static_cast<ui::PanGestureRecognizer&>(g)); }));
}

// The new view goes in as it is: the fit mode and background the constructor gave the first one
// are not carried over. The gestures sit on the viewer and keep working.
void ScanImageView::setImageV(std::shared_ptr<ui::ImageView> imageView) {
    if (imageV_) imageV_->removeFromSuperview();
    imageV_ = std::move(imageView);
    if (imageV_) addSubview(imageV_);
}

void ScanImageView::pinchGesture(ui::PinchGestureRecognizer& recognizer) {
    if (recognizer.state() == ui::GestureRecognizer::State::Changed) {
        const float s = static_cast<float>(recognizer.scale());
        // Steps of 1.2 and 1.3 bring scale_ to 1.56; another 1.3 would make about 2.03, so that
        // step is dropped whole and 1.56 stays. There is no lower limit.
        if (s * scale_ < 2.0f) {
            scale_ = s * scale_;
            imageV_->setTransform(imageV_->transform().scaled(s, s));
        }
    }
    // Reset even after a refused step, or that step would be counted again in the next one.
    recognizer.setScale(1.0);
}

void ScanImageView::panGes(ui::PanGestureRecognizer& recognizer) {
    if (scale_ <= 1.0f) {
        const gfx::Point middle = bounds().center();
        auto image = imageV_;
        ui::animate(0.1, [image, middle] {
            image->setTransform(gfx::AffineTransform::identity());
            image->setCenter(middle);
        });
        return;
    }
    const auto state = recognizer.state();
    if (state != ui::GestureRecognizer::State::Began && state != ui::GestureRecognizer::State::Changed) return;
    const gfx::Point t = recognizer.translationInView(this);
    imageV_->setTransform(imageV_->transform().translated(t.x, t.y));
    const gfx::Rect f = imageV_->frame();
    double x = f.x(), y = f.y();
    const double w = f.width(), h = f.height();
    const double W = bounds().width(), H = bounds().height();
    // In a viewer 320 wide, a picture 480 wide may have x from -160 to 0. Dragged left to -200,
    // its right edge is at 280, so x becomes 320 - 480 = -160.
    if (t.x > 0 && x > 0)
        x = 0;
    else if (t.x < 0 && x + w < W)
        x = W - w;
    if (t.y > 0 && y > 0)
        y = 0;
    else if (y + h < H)
        y = H - h;
    // Moved through the centre: setting the frame of a zoomed view would change its
    // bounds instead of its place.
    const gfx::Point c = imageV_->center();
    // The centre moves by the same amount as the corner: from -200 to -160 is 40 to the right.
    const gfx::Point moved{c.x + (x - f.x()), c.y + (y - f.y())};
    imageV_->setCenter(moved);
    auto image = imageV_;
    ui::animate(0.1, 0.1, [image, moved] { image->setCenter(moved); });
    recognizer.setTranslation({0, 0}, this);
}

void ScanImageView::tap(ui::GestureRecognizer&) { slideAway(); }

bool ScanImageView::closeOverlay() {
    // Already on its way down: nothing more to do.
    if (frame().minY() < frame().height()) slideAway();
    return true;
}

void ScanImageView::slideAway() {
    const gfx::Rect f = frame();
    // The viewer may be gone when the animation ends, so the completion holds it weakly. The
    // delegate is looked up only then, too.
    std::weak_ptr<ui::View> weak = weak_from_this();
    ui::animate(
        0.3,
        [this, f] {
            // A top edge equal to the height puts the viewer just below its old place, and is what
            // closeOverlay tests for.
            setFrame({f.x(), f.height(), f.width(), f.height()});
        },
        [weak](bool) {
            auto self = std::static_pointer_cast<ScanImageView>(weak.lock());
            if (!self) return;
            if (auto d = self->delegate()) d->RemoveView();
        });
}

}  // namespace frame
