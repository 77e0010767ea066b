// MoviePlayerController: the movie player. It is given a content address (a local
// path, a "file://" address, or an "http://" address on this machine: a class
// camera's stream), opens the movie (MovieDecoder) when asked to prepare, and then
// plays it: its view shows each picture at its time, turned upright and fitted into
// the view on black, and its sound is heard on the sound device (SoundOutput). While
// the sound plays, the movie's time is the sound's (what the device has taken), so
// the pictures follow the sound; without sound (none in the movie, the clock chosen
// by configuration, no device) the time runs on the platform clock. Playback ends
// at the movie's duration. Pausing, stopping and the end close the sound device;
// the end and stopping also end the decoding.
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
#include "platform/media/MovieDecoder.h"
#include "platform/media/SoundOutput.h"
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

    // Black, with the picture of the moment fitted inside once prepared.
    std::shared_ptr<ui::View> view();
    std::shared_ptr<gfx::Image> firstFrame() const { return firstFrame_; }
    // The picture shown now and its time in the movie (null before the first).
    std::shared_ptr<gfx::Image> shownPicture() const { return shown_; }
    double shownPictureTime() const { return shownTime_; }
    // Whether the sound is being heard on the device now.
    bool isSoundHeard() const { return output_ != nullptr; }

private:
    void loaded(std::shared_ptr<MovieDecoder> decoder, std::optional<std::string> error);
    void finished(MovieFinishReason reason);
    void scheduleEnd();
    // Opens the sound device for the rest of the movie's sound; false without one.
    bool startSound();
    void soundEnded();
    // Stops the sound, the pictures' timer and the end timer, keeping the time.
    void halt();
    // Shows the picture due now.
    void refresh();

    const std::string url_;
    bool loading_ = false, prepared_ = false, playWhenReady_ = false, done_ = false;
    MoviePlaybackState state_ = MoviePlaybackState::Stopped;
    MovieControlStyle controlStyle_ = MovieControlStyle::Default;
    double duration_ = 0;
    double position_ = 0;      // seconds played before the current run
    double playingSince_ = 0;  // clock time the current run began
    std::optional<std::string> error_;
    std::shared_ptr<gfx::Image> firstFrame_;
    std::shared_ptr<gfx::Image> shown_;
    double shownTime_ = 0;
    std::shared_ptr<ui::View> view_;
    std::shared_ptr<ui::ImageView> frameView_;
    std::shared_ptr<base::Timer> endTimer_;
    std::shared_ptr<base::Timer> pictureTimer_;
    std::shared_ptr<MovieDecoder> decoder_;
    std::unique_ptr<SoundOutput> output_;  // closes before the decoder it takes from
    bool soundDone_ = false;               // the sound has ended, or cannot be heard
    double soundFrom_ = 0;                 // the movie's time when the device opened
    uint64_t takenBefore_ = 0;             // the decoder's sound taken before that
    unsigned run_ = 0;                     // which play() a report from the device belongs to
};

}  // namespace media
