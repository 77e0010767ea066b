/*
 * Checks conversion in both directions by sizes, header bytes, error codes and byte equality. Most
 * tests synthesize a tone, encode it through encodeMono and take that output as the reference
 * which another input form, or the decoder, has to match. The expected sizes rest on 20 ms frames
 * at 8 kHz: 160 samples, 320 bytes of 16-bit PCM, 21 bytes of AMR after a 6-byte magic. The WAV
 * header is built by hand here, so the decoder is compared with something other than its own
 * output.
 */
#include "platform/media/AmrConverter.h"

#include <gtest/gtest.h>

#include "platform/media/AmrCodec.h"
#include "platform/media/CafFile.h"
#include "platform/media/testing/TestAudio.h"
#include "platform/media/WavFile.h"

namespace {

using media::AmrConverter;
using media::testing::rawBytes;
using media::testing::tone;
namespace amr = media::amr;

// Frame type 5 sits in bits 3 to 6 and 0x04 is the quality bit, which together give 0x2c; the
// "\x2c" in the literals further down is this same byte.
constexpr unsigned char kMR795Header = (5 << 3) | 0x04;

// A failed encoding is recorded by the non-fatal EXPECT_TRUE and the caller goes on with an empty
// string, so a test that indexes into the result has to check its size first.
std::string encodeMono(const std::string& pcm) {
    auto r = AmrConverter::encodeToAmr(pcm, 1, 16);
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r ? *r : std::string();
}

TEST(AmrConverterTest, EncodesWholeFramesOfMR795AfterTheMagic) {
    const std::string second = rawBytes(tone(8000, 1, 440, 1.0));
    ASSERT_EQ(second.size(), 16000u);
    const std::string amrFile = encodeMono(second);
    // 16000 / 320 = 50 frames, so 6 + 50 * 21 = 1056.
    ASSERT_EQ(amrFile.size(), 1056u);
    EXPECT_EQ(amrFile.substr(0, 6), "#!AMR\n");
    // A frame is one header byte and 20 bytes of speech: 7.95 kbit/s over 20 ms is 159 bits,
    // padded to whole bytes.
    for (size_t at = 6; at < amrFile.size(); at += 21) EXPECT_EQ(static_cast<unsigned char>(amrFile[at]), kMR795Header);

    // Bytes after the last whole 320-byte frame are dropped.
    EXPECT_EQ(encodeMono(second.substr(0, 639)).size(), 6u + 21u);
    // One byte short of a frame is still a success, with no frames in it.
    EXPECT_EQ(encodeMono(second.substr(0, 319)), "#!AMR\n");
}

// Each input must encode to exactly the bytes of its mono 16-bit equivalent. Comparing bytes works
// because every call starts with fresh codec state, so equal samples give equal files.
TEST(AmrConverterTest, MixesChannelsAndDepthsDownToMono16) {
    const media::PcmAudio mono = tone(8000, 1, 300, 0.2, 0.4);
    struct Case {
        const char* name;
        std::string input;
        int channels, bits;
        std::string sameAsMono;
    };
    std::string stereoEqual, stereoOdd, wantOdd, eightMono, eightStereo, wantEight;
    for (int16_t s : mono.samples) {
        // Equal channels give the sample itself, even near full scale.
        media::bytes::putLe(stereoEqual, static_cast<uint16_t>(s), 2);
        media::bytes::putLe(stereoEqual, static_cast<uint16_t>(s), 2);
        // s and s - 3: an odd sum, so the mean rounds down (-3 and 0 give -2).
        media::bytes::putLe(stereoOdd, static_cast<uint16_t>(s), 2);
        media::bytes::putLe(stereoOdd, static_cast<uint16_t>(static_cast<int16_t>(s - 3)), 2);
        // The right shift rounds towards minus infinity; dividing by 2 would turn a sum of -3 into
        // -1 instead of -2.
        media::bytes::putLe(wantOdd, static_cast<uint16_t>(static_cast<int16_t>((2 * s - 3) >> 1)), 2);
        // 8-bit bytes are scaled by 128 without re-centring; the second channel is dropped.
        const auto byte = static_cast<unsigned char>((s >> 8) + 128);
        eightMono.push_back(static_cast<char>(byte));
        eightStereo.push_back(static_cast<char>(byte));
        // A constant unlike the tone in the first channel, so a result that took it in would not
        // match wantEight.
        eightStereo.push_back('\x7f');
        // The offset of unsigned samples stays in: s = 0 becomes byte 128 and then 16384, not 0.
        // The largest value, 255 * 128 = 32640, still fits 16 bits.
        media::bytes::putLe(wantEight, static_cast<uint16_t>(byte * 128), 2);
    }
    const Case cases[] = {
        {"stereo equal", stereoEqual, 2, 16, rawBytes(mono)},
        {"stereo odd sum", stereoOdd, 2, 16, wantOdd},
        {"mono 8-bit", eightMono, 1, 8, wantEight},
        {"stereo 8-bit", eightStereo, 2, 8, wantEight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = AmrConverter::encodeToAmr(c.input, c.channels, c.bits);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, encodeMono(c.sameAsMono));
    }
}

TEST(AmrConverterTest, RefusesWhatItCannotEncode) {
    // Two whole mono frames, so the format cases are refused for their format and not for their
    // length. The CAF case keeps just the 92 bytes up to the end of the data chunk's header, which
    // leaves no samples.
    const std::string pcm(640, '\1');
    struct Case {
        std::string input;
        int channels, bits, code;
    } cases[] = {
        {"", 1, 16, AmrConverter::kNoInput},
        {pcm, 3, 16, AmrConverter::kUnsupportedFormat},
        {pcm, 1, 24, AmrConverter::kUnsupportedFormat},
        {pcm, 0, 16, AmrConverter::kUnsupportedFormat},
        {media::CafFile::header(8000, 1, 16).substr(0, 92), 1, 16, AmrConverter::kNoSamples},
    };
    for (const Case& c : cases) {
        auto r = AmrConverter::encodeToAmr(c.input, c.channels, c.bits);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code) << r.error().message;
    }
}

TEST(AmrConverterTest, TakesSamplesAfterTheRecordersCafHeaderOnly) {
    const std::string pcm = rawBytes(tone(8000, 1, 500, 0.5));
    const std::string caf = media::CafFile::header(8000, 1, 16) + pcm;
    // The data chunk's edit count is taken as samples, as the format has it.
    EXPECT_EQ(encodeMono(caf), encodeMono(std::string(4, '\0') + pcm));

    // An offset of 0 is no error: it means that the layout was not recognised and the bytes count
    // as samples from the first one on.
    struct Case {
        const char* name;
        std::string bytes;
        size_t offset;
    };
    std::string notFree = caf, zeroDesc = caf, longFree = caf, sized = caf;
    // Offset 52 is the second chunk's type: 8 bytes of file header, 12 of desc's chunk header and
    // 32 of desc's body come before it.
    notFree.replace(52, 4, "kuki");
    zeroDesc.replace(8 + 4 + 4, 4, std::string(4, '\0'));        // low 32 bits of desc's size
    // The explicit length 8 is needed, as the literal begins with zero bytes and would otherwise
    // be read as empty.
    longFree.replace(52 + 4, 8, "\0\0\0\0\x7f\xff\xff\xff", 8);  // free reaching past the end
    // Sets the data size as the recorder does on stopping; a finished file must give the same
    // offset as one still being recorded.
    sized.replace(media::CafFile::kDataSizeOffset, 8, media::CafFile::dataSizeField(pcm.size()));
    const Case cases[] = {
        {"recorder's layout, size -1", caf, 92}, {"recorder's layout, size set", sized, 92},
        {"second chunk not free", notFree, 0},   {"zero desc size", zeroDesc, 0},
        {"free past the end", longFree, 0},      {"cut inside the data header", caf.substr(0, 90), 0},
        {"not CAF", "RIFF" + caf.substr(4), 0},  {"empty", "", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(media::CafFile::voiceSamplesOffset(c.bytes), c.offset) << c.name;
}

std::string expectedVoiceWavHeader(uint32_t frames) {
    std::string h = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 48 - 8 = 40, plus the samples, so three
    // frames give 1000.
    media::bytes::putLe(h, 40 + 320 * frames, 4);
    h += "WAVEfmt ";
    // The format block is 20 bytes instead of the usual 16; the four zero bytes before "data" fill
    // the difference, and that is why the header has 48 bytes and not 44.
    media::bytes::putLe(h, 20, 4);
    media::bytes::putLe(h, 1, 2);
    media::bytes::putLe(h, 1, 2);
    media::bytes::putLe(h, 8000, 4);
    media::bytes::putLe(h, 16000, 4);
    media::bytes::putLe(h, 2, 2);
    media::bytes::putLe(h, 16, 2);
    media::bytes::putLe(h, 0, 4);
    h += "data";
    media::bytes::putLe(h, 320 * frames, 4);
    return h;
}

TEST(AmrConverterTest, DecodesToTheVoiceWavLayout) {
    const std::string amrFile = encodeMono(rawBytes(tone(8000, 1, 440, 0.06)));  // three frames
    ASSERT_EQ(amrFile.size(), 6u + 3 * 21);
    for (uint32_t frames : {1u, 3u}) {
        auto wav = AmrConverter::decodeToWav(amrFile.substr(0, 6 + 21 * frames));
        ASSERT_TRUE(wav) << wav.error().message;
        ASSERT_EQ(wav->size(), 48 + 320 * frames);
        EXPECT_EQ(wav->substr(0, 48), expectedVoiceWavHeader(frames));
    }
    // A cut last frame ends decoding; what came before is kept.
    auto cut = AmrConverter::decodeToWav(amrFile.substr(0, amrFile.size() - 1));
    ASSERT_TRUE(cut);
    // Two of the three frames are still whole, 2 * 320 = 640 bytes of samples.
    EXPECT_EQ(cut->size(), 48u + 640);
}

TEST(AmrConverterTest, ResyncsOnTheFirstFramesHeaderByte) {
    const std::string amrFile = encodeMono(rawBytes(tone(8000, 1, 440, 0.06)));
    // The zero body holds no 0x2c, so the scan cannot take a byte inside this frame for the next
    // header.
    std::string mode7(32, '\0');
    mode7[0] = static_cast<char>((7 << 3) | 0x04);
    // The two bytes at the end look like the start of a frame but lack the other 19.
    const std::string mixed = amrFile.substr(0, 6 + 21) + mode7 + amrFile.substr(6 + 21) + "\x2c\x01";
    auto wav = AmrConverter::decodeToWav(mixed);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->size(), 48u + 3 * 320) << "mode-7 frame and the cut tail passed over";
    // Equal samples, not just equal length, show that the skipped bytes leave the decoder's state
    // alone.
    EXPECT_EQ(*wav, *AmrConverter::decodeToWav(amrFile));
}

TEST(AmrConverterTest, ReadsAmrOutOf3gpp) {
    const std::string amrFile = encodeMono(rawBytes(tone(8000, 1, 440, 0.1)));
    const std::string frames = amrFile.substr(6);
    std::string gp;
    // A box size counts its own 8-byte header: 4 bytes of size, 8 of "ftyp3gp4" and 12 zeros make
    // 24. The scan for frames therefore has to begin after the second box's header, at byte 32.
    media::bytes::putBe(gp, 24, 4);
    gp += "ftyp3gp4";
    gp.append(12, '\0');
    media::bytes::putBe(gp, 8 + frames.size(), 4);
    gp += "mdat" + frames;
    auto storage = AmrConverter::amrStorage(gp);
    ASSERT_TRUE(storage);
    // The box carries bare frames, so equality with amrFile shows that the magic is put back in
    // front.
    EXPECT_EQ(*storage, amrFile);
    auto wav = AmrConverter::decodeToWav(gp);
    ASSERT_TRUE(wav);
    EXPECT_EQ(*wav, *AmrConverter::decodeToWav(amrFile));

    // A box that declares more than is there gives what is there.
    std::string cut = gp.substr(0, gp.size() - 21);
    EXPECT_EQ(AmrConverter::amrStorage(cut)->size(), amrFile.size() - 21);
}

TEST(AmrConverterTest, RefusesUndecodableInput) {
    std::string noSpeech = "#!AMR\n";
    noSpeech.push_back(static_cast<char>((15 << 3) | 0x04));
    // Enough bytes follow the header that the refusal comes from the mode and not from a cut
    // frame.
    noSpeech.append(40, '\0');
    // Inputs with zero bytes carry an explicit length; without it the ftyp case would be an empty
    // string and test kNoInput instead. Its literal is split after \x18 because the "f" that
    // follows is a hex digit and would be read into the escape.
    struct Case {
        const char* name;
        std::string input;
        int code;
    } cases[] = {
        {"empty", "", AmrConverter::kNoInput},
        {"neither AMR nor 3GPP", std::string(64, 'x'), AmrConverter::kNotAmr},
        {"short ftyp",
         std::string("\0\0\0\x18"
                     "ftyp3gp4",
                     12),
         AmrConverter::kNotAmr},
        {"magic only", "#!AMR\n", AmrConverter::kFirstFrameUnreadable},
        {"first frame mode 15", noSpeech, AmrConverter::kFirstFrameUnreadable},
        {"first frame cut", std::string("#!AMR\n\x2c\x01\x02", 9), AmrConverter::kFirstFrameUnreadable},
    };
    for (const Case& c : cases) {
        auto r = AmrConverter::decodeToWav(c.input);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().code, c.code) << c.name;
    }
}

TEST(AmrConverterTest, RoundTripKeepsDurationAndPitch) {
    const media::PcmAudio voice = tone(8000, 1, 440, 2.0);
    auto wav = AmrConverter::decodeToWav(encodeMono(rawBytes(voice)));
    ASSERT_TRUE(wav);
    auto back = media::WavFile::read(*wav);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->sampleRate, 8000);
    // The tolerance is one 20 ms frame.
    EXPECT_NEAR(back->duration(), 2.0, 0.02);
    // The codec is lossy, so pitch is compared within 5 percent, 22 Hz here, and samples are not
    // compared at all.
    EXPECT_NEAR(media::testing::dominantFrequency(*back), 440, 440 * 0.05);
}

}  // namespace
