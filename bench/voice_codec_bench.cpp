// Voice encoding speed: the project's MP3 encoder (the homework voice-answer
// settings, 1024-byte blocks) beside LAME called directly the same way, and the
// project's AMR conversion (one call over raw PCM) beside opencore-amr called
// directly frame by frame. "realtime" is seconds of sound encoded per second. On a
// busy machine compare with --benchmark_enable_random_interleaving=true and a few
// repetitions, so the pairs share the load.
#include <benchmark/benchmark.h>

#include <lame/lame.h>

extern "C" {
#include <opencore-amrnb/interf_enc.h>
}

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/AmrConverter.h"
#include "platform/media/Mp3Encoder.h"

namespace {

constexpr double kSeconds = 10.0;

// A voice-like test signal: two tones and a little noise, 16-bit little-endian.
std::string signal(int rate, int channels) {
    std::string out;
    uint32_t seed = 12345;
    const auto frames = static_cast<size_t>(kSeconds * rate);
    for (size_t i = 0; i < frames; ++i) {
        // The fixed seed and the unsigned wrap-around give the same noise in every run, so paired
        // benchmarks encode identical bytes.
        seed = seed * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / rate;
        // The amplitudes add up to at most 0.65, so v * 32767 stays within about 21,300 and fits
        // int16_t.
        const double v = 0.4 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 1250 * t) +
                         0.05 * (static_cast<double>(seed >> 16) / 32768.0 - 1.0);
        const auto s = static_cast<int16_t>(v * 32767);
        for (int c = 0; c < channels; ++c) {
            out.push_back(static_cast<char>(s & 0xFF));
            out.push_back(static_cast<char>((s >> 8) & 0xFF));
        }
    }
    return out;
}

void realtime(benchmark::State& state) {
    // Seconds of sound encoded over the time taken: 5 iterations in 0.5 s give 10 * 5 / 0.5 = 100.
    // Call it after the loop, when the iterations are complete.
    state.counters["realtime"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Mp3_Baseline_LameDirect(benchmark::State& state) {
    const std::string pcm = signal(44100, 2);
    // LAME's worst case is 1.25 bytes per sample plus 7200. A block holds 512 samples, so these
    // 8,480 bytes are enough.
    std::vector<unsigned char> buffer(1024 * 5 / 4 + 7200);
    std::vector<int16_t> block(512);
    for (auto _ : state) {
        lame_t lame = lame_init();
        lame_set_num_channels(lame, 2);
        // The interleaved samples go in as one sequence, the same for left and right. A second
        // holds 44,100 * 2 = 88,200 of them, so at this rate the 10 s signal still lasts 10 s.
        lame_set_in_samplerate(lame, 88200);
        lame_set_brate(lame, 88);
        lame_set_mode(lame, JOINT_STEREO);
        lame_set_quality(lame, 2);
        lame_init_params(lame);
        std::string mp3;
        for (size_t at = 0; at < pcm.size(); at += 1024) {
            // The 1,764,000 bytes make 1,722 full blocks of 512 samples and a last one of 672
            // bytes, or 336 samples.
            const size_t n = std::min<size_t>(1024, pcm.size() - at) / 2;
            std::memcpy(block.data(), pcm.data() + at, n * 2);
            const int got = lame_encode_buffer(lame, block.data(), block.data(), static_cast<int>(n), buffer.data(),
                                               static_cast<int>(buffer.size()));
            if (got > 0) mp3.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(got));
        }
        // LAME holds samples back to fill its frames, so the end of the sound comes out only here,
        // before lame_close.
        const int got = lame_encode_flush(lame, buffer.data(), static_cast<int>(buffer.size()));
        if (got > 0) mp3.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(got));
        lame_close(lame);
        benchmark::DoNotOptimize(mp3);
    }
    realtime(state);
}
BENCHMARK(BM_Mp3_Baseline_LameDirect)->Unit(benchmark::kMillisecond);

void BM_Mp3_Project_VoiceAnswer(benchmark::State& state) {
    const std::string pcm = signal(44100, 2);
    for (auto _ : state) {
        auto enc = media::Mp3Encoder::create(media::Mp3Encoder::Settings::voiceAnswer());
        std::string mp3;
        // substr shortens the last view to the 672 bytes left, so the length needs no check of its
        // own.
        for (size_t at = 0; at < pcm.size(); at += 1024)
            (void)(*enc)->encodeInterleavedBlock(std::string_view(pcm).substr(at, 1024), mp3);
        (void)(*enc)->flush(mp3);
        benchmark::DoNotOptimize(mp3);
    }
    realtime(state);
}
BENCHMARK(BM_Mp3_Project_VoiceAnswer)->Unit(benchmark::kMillisecond);

void BM_Amr_Baseline_OpencoreDirect(benchmark::State& state) {
    const std::string pcm = signal(8000, 1);
    int16_t frame[160];
    unsigned char out[64];
    for (auto _ : state) {
        // The encoder carries state from frame to frame, so each iteration starts with a new one.
        // The 0 turns discontinuous transmission off.
        void* enc = Encoder_Interface_init(0);
        std::string amr = "#!AMR\n";
        // A frame is 160 samples, 20 ms at 8 kHz, so the 160,000 bytes make exactly 500 frames.
        // The condition would leave out a shorter remainder.
        for (size_t at = 0; at + 320 <= pcm.size(); at += 320) {
            std::memcpy(frame, pcm.data() + at, 320);
            const int n = Encoder_Interface_Encode(enc, MR795, frame, out, 0);
            amr.append(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
        }
        Encoder_Interface_exit(enc);
        benchmark::DoNotOptimize(amr);
    }
    realtime(state);
}
BENCHMARK(BM_Amr_Baseline_OpencoreDirect)->Unit(benchmark::kMillisecond);

void BM_Amr_Project_Converter(benchmark::State& state) {
    const std::string pcm = signal(8000, 1);
    for (auto _ : state) {
        // Takes all 160,000 bytes at once, where the baseline loops over frames; 1 and 16 agree
        // with the mono 16-bit signal.
        auto amr = media::AmrConverter::encodeToAmr(pcm, 1, 16);
        benchmark::DoNotOptimize(amr);
    }
    realtime(state);
}
BENCHMARK(BM_Amr_Project_Converter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
