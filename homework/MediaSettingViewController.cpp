/*
 * Maps two sliders running from 0 to 1 onto whole seconds and keeps label and user defaults in
 * step with them. Opening the screen only reads: storedFraction() places each slider and the label
 * is worked out from it. Writing happens in moved(), which both slider actions share and which
 * differs between them only by the Limit and the maximum passed in.
 */
#include "homework/MediaSettingViewController.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/AppNames.h"
#include "platform/base/UserDefaults.h"

namespace homework {

namespace {

// The format must hold exactly one %d for the seconds; the floor is in seconds, not a slider
// fraction.
struct Limit {
    const char* key;
    const char* format;
    float floor;
};
constexpr Limit kAudio{frame::defaultsKey::kAudioTime, "设置音频录制时长 (%ds)", 10};
constexpr Limit kVideo{frame::defaultsKey::kVideoTime, "设置视频录制时长 (%ds)", 2};

std::string labelText(const Limit& limit, int seconds) {
    char text[96];
    std::snprintf(text, sizeof text, limit.format, seconds);
    return text;
}

// The slider's start: the stored seconds as a fraction of the maximum, else half way.
double storedFraction(const Limit& limit, float maximum) {
    // The floor is not applied here, and stored text that is no number counts as 0.
    const auto stored = base::UserDefaults::standard().string(limit.key);
    if (!stored) return 0.5;
    return static_cast<float>(std::atof(stored->c_str())) / maximum;
}

void moved(const Limit& limit, float maximum, ui::Slider& slider, ui::Label& label) {
    // The slider is corrected first so that label, stored value and knob agree. For audio, 0.05 *
    // 120 = 6 is below 10, so the slider goes to 10 / 120.
    if (static_cast<float>(slider.value()) * maximum < limit.floor) slider.setValue(limit.floor / maximum);
    // The cast drops the fraction: 0.51 * 120 = 61.2 is stored as 61, while the slider stays at
    // 0.51.
    const int seconds = static_cast<int>(static_cast<float>(slider.value()) * maximum);
    label.setText(labelText(limit, seconds));
    auto& defaults = base::UserDefaults::standard();
    defaults.set(limit.key, std::to_string(seconds));
    defaults.synchronize();
}

}  // namespace

void MediaSettingViewController::viewDidLoad() {
    frame::RootViewController::viewDidLoad();
    myNavBar_->setNavBar(6);
    myNavBar_->setNavBarTitle("多媒体时长设置");
    view()->setBackgroundColor(gfx::Color::white());
    audioMaxTime_ = 120;
    videoMaxTime_ = 60;
    const double width = view()->bounds().size.width;

    // Fills the label and slider members through references, so one body serves both rows. The
    // text is computed from the slider's value as read back, so it matches the knob.
    auto row = [&](double y, const Limit& limit, float maximum, int tag, std::shared_ptr<ui::Label>& label,
                   std::shared_ptr<ui::Slider>& slider) {
        label = std::make_shared<ui::Label>(gfx::Rect{20, y, width - 40, 30});
        label->setFont(gfx::Font::systemFont(16));
        view()->addSubview(label);
        slider = std::make_shared<ui::Slider>(gfx::Rect{20, y + 34, width - 40, 31});
        slider->setTag(tag);
        slider->setValue(storedFraction(limit, maximum));
        label->setText(labelText(limit, static_cast<int>(static_cast<float>(slider->value()) * maximum)));
        view()->addSubview(slider);
    };
    row(94, kAudio, audioMaxTime_, kAudioSliderTag, currentAudioLengthLabel_, audioSlider_);
    row(184, kVideo, videoMaxTime_, kVideoSliderTag, currentVideoLengthLabel_, videoSlider_);

    // Targets are attached after both rows exist and have their start values, so placing a slider
    // cannot reach moved() and store something. The weak pointer keeps the sliders, which the
    // screen owns, from owning the screen in turn.
    std::weak_ptr<MediaSettingViewController> weak =
        std::static_pointer_cast<MediaSettingViewController>(shared_from_this());
    audioSlider_->addTarget(this, ui::ControlEventValueChanged, [weak](ui::Control& c) {
        if (auto self = weak.lock()) self->audioAction(static_cast<ui::Slider&>(c));
    });
    videoSlider_->addTarget(this, ui::ControlEventValueChanged, [weak](ui::Control& c) {
        if (auto self = weak.lock()) self->videoAction(static_cast<ui::Slider&>(c));
    });
}

void MediaSettingViewController::audioAction(ui::Slider& slider) {
    moved(kAudio, audioMaxTime_, slider, *currentAudioLengthLabel_);
}

void MediaSettingViewController::videoAction(ui::Slider& slider) {
    moved(kVideo, videoMaxTime_, slider, *currentVideoLengthLabel_);
}

}  // namespace homework
