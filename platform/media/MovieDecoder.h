// MovieDecoder: a movie's pictures and sound decoded with FFmpeg, ahead of time on a
// thread of its own. Pictures come out upright (the track's preferred transform),
// each with its time; the sound comes out as 16-bit samples at the track's rate
// (mono or stereo). A picture that cannot be decoded is skipped; the decoder waits
// when it is far enough ahead, and stops and joins its thread when destroyed.
//
// open() may run on any thread (it blocks on the file or the loopback address);
// the object then belongs to one owner, whose calls may come from any thread:
// every shared field is under the decoder's lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Result.h"
#include "platform/graphics/Image.h"
#include "platform/media/VideoAsset.h"

namespace media {

class MovieDecoder {
public:
    struct Picture {
        double time = 0;  // seconds from the movie's start
        std::shared_ptr<gfx::Image> image;
    };

    // A local path, a "file://" address or an "http://" address on this machine.
    static base::Result<std::unique_ptr<MovieDecoder>> open(const std::string& url);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    const VideoAsset& asset() const { return asset_; }
    // The sound's format; 0 rate when the movie has no sound that decodes.
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    // The first picture, upright (null without pictures).
    std::shared_ptr<gfx::Image> firstPicture() const { return first_; }

    // Starts decoding (once); `arrived` is called on the decoder's thread whenever a
    // picture is queued where none was waiting.
    void start(std::function<void()> arrived);
    // The latest picture due by `time` (those before it are dropped), or an empty one
    // when none is due yet.
    Picture pictureAt(double time);
    // Moves up to `frames` frames of sound into `out`; how many. Fewer than asked
    // while decoding lags; 0 once all is taken and the end was reached.
    size_t takeSound(int16_t* out, size_t frames);
    // Frames of sound taken so far.
    uint64_t soundTaken() const { return taken_.load(std::memory_order_acquire); }
    // True once the end was reached and every sample was taken.
    bool soundEnded();
    // Whether the sound is wanted at all (true at first): where nothing plays it, it
    // is dropped as it is decoded instead of holding the pictures up.
    void wantSound(bool wanted);

    class Streams;

private:
    MovieDecoder() = default;
    void run();
    // Reads and decodes one packet; false at the end (or a movie that no longer decodes).
    bool step();
    // Queues what the stream's decoder gives now.
    void drain(int stream);
    void queuePicture(Picture picture);
    void queueSound(const int16_t* samples, size_t frames);

    VideoAsset asset_;
    std::atomic<bool> interrupted_{false};  // read by FFmpeg's interrupt check
    std::unique_ptr<Streams> streams_;      // the decoder thread's alone once started
    int sampleRate_ = 0, channels_ = 0;
    std::shared_ptr<gfx::Image> first_;
    std::function<void()> arrived_;

    std::mutex mutex_;
    std::condition_variable room_;  // signalled when pictures or sound are taken, or on stop
    std::deque<Picture> pictures_;  // guarded by mutex_
    std::deque<int16_t> sound_;     // guarded by mutex_
    bool ended_ = false;            // guarded by mutex_: the decoder reached the end
    bool soundWanted_ = false;      // guarded by mutex_
    bool stopping_ = false;         // guarded by mutex_
    std::atomic<uint64_t> taken_{0};
    std::thread thread_;
};

}  // namespace media
