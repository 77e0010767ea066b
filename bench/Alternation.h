// Alternation: two sides of a comparison timed in turn inside one benchmark, block by
// block, so that both see the same moments of a shared machine (run as two benchmarks
// one after the other, each side's rate moves by a third from second to second and a
// ratio read from them compares different moments).
//
// Every iteration of the benchmark runs kBlocksPerIteration blocks of each side, which
// side goes first alternating from block to block. Google Benchmark decides how many
// iterations a run takes from its minimum time, and a slow pair may get one: the
// alternations per iteration make even that run (ctest's short one among them) a
// fair pair of at least ten blocks a side.
//
// Usage, in the benchmark's loop:
//     bench::Alternation pair;
//     for (auto _ : state)
//         if (const char* error = pair.Round([&](bool first) { return first ? sendSome() : baseline(); }))
//             return state.SkipWithError(error);
//     pair.Report(state, unitsPerBlock, 1e3, "first_ms", "second_ms");
// A block returns nullptr, or what went wrong (the round stops there). Whatever a side
// leaves running behind its block (a commit, a checkpoint on another thread) belongs
// in its block: wait for it there. A side that runs in another process (asked over a
// pipe) times its block there and hands the time to Credit, so the asking does not
// count. One benchmark thread.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace bench {

class Alternation {
public:
    static constexpr int kBlocksPerIteration = 10;

    // Runs kBlocksPerIteration blocks of each side; `block(true)` runs one block of the
    // first side, `block(false)` one of the second. nullptr when all went well.
    template <typename Block>
    const char* Round(Block&& block) {
        for (int i = 0; i < kBlocksPerIteration; ++i) {
            for (int half = 0; half < 2; ++half) {
                const bool first = (half == 0) == firstLeads_;
                credited_.reset();
                const auto start = std::chrono::steady_clock::now();
                if (const char* error = block(first)) return error;
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                (first ? first_ : second_) += credited_ ? *credited_ : took;
            }
            firstLeads_ = !firstLeads_;
            ++blocks_;
        }
        return nullptr;
    }

    // Called inside a block: the block took `seconds` where it ran, which counts
    // instead of the time seen around it.
    void Credit(double seconds) { credited_ = std::chrono::duration<double>(seconds); }

    // Seconds spent in the blocks of each side, and the blocks each side ran.
    double FirstSeconds() const { return first_.count(); }
    double SecondSeconds() const { return second_.count(); }
    int64_t Blocks() const { return blocks_; }
    // The first side's time over the second's (0 before any block).
    double Ratio() const { return second_.count() > 0 ? first_ / second_ : 0.0; }
    // Sets the counters `first` and `second` to each side's time per unit, `units` a
    // block, in seconds times `scale` (1e3: milliseconds), "time_ratio" and the blocks
    // of each side.
    void Report(benchmark::State& state, double units, double scale, const char* first, const char* second) const {
        const double n = double(blocks_) * units;
        state.counters[first] = n > 0 ? first_.count() * scale / n : 0.0;
        state.counters[second] = n > 0 ? second_.count() * scale / n : 0.0;
        state.counters["time_ratio"] = Ratio();
        state.counters["blocks"] = double(blocks_);
    }

private:
    std::chrono::duration<double> first_{0}, second_{0};
    std::optional<std::chrono::duration<double>> credited_;
    int64_t blocks_ = 0;
    bool firstLeads_ = true;
};

}  // namespace bench
