/*
 * Writes small movies of known colours and damaged variants of them, then checks what the
 * thumbnail code returns for each. A good file must give its first frame with exact size and
 * near-exact colour; a bad one must give a reason and no image. Each test works in its own
 * temporary directory, created before it and removed after it.
 */
#include "platform/media/VideoThumbnail.h"
#include "platform/media/testing/TestVideo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using media::testing::Rgb;
using media::testing::writeVideo;

class VideoThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep test processes that run at the same time out of
        // each other's files.
        dir_ = fs::temp_directory_path() / ("cubby-media-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is read back.
    void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    fs::path dir_;
};

void expectColour(const gfx::Image& image, int x, int y, Rgb want) {
    const gfx::Color c = image.pixel(x, y);
    // A tolerance of 0.06 is about 15 of 255 levels, room for what coding and colour conversion
    // lose. Alpha is compared tightly because the conversion forces it to full.
    EXPECT_NEAR(c.r(), want.r, 0.06) << "at " << x << "," << y;
    EXPECT_NEAR(c.g(), want.g, 0.06) << "at " << x << "," << y;
    EXPECT_NEAR(c.b(), want.b, 0.06) << "at " << x << "," << y;
    EXPECT_DOUBLE_EQ(c.alpha(), 1.0);
}

TEST_F(VideoThumbnailTest, TakesTheFirstFrameAtItsPixelSize) {
    // The two colours lie far outside the tolerance of each other (red 0.9 against 0.1), so a
    // frame in the second colour cannot pass for the first.
    const Rgb orange{0.9, 0.45, 0.1}, blue{0.1, 0.2, 0.85};
    for (const char* name : {"clip.avi", "clip.mp4"}) {
        SCOPED_TRACE(name);
        const fs::path file = dir_ / name;
        ASSERT_TRUE(writeVideo(file, 64, 48, orange, blue));
        const auto result = media::VideoThumbnail::frameAtStart(file);
        ASSERT_TRUE(result) << result.error;
        EXPECT_TRUE(result.error.empty());
        EXPECT_EQ(result.image->pixelWidth(), 64);
        EXPECT_EQ(result.image->pixelHeight(), 48);
        EXPECT_DOUBLE_EQ(result.image->scale(), 1.0);
        // Both extreme corners and the middle are probed, so that a wrong row length or a missing
        // edge shows.
        for (auto [x, y] : {std::pair{0, 0}, {32, 24}, {63, 47}}) expectColour(*result.image, x, y, orange);
    }
}

TEST_F(VideoThumbnailTest, FilesThatGiveNoFrameGiveAnErrorText) {
    const fs::path good = dir_ / "good.avi";
    ASSERT_TRUE(writeVideo(good, 64, 48, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}));
    std::ifstream in(good, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    writeFile(dir_ / "notes.txt", "These are plain words, not a video at all.\n");
    writeFile(dir_ / "empty.mp4", "");
    writeFile(dir_ / "cut.avi", bytes.substr(0, bytes.size() / 4));
    std::string scrambled = bytes;
    // Flips bits in every seventh byte from offset 300 on; the bytes before that stay intact, so
    // the start of the file still reads as before.
    for (size_t i = 300; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5a);
    writeFile(dir_ / "scrambled.avi", scrambled);

    // A damaged file may still give a (garbled) frame; it must never crash and must
    // give either a frame or a reason.
    const auto damaged = media::VideoThumbnail::frameAtStart(dir_ / "scrambled.avi");
    // Exactly one of the two holds: a null image with a text, or an image without one.
    EXPECT_NE(damaged.image == nullptr, damaged.error.empty());

    // Besides bad files, the list has a web address and a directory passed as paths; both must
    // fail with a text as well.
    for (const fs::path& file : {dir_ / "missing.mp4", dir_ / "notes.txt", dir_ / "empty.mp4", dir_ / "cut.avi",
                                 fs::path("http://127.0.0.1:1/clip.mp4"), fs::path(dir_)}) {
        SCOPED_TRACE(file.string());
        if (file.filename() == "cut.avi") {
            // A cut file may keep its first frame; when it does, it is the right one.
            const auto r = media::VideoThumbnail::frameAtStart(file);
            if (r)
                EXPECT_EQ(r.image->pixelWidth(), 64);
            else
                EXPECT_FALSE(r.error.empty());
            continue;
        }
        const auto result = media::VideoThumbnail::frameAtStart(file);
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.error.empty());
    }
    EXPECT_NE(media::VideoThumbnail::frameAtStart(dir_ / "missing.mp4").error.find("missing.mp4"), std::string::npos);
}

TEST_F(VideoThumbnailTest, FramesBeyondTheSizeBoundAreRefused) {
    const fs::path file = dir_ / "clip.avi";
    ASSERT_TRUE(writeVideo(file, 64, 48, {1, 0, 0}, {1, 0, 0}));
    const auto refused = media::VideoThumbnail::frameAtStart(file, 32);
    EXPECT_FALSE(refused);
    // The refusal has to state the size that was found.
    EXPECT_NE(refused.error.find("64x48"), std::string::npos) << refused.error;
    // The bound is inclusive: a width of 64 passes a limit of 64.
    EXPECT_TRUE(media::VideoThumbnail::frameAtStart(file, 64));
    // The bound can only be lowered.
    EXPECT_TRUE(media::VideoThumbnail::frameAtStart(file, 1 << 30));
}

}  // namespace
