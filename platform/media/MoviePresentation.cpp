#include "platform/media/MoviePresentation.h"

namespace media {

void MoviePresentation::present(ui::ViewController& presenter, const std::string& address, const gfx::Rect& bounds,
                                std::function<void()> finished) {
    player_ = std::make_shared<MoviePlayerViewController>(address);
    finished_ = std::move(finished);
    player_->moviePlayer()->prepareToPlay();
    // Observed before presenting, so an end reported at once is not missed. The token
    // is this object's, so the observer never outlives it.
    finishToken_ = base::NotificationCenter::shared().observe(MoviePlayerController::kPlaybackDidFinishNotification,
                                                              player_->moviePlayer().get(),
                                                              [this](const base::Notification&) { finish(); });
    presenter.presentViewController(player_, true);
    player_->moviePlayer()->setControlStyle(MovieControlStyle::Fullscreen);
    player_->view()->setBackgroundColor(gfx::Color::clear());
    player_->view()->setFrame(bounds);
}

void MoviePresentation::finish() {
    finishToken_.reset();
    if (!player_) return;
    if (auto presenter = player_->presentingViewController()) presenter->dismissViewController(true);
    player_.reset();
    if (auto finished = std::exchange(finished_, nullptr)) finished();
}

}  // namespace media
