// TestAudioClock: the set-up the recorder, player and session tests share (header
// only; never part of the library): a ManualClock, an empty main loop, a fresh
// audio session and a microphone playing a tone. Main thread only.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/media/AudioSession.h"
#include "platform/media/Microphone.h"

namespace media::testing {

class AudioClockTest : public ::testing::Test {
protected:
    static constexpr double kStart = 5000.0;

    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>(kStart));
        base::RunLoop::main().reset();
        AudioSession::shared().reset();
        useTone(440.0, -12.0);
    }
    void TearDown() override {
        Microphone::setSource(nullptr);
        AudioSession::shared().reset();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    void useTone(double hz, double db) {
        Microphone::setSource([hz, db] { return std::make_unique<ToneSource>(hz, db); });
    }
    static double now() { return base::clock().now(); }
    static void advance(double seconds) { base::RunLoop::main().advance(seconds); }

    base::TestDir dir_;
};

}  // namespace media::testing
