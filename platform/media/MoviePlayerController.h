// MoviePlayerController: the movie player. It is given a content address (a local
// path, a "file://" address, or an "http://" address on this machine), reads the
// movie's facts and first picture when asked to prepare, and then plays on the
// platform clock: playback ends when the clock has run for the movie's duration.
// Its view shows the first picture, turned upright, on black.
//
// When playback ends, fails (an address that cannot be opened or played ends at once)
// or the user leaves, it posts kPlaybackDidFinishNotification with the player as the
// object and the reason (a MovieFinishReason number) under kFinishReasonKey; a
// failure also carries "error". Loading runs on the global queue; everything else,
// and every report, on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/base/Timer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"

namespace media {

enum class MovieFinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };
enum class MoviePlaybackState { Stopped, Playing, Paused, Interrupted };
enum class MovieControlStyle { None = 0, Embedded = 1, Fullscreen = 2, Default = 1 };

class MoviePlayerController : public std::enable_shared_from_this<MoviePlayerController> {
public:
    static constexpr const char* kPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
    static constexpr const char* kFinishReasonKey = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";

    static std::shared_ptr<MoviePlayerController> withContentURL(std::string url);
    explicit MoviePlayerController(std::string url);
    ~MoviePlayerController();

    const std::string& contentURL() const { return url_; }
    // Starts loading; play() after it (or before it is done) plays once loaded.
    void prepareToPlay();
    bool isPreparedToPlay() const { return prepared_; }
    void play();
    void pause();
    // Stops without a finish report and goes back to the start.
    void stop();
    // Ends playback as the user's "done" does, with its report.
    void finishByUser();

    MoviePlaybackState playbackState() const { return state_; }
    // Seconds; 0 until prepared.
    double duration() const { return duration_; }
    double currentPlaybackTime() const;
    const std::optional<std::string>& error() const { return error_; }

    MovieControlStyle controlStyle() const { return controlStyle_; }
    void setControlStyle(MovieControlStyle style) { controlStyle_ = style; }

    // Black, with the first picture fitted inside once prepared.
    std::shared_ptr<ui::View> view();
    std::shared_ptr<gfx::Image> firstFrame() const { return firstFrame_; }

private:
    void loaded(double duration, std::shared_ptr<gfx::Image> frame, std::optional<std::string> error);
    void finished(MovieFinishReason reason);
    void scheduleEnd();

    const std::string url_;
    bool loading_ = false, prepared_ = false, playWhenReady_ = false, done_ = false;
    MoviePlaybackState state_ = MoviePlaybackState::Stopped;
    MovieControlStyle controlStyle_ = MovieControlStyle::Default;
    double duration_ = 0;
    double position_ = 0;      // seconds played before the current run
    double playingSince_ = 0;  // clock time the current run began
    std::optional<std::string> error_;
    std::shared_ptr<gfx::Image> firstFrame_;
    std::shared_ptr<ui::View> view_;
    std::shared_ptr<ui::ImageView> frameView_;
    std::shared_ptr<base::Timer> endTimer_;
};

}  // namespace media
