/*
 * Lays out a voice bubble for each model and joins taps to the one shared player. A tap clears the
 * unread dot, ends whichever animation is running, starts this cell's own, and then either stops
 * the voice or starts it through startPlayingVoiceData. The PlayingVoice state is common to all
 * the cells: it lets a tap here still the icon of another cell, and lets setDataModel see that the
 * message it receives is the one being played. The player's end and error callbacks, and the
 * background and stop notifications, all come down to disableCurrentAnimationTimer.
 */
#include "messaging/chat/KWVoiceMessageCell.h"

#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWVoiceMessage.h"
#include "messaging/kit/KWIM.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/Timer.h"
#include "platform/ui/Application.h"

namespace {

std::shared_ptr<gfx::Image> kitImage(const std::string& name) {
    return KWKitUtility::imageNamed(name, "Kestwin.bundle");
}

// What every voice cell shares: the message started last and the animation running.
struct PlayingVoice {
    int64_t messageId = 0;
    // Separates "nothing started yet" from a started message whose id happens to be 0.
    bool started = false;
    // Weak, because the cell owns its timer and icon and this static state must not keep them
    // alive.
    std::weak_ptr<base::Timer> timer;
    std::weak_ptr<ui::ImageView> icon;
    // Kept here because the icon is reset without access to the cell that was animating it.
    uint64_t direction = 0;
};

PlayingVoice& playing() {
    static PlayingVoice state;
    return state;
}

std::string stillIconFor(uint64_t direction) {
    return direction == kKWMessageDirectionSend ? "to_voice_play" : "from_voice_play";
}

}  // namespace

KWVoiceMessageCell::KWVoiceMessageCell() {
    bubble_ = std::make_shared<ui::ImageView>();
    bubble_->setTag(kBubbleTag);
    playVoice_ = std::make_shared<ui::ImageView>();
    bubble_->addSubview(playVoice_);
    durationLabel_ = std::make_shared<ui::Label>();
    durationLabel_->setTextAlignment(gfx::TextAlignment::Center);
    messageContentView()->addSubview(durationLabel_);
    messageContentView()->addSubview(bubble_);
    bubble_->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& g) {
        // A long press passes through several states; acting on Began alone reports it once.
        if (g.state() != ui::GestureRecognizer::State::Began) return;
        if (auto d = delegate(); d && model_) d->didLongTouchMessageCell(model_, *bubble_);
    }));
    bubble_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureRecognizer::State::Ended) tapBubbleBackgroundViewEvent();
    }));
    bubble_->setUserInteractionEnabled(true);
    voicePlayer_ = KWVoicePlayer::defaultPlayer();
    auto& center = base::NotificationCenter::shared();
    // Each living voice cell gets both notifications. The first one handled stops the shared
    // player, and the others find it idle and just reset their icons.
    backgroundToken_ = center.observe(ui::kApplicationDidEnterBackgroundNotification, nullptr,
                                      [this](const base::Notification&) { resetActiveEventInBackgroundMode(); });
    stopToken_ = center.observe(kStopVoicePlayerNotification, nullptr,
                                [this](const base::Notification&) { resetActiveEventInBackgroundMode(); });
}

// The pointer alone is not enough: disablePreviousAnimationTimer can invalidate the timer while
// the cell still holds it.
bool KWVoiceMessageCell::isAnimating() const { return animationTimer_ && animationTimer_->isValid(); }

// True for the message started last even after its voice has ended, so callers ask isPlaying as
// well.
bool KWVoiceMessageCell::isLastStarted() const {
    return model_ && playing().started && playing().messageId == model_->messageId;
}

std::string KWVoiceMessageCell::stillIcon() const { return stillIconFor(messageDirection()); }

void KWVoiceMessageCell::setDataModel(const std::shared_ptr<KWMessageModel>& model) {
    KWMessageCell::setDataModel(model);
    if (isLastStarted()) {
        if (voicePlayer_->isPlaying()) {
            // Stops the old timer before making a new one, or a reused cell could be left with two
            // timers stepping its icon.
            disableCurrentAnimationTimer();
            enableCurrentAnimationTimer();
        }
    } else {
        disableCurrentAnimationTimer();
    }
    auto voice = model ? std::dynamic_pointer_cast<KWVoiceMessage>(model->content) : nullptr;
    // A null model or content of another class gives 0, hence a 60-point bubble labelled 0''.
    duration_ = voice ? static_cast<long>(voice->duration) : 0;
    durationLabel_->setText(std::to_string(duration_) + "''");
    const double w = bubbleWidth(duration_);
    // Bubble, a 5-point gap and the 36-point length label: 10 s gives w = 80 and c = 121.
    const double c = w + 5 + 36;
    // The cell is reused, so the previous message's dot goes before this one's status is looked
    // at.
    if (unread_) unread_->removeFromSuperview();
    unread_.reset();
    auto& content = *messageContentView();
    const gfx::Rect area = content.frame();
    auto image =
        kitImage(messageDirection() == kKWMessageDirectionReceive ? "chat_from_bg_normal" : "chat_to_bg_normal");
    const gfx::Size s = image ? image->size() : gfx::Size{0, 0};
    if (messageDirection() != kKWMessageDirectionReceive) {
        // Sent content is placed from the right edge. With a 320-point width, a 40-point portrait
        // and a 10 s voice, x is 320 - (121 + 12 + 40 + 10) = 137.
        const double portrait = KWIM::sharedKWIM()->globalMessagePortraitSize().width;
        content.setFrame(
            {baseContentView()->bounds().width() - (c + 12 + portrait + 10), area.minY(), c, area.height()});
        if (image) image = image->stretchable({s.height * 0.8, s.width * 0.2, s.height * 0.2, s.width * 0.8});
        // The bubble reaches 8 points past the content's right edge (49 + w against w + 41),
        // matching the -8 start of a received one; either way 13 points separate it from the
        // label.
        bubble_->setFrame({49, 0, w, 36});
        playVoice_->setFrame({w - 36, 10, 16, 16});
        durationLabel_->setFrame({0, 0, 36, 36});
    } else {
        content.setFrame({area.minX(), area.minY(), c, area.height()});
        if (image) image = image->stretchable({s.height * 0.8, s.width * 0.8, s.height * 0.2, s.width * 0.2});
        bubble_->setFrame({-8, 0, w, 36});
        playVoice_->setFrame({20, 10, 16, 16});
        durationLabel_->setFrame({w + 5, 0, 36, 36});
        if (model && model->receivedStatus != 2) {
            auto dot = kitImage("voice_unread");
            const gfx::Size d = dot ? dot->size() : gfx::Size{0, 0};
            unread_ = std::make_shared<ui::ImageView>(dot);
            unread_->setBackgroundColor(gfx::Color::clear());
            const gfx::Rect l = durationLabel_->frame();
            // The dot starts 5 points beyond the label, which ends at the content's right edge, so
            // it is drawn outside the content's width.
            unread_->setFrame({l.maxX() + 5, (l.height() - d.height) / 2, d.width, d.height});
            content.addSubview(unread_);
        }
    }
    bubble_->setImage(image);
    // Leaves a running animation's frame alone, which the still icon would otherwise overwrite.
    if (!isAnimating()) playVoice_->setImage(kitImage(stillIcon()));
}

void KWVoiceMessageCell::tapBubbleBackgroundViewEvent() {
    if (!model_) return;
    if (unread_) {
        unread_->removeFromSuperview();
        unread_.reset();
        const auto screen = delegate();
        KWIMClient::sharedKWIMClient()->setMessageReceivedStatus(screen ? screen->chatOfCell() : nullptr,
                                                                 model_->messageId, 2);
    }
    // The shared animation ends before this cell's begins, because enabling overwrites the shared
    // record and the old timer could no longer be reached through it.
    disablePreviousAnimationTimer();
    enableCurrentAnimationTimer();
    // Both tests are needed: isPlaying alone could mean another cell's voice, which this tap
    // should replace.
    if (isLastStarted() && voicePlayer_->isPlaying()) {
        voicePlayer_->stopPlayVoice();
        disableCurrentAnimationTimer();
    } else {
        startPlayingVoiceData();
    }
    if (auto d = delegate()) d->didTapMessageCell(model_);
}

void KWVoiceMessageCell::startPlayingVoiceData() {
    auto voice = model_ ? std::dynamic_pointer_cast<KWVoiceMessage>(model_->content) : nullptr;
    const auto& data = voice ? voice->wavAudioData() : std::optional<std::string>{};
    if (!data) {
        // Undoes the animation the tap has already begun, as there is nothing to play.
        disableCurrentAnimationTimer();
        return;
    }
    // The player is shared, so whatever voice is still running ends before the new one starts.
    voicePlayer_->stopPlayVoice();
    const bool started = voicePlayer_->playVoice(std::to_string(model_->messageId), *data,
                                                 std::static_pointer_cast<KWVoiceMessageCell>(shared_from_this()));
    if (!started) {
        voicePlayer_->stopPlayVoice();
        disableCurrentAnimationTimer();
    }
    playing().messageId = model_->messageId;
    playing().started = true;
}

void KWVoiceMessageCell::stopPlayingVoiceData() {
    // Stops whichever voice is playing, even one started from another cell.
    if (voicePlayer_->isPlaying()) voicePlayer_->stopPlayVoice();
}

// Expects any earlier timer of this cell to be invalidated already, as both callers see to; the
// assignment only drops the old pointer. The first frame is drawn at once and not after 0.5 s, and
// the timer, icon and direction are then recorded for disablePreviousAnimationTimer.
void KWVoiceMessageCell::enableCurrentAnimationTimer() {
    std::weak_ptr<ui::View> weak = weak_from_this();
    animationTimer_ = base::Timer::scheduled(0.5, true, [weak](base::Timer&) {
        if (auto self = std::static_pointer_cast<KWVoiceMessageCell>(weak.lock())) self->scheduleAnimationOperation();
    });
    scheduleAnimationOperation();
    playing().timer = animationTimer_;
    playing().icon = playVoice_;
    playing().direction = messageDirection();
}

void KWVoiceMessageCell::scheduleAnimationOperation() {
    // Counting up before use makes a fresh animation show frames 1, 2, 3, 0 and round again, a
    // cycle of 2 s.
    ++animationIndex_;
    const char* base = messageDirection() == kKWMessageDirectionSend ? "to_voice_play" : "from_voice_play";
    playVoice_->setImage(kitImage(base + std::to_string(animationIndex_ % 4)));
}

void KWVoiceMessageCell::disableCurrentAnimationTimer() {
    if (animationTimer_ && animationTimer_->isValid()) {
        animationTimer_->invalidate();
        animationIndex_ = 0;
    }
    animationTimer_.reset();
    // Done even when no timer was running, so calling this twice is harmless.
    playVoice_->setImage(kitImage(stillIcon()));
}

// Static, since the animated icon may belong to any cell. A cell already destroyed leaves expired
// pointers and nothing happens; a living one keeps its invalidated timer, which isAnimating
// reports as stopped.
void KWVoiceMessageCell::disablePreviousAnimationTimer() {
    auto& state = playing();
    if (auto timer = state.timer.lock(); timer && timer->isValid()) {
        timer->invalidate();
        if (auto icon = state.icon.lock()) icon->setImage(kitImage(stillIconFor(state.direction)));
    }
    state.timer.reset();
    state.icon.reset();
}

void KWVoiceMessageCell::resetActiveEventInBackgroundMode() {
    stopPlayingVoiceData();
    disableCurrentAnimationTimer();
}

// An unsuccessful end stops the animation too: nothing plays any more.
void KWVoiceMessageCell::PlayerDidFinishPlaying(bool) { disableCurrentAnimationTimer(); }

void KWVoiceMessageCell::audioPlayerDecodeErrorDidOccur(const base::Error&) { disableCurrentAnimationTimer(); }
