// MoviePresentation: one movie played full screen over a screen. present() makes a
// player screen for the address, prepares it and presents it from the given screen;
// when playback finishes (the end of the movie, a failure, or the user's "Done") the
// player screen is dismissed and the caller's finished action runs. A new present()
// replaces the running one.
//
// Owned by the screen that plays (a member); destroying it stops observing the
// player. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/NotificationCenter.h"
#include "platform/graphics/Geometry.h"
#include "platform/media/MoviePlayerViewController.h"

namespace media {

class MoviePresentation {
public:
    // Presents from `presenter`; the player's view takes `bounds`.
    void present(ui::ViewController& presenter, const std::string& address, const gfx::Rect& bounds,
                 std::function<void()> finished = {});
    // What the end of playback does; harmless when nothing plays.
    void finish();

    const std::shared_ptr<MoviePlayerViewController>& player() const { return player_; }

private:
    std::shared_ptr<MoviePlayerViewController> player_;
    base::NotificationCenter::Token finishToken_;
    std::function<void()> finished_;
};

}  // namespace media
