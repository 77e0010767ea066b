// EngineFixture: one engine over the stand-in messaging and navigation servers on
// loopback, for the engine's end-to-end tests. The account is "parent-1" with app key
// "key1" and token "tok1"; the engine's files go to a fresh folder; its watchdog is
// ticked by the tests themselves; "KW:TxtMsg" is registered. Every frame the server
// receives is kept (Requests counts them by topic). ClockT is the engine's clock: an
// InstantSleepClock or a clock derived from it. Test code only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "messaging/engine/CEngine.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/engine/ChannelApi.h"
#include "platform/base/Config.h"
#include "platform/base/testing/InstantSleepClock.h"
#include "platform/base/testing/TestDir.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"
#include "standin/navigation/NavigationServer.h"

template <class ClockT = base::InstantSleepClock>
class EngineFixture : public ::testing::Test {
protected:
    static constexpr const char* kUser = "parent-1";

    void SetUp() override {
        ChannelResetForTesting();
        messaging_.KeepReceivedFrames(true);
        ASSERT_TRUE(messaging_.Start());
        ASSERT_TRUE(navi_.Start());
        messaging_.AddAccount("key1", "tok1", kUser);
        navi_.SetAppKey("key1");
        navi_.AcceptToken("tok1");
        navi_.SetServer("127.0.0.1:" + std::to_string(messaging_.Port()));
        base::Config::shared().set("naviAddress", navi_.Address());
        std::filesystem::create_directories(dir_.path() / "docs");
        std::filesystem::create_directories(dir_.path() / "cache");
        CEngine::SetWatchdogThreadEnabled(false);  // the tests tick it themselves
        engine_.Init("key1", "org.cubby.parent", "dev-1", (dir_.path() / "cache").c_str(),
                     (dir_.path() / "docs").c_str());
        engine_.RegisterMessageType("KW:TxtMsg", 3);
    }
    void TearDown() override {
        engine_.Disconnect(3);
        ChannelWaitForThreads(15000);
        engine_.ShutdownForTesting();
        CEngine::SetWatchdogThreadEnabled(true);
        navi_.Stop();
        messaging_.Stop();
        CMessageStore::GetInstance().Close();
        ChannelResetForTesting();
        base::Config::shared().resetToDefaults();
    }

    // Frames the server received on `topic`.
    size_t Requests(const std::string& topic) {
        size_t n = 0;
        for (auto& f : messaging_.Received()) n += f.topic == topic;
        return n;
    }

    base::TestDir dir_;
    ClockT clock_;
    standin::MessagingServer messaging_;
    standin::NavigationServer navi_;
    standin::MessagingService service_{messaging_};
    CEngine engine_{clock_};
};
