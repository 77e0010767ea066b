// MediaSettingViewController: "多媒体时长设置", two sliders for the longest voice
// answer (10 to 120 s) and the longest video answer (2 to 60 s). A slider below
// its floor snaps back to it; every move is stored at once in the user defaults as
// whole seconds ("__audioTimeKey", "__videoTimekey"), where the recorders read the
// limit when they start. With nothing stored each slider starts half way.
//
// A base screen pushed by its presenter; main thread only.
#pragma once

#include <memory>

#include "frame/views/RootViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"

namespace homework {

class MediaSettingViewController : public frame::RootViewController {
public:
    static constexpr int kAudioSliderTag = 1210;
    static constexpr int kVideoSliderTag = 1211;

    std::string className() const override { return "MediaSettingViewController"; }
    void viewDidLoad() override;

    void audioAction(ui::Slider& slider);
    void videoAction(ui::Slider& slider);

    const std::shared_ptr<ui::Slider>& audioSlider() const { return audioSlider_; }
    const std::shared_ptr<ui::Slider>& videoSlider() const { return videoSlider_; }
    const std::shared_ptr<ui::Label>& currentAudioLengthLabel() const { return currentAudioLengthLabel_; }
    const std::shared_ptr<ui::Label>& currentVideoLengthLabel() const { return currentVideoLengthLabel_; }

private:
    std::shared_ptr<ui::Slider> audioSlider_, videoSlider_;
    std::shared_ptr<ui::Label> currentAudioLengthLabel_, currentVideoLengthLabel_;
    float audioMaxTime_ = 120;
    float videoMaxTime_ = 60;
};

}  // namespace homework
