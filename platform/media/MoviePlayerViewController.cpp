#include "platform/media/MoviePlayerViewController.h"

#include "platform/ui/Button.h"

namespace media {

MoviePlayerViewController::MoviePlayerViewController(std::string url)
    : player_(MoviePlayerController::withContentURL(std::move(url))) {}

void MoviePlayerViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(gfx::Color::black());
    auto movie = player_->view();
    movie->setFrame(root->bounds());
    movie->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    root->addSubview(movie);
    auto done = ui::Button::withType(ui::ButtonType::System);
    done->setTitle("Done");
    done->setTitleColor(gfx::Color::white());
    done->setFrame({8, 24, 60, 32});
    std::weak_ptr<MoviePlayerController> weak = player_;
    done->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto p = weak.lock()) p->finishByUser();
    });
    root->addSubview(done);
}

void MoviePlayerViewController::viewDidAppear(bool) {
    if (player_->playbackState() != MoviePlaybackState::Playing) player_->play();
}

}  // namespace media
