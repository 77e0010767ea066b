/*
 * Builds the subviews once and afterwards changes them in place. Three looks share the middle of
 * the overlay: the microphone beside a level image (setProgress), one wider image alone
 * (setBackimage) and countdown digits (setRemainTime). The first two swap pictures on the same two
 * image views, while the countdown hides those views until hiddenRemainTime() brings them back.
 * voiceName_ and volumeName_ are written along with each picture, so the name accessors match what
 * was last set.
 */
#include "homework/RecoderShowView.h"

#include <cstdio>

#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace homework {

namespace {
// Taken off the screen height in build(): a screen 568 high gives an overlay 504 high, with its
// centre at y = 252.
constexpr double kNavigationAndStatus = 44 + 20;
}

std::shared_ptr<RecoderShowView> RecoderShowView::shareRecoderView() {
    static const std::shared_ptr<RecoderShowView> view = [] {
        // moveToKeyWindow() uses shared_from_this(), which needs an owning shared_ptr, so building
        // and attaching happen here and not in the constructor.
        auto made = std::make_shared<RecoderShowView>();
        made->build();
        made->moveToKeyWindow();
        return made;
    }();
    return view;
}

RecoderShowView::RecoderShowView() = default;

void RecoderShowView::build() {
    const gfx::Size screen = ui::Screen::main().bounds().size;
    setFrame({0, 0, screen.width, screen.height - kNavigationAndStatus});
    setTag(kTag);
    setHidden(true);
    const gfx::Point c{frame().size.width / 2, frame().size.height / 2};

    box_ = std::make_shared<ui::View>(gfx::Rect{0, 0, 200, 200});
    box_->setCenter(c);
    box_->setBackgroundColor(gfx::Color::black());
    box_->setAlpha(0.4);
    box_->setCornerRadius(10);
    addSubview(box_);

    voiceImageView_ = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, 60, 100});
    voiceImageView_->setCenter({c.x - 20, c.y});
    voiceName_ = "v.png";
    voiceImageView_->setImage(gfx::Image::named(voiceName_));
    addSubview(voiceImageView_);

    volumeImageView_ = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, 30, 100});
    volumeImageView_->setCenter({c.x + 30, c.y});
    volumeName_ = "voice1.png";
    volumeImageView_->setImage(gfx::Image::named(volumeName_));
    addSubview(volumeImageView_);

    titleLabel_ = std::make_shared<ui::Label>(gfx::Rect{0, 0, 165, 30});
    titleLabel_->setCenter({c.x, c.y + 80});
    titleLabel_->setTag(kTitleTag);
    titleLabel_->setTextColor(gfx::Color::white());
    titleLabel_->setFont(gfx::Font::boldSystemFont(15));
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setCornerRadius(5);
    titleLabel_->setText("松开发送");
    addSubview(titleLabel_);

    timeLabel_ = std::make_shared<ui::Label>(gfx::Rect{0, 0, 150, 150});
    timeLabel_->setCenter(c);
    timeLabel_->setTag(kTimeTag);
    timeLabel_->setTextColor(gfx::Color::white());
    timeLabel_->setFont(gfx::Font::boldSystemFont(77));
    timeLabel_->setTextAlignment(gfx::TextAlignment::Center);
    timeLabel_->setCornerRadius(5);
    timeLabel_->setHidden(true);
    addSubview(timeLabel_);
}

void RecoderShowView::moveToKeyWindow() {
    ui::Window* key = ui::Window::keyWindow();
    // With no key window the overlay stays where it is; the next show() tries again.
    if (!key) return;
    if (window() != key) {
        auto self = std::static_pointer_cast<ui::View>(shared_from_this());
        removeFromSuperview();
        key->addSubview(self);
    }
    key->bringSubviewToFront(this);
}

void RecoderShowView::show() {
    moveToKeyWindow();
    setHidden(false);
    setAlpha(0.8);
}

void RecoderShowView::hide() {
    // The fade starts from full opacity, not from the 0.8 that show() sets. Both lambdas hold a
    // shared pointer, so the view outlives the animation.
    setAlpha(1.0);
    auto self = std::static_pointer_cast<RecoderShowView>(shared_from_this());
    ui::animate(
        0.5, [self] { self->setAlpha(0); },
        [self](bool) {
            // A show() while fading out wins: only a view still faded is hidden.
            if (self->alpha() == 0) self->setHidden(true);
        });
}

void RecoderShowView::setTitleString(const std::string& title, const gfx::Color& background) {
    titleLabel_->setText(title);
    titleLabel_->setBackgroundColor(background);
}

void RecoderShowView::setProgress(int level) {
    const gfx::Point c{frame().size.width / 2, frame().size.height / 2};
    voiceName_ = "v.png";
    voiceImageView_->setImage(gfx::Image::named(voiceName_));
    gfx::Rect f = voiceImageView_->frame();
    f.size.width = 60;
    voiceImageView_->setFrame(f);
    // Changing the width from 80 back to 60 keeps the frame's origin and so shifts the centre; it
    // is set again here.
    voiceImageView_->setCenter({c.x - 20, voiceImageView_->center().y});
    // The level is not clamped: 7 gives "voice7.png". The longest int takes 11 characters, 21
    // bytes with the rest of the name and the terminator, so 32 are enough.
    char name[32];
    std::snprintf(name, sizeof name, "voice%d.png", level);
    volumeName_ = name;
    volumeImageView_->setImage(gfx::Image::named(volumeName_));
}

void RecoderShowView::setRemainTime(int seconds, int totalSecond) {
    timeLabel_->setHidden(false);
    // Shows what is left, not what has passed: 54 of 60 seconds gives "6".
    timeLabel_->setText(std::to_string(totalSecond - seconds));
    voiceImageView_->setHidden(true);
    volumeImageView_->setHidden(true);
}

void RecoderShowView::hiddenRemainTime() {
    timeLabel_->setHidden(true);
    voiceImageView_->setHidden(false);
    volumeImageView_->setHidden(false);
}

// Swaps pictures but leaves the hidden flags alone, so during a countdown the new image stays out
// of sight until hiddenRemainTime(). setProgress() undoes the width, the position and the emptied
// volume image.
void RecoderShowView::setBackimage() {
    const gfx::Point c{frame().size.width / 2, frame().size.height / 2};
    voiceName_ = "voice_back.png";
    voiceImageView_->setImage(gfx::Image::named(voiceName_));
    gfx::Rect f = voiceImageView_->frame();
    f.size.width = 80;
    voiceImageView_->setFrame(f);
    voiceImageView_->setCenter(c);
    volumeName_.clear();
    volumeImageView_->setImage(nullptr);
}

}  // namespace homework
