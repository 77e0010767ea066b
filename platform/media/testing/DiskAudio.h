// DiskAudio: the sound device of SDL's "disk" audio driver for tests (header only;
// never part of the library): what is played is written to a raw file, and what is
// captured is read from another, both in real time. The fixture chooses the device
// over the clock in the configuration and puts it back afterwards. Main thread only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/media/AudioSession.h"
#include "platform/media/PcmAudio.h"

namespace media::testing {

class DiskAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::setClock(nullptr);
        base::RunLoop::main().reset();
        AudioSession::shared().reset();
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", played().c_str(), 1);
        ::setenv("SDL_DISKAUDIOFILEIN", heard().c_str(), 1);
        base::Config::shared().set("soundOutput", "device");
        base::Config::shared().set("microphone", "device");
    }
    void TearDown() override {
        base::RunLoop::main().reset();
        AudioSession::shared().reset();
        base::Config::shared().resetToDefaults();
        base::setClock(nullptr);
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
        ::unsetenv("SDL_DISKAUDIOFILEIN");
    }
    // What the device was given to play, and what its microphone hears.
    std::filesystem::path played() const { return dir_.path() / "played.raw"; }
    std::filesystem::path heard() const { return dir_.path() / "heard.raw"; }
    uintmax_t playedBytes() const {
        std::error_code ec;
        const auto size = std::filesystem::file_size(played(), ec);
        return ec ? 0 : size;
    }
    PcmAudio playedAudio(int rate, int channels) const {
        PcmAudio a{rate, channels, {}};
        const auto bytes = base::readFile(played());
        if (!bytes) return a;
        for (size_t i = 0; i + 1 < bytes->size(); i += 2)
            a.samples.push_back(
                static_cast<int16_t>(bytes::le16(reinterpret_cast<const unsigned char*>(&(*bytes)[i]))));
        return a;
    }
    bool waitFor(const std::function<bool()>& done, double seconds = 15) {
        return base::RunLoop::main().runUntil(done, seconds);
    }

    base::TestDir dir_;
};

// The samples of channel 0 from the first to the last that is not silent.
inline std::vector<double> sounding(const PcmAudio& a) {
    std::vector<double> out;
    for (size_t i = 0; i < a.frames(); ++i) out.push_back(a.samples[i * a.channels]);
    const auto loud = [](double v) { return std::abs(v) > 0.5; };
    const auto first = std::find_if(out.begin(), out.end(), loud);
    const auto last = std::find_if(out.rbegin(), out.rend(), loud).base();
    return first < last ? std::vector<double>(first, last) : std::vector<double>{};
}

// Pearson's correlation of `b` shifted by `lag` against `a`, over where both exist.
inline double correlation(const std::vector<double>& a, const std::vector<double>& b, long lag = 0) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const long j = static_cast<long>(i) + lag;
        if (j < 0 || j >= static_cast<long>(b.size())) continue;
        const double x = a[i], y = b[static_cast<size_t>(j)];
        sa += x, sb += y, saa += x * x, sbb += y * y, sab += x * y;
        ++n;
    }
    if (n < 2) return 0;
    const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
}

// The best correlation of `b` against `a` over lags up to `maxLag` either way.
inline double bestCorrelation(const std::vector<double>& a, const std::vector<double>& b, long maxLag) {
    double best = -1;
    for (long lag = -maxLag; lag <= maxLag; ++lag) best = std::max(best, correlation(a, b, lag));
    return best;
}

// A rising sweep, so that only the right alignment correlates.
inline PcmAudio sweep(int rate, double seconds, double from, double to, double amplitude = 0.5) {
    PcmAudio a{rate, 1, {}};
    const auto frames = static_cast<size_t>(std::lround(seconds * rate));
    double phase = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double f = from + (to - from) * static_cast<double>(i) / static_cast<double>(frames);
        phase += f / rate;
        a.samples.push_back(static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * phase))));
    }
    return a;
}

}  // namespace media::testing
