/*
 * Takes a movie from its address to its finish report. prepareToPlay() opens the decoder in the
 * background and hands it to loaded() on the main thread; play() then starts a run, timed by the
 * sound device if one opens and by the clock otherwise. On a repeating timer refresh() asks
 * currentPlaybackTime() which picture is due. pause(), stop() and finished() all go through
 * halt(): pause() keeps the decoder, the other two drop it, and play() then has to load again.
 * Callbacks hold weak pointers, so the player must be owned by a shared_ptr.
 */
#include "platform/media/MoviePlayerController.h"

#include <algorithm>
#include <string>

#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"

namespace media {

namespace {
// Sets how often the due picture is looked up, not the movie's speed: a late tick delays a picture
// but not the time.
constexpr double kPictureTick = 1.0 / 60;
}

std::shared_ptr<MoviePlayerController> MoviePlayerController::withContentURL(std::string url) {
    return std::make_shared<MoviePlayerController>(std::move(url));
}

MoviePlayerController::MoviePlayerController(std::string url) : url_(std::move(url)) {}

MoviePlayerController::~MoviePlayerController() {
    if (endTimer_) endTimer_->invalidate();
    if (pictureTimer_) pictureTimer_->invalidate();
    output_.reset();  // before the decoder it takes its sound from
}

void MoviePlayerController::prepareToPlay() {
    if (loading_ || prepared_ || done_) return;
    loading_ = true;
    // The job gets a weak pointer and its own copy of the address, so it touches no member off the
    // main thread and the player may go while the movie opens.
    std::weak_ptr<MoviePlayerController> weak = weak_from_this();
    const std::string url = url_;
    base::DispatchQueue::global()->async([weak, url] {
        // The movie is opened once, for its facts, its first picture and its playing.
        auto opened = MovieDecoder::open(url);
        std::shared_ptr<MovieDecoder> decoder;
        std::optional<std::string> error;
        if (!opened)
            error = opened.error().message;
        else if ((*opened)->asset().duration <= 0)
            error = "the movie has no length";
        else
            decoder = std::move(*opened);
        base::RunLoop::main().post([weak, decoder, error] {
            if (auto self = weak.lock()) self->loaded(decoder, error);
        });
    });
}

void MoviePlayerController::loaded(std::shared_ptr<MovieDecoder> decoder, std::optional<std::string> error) {
    loading_ = false;
    // The user left during loading and that was already reported, so the late result is dropped.
    if (done_) return;
    if (error) {
        error_ = error;
        LOG_WARN("movie cannot be played: " + *error);
        finished(MovieFinishReason::PlaybackError);
        return;
    }
    prepared_ = true;
    decoder_ = std::move(decoder);
    duration_ = decoder_->asset().duration;
    // A rate of 0 means a movie without sound. Setting this on each load also clears what an
    // earlier playing left.
    soundDone_ = decoder_->sampleRate() == 0;
    firstFrame_ = decoder_->firstPicture();
    if (frameView_ && firstFrame_) frameView_->setImage(firstFrame_);
    // Decoding starts now, so that the sound and the pictures are ready when it plays.
    std::weak_ptr<MoviePlayerController> weak = weak_from_this();
    decoder_->start([weak] {
        base::RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->refresh();
        });
    });
    if (playWhenReady_) play();
}

void MoviePlayerController::play() {
    if (done_ || (prepared_ && !decoder_)) {  // played again after it ended or stopped: from the start
        done_ = false;
        prepared_ = false;
        position_ = 0;
    }
    if (!prepared_) {
        playWhenReady_ = true;
        prepareToPlay();
        return;
    }
    if (state_ == MoviePlaybackState::Playing) return;
    state_ = MoviePlaybackState::Playing;
    // pause() then play() gives a new number, so a late end report from the earlier run's device
    // does not end this one.
    ++run_;
    playingSince_ = base::clock().now();
    std::weak_ptr<MoviePlayerController> weak = weak_from_this();
    // With sound no end timer is set yet; soundEnded() sets it when the sound is over.
    if (!startSound()) scheduleEnd();
    pictureTimer_ = base::Timer::scheduled(kPictureTick, true, [weak](base::Timer&) {
        if (auto self = weak.lock()) self->refresh();
    });
    refresh();
}

bool MoviePlayerController::startSound() {
    if (soundDone_) return false;
    // The feed keeps a plain pointer, so output_ must be closed before decoder_ is released, as
    // halt() does for stop() and finished().
    MovieDecoder* decoder = decoder_.get();
    SoundOutput::Feed feed = [decoder](int16_t* out, size_t frames) -> size_t {
        const size_t got = decoder->takeSound(out, frames);
        // A short count is passed on only after the sound has ended. Otherwise the gap is filled,
        // counted in samples: with 2 channels, 200 of 512 frames got means zeros from sample 400
        // up to 1024.
        if (got == frames || decoder->soundEnded()) return got;
        // Decoding lags: silence for now, the movie's time waits for the sound.
        std::fill(out + got * decoder->channels(), out + frames * decoder->channels(), int16_t{0});
        return frames;
    };
    std::weak_ptr<MoviePlayerController> weak = weak_from_this();
    const unsigned run = run_;
    output_ = SoundOutput::open(decoder_->sampleRate(), decoder_->channels(), std::move(feed), [weak, run] {
        auto self = weak.lock();
        if (self && self->run_ == run && self->output_) self->soundEnded();
    });
    if (!output_) {
        // Nothing hears it: the pictures go on the clock and the sound is dropped.
        soundDone_ = true;
        decoder_->wantSound(false);
        return false;
    }
    soundFrom_ = position_;
    takenBefore_ = decoder_->soundTaken();
    return true;
}

void MoviePlayerController::soundEnded() {
    // The rest of the movie (pictures after the sound) runs on the clock.
    position_ = currentPlaybackTime();
    output_.reset();
    soundDone_ = true;
    playingSince_ = base::clock().now();
    scheduleEnd();
}

void MoviePlayerController::scheduleEnd() {
    if (endTimer_) endTimer_->invalidate();
    std::weak_ptr<MoviePlayerController> weak = weak_from_this();
    // Waits for what is left: resumed at 4 of 10 seconds, the end comes in 6.
    endTimer_ = base::Timer::scheduled(std::max(0.0, duration_ - position_), false, [weak](base::Timer&) {
        if (auto self = weak.lock()) self->finished(MovieFinishReason::PlaybackEnded);
    });
}

// With sound, a device opened at 2 s with 88200 frames already taken reads 2.5 s once 110250 are
// taken at 44100 per second. Both ways stop at the duration.
double MoviePlayerController::currentPlaybackTime() const {
    if (state_ != MoviePlaybackState::Playing) return position_;
    if (output_)
        return std::min(duration_, soundFrom_ + static_cast<double>(decoder_->soundTaken() - takenBefore_) /
                                                    decoder_->sampleRate());
    return std::min(duration_, position_ + base::clock().now() - playingSince_);
}

void MoviePlayerController::refresh() {
    if (!decoder_ || state_ != MoviePlaybackState::Playing) return;
    auto picture = decoder_->pictureAt(currentPlaybackTime());
    // With no picture to show, the last one stays in view.
    if (!picture.image) return;
    shown_ = std::move(picture.image);
    shownTime_ = picture.time;
    if (frameView_) frameView_->setImage(shown_);
}

// Callers that need the time must read it first: closing output_ switches currentPlaybackTime() to
// the clock.
void MoviePlayerController::halt() {
    if (endTimer_) endTimer_->invalidate();
    if (pictureTimer_) pictureTimer_->invalidate();
    pictureTimer_.reset();
    output_.reset();  // silent at once
}

void MoviePlayerController::pause() {
    if (state_ != MoviePlaybackState::Playing) return;
    position_ = currentPlaybackTime();
    halt();
    state_ = MoviePlaybackState::Paused;
}

void MoviePlayerController::stop() {
    playWhenReady_ = false;
    halt();
    // prepared_ stays set, and prepared without a decoder is how play() knows to load again.
    decoder_.reset();  // a new play() opens the movie again, from the start
    position_ = 0;
    state_ = MoviePlaybackState::Stopped;
}

void MoviePlayerController::finishByUser() { finished(MovieFinishReason::UserExited); }

void MoviePlayerController::finished(MovieFinishReason reason) {
    // One report for each playing: done_ holds off further ones until play() clears it.
    if (done_) return;
    position_ = reason == MovieFinishReason::PlaybackEnded ? duration_ : currentPlaybackTime();
    halt();
    decoder_.reset();
    state_ = MoviePlaybackState::Stopped;
    playWhenReady_ = false;
    done_ = true;
    base::Json info = base::Json::object();
    info[kFinishReasonKey] = static_cast<int>(reason);
    if (error_) info["error"] = *error_;
    // Posted last, so an observer finds the player already stopped and may call play() again.
    base::NotificationCenter::shared().post(kPlaybackDidFinishNotification, shared_from_this(), info);
}

std::shared_ptr<ui::View> MoviePlayerController::view() {
    if (!view_) {
        view_ = std::make_shared<ui::View>(gfx::Rect{0, 0, 320, 568});
        view_->setBackgroundColor(gfx::Color::black());
        frameView_ = std::make_shared<ui::ImageView>(view_->bounds());
        frameView_->setContentMode(ui::ContentMode::ScaleAspectFit);
        frameView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        // A view first asked for in mid-movie starts with the current picture; before loading both
        // are null and loaded() fills it in.
        frameView_->setImage(shown_ ? shown_ : firstFrame_);
        view_->addSubview(frameView_);
    }
    return view_;
}

}  // namespace media
