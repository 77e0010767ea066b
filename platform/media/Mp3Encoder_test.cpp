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
    const std::string mp3 = encodeVoiceAnswer(rawBytes(tone(44100, 2, 440, 0.5)));
    EXPECT_FALSE(media::Mp3Decoder::decode(std::string(2000, '\0')));
    EXPECT_FALSE(media::Mp3Decoder::decode(mp3.substr(0, 3)));
    // A stream cut midway gives its whole frames.
    auto half = media::Mp3Decoder::decode(mp3.substr(0, mp3.size() / 2));
    ASSERT_TRUE(half);
    EXPECT_LT(half->duration(), 0.4);
}

}  // namespace
