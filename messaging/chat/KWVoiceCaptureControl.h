// KWVoiceCaptureControl: the full-screen overlay shown while a voice message is
// recorded: a dark 160 x 160 panel with a microphone picture that follows the level,
// the countdown of the last ten seconds, the hint to slide up to cancel, the red
// release-to-cancel panel and the too-short notice. It ticks every 0.02 s, stops the
// recording by itself past 60 s and then reports the limit to its delegate, once.
//
// Made per recording by the chat screen, which keeps it and removes it; it removes
// itself when cancelled or when the application goes to the background. Main thread
// only; the delegate is held weakly.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "messaging/chat/KWVoiceRecorder.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace base {
class Timer;
}

class KWVoiceCaptureControlDelegate {
public:
    virtual ~KWVoiceCaptureControlDelegate() = default;
    virtual void KWVoiceCaptureControlTimeout(bool successfully, double duration,
                                              const std::optional<std::string>& wavData) = 0;
};

class KWVoiceCaptureControl : public ui::View, public KWVoiceRecorderDelegate {
public:
    // Tags of the panels, for scripts and tests.
    static constexpr int kContentTag = 1100, kCancelTag = 1101, kShortTag = 1102, kCountdownTag = 1103;
    static constexpr double kLimit = 60;

    explicit KWVoiceCaptureControl(const gfx::Rect& frame);
    ~KWVoiceCaptureControl() override;
    std::string className() const override { return "KWVoiceCaptureControl"; }

    void setDelegate(std::weak_ptr<KWVoiceCaptureControlDelegate> d) { delegate_ = std::move(d); }
    double duration() const { return duration_; }
    const std::optional<std::string>& wavAudioData() const { return wavAudioData_; }
    const std::shared_ptr<ui::View>& contentView() const { return content_; }
    const std::shared_ptr<ui::ImageView>& microPhoneView() const { return microphone_; }
    const std::shared_ptr<ui::Label>& escapeTimeLabel() const { return escapeTime_; }
    const std::shared_ptr<ui::Label>& TextLabel() const { return hint_; }
    const std::shared_ptr<ui::View>& recordCancelView() const { return cancel_; }
    float seconds() const { return seconds_; }

    // Asks for the microphone, shows the overlay on the key window and records.
    void startRecord();
    // Ends the recording and keeps (and returns) what it gave; the overlay stays.
    std::optional<std::string> stopRecord();
    // Throws the recording away and removes the overlay.
    void cancelRecord();
    void showCancelView();
    void hideCancelView();
    void showMsgShortView();
    void setEscapeTime(int seconds);
    void scheduleOperarion();
    void handleAppSuspend() { cancelRecord(); }

    void KWVoiceAudioRecorderDidFinishRecording(bool successfully) override;

private:
    void createCancelView();
    void stopTimer();
    void beginRecording();

    std::weak_ptr<KWVoiceCaptureControlDelegate> delegate_;
    double duration_ = 0;
    std::optional<std::string> wavAudioData_;
    std::shared_ptr<ui::View> content_, cancel_, short_;
    std::shared_ptr<ui::ImageView> microphone_;
    std::shared_ptr<ui::Label> escapeTime_, hint_;
    std::shared_ptr<KWVoiceRecorder> myRecorder_;
    std::shared_ptr<base::Timer> timer_;
    float seconds_ = 0;
    // Set by the tick that ended the recording at the limit: only that end is
    // reported as the limit, so a release just before it cannot send twice.
    bool stoppedByLimit_ = false;
    base::NotificationCenter::Token backgroundToken_;
};
