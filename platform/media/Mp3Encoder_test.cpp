#include "platform/media/Mp3Encoder.h"

#include <gtest/gtest.h>

#include "platform/media/AudioDecoder.h"
#include "platform/media/Mp3Decoder.h"
#include "platform/media/testing/TestAudio.h"

namespace {

using media::Mp3Encoder;
using media::testing::encodeVoiceAnswer;
using media::testing::rawBytes;
using media::testing::tone;

TEST(Mp3EncoderTest, VoiceAnswerKeepsDurationAndPitch) {
    const std::string mp3 = encodeVoiceAnswer(rawBytes(tone(44100, 2, 440, 2.0)));
    ASSERT_TRUE(media::Mp3Decoder::looksLikeMp3(mp3));
    auto back = media::AudioDecoder::decode(mp3);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_NEAR(back->duration(), 2.0, 0.1);
    EXPECT_NEAR(media::testing::dominantFrequency(*back), 440, 440 * 0.05);
}

// A finished recording encoded as real stereo frames at the variable rate: each
// channel keeps its own tone, and the duration and pitch stay.
TEST(Mp3EncoderTest, WholeRecordingKeepsBothChannels) {
    const media::PcmAudio left = tone(44100, 1, 440, 2.0), right = tone(44100, 1, 660, 2.0);
    media::PcmAudio stereo{44100, 2, {}};
    for (size_t i = 0; i < left.samples.size(); ++i) {
        stereo.samples.push_back(left.samples[i]);
        stereo.samples.push_back(right.samples[i]);
    }
    const std::string pcm = rawBytes(stereo);
    auto enc = Mp3Encoder::create(Mp3Encoder::Settings::wholeRecording());
    ASSERT_TRUE(enc);
    std::string mp3;
    // 8192 frames at a time, the last block short and cut to whole frames.
    for (size_t at = 0; at < pcm.size(); at += 8192 * 4)
        ASSERT_TRUE((*enc)->encodeStereoFrames(std::string_view(pcm).substr(at, 8192 * 4), mp3));
    ASSERT_TRUE((*enc)->encodeStereoFrames("\x01\x02\x03", mp3));  // no whole frame: nothing
    ASSERT_TRUE((*enc)->flush(mp3));
    auto back = media::Mp3Decoder::decode(mp3);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->channels, 2);
    EXPECT_NEAR(back->duration(), 2.0, 0.1);
    EXPECT_NEAR(media::testing::dominantFrequency(*back), 440, 440 * 0.05);
    media::PcmAudio secondChannel{back->sampleRate, 1, {}};
    for (size_t i = 1; i < back->samples.size(); i += 2) secondChannel.samples.push_back(back->samples[i]);
    EXPECT_NEAR(media::testing::dominantFrequency(secondChannel), 660, 660 * 0.05);
}

TEST(Mp3EncoderTest, OddBlocksAndMonoStreamsEncode) {
    // A last block of an odd length leaves its last byte out.
    const std::string pcm = rawBytes(tone(44100, 2, 440, 0.5)) + "\x01";
    EXPECT_TRUE(media::Mp3Decoder::decode(encodeVoiceAnswer(pcm)));

    auto mono = Mp3Encoder::create({1, 8000, 32, 3, 5});
    ASSERT_TRUE(mono);
    const media::PcmAudio a = tone(8000, 1, 300, 1.0);
    std::string mp3;
    ASSERT_TRUE((*mono)->encode(a.samples.data(), nullptr, static_cast<int>(a.samples.size()), mp3));
    ASSERT_TRUE((*mono)->flush(mp3));
    auto back = media::Mp3Decoder::decode(mp3);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->channels, 1);
    EXPECT_NEAR(media::testing::dominantFrequency(*back), 300, 15);
}

TEST(Mp3EncoderTest, RefusedSettingsAndUnreadableStreamsAreErrors) {
    EXPECT_FALSE(Mp3Encoder::create({2, -5, 88, 1, 2}));
    EXPECT_FALSE(Mp3Encoder::create({3, 44100, 88, 1, 2}));
    EXPECT_FALSE(Mp3Encoder::create({2, 44100, 88, 7, 2}));
    EXPECT_FALSE(Mp3Encoder::create({2, 44100, 0, -1, -1, 9}));  // no such VBR mode
    const std::string mp3 = encodeVoiceAnswer(rawBytes(tone(44100, 2, 440, 0.5)));
    EXPECT_FALSE(media::Mp3Decoder::decode(std::string(2000, '\0')));
    EXPECT_FALSE(media::Mp3Decoder::decode(mp3.substr(0, 3)));
    // A stream cut midway gives its whole frames.
    auto half = media::Mp3Decoder::decode(mp3.substr(0, mp3.size() / 2));
    ASSERT_TRUE(half);
    EXPECT_LT(half->duration(), 0.4);
}

}  // namespace
