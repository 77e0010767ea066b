// Frame throughput: building PUBLISH frames (tag digest, scrambling, length and check
// byte) and cutting them back out of a receive buffer fed in socket-sized chunks, in
// frames per second, beside a baseline that only moves the same bytes through the
// same buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "messaging/wire/CKmtpPublish.h"
#include "messaging/wire/KmtpCutFrame.h"

using namespace Kestwin;

namespace {

// Byte i is i * 31 cut to 8 bits: byte 8 is 248, byte 9 is 279 - 256 = 23. The pattern repeats
// after 256 bytes, so each run encodes the same data.
std::vector<uint8_t> Payload(size_t size) {
    std::vector<uint8_t> p(size);
    for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i * 31);
    return p;
}

// A stream of `count` PUBLISH frames.
std::vector<uint8_t> Stream(size_t payloadSize, size_t count) {
    std::vector<uint8_t> payload = Payload(payloadSize), stream;
    for (size_t i = 0; i < count; ++i) {
        CKmtpPublish p(static_cast<uint16_t>(i), payload.data(), payload.size(), "s_msg", "user-42", 1, nullptr);
        stream.insert(stream.end(), p.Data(), p.Data() + p.Length());
    }
    return stream;
}

// Shared by the stream's builder users: the baseline divides by it to find a frame's length, and
// BM_CutFrames checks its count against it.
constexpr size_t kFramesPerStream = 256;

// Baseline: the bytes of a frame copied into a frame buffer and through the receive
// buffer, with no digest, scrambling or parsing.
void BM_Baseline_CopyOnly(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> stream = Stream(size, kFramesPerStream);
    // The slices below need frames of equal length, which is why the frames of a stream differ in
    // nothing but their id. With a remainder the last slice would run past the end of the stream.
    const size_t frameLength = stream.size() / kFramesPerStream;
    std::vector<uint8_t> out(frameLength);
    KwRingBuffer ring;
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += frameLength) {
            std::vector<uint8_t> frame(stream.begin() + at, stream.begin() + at + frameLength);
            ring.Write(frame.data(), frame.size());
            // Takes out as many bytes as were just written, so the data waiting in the ring does
            // not pile up from frame to frame.
            ring.Read(out.data(), out.size());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFramesPerStream);
}

void BM_EncodePublish(benchmark::State& state) {
    std::vector<uint8_t> payload = Payload(static_cast<size_t>(state.range(0)));
    uint16_t id = 0;
    for (auto _ : state) {
        // The id wraps from 65535 to 0 on long runs, which is well defined for an unsigned type.
        CKmtpPublish p(++id, payload.data(), payload.size(), "s_msg", "user-42", 1, nullptr);
        benchmark::DoNotOptimize(p.Data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CutFrames(benchmark::State& state) {
    std::vector<uint8_t> stream = Stream(static_cast<size_t>(state.range(0)), kFramesPerStream);
    size_t frames = 0;
    for (auto _ : state) {
        // Both outlive a single chunk, as a frame may begin in one chunk and end in the next; both
        // are new for each pass, so no pass starts with leftovers.
        KwRingBuffer ring;
        std::unique_ptr<KmtpFrame> partial;
        for (size_t at = 0; at < stream.size(); at += KwRingBuffer::kChunkSize) {
            size_t n = std::min(KwRingBuffer::kChunkSize, stream.size() - at);
            ring.Write(stream.data() + at, n);
            // One chunk can hold many small frames, so cutting goes on until no whole frame comes
            // out; only then is the next chunk written.
            for (;;) {
                KmtpCutResult r = KmtpCutFrame(ring, partial);
                if (!r.frame) break;
                r.frame->Unscramble();
                benchmark::DoNotOptimize(r.frame->body.data());
                ++frames;
            }
        }
    }
    // Every pass must give back all 256 frames, so 10 passes must count 2560; otherwise the rate
    // below would be wrong.
    if (frames != state.iterations() * kFramesPerStream) state.SkipWithError("frames lost");
    state.SetItemsProcessed(state.iterations() * kFramesPerStream);
}

void BM_EncodeAndCut(benchmark::State& state) {
    std::vector<uint8_t> payload = Payload(static_cast<size_t>(state.range(0)));
    // Kept across iterations, so unlike in BM_CutFrames the ring's construction is not timed.
    KwRingBuffer ring;
    std::unique_ptr<KmtpFrame> partial;
    uint16_t id = 0;
    for (auto _ : state) {
        CKmtpPublish p(++id, payload.data(), payload.size(), "s_msg", "user-42", 1, nullptr);
        ring.Write(p.Data(), p.Length());
        KmtpCutResult r = KmtpCutFrame(ring, partial);
        r.frame->Unscramble();
        benchmark::DoNotOptimize(r.frame->body.data());
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// The argument is the payload's size in bytes. Compare items per second, not time per iteration:
// an iteration is 256 frames in two of these rows and one frame in the others.
BENCHMARK(BM_Baseline_CopyOnly)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_EncodePublish)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_CutFrames)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_EncodeAndCut)->Arg(16)->Arg(256)->Arg(4096);

BENCHMARK_MAIN();
