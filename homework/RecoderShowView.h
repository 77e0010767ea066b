// RecoderShowView: the overlay shown while a voice answer is recorded: a dark box
// with the microphone, the volume level (1 to 10), a hint below and, in the last
// seconds, a countdown in place of the two images.
//
// One per process (shareRecoderView), made on first use and put on the key
// window; it is only ever shown and hidden. When another window has become the key
// window since (a new window, a test's fresh one), show() moves it there, so it
// always covers the screen in front. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace homework {

class RecoderShowView : public ui::View {
public:
    // Tags of the overlay and its parts, for tours.
    static constexpr int kTag = 1200;
    static constexpr int kTitleTag = 1201;
    static constexpr int kTimeTag = 1202;

    static std::shared_ptr<RecoderShowView> shareRecoderView();
    std::string className() const override { return "RecoderShowView"; }

    void show();
    void hide();
    void setTitleString(const std::string& title, const gfx::Color& background);
    void setProgress(int level);
    void setRemainTime(int seconds, int totalSecond);
    void hiddenRemainTime();
    void setBackimage();

    const std::shared_ptr<ui::ImageView>& voiceImageView() const { return voiceImageView_; }
    const std::shared_ptr<ui::ImageView>& volumeImageView() const { return volumeImageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    // The name of the image the volume view shows ("" when emptied).
    const std::string& volumeImageName() const { return volumeName_; }
    const std::string& voiceImageName() const { return voiceName_; }

    RecoderShowView();

private:
    void build();
    void moveToKeyWindow();

    std::shared_ptr<ui::View> box_;
    std::shared_ptr<ui::ImageView> voiceImageView_, volumeImageView_;
    std::shared_ptr<ui::Label> titleLabel_, timeLabel_;
    std::string volumeName_, voiceName_;
};

}  // namespace homework
