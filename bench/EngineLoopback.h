// What the engine's benchmarks share (engine_bench.cpp, engine_broker_bench.cpp): the
// stand-in servers with one engine signed in, its answers counted, and stored sends a
// window at a time through it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "messaging/engine/CEngine.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/engine/KWEngine.h"
#include "messaging/store/KWStore.h"
#include "messaging/store/testing/StoreTestAccess.h"
#include "platform/base/Config.h"
#include "platform/base/testing/InstantSleepClock.h"
#include "platform/base/testing/TestDir.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"
#include "standin/navigation/NavigationServer.h"

namespace enginebench {

inline constexpr const char* kUser = "parent-1";
inline constexpr const char* kContent = "{\"content\":\"明天上午九点开家长会，请准时参加。\",\"n\":00000000}";

// kContent with a serial number: the same text saved twice in one millisecond would
// be refused as a duplicate.
inline std::string Numbered(int64_t serial) {
    std::string text = kContent;
    const std::string digits = std::to_string(serial % 100000000);
    text.replace(text.size() - 1 - digits.size(), digits.size(), digits);
    return text;
}
inline constexpr size_t kPubAckFrame = 13;

// Under a busy machine the mean is ruled by a few long waits for a processor; the
// median and the 99th percentile of single round trips are reported beside it.
class Percentiles {
public:
    void Start() { start_ = std::chrono::steady_clock::now(); }
    void Stop() {
        micros_.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start_).count());
    }
    void Report(benchmark::State& state) {
        if (micros_.empty()) return;
        std::sort(micros_.begin(), micros_.end());
        state.counters["p50_us"] = micros_[micros_.size() / 2];
        state.counters["p99_us"] = micros_[std::min(micros_.size() - 1, micros_.size() * 99 / 100)];
    }

private:
    std::chrono::steady_clock::time_point start_;
    std::vector<double> micros_;
};

// Counts the engine's answers; a waiting benchmark thread is woken by the answer that
// completes its wait (as a blocking read wakes the ping-pong's client), not by polling.
class Counter : public ConnectAckListener, public PublishAckListener, public MessageListener {
public:
    void OnConnectResult(int code, const char*) override {
        connectCode = code;
        Bump(connects);
    }
    void OnPublishAck(int status) override {
        if (status != 0) failed.fetch_add(1);
        Bump(acks);
    }
    void OnReceived(const CMessageRecord*, int) override {
        if (received.load() == firstOf.load()) firstAt = std::chrono::steady_clock::now();
        Bump(received);
    }
    // Waits until `count` reaches `target`; false after `limitMs`. Only the answer that
    // completes the wait wakes the waiter.
    bool WaitFor(const std::atomic<int>& count, int target, int limitMs = 30000) {
        std::unique_lock<std::mutex> guard(lock_);
        awaited_ = &count;
        target_ = target;
        bool done =
            changed_.wait_for(guard, std::chrono::milliseconds(limitMs), [&] { return count.load() >= target; });
        awaited_ = nullptr;
        return done;
    }
    std::atomic<int> firstOf{-1};
    std::chrono::steady_clock::time_point firstAt;
    std::atomic<int> connects{0}, acks{0}, failed{0}, received{0};
    std::atomic<int> connectCode{-1};

private:
    void Bump(std::atomic<int>& count) {
        bool wake;
        {
            std::lock_guard<std::mutex> guard(lock_);
            wake = count.fetch_add(1) + 1 >= target_ && awaited_ == &count;
        }
        if (wake) changed_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable changed_;
    const std::atomic<int>* awaited_ = nullptr;
    int target_ = 0;
};

inline bool WaitFor(const std::function<bool()>& pred, int limitMs = 30000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

// The stand-in servers and one engine signed in as kUser (created once per process:
// the engine, like in the application, lives as long as the process).
class Loopback {
public:
    static Loopback& Get() {
        static Loopback* loopback = [] {
            auto* made = new Loopback;
            made->dir.removeAtExit();
            return made;
        }();
        return *loopback;
    }
    bool Connect() {
        const int before = counter.connects.load();
        engine.Connect("tok1", &counter);
        return counter.WaitFor(counter.connects, before + 1) && counter.connectCode.load() == 0 &&
               WaitFor([&] { return engine.PublicServicesPulled(); });
    }
    // The answer to the next pull (then an empty one).
    void SetPullAnswer(std::string payload) {
        std::lock_guard<std::mutex> guard(pullLock_);
        pullAnswer_ = std::move(payload);
    }
    bool ok = false;
    base::InstantSleepClock clock;
    standin::MessagingServer messaging;
    standin::NavigationServer navi;
    standin::MessagingService service{messaging};
    Counter counter;
    CEngine engine{clock};
    base::TestDir dir;
    std::filesystem::path folder;

private:
    std::mutex pullLock_;
    std::string pullAnswer_;
    Loopback() {
        folder = dir.path();
        std::filesystem::create_directories(folder / "docs");
        std::filesystem::create_directories(folder / "cache");
        if (!messaging.Start() || !navi.Start()) return;
        messaging.AddAccount("key1", "tok1", kUser);
        messaging.KeepReceivedFrames(false);
        messaging.RegisterQueryHandler("pullMsg", [this](const standin::Session&, const standin::Request&) {
            standin::QueryReply reply;
            std::lock_guard<std::mutex> guard(pullLock_);
            if (!pullAnswer_.empty()) reply.payload.swap(pullAnswer_);
            return reply;
        });
        // Private sends are only acknowledged, like the ping-pong's far end answers:
        // the stand-in service would keep every message ever sent for the peer, a test
        // double's bookkeeping that is not the engine's work.
        messaging.RegisterPublishHandler(
            "ppMsgP", [](const standin::Session&, const standin::Request&) -> uint16_t { return 0; });
        navi.SetAppKey("key1");
        navi.AcceptToken("tok1");
        navi.SetServer("127.0.0.1:" + std::to_string(messaging.Port()));
        base::Config::shared().set("naviAddress", navi.Address());
        CEngine::SetWatchdogThreadEnabled(false);
        engine.Init("key1", "org.cubby.parent", "dev-1", (folder / "cache").c_str(), (folder / "docs").c_str());
        // The store stamps sent messages by the system clock, as in the application: on
        // the engine's manual clock every send would share one millisecond, and the
        // store's duplicate check would walk all earlier sends of that millisecond.
        CMessageStore::GetInstance().SetClock(base::systemClock());
        engine.RegisterMessageType("KW:TxtMsg", 3);
        engine.SetMessageListener(&counter);
        ok = Connect();
    }
};

// Sends `window` messages at once over the one connection, then waits for every
// acknowledgement; nullptr when all went well, else what went wrong. With `stored` set
// each message is saved first ("sending") and ends stored as "sent", as the client
// library does; without, only the protocol's round trip is timed. With `senders`
// above 1 the window is sent from that many threads at once, whose saves share
// commits. `ids` receives the saved messages' ids.
inline const char* SendEngineWindow(Loopback& lb, int window, bool stored, int senders, std::vector<int64_t>& ids) {
    static std::atomic<int64_t> serial{0};
    ids.assign(size_t(window), 0);
    std::atomic<bool> unsaved{false};
    // Sends messages [first, last) of the window.
    auto sendRange = [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const std::string content = Numbered(++serial);
            if (stored) {
                ids[size_t(i)] = KWEngineSaveMessage("peer-9", 1, "KW:TxtMsg", kUser, content.c_str(), nullptr, nullptr,
                                                     StoreTestAccess::WriterFor(kUser));
                if (ids[size_t(i)] < 1) unsaved = true;
            }
            lb.engine.SendMessage("peer-9", 1, 3, "KW:TxtMsg", content.c_str(), nullptr, nullptr, ids[size_t(i)],
                                  nullptr, &lb.counter);
        }
    };
    const int before = lb.counter.acks.load();
    if (senders == 1) {
        sendRange(0, window);
    } else {
        std::vector<std::thread> threads;
        for (int t = 0; t < senders; ++t)
            threads.emplace_back(sendRange, window * t / senders, window * (t + 1) / senders);
        for (std::thread& thread : threads) thread.join();
    }
    if (unsaved) return "message not saved";
    if (!lb.counter.WaitFor(lb.counter.acks, before + window)) return "acknowledgements missing";
    return nullptr;
}

// Whether the newest stored message is `last` (when given) and stored as "sent".
inline bool LastSendStored(int64_t last) {
    CMessageRecord* records = nullptr;
    int n = 0;
    KWStoreGetHistoryMessages("peer-9", 1, -1, 1, &records, &n);
    const bool stored = n == 1 && records[0].sendStatus == 30 && (last == 0 || records[0].messageId == last);
    delete[] records;
    return stored;
}
}  // namespace enginebench
