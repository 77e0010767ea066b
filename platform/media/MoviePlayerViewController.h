// MoviePlayerViewController: the full-screen movie player screen: the player's view
// filling the screen, a "完成" button that ends playback as the user's exit, and a
// bar with a play/pause button and the time played of the movie's length. The
// screen owns its player; presenters observe the player's finish notification and
// dismiss the screen. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/base/Timer.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace media {

class MoviePlayerViewController : public ui::ViewController {
public:
    explicit MoviePlayerViewController(std::string url);
    ~MoviePlayerViewController() override;
    std::string className() const override { return "MoviePlayerViewController"; }

    const std::shared_ptr<MoviePlayerController>& moviePlayer() const { return player_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // A full-screen player has no back: a desktop's escape does what "完成" does.
    bool closeOverlay() override;

    // "01:05 / 03:20"; the length is left out while it is unknown.
    static std::string timeText(double played, double length);

private:
    void updateControls();

    std::shared_ptr<MoviePlayerController> player_;
    std::shared_ptr<ui::Button> playPause_;
    std::shared_ptr<ui::Label> time_;
    std::shared_ptr<base::Timer> ticker_;
};

}  // namespace media
