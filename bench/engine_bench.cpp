// The engine against the stand-in messaging server over one loopback connection:
// acknowledged sends per second (send -> PUBACK -> stored status "sent"), a window of
// sends in flight at once; and received messages stored per second from pulled
// batches (the answer to a pull carrying the messages that waited for the user).
// Beside them, in the same run, a raw TCP ping-pong of the sizes of a send and its
// acknowledgement between two plain loopback sockets, the floor for one round trip.
// The engine's clock is manual, so the engine's deliberate pauses between delivered
// records cost nothing and only the work is timed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "messaging/engine/CEngine.h"
#include "messaging/engine/CKmtpPublish.h"
#include "messaging/engine/CMessageStore.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/engine/EngineClock.h"
#include "messaging/engine/KWStore.h"
#include "messaging/engine/PbcEnv.h"
#include "platform/base/Config.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"
#include "standin/navigation/NavigationServer.h"

namespace {

constexpr const char* kUser = "parent-1";
constexpr const char* kContent = "{\"content\":\"明天上午九点开家长会，请准时参加。\"}";
constexpr size_t kPubAckFrame = 13;

bool WaitFor(const std::function<bool()>& pred, int limitMs = 30000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

class Counter : public ConnectAckListener, public PublishAckListener, public MessageListener {
public:
    void OnConnectResult(int code, const char*) override
    {
        connectCode = code;
        connects.fetch_add(1);
    }
    void OnPublishAck(int status) override
    {
        if (status != 0)
            failed.fetch_add(1);
        acks.fetch_add(1);
    }
    void OnReceived(const CMessageRecord*, int) override
    {
        if (received.fetch_add(1) == firstOf.load())
            firstAt = std::chrono::steady_clock::now();
    }
    std::atomic<int> firstOf{-1};
    std::chrono::steady_clock::time_point firstAt;
    std::atomic<int> connects{0}, acks{0}, failed{0}, received{0};
    std::atomic<int> connectCode{-1};
};

// The stand-in servers and one engine signed in as kUser (created once per process:
// the engine, like in the application, lives as long as the process).
class Loopback {
public:
    static Loopback& Get()
    {
        static Loopback* loopback = new Loopback;
        return *loopback;
    }
    bool Connect()
    {
        const int before = counter.connects.load();
        engine.Connect("tok1", &counter);
        return WaitFor([&] { return counter.connects.load() == before + 1; }) && counter.connectCode.load() == 0 &&
               WaitFor([&] { return engine.PublicServicesPulled(); });
    }
    bool ok = false;
    std::shared_ptr<Kestwin::ManualEngineClock> clock = std::make_shared<Kestwin::ManualEngineClock>();
    standin::MessagingServer messaging;
    standin::NavigationServer navi;
    standin::MessagingService service{messaging};
    Counter counter;
    CEngine engine;
    std::filesystem::path folder;

private:
    Loopback()
    {
        Kestwin::SetEngineClock(clock);
        char pattern[] = "/tmp/engine_bench.XXXXXX";
        folder = mkdtemp(pattern);
        std::filesystem::create_directories(folder / "docs");
        std::filesystem::create_directories(folder / "cache");
        if (!messaging.Start() || !navi.Start())
            return;
        messaging.AddAccount("key1", "tok1", kUser);
        navi.SetAppKey("key1");
        navi.AcceptToken("tok1");
        navi.SetServer("127.0.0.1:" + std::to_string(messaging.Port()));
        base::Config::shared().set("naviAddress", navi.Address());
        CEngine::SetWatchdogThreadEnabled(false);
        engine.Init("key1", "org.cubby.parent", "dev-1", (folder / "cache").c_str(), (folder / "docs").c_str());
        engine.RegisterMessageType("KW:TxtMsg", 3);
        engine.SetMessageListener(&counter);
        ok = Connect();
    }
};

// Sends `window` messages at once over the one connection and waits for every
// acknowledgement; each message was saved first ("sending") and ends "sent".
void BM_EngineSendAcknowledged(benchmark::State& state)
{
    Loopback& lb = Loopback::Get();
    if (!lb.ok) {
        state.SkipWithError("stand-in connection failed");
        return;
    }
    const int window = int(state.range(0));
    std::vector<int64_t> ids(size_t(window), 0);
    int64_t sent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < window; ++i)
            ids[size_t(i)] = KWStoreSaveMessage("peer-9", 1, "KW:TxtMsg", kUser, kContent, nullptr, nullptr);
        const int before = lb.counter.acks.load();
        state.ResumeTiming();
        for (int i = 0; i < window; ++i)
            lb.engine.SendMessage("peer-9", 1, 3, "KW:TxtMsg", kContent, nullptr, nullptr, ids[size_t(i)],
                                  &lb.counter);
        if (!WaitFor([&] { return lb.counter.acks.load() == before + window; })) {
            state.SkipWithError("acknowledgements missing");
            return;
        }
        sent += window;
    }
    if (lb.counter.failed.load() != 0)
        state.SkipWithError("a send was not acknowledged");
    CMessageRecord* records = nullptr;
    int n = 0;
    KWStoreGetHistoryMessages("peer-9", 1, -1, 1, &records, &n);
    if (n != 1 || records[0].sendStatus != 30)
        state.SkipWithError("the last send is not stored as sent");
    delete[] records;
    state.counters["msgs_per_s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineSendAcknowledged)->Arg(1)->Arg(64)->Arg(512)->UseRealTime();

// `batch` messages wait for the user on the server; one pull brings them in one answer,
// stored in one transaction and delivered to the listener.
void BM_EngineReceiveBatchStored(benchmark::State& state)
{
    Loopback& lb = Loopback::Get();
    if (!lb.ok) {
        state.SkipWithError("stand-in connection failed");
        return;
    }
    const int batch = int(state.range(0));
    static int64_t next = 0;
    int64_t stored = 0;
    double untilFirst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        lb.engine.Disconnect(3);
        ChannelWaitForThreads(10000);
        for (int i = 0; i < batch; ++i) {
            standin::MessagingService::Message m;
            m.fromUserId = "teacher-2";
            m.classname = "KW:TxtMsg";
            m.content = "{\"n\":" + std::to_string(++next) + "}";
            m.status = 16 | 32;
            m.dataTime = 1'700'000'000'000 + next;
            lb.service.Deliver(kUser, m);
        }
        lb.clock->Advance(3);
        if (!lb.Connect()) {
            state.SkipWithError(("reconnect failed " + std::to_string(lb.counter.connectCode.load())).c_str());
            return;
        }
        const int before = lb.counter.received.load();
        lb.counter.firstOf = before;
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        lb.engine.StartSync(true);
        if (!WaitFor([&] { return lb.counter.received.load() == before + batch; })) {
            state.SkipWithError("messages missing");
            return;
        }
        stored += batch;
        untilFirst += std::chrono::duration<double>(lb.counter.firstAt - start).count();
    }
    state.counters["to_first_delivery_us"] = untilFirst * 1e6 / double(state.iterations());
    state.counters["msgs_per_s"] = benchmark::Counter(double(stored), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineReceiveBatchStored)->Arg(100)->Arg(1000)->UseRealTime();

// The storing stage alone: a decoded answer of `batch` new messages handed to the
// engine, stored in one transaction (no network, no delivery).
void BM_EngineStoreDecodedBatch(benchmark::State& state)
{
    Loopback& lb = Loopback::Get();
    if (!lb.ok) {
        state.SkipWithError("stand-in connection failed");
        return;
    }
    const int batch = int(state.range(0));
    static int64_t next = 0;
    int64_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto answer = *Kestwin::PbcEnv::Process().New("DownStreamMessages");
        for (int i = 0; i < batch; ++i) {
            ++next;
            auto item = answer.AddMessage("list");
            item.SetString("fromUserId", "teacher-3");
            item.SetInteger("type", int64_t{1});
            item.SetString("classname", "KW:TxtMsg");
            item.SetString("content", "{\"m\":" + std::to_string(next) + "}");
            item.SetInteger("dataTime", int64_t{1'800'000'000'000} + next);
            item.SetInteger("status", int64_t{16 | 32});
        }
        const std::string bytes = answer.Serialize();
        auto reply = Kestwin::PbcEnv::Process().Decode("DownStreamMessages", bytes.data(), bytes.size());
        std::vector<CMessageRecord> kept;
        state.ResumeTiming();
        if (!lb.engine.StoreDownStreamBatch(*reply, &kept) || int(kept.size()) != batch) {
            state.SkipWithError("batch not stored");
            return;
        }
        stored += batch;
    }
    state.counters["msgs_per_s"] = benchmark::Counter(double(stored), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineStoreDecodedBatch)->Arg(1000)->UseRealTime();

bool ReadAll(int fd, char* data, size_t length)
{
    while (length > 0) {
        ssize_t n = ::recv(fd, data, length, 0);
        if (n <= 0)
            return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

// Baseline: a send's bytes one way and an acknowledgement's bytes back, one at a time.
void BM_RawTcpPingPong(benchmark::State& state)
{
    Kestwin::CKmtpPublish frame(1, reinterpret_cast<const uint8_t*>(kContent), strlen(kContent), "ppMsgP", "peer-9", 1,
                       nullptr);
    const size_t request = frame.Length() + 16;  // the payload's few protocol-buffer field bytes
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 1);
    socklen_t length = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int server = ::accept(listener, nullptr, nullptr);
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread echo([&] {
        std::vector<char> in(request), out(kPubAckFrame, 'a');
        while (ReadAll(server, in.data(), in.size()))
            ::send(server, out.data(), out.size(), MSG_NOSIGNAL);
    });
    std::vector<char> out(request, 'r'), in(kPubAckFrame);
    for (auto _ : state) {
        ::send(client, out.data(), out.size(), MSG_NOSIGNAL);
        ReadAll(client, in.data(), in.size());
    }
    ::shutdown(client, SHUT_RDWR);
    echo.join();
    ::close(client);
    ::close(server);
    ::close(listener);
    state.counters["msgs_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawTcpPingPong)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
