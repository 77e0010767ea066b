// KWVoiceMessageCell: a voice message as a bubble whose width grows with the
// recording's length (2 pt a second plus 60), the speaker icon, the length in
// seconds beside it and, on a received voice not yet listened to, the red unread dot.
// A tap plays the voice through the shared player (a second tap stops it, a tap on
// another voice switches to that one) and marks it listened; the icon is animated
// while it plays. Leaving the chat screen or going to the background stops it.
//
// Made and reused by the chat screen's collection view; main thread only. Which
// message was started last and which icon is animated are kept for all voice cells,
// so a reused cell picks a running animation up again.
#pragma once

#include <memory>

#include "messaging/chat/KWMessageCell.h"
#include "messaging/chat/KWVoicePlayer.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace base {
class Timer;
}

class KWVoiceMessageCell : public KWMessageCell, public KWVoicePlayerObserver {
public:
    static constexpr const char* kStopVoicePlayerNotification = "kNotificationStopVoicePlayer";
    // The bubble, for scripts that play a voice.
    static constexpr int kBubbleTag = 1111;

    KWVoiceMessageCell();
    std::string className() const override { return "KWVoiceMessageCell"; }

    const std::shared_ptr<ui::ImageView>& bubbleBackgroundView() const { return bubble_; }
    const std::shared_ptr<ui::ImageView>& playVoiceView() const { return playVoice_; }
    // Null while the cell shows no dot.
    const std::shared_ptr<ui::ImageView>& voiceUnreadTagView() const { return unread_; }
    const std::shared_ptr<ui::Label>& voiceDurationLabel() const { return durationLabel_; }
    long duration() const { return duration_; }
    bool isAnimating() const;
    // The width of a voice bubble of `seconds`.
    static double bubbleWidth(long seconds) { return seconds * 120.0 / 60.0 + 60; }

    void setDataModel(const std::shared_ptr<KWMessageModel>& model) override;
    void tapBubbleBackgroundViewEvent();
    void startPlayingVoiceData();
    void stopPlayingVoiceData();
    void enableCurrentAnimationTimer();
    void scheduleAnimationOperation();
    void disableCurrentAnimationTimer();
    static void disablePreviousAnimationTimer();
    void resetActiveEventInBackgroundMode();

    void PlayerDidFinishPlaying(bool successfully) override;
    void audioPlayerDecodeErrorDidOccur(const base::Error&) override;

private:
    bool isLastStarted() const;
    std::string stillIcon() const;

    std::shared_ptr<ui::ImageView> bubble_, playVoice_, unread_;
    std::shared_ptr<ui::Label> durationLabel_;
    long duration_ = 0;
    std::shared_ptr<base::Timer> animationTimer_;
    int animationIndex_ = 0;
    std::shared_ptr<KWVoicePlayer> voicePlayer_;
    base::NotificationCenter::Token backgroundToken_, stopToken_;
};
