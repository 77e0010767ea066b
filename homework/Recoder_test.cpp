// The voice recorder on the manual clock: the limit and its countdown, the level
// mapping, dragging off and back, and the live encoder fed through its hooks: a
// stop with many blocks still waiting, and every way it can fail to make an MP3.
#include "homework/Recoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "frame/AppNames.h"
#include "homework/RecoderShowView.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/testing/TestDir.h"
#include "platform/media/AudioSession.h"
#include "platform/media/Microphone.h"
#include "platform/media/Mp3Decoder.h"
#include "platform/ui/Window.h"

namespace homework {
namespace {

namespace fs = std::filesystem;

struct Heard : RecoderDelegate {
    int done = 0, failed = 0;
    std::vector<double> timeOuts;  // clock times
    void SaveFileDone() override { ++done; }
    void SaveFileFailed() override { ++failed; }
    void recoderTimeOut() override { timeOuts.push_back(base::clock().now()); }
};

// A recording held in memory that the test grows; it logs each read.
struct Bytes {
    std::mutex mutex;
    std::string data;
    std::vector<size_t> reads;
};
class BytesReader : public RecordingReader {
public:
    explicit BytesReader(std::shared_ptr<Bytes> bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() override {
        std::lock_guard<std::mutex> lock(bytes_->mutex);
        return bytes_->data.size();
    }
    size_t read(char* into, size_t count) override {
        std::lock_guard<std::mutex> lock(bytes_->mutex);
        const size_t n = std::min(count, bytes_->data.size() - at_);
        std::copy_n(bytes_->data.data() + at_, n, into);
        at_ += n;
        bytes_->reads.push_back(n);
        return n;
    }

private:
    std::shared_ptr<Bytes> bytes_;
    size_t at_ = 0;
};

// 16-bit stereo 44.1 kHz tone bytes.
std::string tone(double seconds) {
    media::ToneSource source(440);
    std::vector<int16_t> samples(static_cast<size_t>(seconds * 44100) * 2);
    source.read(samples.data(), samples.size() / 2, 44100, 2);
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

class RecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>(1765300000.0));
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir.path());
        window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window->makeKeyAndVisible();
        media::Microphone::setSource([] { return std::make_unique<media::ToneSource>(440, -20); });
        heard = std::make_shared<Heard>();
    }
    void TearDown() override {
        media::Microphone::setSource({});
        window.reset();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    std::shared_ptr<Recoder> make() {
        auto r = std::make_shared<Recoder>(frame::Session::current());
        r->setDelegate(heard);
        r->setRecoder(dir.path() / "tmp" / "1.wmv", dir.path() / "q1" / "1.cmaud");
        return r;
    }
    // The encoder reads `bytes`; each of its waits runs `onWait` (once) first.
    static void feed(Recoder& r, std::shared_ptr<Bytes> bytes, std::function<void()> onWait = {}) {
        Recoder::EncoderHooks hooks;
        hooks.open = [bytes](const fs::path&) { return std::make_unique<BytesReader>(bytes); };
        hooks.sleep = [onWait]() mutable {
            if (onWait) std::exchange(onWait, {})();
        };
        r.setEncoderHooks(std::move(hooks));
    }
    static void stepTo(double seconds, double& at) {
        base::RunLoop::main().advance(seconds - at);
        at = seconds;
    }
    std::shared_ptr<RecoderShowView> overlay() const { return RecoderShowView::shareRecoderView(); }

    base::TestDir dir;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Heard> heard;
};

TEST(RecoderLevelTest, PowerMapsOntoTenLevels) {
    const std::pair<float, int> cases[] = {{-160, 1}, {-100, 1}, {-50, 1}, {-45, 2}, {-42, 2}, {-38, 3},
                                           {-32, 4},  {-12, 8},  {-7, 9},  {-4, 10}, {0, 10}};
    for (const auto& [power, level] : cases) EXPECT_EQ(Recoder::levelForPower(power), level) << power;
}

// The countdown starts six seconds before the limit and the limit is reached on the
// tick that completes its last second: tick 600 at the default 60 s, 300 at 30 s.
TEST_F(RecoderTest, LimitCountdownAndTimeOut) {
    struct Case {
        std::optional<std::string> stored;
        int limit;
    };
    const Case cases[] = {{std::nullopt, 60}, {"30", 30}, {"10", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        base::UserDefaults::standard().set(frame::defaultsKey::kAudioTime,
                                           c.stored ? base::Json(*c.stored) : base::Json());
        heard = std::make_shared<Heard>();
        auto r = make();
        feed(*r, std::make_shared<Bytes>());
        EXPECT_EQ(r->recoderLongTime(), c.limit);
        const double start = base::clock().now();
        r->startRecord();
        EXPECT_TRUE(r->recorder()->isRecording());
        EXPECT_FALSE(overlay()->isHidden());
        EXPECT_EQ(overlay()->titleLabel()->text(), "手指上滑,取消发送");
        double at = 0;
        stepTo(c.limit - 6 - 0.05, at);
        EXPECT_TRUE(overlay()->timeLabel()->isHidden());
        EXPECT_EQ(r->seconds(), c.limit - 7);
        stepTo(c.limit - 6 + 0.05, at);
        EXPECT_FALSE(overlay()->timeLabel()->isHidden());
        EXPECT_EQ(overlay()->timeLabel()->text(), "6");
        EXPECT_TRUE(overlay()->voiceImageView()->isHidden());
        stepTo(c.limit - 1 + 0.05, at);
        EXPECT_EQ(overlay()->timeLabel()->text(), "1");
        stepTo(c.limit - 0.05, at);
        EXPECT_TRUE(heard->timeOuts.empty());
        stepTo(c.limit + 0.05, at);
        ASSERT_EQ(heard->timeOuts.size(), 1u);
        EXPECT_NEAR(heard->timeOuts[0] - start, c.limit, 1e-3);  // tick 10 x limit
        EXPECT_TRUE(overlay()->timeLabel()->isHidden());
        r->touchOut();
        base::RunLoop::main().advance(1);
        EXPECT_TRUE(overlay()->isHidden());
    }
}

TEST_F(RecoderTest, DraggingOffFreezesTheCountAndBackResumesIt) {
    auto r = make();
    feed(*r, std::make_shared<Bytes>());
    r->startRecord();
    double at = 0;
    stepTo(3.05, at);
    EXPECT_EQ(r->seconds(), 3);
    EXPECT_EQ(overlay()->voiceImageName(), "v.png");
    EXPECT_FALSE(overlay()->volumeImageName().empty());

    r->cancleRecord();
    EXPECT_EQ(overlay()->voiceImageName(), "voice_back.png");
    EXPECT_EQ(overlay()->voiceImageView()->frame().size.width, 80);
    EXPECT_EQ(overlay()->volumeImageName(), "");
    stepTo(6.05, at);
    EXPECT_EQ(r->seconds(), 3);  // frozen, while the recording goes on
    EXPECT_TRUE(r->recorder()->isRecording());

    r->reRecorde();
    EXPECT_EQ(overlay()->titleLabel()->text(), "手指上滑,取消发送");
    stepTo(7.1, at);
    EXPECT_EQ(r->seconds(), 4);
    EXPECT_EQ(overlay()->voiceImageName(), "v.png");
    r->touchOut();
    EXPECT_FALSE(base::exists(dir.path() / "tmp" / "1.wmv"));
}

// A stop that finds a second of sound and an odd byte waiting encodes all of it,
// in 1024-byte blocks and then the short tail, before the flush and the write.
TEST_F(RecoderTest, StopWithManyBlocksWaitingEncodesThemAll) {
    auto r = make();
    auto bytes = std::make_shared<Bytes>();
    std::weak_ptr<Recoder> weak = r;
    feed(*r, bytes, [bytes, weak] {
        {
            std::lock_guard<std::mutex> lock(bytes->mutex);
            bytes->data = tone(1.0) + "xyz";
        }
        weak.lock()->stopRecord();  // the stop arrives while the encoder waits
    });
    r->toMp3();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(heard->done, 1);
    EXPECT_EQ(overlay()->titleLabel()->text(), "转码中,请稍后");

    size_t total = 0;
    for (size_t n : bytes->reads) total += n;
    EXPECT_EQ(total, bytes->data.size());
    EXPECT_EQ(bytes->reads.back(), (bytes->data.size()) % 1024);
    const auto mp3 = base::readFile(dir.path() / "q1" / "1.cmaud");
    ASSERT_TRUE(mp3);
    const auto pcm = media::Mp3Decoder::decode(*mp3);
    ASSERT_TRUE(pcm);
    EXPECT_NEAR(pcm->duration(), 1.0, 0.1);
}

// Every way the encoder can end without a usable MP3: a save hears SaveFileFailed
// and finds no file; a discard hears nothing.
TEST_F(RecoderTest, EncoderFailuresAreReportedNeverSaved) {
    enum class End { Stop, TouchOut };
    struct Case {
        const char* what;
        bool opens;
        std::string recorded;
        bool blockTarget;
        End end;
        int failed;
    };
    const Case cases[] = {
        {"the recording cannot be opened", false, "", false, End::Stop, 1},
        {"unopened and discarded", false, "", false, End::TouchOut, 0},
        {"nothing was recorded", true, "", false, End::Stop, 1},
        {"the MP3 cannot be written", true, tone(0.5), true, End::Stop, 1},
        {"discarded after sound", true, tone(0.5), false, End::TouchOut, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        heard = std::make_shared<Heard>();
        (void)base::removeAll(dir.path() / "q1");
        if (c.blockTarget) {
            ASSERT_TRUE(base::writeFileAtomic(dir.path() / "q1", "a file where the folder goes"));
        }
        auto r = make();
        auto bytes = std::make_shared<Bytes>();
        bytes->data = c.recorded;
        std::weak_ptr<Recoder> weak = r;
        Recoder::EncoderHooks hooks;
        hooks.open = [&c, bytes](const fs::path&) -> std::unique_ptr<RecordingReader> {
            if (!c.opens) return nullptr;
            return std::make_unique<BytesReader>(bytes);
        };
        hooks.sleep = [weak, end = c.end] {
            auto self = weak.lock();
            end == End::Stop ? self->stopRecord() : self->touchOut();
        };
        r->setEncoderHooks(std::move(hooks));
        r->toMp3();
        base::RunLoop::main().runUntilIdle();
        EXPECT_EQ(heard->failed, c.failed);
        EXPECT_EQ(heard->done, 0);
        EXPECT_FALSE(base::exists(dir.path() / "q1" / "1.cmaud"));
        (void)base::removeAll(dir.path() / "q1");
    }
}

// The two routines no screen calls, on a recording of a 3 s tone and a half frame:
// it plays back at full volume as stereo through the playback session, a second
// call stops and drops the player, and the one-pass conversion replaces an older
// MP3 with one that decodes to 3 s of the tone. Without a recording nothing plays
// and the older MP3 is gone all the same.
TEST_F(RecoderTest, TheRecordingPlaysBackAndConvertsInOnePass) {
    auto r = make();
    const fs::path mp3 = dir.path() / "q1" / "1.cmaud";
    ASSERT_TRUE(base::writeFileAtomic(dir.path() / "tmp" / "1.wmv", tone(3.0) + "xy"));
    ASSERT_TRUE(base::writeFileAtomic(mp3, "an older answer"));

    ASSERT_TRUE(r->playRecordSound());
    ASSERT_TRUE(r->avPlay());
    EXPECT_TRUE(r->avPlay()->isPlaying());
    EXPECT_EQ(r->avPlay()->volume(), 1.0f);
    EXPECT_EQ(r->avPlay()->audio().channels, 2);
    EXPECT_NEAR(r->avPlay()->duration(), 3.0, 1e-3);
    EXPECT_EQ(media::AudioSession::shared().category(), media::AudioCategory::Playback);
    EXPECT_FALSE(r->playRecordSound());
    EXPECT_FALSE(r->avPlay());

    ASSERT_TRUE(r->audio_PCMtoMP3());
    const auto bytes = base::readFile(mp3);
    ASSERT_TRUE(bytes);
    const auto pcm = media::Mp3Decoder::decode(*bytes);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->channels, 2);
    EXPECT_NEAR(pcm->duration(), 3.0, 0.1);

    (void)base::removeAll(dir.path() / "tmp" / "1.wmv");
    ASSERT_TRUE(base::writeFileAtomic(mp3, "an older answer"));
    EXPECT_FALSE(r->playRecordSound());
    EXPECT_FALSE(r->avPlay());
    EXPECT_FALSE(r->audio_PCMtoMP3());
    EXPECT_FALSE(base::exists(mp3));
}

}  // namespace
}  // namespace homework
