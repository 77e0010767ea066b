// The WAV and CAF readers and writers, and the decoder that tells the kinds apart.
#include <gtest/gtest.h>

#include "platform/media/AudioDecoder.h"
#include "platform/media/CafFile.h"
#include "platform/media/testing/TestAudio.h"
#include "platform/media/WavFile.h"

namespace {

using media::CafFile;
using media::WavFile;
using media::testing::rawBytes;
using media::testing::tone;

// Everything goes through AudioDecoder::decode and not through the readers directly, so telling
// the kinds apart is tested along with both WAV format blocks and both forms of the CAF data size.
TEST(AudioContainersTest, WavAndCafRoundTripWithEitherFormatBlock) {
    const media::PcmAudio a = tone(22050, 2, 1000, 0.1);
    const std::string pcm = rawBytes(a);
    const std::string files[] = {
        WavFile::write(a), WavFile::header(22050, 2, 16, static_cast<uint32_t>(pcm.size()), 20) + pcm,
        CafFile::header(22050, 2, 16, pcm.size()) + pcm,
        CafFile::header(22050, 2, 16) + pcm,  // still recording: size -1
    };
    for (const std::string& f : files) {
        auto back = media::AudioDecoder::decode(f);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(back->sampleRate, 22050);
        EXPECT_EQ(back->channels, 2);
        EXPECT_EQ(back->samples, a.samples);
    }
    // 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of data chunk header make 44.
    EXPECT_EQ(WavFile::write(a).size(), 44 + pcm.size());
    EXPECT_EQ(CafFile::header(8000, 1, 16).size(), CafFile::kHeaderSize);
}

TEST(AudioContainersTest, EightBitSamplesAreRecentred) {
    // The length is given because the last sample is a zero byte.
    std::string wav = WavFile::header(8000, 1, 8, 3) + std::string("\x80\xff\x00", 3);
    auto a = WavFile::read(wav);
    ASSERT_TRUE(a);
    // Each value is (byte - 128) * 256: 0x80 is silence, 0xff gives 32512 and 0x00 gives -32768.
    EXPECT_EQ(a->samples, (std::vector<int16_t>{0, 127 * 256, -128 * 256}));
}

TEST(AudioContainersTest, BrokenOrCutFilesAreErrors) {
    const std::string pcm = rawBytes(tone(8000, 1, 440, 0.05));
    const std::string wav = WavFile::header(8000, 1, 16, static_cast<uint32_t>(pcm.size())) + pcm;
    const std::string caf = CafFile::header(8000, 1, 16, pcm.size()) + pcm;
    std::string floatWav = wav, floatCaf = caf, noDesc = caf, stereo24 = wav;
    floatWav[20] = 3;           // format tag: IEEE float
    // Byte 35 is the low byte of the big-endian flags: 8 bytes of file header, 12 of chunk header,
    // then 8 of sample rate and 4 of format id come before the flags' four.
    floatCaf[8 + 12 + 15] = 1;  // desc flags: float
    // With desc renamed, the data chunk is reached while the format is still unknown.
    noDesc.replace(8, 4, "kuki");
    // The format block starts at byte 20 and keeps its bit depth 14 bytes in.
    stereo24[34] = 24;  // bits per sample
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"wav cut in its data", wav.substr(0, wav.size() - 1)},
        {"wav cut in its header", wav.substr(0, 30)},
        {"wav float", floatWav},
        {"wav 24-bit", stereo24},
        {"wav without data", wav.substr(0, 36)},
        {"caf cut in its data", caf.substr(0, caf.size() - 2)},
        {"caf cut in desc", caf.substr(0, 40)},
        {"caf float", floatCaf},
        {"caf data before desc", noDesc},
        {"unknown", std::string(100, 'z')},
        {"empty", ""},
    };
    for (const auto& c : cases) EXPECT_FALSE(media::AudioDecoder::decode(c.bytes)) << c.name;
}

}  // namespace
