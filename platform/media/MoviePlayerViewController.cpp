/*
 * Puts the controls over the player's view and turns taps into calls on the player. The screen
 * keeps no playing state of its own: updateControls() reads the player after a tap, on appearing
 * and twice a second from the ticker. Leaving goes through finishByUser(), whose report is what a
 * presenter acts on; the screen does not dismiss itself.
 */
#include "platform/media/MoviePlayerViewController.h"

#include <cmath>
#include <cstdio>

#include "platform/graphics/Image.h"

namespace media {

namespace {

constexpr double kBarHeight = 44;

// Rounds to the nearest second, so 59.6 reads 01:00, and negative time reads as zero. 3725 gives
// 3725 / 3600 = 1, 62 % 60 = 2 and 5: 1:02:05.
std::string clockText(double seconds) {
    long s = std::lround(std::max(0.0, seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%02ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

MoviePlayerViewController::MoviePlayerViewController(std::string url)
    : player_(MoviePlayerController::withContentURL(std::move(url))) {}

MoviePlayerViewController::~MoviePlayerViewController() {
    // The ticker's action holds a plain this, so it must not fire after the screen is gone.
    if (ticker_) ticker_->invalidate();
}

std::string MoviePlayerViewController::timeText(double played, double length) {
    if (length <= 0) return clockText(played);
    return clockText(std::min(played, length)) + " / " + clockText(length);
}

void MoviePlayerViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(gfx::Color::black());
    auto movie = player_->view();
    movie->setFrame(root->bounds());
    movie->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    root->addSubview(movie);
    auto done = ui::Button::withType(ui::ButtonType::System);
    done->setTitle("完成");
    done->setTitleColor(gfx::Color::white());
    done->setFrame({8, 24, 60, 32});
    std::weak_ptr<MoviePlayerController> weak = player_;
    done->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto p = weak.lock()) p->finishByUser();
    });
    root->addSubview(done);

    // The control bar along the bottom: play/pause, then the time.
    gfx::Rect b = root->bounds();
    // In a root 568 high the bar starts at 524; the flexible top margin keeps it at the bottom
    // when the height changes.
    auto bar = std::make_shared<ui::View>(gfx::Rect{0, b.height() - kBarHeight, b.width(), kBarHeight});
    bar->setBackgroundColor(gfx::Color(0, 0, 0, 0.5));
    bar->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
    playPause_ = ui::Button::withType(ui::ButtonType::Custom);
    playPause_->setFrame({6, 2, 40, 40});
    playPause_->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) {
        if (player_->playbackState() == MoviePlaybackState::Playing)
            player_->pause();
        else
            player_->play();
        // After play() on a movie still loading the state is not yet Playing, so the button
        // changes at a later tick.
        updateControls();
    });
    bar->addSubview(playPause_);
    time_ = std::make_shared<ui::Label>(gfx::Rect{52, 0, b.width() - 60, kBarHeight});
    time_->setTextColor(gfx::Color::white());
    time_->setFont(gfx::Font::systemFont(14));
    bar->addSubview(time_);
    root->addSubview(bar);
    updateControls();
}

bool MoviePlayerViewController::closeOverlay() {
    player_->finishByUser();
    return true;
}

void MoviePlayerViewController::updateControls() {
    // The controls do not exist until viewDidLoad() has made them.
    if (!playPause_) return;
    bool playing = player_->playbackState() == MoviePlaybackState::Playing;
    playPause_->setImage(gfx::Image::named(playing ? "movie_pause" : "movie_play"));
    playPause_->setAccessibilityLabel(playing ? "暂停" : "播放");
    time_->setText(timeText(player_->currentPlaybackTime(), player_->duration()));
}

void MoviePlayerViewController::viewDidAppear(bool) {
    // Appearing again also resumes a movie the user had paused.
    if (player_->playbackState() != MoviePlaybackState::Playing) player_->play();
    updateControls();
    if (!ticker_) ticker_ = base::Timer::scheduled(0.5, true, [this](base::Timer&) { updateControls(); });
}

// Ends the updates but not the playing. Clearing ticker_ lets viewDidAppear() start a new one.
void MoviePlayerViewController::viewDidDisappear(bool) {
    if (ticker_) ticker_->invalidate();
    ticker_.reset();
}

}  // namespace media
