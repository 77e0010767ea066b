// A film whose pictures are numbered by their time and whose sound, a low hum that
// never stops, beeps at each whole second, played by the movie player: on the clock, and with its sound on
// the disk driver's device.
#include <gtest/gtest.h>

#include <cairo.h>

#include "platform/base/NotificationCenter.h"
#include "platform/base/ProcessThreads.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/testing/DiskAudio.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace media {
namespace {

constexpr int kFps = 20, kBits = 8, kWidth = 160, kHeight = 96, kRate = 48000;
constexpr double kSeconds = 4.0;

// Picture i shows i in binary as kBits bars, the most significant at the left.
bool writeNumberedFilm(const std::filesystem::path& path) {
    MovieWriter::Options o;
    o.width = kWidth;
    o.height = kHeight;
    o.fps = kFps;
    o.sampleRate = kRate;
    o.channels = 1;
    o.crf = 18;
    auto writer = MovieWriter::create(path, o);
    if (!writer) return false;
    const int perFrame = kRate / kFps;
    std::vector<float> sound(perFrame);
    for (int i = 0; i < static_cast<int>(kSeconds * kFps); ++i) {
        AVFrame* f = (*writer)->nextFrame();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int bit = kBits - 1 - x * kBits / kWidth;
                f->data[0][y * f->linesize[0] + x] = ((i >> bit) & 1) ? 235 : 16;
            }
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < kHeight / 2; ++y) std::memset(f->data[plane] + y * f->linesize[plane], 128, kWidth / 2);
        if (!(*writer)->writeFrame()) return false;
        // A 60 ms beep from each whole second.
        for (int k = 0; k < perFrame; ++k) {
            const int n = i * perFrame + k;
            const bool beep = n >= kRate && n % kRate < kRate * 6 / 100;
            sound[k] = static_cast<float>(0.1 * std::sin(2 * M_PI * 300.0 * n / kRate) +
                                          (beep ? 0.5 * std::sin(2 * M_PI * 1000.0 * n / kRate) : 0.0));
        }
        if (!(*writer)->writeAudio(sound.data(), perFrame)) return false;
    }
    return static_cast<bool>((*writer)->finish());
}

// The number a shown picture carries, read from the middle row of its bars.
int numberOf(const gfx::Image& image) {
    cairo_surface_t* s = image.surface();
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s), w = image.pixelWidth(), h = image.pixelHeight();
    int n = 0;
    for (int bit = kBits - 1; bit >= 0; --bit) {
        const int x = ((kBits - 1 - bit) * 2 + 1) * w / (2 * kBits);
        uint32_t pixel;
        std::memcpy(&pixel, data + (h / 2) * stride + x * 4, 4);
        if (((pixel >> 8) & 0xff) > 128) n |= 1 << bit;  // green
    }
    return n;
}

// The samples of the film's sound in what the device wrote: without the silence the
// device was given while decoding lagged (runs of zeros; the film's hum never is).
std::vector<int16_t> filmSound(const PcmAudio& played) {
    std::vector<int16_t> out;
    size_t i = 0;
    while (i < played.samples.size()) {
        size_t run = 0;
        while (i + run < played.samples.size() && played.samples[i + run] == 0) ++run;
        if (run < 16) out.insert(out.end(), played.samples.begin() + i, played.samples.begin() + i + run);
        i += run;
        if (i < played.samples.size()) out.push_back(played.samples[i++]);
    }
    return out;
}

class MoviePlaybackTest : public testing::DiskAudioTest {
protected:
    void SetUp() override {
        DiskAudioTest::SetUp();
        film_ = dir_.path() / "numbered.mp4";
        ASSERT_TRUE(writeNumberedFilm(film_));
    }
    std::shared_ptr<MoviePlayerController> player() {
        auto p = MoviePlayerController::withContentURL(film_.string());
        token_ = base::NotificationCenter::shared().observe(
            MoviePlayerController::kPlaybackDidFinishNotification, p.get(), [this](const base::Notification& n) {
                reasons_.push_back(n.userInfo[MoviePlayerController::kFinishReasonKey].get<int>());
            });
        p->view();
        return p;
    }
    std::filesystem::path film_;
    base::NotificationCenter::Token token_;
    std::vector<int> reasons_;
};

TEST_F(MoviePlaybackTest, OnTheClockEachPictureIsShownAtItsTime) {
    base::Config::shared().set("soundOutput", "clock");
    base::setClock(std::make_shared<base::ManualClock>(1000.0));
    auto p = player();
    p->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return p->isPreparedToPlay(); }));
    p->play();
    EXPECT_FALSE(p->isSoundHeard());
    double at = 0;
    for (double point : {0.5, 1.25, 2.1, 3.65}) {
        base::RunLoop::main().advance(point - at);
        at = point;
        const int want = static_cast<int>(point * kFps + 1e-9);
        // The decoder may still be on its way there; the picture shown is never a later one.
        ASSERT_TRUE(waitFor([&] { return p->shownPicture() && numberOf(*p->shownPicture()) >= want; }, 10))
            << "at " << point;
        EXPECT_EQ(numberOf(*p->shownPicture()), want) << "at " << point;
        EXPECT_NEAR(p->shownPictureTime(), static_cast<double>(want) / kFps, 1e-3);
    }
    base::RunLoop::main().advance(kSeconds);
    EXPECT_EQ(reasons_, std::vector<int>{static_cast<int>(MovieFinishReason::PlaybackEnded)});
}

TEST_F(MoviePlaybackTest, WithItsSoundThePicturesFollowTheSoundAndTheEndClosesTheDevice) {
    auto p = player();
    p->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return p->isPreparedToPlay(); }));
    const auto threadsBefore = base::processThreads().size();
    p->play();
    ASSERT_TRUE(p->isSoundHeard());
    for (double point : {0.5, 1.3, 2.1, 2.9}) {
        ASSERT_TRUE(waitFor([&] { return p->currentPlaybackTime() >= point; }));
        // The picture is chosen as the view is redrawn (60 times a second, later on a busy
        // machine): the next one chosen is the picture of a moment between the movie's
        // time read last before it came and the time read first after.
        const auto before = p->shownPicture();
        double earliest = 0, now = 0;
        uintmax_t written = 0;
        ASSERT_TRUE(waitFor([&] {
            const bool chosen = p->shownPicture() != before;
            if (!chosen) earliest = p->currentPlaybackTime();
            written = playedBytes();  // what the device had written at that moment
            now = p->currentPlaybackTime();
            return chosen;
        }));
        const double heard = static_cast<double>(filmSound(playedAudio(kRate, 1, written)).size()) / kRate;
        ASSERT_TRUE(p->shownPicture());
        const int shown = numberOf(*p->shownPicture());
        // That moment's picture, or the one before it; never a later one.
        EXPECT_GE(shown, std::floor(earliest * kFps) - 1) << "between " << earliest << " and " << now;
        EXPECT_LE(shown, std::floor(now * kFps + 1e-3)) << "between " << earliest << " and " << now;
        EXPECT_NEAR(heard, now, 0.1) << "at " << now;
    }
    ASSERT_TRUE(waitFor([&] { return !reasons_.empty(); }));
    EXPECT_EQ(reasons_, std::vector<int>{static_cast<int>(MovieFinishReason::PlaybackEnded)});
    EXPECT_FALSE(p->isSoundHeard());
    // The decoder's thread (decoding since the film was prepared) and the device's are gone.
    EXPECT_EQ(base::processThreads().size() + 1, threadsBefore);

    // The beeps were heard at their seconds.
    const auto played = filmSound(playedAudio(kRate, 1));
    size_t from = 0;
    for (int second = 1; second <= 3; ++second) {
        size_t i = from;
        while (i < played.size() && std::abs(played[i]) < 8000) ++i;
        EXPECT_NEAR(static_cast<double>(i) / kRate, second, 0.1);
        from = i + kRate / 2;
    }
}

TEST_F(MoviePlaybackTest, DoneStopsTheSoundAtOnce) {
    auto p = player();
    p->play();
    ASSERT_TRUE(waitFor([&] { return p->currentPlaybackTime() > 0.3; }));
    p->finishByUser();
    const auto written = playedBytes();
    EXPECT_FALSE(p->isSoundHeard());
    base::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(playedBytes(), written);
    EXPECT_EQ(reasons_, std::vector<int>{static_cast<int>(MovieFinishReason::UserExited)});
}

TEST_F(MoviePlaybackTest, DamagedPicturesAreSkipped) {
    // Bytes in the middle of the film overwritten: what still decodes plays to the end.
    auto bytes = base::readFile(film_);
    ASSERT_TRUE(bytes);
    for (size_t i = bytes->size() / 2; i < bytes->size() / 2 + 3000 && i < bytes->size(); ++i) (*bytes)[i] = '\x5a';
    ASSERT_TRUE(base::writeFileAtomic(film_, *bytes));
    base::Config::shared().set("soundOutput", "clock");
    base::setClock(std::make_shared<base::ManualClock>(1000.0));
    auto p = player();
    p->play();
    ASSERT_TRUE(waitFor([&] { return p->isPreparedToPlay(); }));
    for (int step = 0; step < 50; ++step) {
        base::RunLoop::main().advance(0.1);
        base::RunLoop::main().runUntilIdle();
    }
    EXPECT_EQ(reasons_, std::vector<int>{static_cast<int>(MovieFinishReason::PlaybackEnded)});
    ASSERT_TRUE(p->shownPicture());
}

}  // namespace
}  // namespace media
