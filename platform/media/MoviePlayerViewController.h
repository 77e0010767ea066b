// MoviePlayerViewController: the full-screen movie player screen: the player's view
// filling the screen and a "Done" button that ends playback as the user's exit. The
// screen owns its player; presenters observe the player's finish notification and
// dismiss the screen. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/media/MoviePlayerController.h"
#include "platform/ui/ViewController.h"

namespace media {

class MoviePlayerViewController : public ui::ViewController {
public:
    explicit MoviePlayerViewController(std::string url);
    std::string className() const override { return "MoviePlayerViewController"; }

    const std::shared_ptr<MoviePlayerController>& moviePlayer() const { return player_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    std::shared_ptr<MoviePlayerController> player_;
};

}  // namespace media
