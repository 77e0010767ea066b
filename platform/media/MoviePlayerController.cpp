#include "platform/media/MoviePlayerController.h"

#include <string>

#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/media/VideoAsset.h"
#include "platform/media/VideoThumbnail.h"
#include "platform/net/Url.h"

namespace media {

std::shared_ptr<MoviePlayerController> MoviePlayerController::withContentURL(std::string url) {
    return std::make_shared<MoviePlayerController>(std::move(url));
}

MoviePlayerController::MoviePlayerController(std::string url) : url_(std::move(url)) {}

MoviePlayerController::~MoviePlayerController() {
    if (endTimer_) endTimer_->invalidate();
}

void MoviePlayerController::prepareToPlay() {
    if (loading_ || prepared_ || done_) return;
    loading_ = true;
    std::weak_ptr<MoviePlayerController> weak = weak_from_this();
    const std::string url = url_;
    base::DispatchQueue::global()->async([weak, url] {
        // The movie is opened once, for its facts and its first picture together.
        base::Result<VideoThumbnail::Preview> preview = base::fail("no address");
        if (url.rfind("http://", 0) == 0) {
            preview = VideoThumbnail::previewOfAddress(url);
        } else if (!url.empty()) {
            // A "file://" address names its path with "%XX" escapes (non-ASCII names).
            const auto address = url.rfind("file://", 0) == 0 ? net::Url::parse(url) : std::nullopt;
            preview = VideoThumbnail::preview(address ? address->filePath() : url);
        }
        const double duration = preview ? preview->asset.duration : 0;
        const std::shared_ptr<gfx::Image> frame = preview ? preview->frame.image : nullptr;
        std::optional<std::string> error;
        if (!preview)
            error = preview.error().message;
        else if (duration <= 0)
            error = "the movie has no length";
        base::RunLoop::main().post([weak, duration, frame, error] {
            if (auto self = weak.lock()) self->loaded(duration, frame, error);
        });
    });
}

void MoviePlayerController::loaded(double duration, std::shared_ptr<gfx::Image> frame,
                                   std::optional<std::string> error) {
    loading_ = false;
    if (done_) return;
    if (error) {
        error_ = error;
        LOG_WARN("movie cannot be played: " + *error);
        finished(MovieFinishReason::PlaybackError);
        return;
    }
    prepared_ = true;
    duration_ = duration;
    firstFrame_ = std::move(frame);
    if (frameView_) frameView_->setImage(firstFrame_);
    if (playWhenReady_) play();
}

void MoviePlayerController::play() {
    if (done_) {  // played again after it ended
        done_ = false;
        position_ = 0;
    }
    if (!prepared_) {
        playWhenReady_ = true;
        prepareToPlay();
        return;
    }
    if (state_ == MoviePlaybackState::Playing) return;
    state_ = MoviePlaybackState::Playing;
    playingSince_ = base::clock().now();
    scheduleEnd();
}

void MoviePlayerController::scheduleEnd() {
    if (endTimer_) endTimer_->invalidate();
    std::weak_ptr<MoviePlayerController> weak = weak_from_this();
    endTimer_ = base::Timer::scheduled(std::max(0.0, duration_ - position_), false, [weak](base::Timer&) {
        if (auto self = weak.lock()) self->finished(MovieFinishReason::PlaybackEnded);
    });
}

double MoviePlayerController::currentPlaybackTime() const {
    if (state_ != MoviePlaybackState::Playing) return position_;
    return std::min(duration_, position_ + base::clock().now() - playingSince_);
}

void MoviePlayerController::pause() {
    if (state_ != MoviePlaybackState::Playing) return;
    position_ = currentPlaybackTime();
    state_ = MoviePlaybackState::Paused;
    if (endTimer_) endTimer_->invalidate();
}

void MoviePlayerController::stop() {
    playWhenReady_ = false;
    if (endTimer_) endTimer_->invalidate();
    position_ = 0;
    state_ = MoviePlaybackState::Stopped;
}

void MoviePlayerController::finishByUser() { finished(MovieFinishReason::UserExited); }

void MoviePlayerController::finished(MovieFinishReason reason) {
    if (done_) return;
    if (endTimer_) endTimer_->invalidate();
    position_ = reason == MovieFinishReason::PlaybackEnded ? duration_ : currentPlaybackTime();
    state_ = MoviePlaybackState::Stopped;
    playWhenReady_ = false;
    done_ = true;
    base::Json info = base::Json::object();
    info[kFinishReasonKey] = static_cast<int>(reason);
    if (error_) info["error"] = *error_;
    base::NotificationCenter::shared().post(kPlaybackDidFinishNotification, shared_from_this(), info);
}

std::shared_ptr<ui::View> MoviePlayerController::view() {
    if (!view_) {
        view_ = std::make_shared<ui::View>(gfx::Rect{0, 0, 320, 568});
        view_->setBackgroundColor(gfx::Color::black());
        frameView_ = std::make_shared<ui::ImageView>(view_->bounds());
        frameView_->setContentMode(ui::ContentMode::ScaleAspectFit);
        frameView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        frameView_->setImage(firstFrame_);
        view_->addSubview(frameView_);
    }
    return view_;
}

}  // namespace media
