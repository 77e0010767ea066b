/*
 * Builds a camera screen with two states, live and still, and switches between them by hiding
 * views. Loading the view starts a capture session if there is a back camera, then lays out the
 * preview, the still picture over it and two control bars that share one place. The shutter takes
 * a picture from the session and shows it; from there the user goes back to the live state or
 * hands the picture to onTaken. The session is not stopped on the way, so retaking needs no
 * restart.
 */
#include "platform/media/CameraCaptureScreen.h"

#include "platform/base/Clock.h"
#include "platform/media/CapturePreviewView.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace media {

namespace {

std::shared_ptr<ui::Button> textButton(const char* title, gfx::Rect frame, std::function<void()> action) {
    auto b = ui::Button::withType(ui::ButtonType::Custom);
    b->setTitle(title);
    b->setTitleColor(gfx::Color::white());
    b->setFrame(frame);
    // The button's handler takes over the action, so what the action captures lives as long as the
    // handler does.
    b->addTarget(ui::ControlEventTouchUpInside, [action = std::move(action)](ui::Control&) { action(); });
    return b;
}

}  // namespace

void CameraCaptureScreen::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(gfx::Color::black());
    const gfx::Size size = root->bounds().size;
    const double barHeight = 96;
    // The buttons belong to views this screen holds, so a strong pointer in their actions would
    // keep the screen alive for good. shared_from_this requires that a shared_ptr already owns the
    // screen.
    std::weak_ptr<CameraCaptureScreen> weak = std::static_pointer_cast<CameraCaptureScreen>(shared_from_this());
    auto cancel = [weak] {
        // The locked pointer keeps the screen alive through the callback, even if the owner drops
        // it there. onCancel is looked up at the tap, so it may be set after loading.
        if (auto self = weak.lock(); self && self->onCancel) self->onCancel();
    };

    session_ = std::make_shared<CaptureSession>();
    // With no back camera the session gets no inputs and is not started, which is what hasCamera()
    // reports later.
    if (auto camera = CaptureDevice::defaultVideoDevice()) {
        session_->addInput(camera);
        session_->addInput(CaptureDevice::defaultAudioDevice());
        session_->startRunning();
    }
    preview_ = std::make_shared<CapturePreviewView>(session_, gfx::Rect{0, 0, size.width, size.height - barHeight});
    preview_->setVideoGravity(CapturePreviewView::VideoGravity::ResizeAspectFill);
    root->addSubview(preview_);
    // Takes the preview's frame and fill mode so that the still covers the same area as the live
    // picture.
    stillView_ = std::make_shared<ui::ImageView>(preview_->frame());
    stillView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    stillView_->setClipsToBounds(true);
    stillView_->setHidden(true);
    root->addSubview(stillView_);

    liveControls_ = std::make_shared<ui::View>(gfx::Rect{0, size.height - barHeight, size.width, barHeight});
    liveControls_->addSubview(textButton(kCancelTitle, {10, 30, 60, 36}, cancel));
    // Must come after the session has been started above, since hasCamera() asks whether it is
    // running. The choice between shutter and label is made once, at loading.
    if (hasCamera()) {
        // A 66-point button centred in the 96-point bar: (96 - 66) / 2 = 15 from the top. The
        // corner radius of 33 is half its side, which makes it round.
        auto shutter = textButton(kShutterTitle, {size.width / 2 - 33, 15, 66, 66}, [weak] {
            if (auto self = weak.lock()) self->takePicture();
        });
        shutter->setBorderWidth(4);
        shutter->setBorderColor(gfx::Color::white());
        shutter->setCornerRadius(33);
        liveControls_->addSubview(shutter);
    } else {
        auto label = std::make_shared<ui::Label>(gfx::Rect{0, size.height / 2 - 80, size.width, 40});
        label->setText(SyntheticCamera::kNoCamera);
        label->setTextColor(gfx::Color::white());
        label->setTextAlignment(gfx::TextAlignment::Center);
        root->addSubview(label);
    }
    root->addSubview(liveControls_);

    stillControls_ = std::make_shared<ui::View>(liveControls_->frame());
    stillControls_->addSubview(textButton(kRetakeTitle, {10, 30, 60, 36}, [weak] {
        if (auto self = weak.lock()) self->showStill(false);
    }));
    stillControls_->addSubview(textButton(kUseTitle, {size.width - 110, 30, 100, 36}, [weak] {
        auto self = weak.lock();
        // Does nothing unless a picture is held and a receiver is set.
        if (self && self->onTaken && self->still_) self->onTaken(self->still_);
    }));
    stillControls_->setHidden(true);
    root->addSubview(stillControls_);
}

void CameraCaptureScreen::takePicture() {
    // Covers direct calls, including one before the view is loaded, when there is no session yet.
    if (!hasCamera()) return;
    still_ = session_->currentPicture();
    // When the session has no picture to give, the live state stays and the shutter can be pressed
    // again.
    if (still_) showStill(true);
}

bool CameraCaptureScreen::closeOverlay() {
    // liveControls_ is null until the view has loaded. False means nothing was cancelled, which is
    // also the answer while a still is shown.
    if (!liveControls_ || liveControls_->isHidden() || !onCancel) return false;
    onCancel();
    return true;
}

void CameraCaptureScreen::showStill(bool on) {
    // Clearing the picture first makes the line below set a null image, so the view lets go of the
    // old one too.
    if (!on) still_.reset();
    stillView_->setImage(still_);
    stillView_->setHidden(!on);
    stillControls_->setHidden(!on);
    liveControls_->setHidden(on);
}

}  // namespace media
