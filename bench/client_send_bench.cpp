// A text sent through the client facade, from the call to its "sent" block, beside
// the engine's own send of the same text (stored first, then published, timed to its
// acknowledgement) in the same run, over one loopback connection to the stand-in
// messaging server. The facade's cost on top is the content encoding, the message
// object and the hop onto its send queue; the goal is within 1.2x of the engine.
// Every send carries a text of its own: the store refuses a text saved twice in one
// millisecond as a duplicate, and a refused send stores nothing, so repeating one text
// would time sends that never reach the disk.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "bench/Alternation.h"
#include "messaging/client/testing/ChatSessionForTest.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/engine/KWEngine.h"
#include "messaging/store/KWStore.h"
#include "messaging/store/testing/StoreTestAccess.h"
#include "platform/base/AppHome.h"
#include "platform/base/Config.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"
#include "standin/navigation/NavigationServer.h"

namespace {

constexpr const char* kAppKey = "benchkey0001";
constexpr const char* kText = "明天上午九点开家长会，请准时参加。";

// kText with a serial number, so no two sends are the same message.
std::string numbered() {
    static int64_t serial = 0;
    return std::string(kText) + " #" + std::to_string(++serial);
}

bool waitFor(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class Acks : public PublishAckListener {
public:
    void OnPublishAck(int status) override { code = status, done = true; }
    std::atomic<bool> done{false};
    std::atomic<int> code{-1};
};

// The stand-ins and one facade signed in over the real engine, once per process.
class Loopback {
public:
    static Loopback& get() {
        static Loopback* lb = [] {
            auto* made = new Loopback;
            made->dir.removeAtExit();
            return made;
        }();
        return *lb;
    }
    bool ok = false;
    base::TestDir dir;
    standin::MessagingServer messaging;
    standin::MessagingService service{messaging};
    standin::NavigationServer navi;
    std::shared_ptr<KWIMClient> client;
    // The parent the facade's sends are of.
    std::shared_ptr<KWChatSession> chat = ChatSessionForTest("parent-1");

private:
    Loopback() {
        base::AppHome::setRoot(dir.path());
        if (!messaging.Start()) return;
        messaging.AddAccount(kAppKey, "tok1", "parent-1");
        navi.SetAppKey(kAppKey);
        navi.AcceptToken("tok1");
        navi.SetServer("127.0.0.1:" + std::to_string(messaging.Port()));
        if (!navi.Start()) return;
        base::Config::shared().set("naviAddress", navi.Address());
        client = std::make_shared<KWIMClient>();
        client->init(kAppKey);
        client->beginChatSession(chat);
        std::atomic<bool> connected{false};
        client->connectWithToken(
            std::string("tok1"), [&](const std::string&) { connected = true; }, nullptr, nullptr);
        ok = base::RunLoop::main().runUntil([&] { return connected.load(); }, 30);
    }
};

// One text stored and sent by the engine's own calls, waited for to its
// acknowledgement; nullptr when it went well, else what went wrong.
const char* EngineSendText() {
    const std::string body = *KWTextMessage::messageWithContent(numbered())->encode();
    auto* acks = new Acks;  // the engine never deletes a listener
    int64_t id = KWEngineSaveMessage("peer-9", 1, "KW:TxtMsg", "parent-1", body.c_str(), nullptr, "",
                                     StoreTestAccess::WriterFor("parent-1"));
    if (id < 1) return "message not stored";
    KWEngineSendMessage("peer-9", 1, 3, "KW:TxtMsg", body.c_str(), nullptr, "", id, nullptr, acks);
    const bool acked = waitFor([&] { return acks->done.load(); }) && acks->code == 0;
    delete acks;
    return acked ? nullptr : "no acknowledgement";
}

// One text sent through the facade, waited for to its "sent" block.
const char* FacadeSendText(Loopback& lb) {
    std::atomic<int> result{1};
    auto message = lb.client->sendMessage(
        lb.chat, 1, std::string("peer-9"), KWTextMessage::messageWithContent(numbered()), std::nullopt, std::nullopt,
        [&](int64_t) { result = 0; }, [&](int code, int64_t) { result = code; });
    if (!message || message->messageId < 1) return "message not stored";
    if (!waitFor([&] { return result.load() != 1; }) || result.load() != 0) return "not sent";
    return nullptr;
}

void BM_EngineSendText(benchmark::State& state) {
    Loopback& lb = Loopback::get();
    if (!lb.ok) return state.SkipWithError("stand-in connection failed");
    for (auto _ : state)
        if (const char* error = EngineSendText()) return state.SkipWithError(error);
}
BENCHMARK(BM_EngineSendText)->UseRealTime();

void BM_FacadeSendText(benchmark::State& state) {
    Loopback& lb = Loopback::get();
    if (!lb.ok) return state.SkipWithError("stand-in connection failed");
    for (auto _ : state)
        if (const char* error = FacadeSendText(lb)) return state.SkipWithError(error);
}
BENCHMARK(BM_FacadeSendText)->UseRealTime();

// The two above taken in turn (bench::Alternation): a block is `rounds` texts through
// the engine or as many through the facade, so both see the machine in the same state
// (run one after the other, each sees a different moment of a shared machine). The
// engine's block ends with the store's commit and the checkpoint its commits asked
// for, as the facade's does. Reported: the facade's time per text over the engine's.
void BM_FacadeBesideEngine(benchmark::State& state) {
    Loopback& lb = Loopback::get();
    if (!lb.ok) return state.SkipWithError("stand-in connection failed");
    const int rounds = int(state.range(0));
    bench::Alternation pair;
    auto block = [&](bool facade) -> const char* {
        for (int r = 0; r < rounds; ++r)
            if (const char* error = facade ? FacadeSendText(lb) : EngineSendText()) return error;
        if (!CMessageStore::GetInstance().Flush()) return "the store's commit failed";
        CMessageStore::GetInstance().WaitForCheckpoint();
        return nullptr;
    };
    for (auto _ : state)
        if (const char* error = pair.Round(block)) return state.SkipWithError(error);
    pair.Report(state, rounds, 1e6, "facade_us", "engine_us");
}
BENCHMARK(BM_FacadeBesideEngine)->ArgName("rounds")->Arg(30)->UseRealTime();

// What the facade's send queue costs by itself: one task handed to a serial queue and
// seen to have run.
void BM_SendQueueHop(benchmark::State& state) {
    auto queue = base::DispatchQueue::serial("com.kestwin.sendmessageQueue");
    for (auto _ : state) {
        std::atomic<bool> ran{false};
        queue->async([&] { ran = true; });
        waitFor([&] { return ran.load(); });
    }
}
BENCHMARK(BM_SendQueueHop)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
