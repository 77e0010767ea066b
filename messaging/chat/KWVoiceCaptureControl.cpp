/*
 * A repeating 0.02 s timer drives the overlay: each tick adds to seconds_, refreshes the countdown
 * and the level picture, and stops the recording once the total passes kLimit. startRecord goes
 * through the permission check to beginRecording, which starts the timer and the shared recorder.
 * stopRecord and cancelRecord both stop the timer, but stopRecord collects the data and duration
 * and leaves the overlay in place. The recorder's finish callback then reads stoppedByLimit_ and
 * duration_ to decide whether the delegate hears of the limit.
 */
#include "messaging/chat/KWVoiceCaptureControl.h"

#include <cmath>

#include "messaging/kit/KWKitUtility.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Timer.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {

std::shared_ptr<gfx::Image> captureImage(const std::string& name) {
    return KWKitUtility::imageNamed(name, "Kestwin.bundle");
}

// Places the text at y 110 to 140 of a 160-point panel, 5 points in from each side, so it sits
// below the 60-point picture that ends at y 70.
std::shared_ptr<ui::Label> panelLabel(const std::string& key, const gfx::Color& background) {
    auto label = std::make_shared<ui::Label>(gfx::Rect{5, 110, 150, 30});
    label->setText(KWKitUtility::localized(key));
    label->setFont(gfx::Font::systemFont(13.5));
    label->setTextColor(gfx::Color::white());
    label->setBackgroundColor(background);
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setCornerRadius(4);
    return label;
}

}  // namespace

KWVoiceCaptureControl::KWVoiceCaptureControl(const gfx::Rect& frame) : ui::View(frame) {
    backgroundToken_ =
        base::NotificationCenter::shared().observe(ui::kApplicationDidEnterBackgroundNotification, nullptr,
                                                   [this](const base::Notification&) { handleAppSuspend(); });
    setBackgroundColor(gfx::Color::clear());
    // Centres the panel in the frame: a 320 x 480 frame puts it at (80, 160).
    content_ = std::make_shared<ui::View>(gfx::Rect{(frame.width() - 160) / 2, (frame.height() - 160) / 2, 160, 160});
    content_->setTag(kContentTag);
    content_->setBackgroundColor(gfx::Color(0, 0, 0, 0.7));
    content_->setCornerRadius(4);
    addSubview(content_);
    microphone_ = std::make_shared<ui::ImageView>(gfx::Rect{50, 10, 60, 60});
    microphone_->setImage(captureImage("voice_volume0"));
    content_->addSubview(microphone_);
    escapeTime_ = std::make_shared<ui::Label>(gfx::Rect{0, 75, 160, 30});
    escapeTime_->setTag(kCountdownTag);
    escapeTime_->setTextColor(gfx::Color::white());
    escapeTime_->setTextAlignment(gfx::TextAlignment::Center);
    escapeTime_->setHidden(true);
    content_->addSubview(escapeTime_);
    hint_ = panelLabel("slide_up_to_cancel_title", gfx::Color::clear());
    hint_->setCornerRadius(0);
    content_->addSubview(hint_);
    myRecorder_ = KWVoiceRecorder::defaultVoiceRecorder();
    seconds_ = 0;
    // Built after the microphone, countdown and hint, so the cancel panel lies over all three when
    // it is unhidden.
    createCancelView();
    // Writes "0" into the countdown and also unhides it, since 60 is not below 50; that is why the
    // label has to be hidden again afterwards.
    setEscapeTime(60);
    // Shown by the ticks once recording has started.
    escapeTime_->setHidden(true);
}

KWVoiceCaptureControl::~KWVoiceCaptureControl() { stopTimer(); }

void KWVoiceCaptureControl::createCancelView() {
    cancel_ = std::make_shared<ui::View>(content_->bounds());
    cancel_->setTag(kCancelTag);
    cancel_->setBackgroundColor(gfx::Color::black());
    auto picture = std::make_shared<ui::ImageView>(gfx::Rect{50, 10, 60, 60});
    picture->setImage(captureImage("voice_record_cancel"));
    cancel_->addSubview(picture);
    cancel_->addSubview(panelLabel("release_to_cancel_title", gfx::Color(1, 0, 0, 1)));
    cancel_->setHidden(true);
    content_->addSubview(cancel_);
}

void KWVoiceCaptureControl::startRecord() {
    // Recording goes on only when the grant is known before the request returns: a
    // first question answered later by the user records nothing, the next press does.
    auto answered = std::make_shared<std::optional<bool>>();
    // The holder is shared with the callback, so an answer that comes after this method has
    // returned still writes to live memory, though nothing reads it then.
    media::AudioSession::shared().requestRecordPermission([answered](bool granted) {
        *answered = granted;
        if (granted) return;
        base::DispatchQueue::main()->async([] {
            auto alert = std::make_shared<ui::AlertView>(
                KWKitUtility::localized("AccessRightTitle"), KWKitUtility::localized("speakerAccessRight"),
                std::weak_ptr<ui::AlertViewDelegate>{}, KWKitUtility::localized("OK"));
            alert->show();
        });
    });
    // No answer yet counts the same as a refusal.
    if (!answered->value_or(false)) return;
    beginRecording();
}

void KWVoiceCaptureControl::beginRecording() {
    // shared_from_this needs the control to be owned by a shared_ptr already, so this cannot run
    // from the constructor. Without a key window the recording still starts, just with no overlay
    // on screen.
    if (auto* window = ui::Window::keyWindow()) window->addSubview(shared_from_this());
    // Ends any earlier timer first; two running at once would advance seconds_ at double speed.
    stopTimer();
    std::weak_ptr<ui::View> weak = weak_from_this();
    // The timer holds the control weakly, so it does not keep the overlay alive, and a tick after
    // its destruction does nothing.
    timer_ = base::Timer::scheduled(0.02, true, [weak](base::Timer&) {
        if (auto self = std::static_pointer_cast<KWVoiceCaptureControl>(weak.lock())) self->scheduleOperarion();
    });
    // Cleared before the recorder starts, so a flag left from an earlier limit cannot mark this
    // recording's end as one.
    stoppedByLimit_ = false;
    myRecorder_->startRecordWithObserver(std::static_pointer_cast<KWVoiceCaptureControl>(shared_from_this()));
    // Runs the first tick at once, so the countdown and level picture are right before the timer
    // first fires.
    scheduleOperarion();
}

void KWVoiceCaptureControl::scheduleOperarion() {
    // Time is counted in ticks and not read from a clock, so 50 ticks make about one second.
    seconds_ += 0.02f;
    setEscapeTime(static_cast<int>(seconds_));
    const double v = myRecorder_->updateMeters();
    const char* picture = nullptr;
    // The bands split the level unevenly, with finer steps near the top: 0.72 gives voice_volume1
    // and 0.85 gives voice_volume3. A level of 0.1 or less, or above 1.0, matches none and the
    // last picture stays.
    if (v > 0.1 && v < 0.7)
        picture = "voice_volume0";
    else if (v >= 0.7 && v < 0.75)
        picture = "voice_volume1";
    else if (v >= 0.75 && v < 0.8)
        picture = "voice_volume2";
    else if (v >= 0.8 && v < 0.9)
        picture = "voice_volume3";
    else if (v >= 0.9 && v <= 1.0)
        picture = "voice_volume4";
    if (picture) microphone_->setImage(captureImage(picture));
    if (seconds_ > kLimit) {
        // Must be set before stopRecord, because the recorder may report the finish while that
        // call is still running.
        stoppedByLimit_ = true;
        stopRecord();
    }
}

void KWVoiceCaptureControl::setEscapeTime(int seconds) {
    // Seconds 50 to 59 show 10 down to 1, and 60 shows 0; anything earlier hides the label.
    if (seconds >= 50) {
        escapeTime_->setHidden(false);
        escapeTime_->setText(std::to_string(static_cast<int>(kLimit) - seconds));
    } else {
        escapeTime_->setHidden(true);
    }
}

std::optional<std::string> KWVoiceCaptureControl::stopRecord() {
    stopTimer();
    // A second stop (the release after the limit ended the recording) gives nothing.
    wavAudioData_.reset();
    duration_ = 0;
    // The return value is read right after this call, so it holds data only if the recorder runs
    // the callback before its stopRecord returns.
    myRecorder_->stopRecord([this](std::optional<std::string> data, double time) {
        wavAudioData_ = std::move(data);
        duration_ = time;
    });
    return wavAudioData_;
}

void KWVoiceCaptureControl::cancelRecord() {
    myRecorder_->cancelRecord();
    stopTimer();
    removeFromSuperview();
}

void KWVoiceCaptureControl::showCancelView() { cancel_->setHidden(false); }

void KWVoiceCaptureControl::hideCancelView() { cancel_->setHidden(true); }

void KWVoiceCaptureControl::showMsgShortView() {
    short_ = std::make_shared<ui::View>(content_->bounds());
    short_->setTag(kShortTag);
    short_->setBackgroundColor(gfx::Color::black());
    auto image = captureImage("audio_press_short");
    // A missing picture gives a zero size, so the notice still appears with its text alone.
    const gfx::Size s = image ? image->size() : gfx::Size{0, 0};
    auto picture = std::make_shared<ui::ImageView>(image);
    picture->setFrame({0, 0, s.width, s.height});
    picture->setCenter({(160 - s.width) / 2 + 10, (160 - s.height) / 2 + 10});
    short_->addSubview(picture);
    short_->addSubview(panelLabel("message_too_short", gfx::Color::clear()));
    content_->addSubview(short_);
}

// Takes the flag and clears it before any return, so one limit stop leads to at most one report.
// The length is checked too: 59.3 s rounds up to 60 and is reported, 58.9 s rounds up to 59 and is
// not. duration_ and wavAudioData_ must already be filled by stopRecord's callback, since a
// duration_ still at 0 reports nothing.
void KWVoiceCaptureControl::KWVoiceAudioRecorderDidFinishRecording(bool successfully) {
    const bool limit = stoppedByLimit_;
    stoppedByLimit_ = false;
    if (!limit || std::ceil(duration_) < kLimit) return;
    if (auto d = delegate_.lock()) d->KWVoiceCaptureControlTimeout(successfully, kLimit, wavAudioData_);
}

void KWVoiceCaptureControl::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}
