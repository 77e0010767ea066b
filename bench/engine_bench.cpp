// The engine against the stand-in messaging server over one loopback connection:
// acknowledged sends per second (saved "sending" -> send -> PUBACK -> stored "sent"),
// one at a time and with a window of sends in flight at once; and received messages
// stored per second from pulled batches (the answer to a pull carrying the messages
// that waited for the user).
// Beside them, in the same run, the floors: a raw TCP ping-pong of the sizes of a send
// and its acknowledgement between two plain loopback sockets, and the same ping-pong
// with the row inserted before and marked sent after it, straight on SQLite in a
// store file (WAL) — the least one acknowledged send can cost.
// The outside reference: the same sends as QoS 1 publishes through libmosquitto to a
// local mosquitto broker (started by the bench on a free loopback port, with no
// persistence; skipped with a message where no broker can be started), one at a time
// and 64 in flight, beside the engine's stored sends; and both taken in turn, window
// block by window block, for a ratio that does not move with the machine's load.
// The stand-in's far end does no more than the ping-pong's: sends are acknowledged
// and pulls answered with what was made ready, so the engine's own work is timed.
// Beside them, the payload of a send encoded by the engine's write handle and through
// the protocol-buffer library's reflection.
// The engine's clock is manual, so the engine's deliberate pauses between delivered
// records cost nothing and only the work is timed; the store's is the system clock.
#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/Alternation.h"
#include "messaging/engine/CEngine.h"
#include "messaging/wire/CKmtpPublish.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/store/KWStore.h"
#include "messaging/wire/PayloadDescriptorSet.h"
#include "messaging/wire/PbcEnv.h"
#include "platform/base/Config.h"
#include "messaging/engine/testing/Loopback.h"
#include "platform/base/testing/InstantSleepClock.h"
#include "platform/base/testing/TestDir.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"
#include "standin/navigation/NavigationServer.h"

namespace {

constexpr const char* kUser = "parent-1";
constexpr const char* kContent = "{\"content\":\"明天上午九点开家长会，请准时参加。\",\"n\":00000000}";

// kContent with a serial number: the same text saved twice in one millisecond would
// be refused as a duplicate.
std::string Numbered(int64_t serial) {
    std::string text = kContent;
    const std::string digits = std::to_string(serial % 100000000);
    text.replace(text.size() - 1 - digits.size(), digits.size(), digits);
    return text;
}
constexpr size_t kPubAckFrame = 13;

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

bool WaitFor(const std::function<bool()>& pred, int limitMs = 30000) {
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
const char* SendEngineWindow(Loopback& lb, int window, bool stored, int senders, std::vector<int64_t>& ids) {
    static std::atomic<int64_t> serial{0};
    ids.assign(size_t(window), 0);
    std::atomic<bool> unsaved{false};
    // Sends messages [first, last) of the window.
    auto sendRange = [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const std::string content = Numbered(++serial);
            if (stored) {
                ids[size_t(i)] = KWStoreSaveMessage("peer-9", 1, "KW:TxtMsg", kUser, content.c_str(), nullptr, nullptr);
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
bool LastSendStored(int64_t last) {
    CMessageRecord* records = nullptr;
    int n = 0;
    KWStoreGetHistoryMessages("peer-9", 1, -1, 1, &records, &n);
    const bool stored = n == 1 && records[0].sendStatus == 30 && (last == 0 || records[0].messageId == last);
    delete[] records;
    return stored;
}

// Acknowledged sends, `window` at a time (compare stored=1 with BM_SendFloor, stored=0
// with BM_RawTcpPingPong).
void BM_EngineSendAcknowledged(benchmark::State& state) {
    Loopback& lb = Loopback::Get();
    if (!lb.ok) {
        state.SkipWithError("stand-in connection failed");
        return;
    }
    const int window = int(state.range(0));
    const bool stored = state.range(1) != 0;
    const int senders = std::max(1, int(state.range(2)));
    std::vector<int64_t> ids;
    int64_t sent = 0;
    Percentiles rounds;
    for (auto _ : state) {
        rounds.Start();
        if (const char* error = SendEngineWindow(lb, window, stored, senders, ids)) {
            state.SkipWithError(error);
            return;
        }
        rounds.Stop();
        sent += window;
    }
    rounds.Report(state);
    if (lb.counter.failed.load() != 0) state.SkipWithError("a send was not acknowledged");
    if (stored && !LastSendStored(senders == 1 ? ids.back() : 0))
        state.SkipWithError("the last send is not stored as sent");
    state.counters["msgs_per_s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineSendAcknowledged)
    ->ArgNames({"window", "stored", "senders"})
    ->Args({1, 1, 1})
    ->Args({64, 1, 1})
    ->Args({64, 1, 4})
    ->Args({1, 0, 1})
    ->Args({64, 0, 1})
    ->Args({512, 0, 1})
    ->UseRealTime();

// `batch` messages wait for the user on the server; one pull brings them in one answer,
// stored in one transaction and delivered to the listener. The answer is made before
// the timing starts and the stand-in sends it as the reply to the pull: the stand-in
// service would walk every message it ever held for the user, more with each
// iteration, which is the test double's cost and not the engine's.
void BM_EngineReceiveBatchStored(benchmark::State& state) {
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
        auto answer = *Kestwin::PbcEnv::Process().New("DownStreamMessages");
        for (int i = 0; i < batch; ++i) {
            ++next;
            auto item = answer.AddMessage("list");
            item.SetString("fromUserId", "teacher-2");
            item.SetInteger("type", int64_t{1});
            item.SetString("classname", "KW:TxtMsg");
            item.SetString("content", "{\"n\":" + std::to_string(next) + "}");
            item.SetInteger("dataTime", int64_t{1'700'000'000'000} + next);
            item.SetInteger("status", int64_t{16 | 32});
        }
        answer.SetInteger("syncTime", int64_t{1'700'000'000'000} + next);
        lb.SetPullAnswer(answer.Serialize());
        const int before = lb.counter.received.load();
        lb.counter.firstOf = before;
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        lb.engine.StartSync(true);
        if (!lb.counter.WaitFor(lb.counter.received, before + batch)) {
            state.SkipWithError("messages missing");
            return;
        }
        stored += batch;
        untilFirst += std::chrono::duration<double>(lb.counter.firstAt - start).count();
    }
    state.counters["to_first_delivery_us"] = untilFirst * 1e6 / double(state.iterations());
    state.counters["msgs_per_s"] = benchmark::Counter(double(stored), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineReceiveBatchStored)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime();

// The storing stage alone: a decoded answer of `batch` new messages handed to the
// engine, stored in one transaction (no network, no delivery).
void BM_EngineStoreDecodedBatch(benchmark::State& state) {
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
        if (!lb.engine.StoreDownStreamBatch(lb.engine.UserId(), *reply, &kept) || int(kept.size()) != batch) {
            state.SkipWithError("batch not stored");
            return;
        }
        stored += batch;
    }
    state.counters["msgs_per_s"] = benchmark::Counter(double(stored), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineStoreDecodedBatch)->Arg(1000)->UseRealTime();

bool ReadAll(int fd, char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::recv(fd, data, length, 0);
        if (n <= 0) return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

// Two plain loopback sockets; a thread on the far end answers each send's bytes with an
// acknowledgement's bytes.
class PingPong {
public:
    PingPong() {
        Kestwin::CKmtpPublish frame(1, reinterpret_cast<const uint8_t*>(kContent), strlen(kContent), "ppMsgP", "peer-9",
                                    1, nullptr);
        request_.assign(frame.Length() + 16, 'r');  // the payload's few protocol-buffer field bytes
        echo_ = std::thread([this] {
            std::vector<char> in(request_.size()), out(kPubAckFrame, 'a');
            while (ReadAll(server_, in.data(), in.size())) ::send(server_, out.data(), out.size(), MSG_NOSIGNAL);
        });
    }
    ~PingPong() {
        ::shutdown(client_, SHUT_RDWR);
        echo_.join();
    }
    bool RoundTrip() {
        char in[kPubAckFrame];
        return ::send(client_, request_.data(), request_.size(), MSG_NOSIGNAL) == ssize_t(request_.size()) &&
               ReadAll(client_, in, sizeof in);
    }

private:
    std::vector<char> request_;
    loopback::Pair pair_;
    const int client_ = pair_.client;
    const int server_ = pair_.server;
    std::thread echo_;
};

// Baseline: a send's bytes one way and an acknowledgement's bytes back, one at a time.
void BM_RawTcpPingPong(benchmark::State& state) {
    PingPong wire;
    Percentiles rounds;
    for (auto _ : state) {
        rounds.Start();
        wire.RoundTrip();
        rounds.Stop();
    }
    rounds.Report(state);
    state.counters["msgs_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawTcpPingPong)->UseRealTime();

// Baseline, the floor of one acknowledged send: the message row inserted into a store
// file (the store's layout, WAL, prepared statements, no transaction around: each
// statement commits on its own), the ping-pong, then the row marked sent. synced:0
// leaves the commits to the system's cache (synchronous=NORMAL), the least a send can
// cost; synced:1 syncs the log at each commit as the store does (synchronous=FULL),
// two syncs a send, where the store's sends share one sync per commit window.
void BM_SendFloor(benchmark::State& state) {
    base::TestDir dir;
    const std::filesystem::path& folder = dir.path();
    std::filesystem::create_directories(folder / "me");
    {
        CMessageStore layout;
        layout.Open(folder.c_str(), "me");
    }
    sqlite3* db = nullptr;
    sqlite3_open((folder / "me" / "storage").c_str(), &db);
    const std::string pragmas = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") +
                                (state.range(0) ? "FULL" : "NORMAL") + "; PRAGMA cache_size=-16384;";
    sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO KWT_MESSAGE (target_id, category_id, clazz_name, sender_id, content, "
                       "message_direction, read_status, send_status, receive_time, send_time, extra_column1) "
                       "VALUES ('peer-9', 1, 'KW:TxtMsg', 'parent-1', ?, 0, 0, 10, ?, ?, 1)",
                       -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "UPDATE KWT_MESSAGE SET send_time = ?, send_status = 30 WHERE id = ?", -1, &update, nullptr);
    PingPong wire;
    int64_t now = 1'700'000'000'000;
    bool ok = true;
    Percentiles rounds;
    for (auto _ : state) {
        rounds.Start();
        ++now;
        const std::string content = Numbered(now);
        sqlite3_bind_text(insert, 1, content.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, now);
        sqlite3_bind_int64(insert, 3, now);
        ok = sqlite3_step(insert) == SQLITE_DONE && ok;
        sqlite3_reset(insert);
        const int64_t id = sqlite3_last_insert_rowid(db);
        ok = wire.RoundTrip() && ok;
        sqlite3_bind_int64(update, 1, now);
        sqlite3_bind_int64(update, 2, id);
        ok = sqlite3_step(update) == SQLITE_DONE && ok;
        sqlite3_reset(update);
        rounds.Stop();
    }
    rounds.Report(state);
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_close(db);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!ok) state.SkipWithError("a floor step failed");
    state.counters["msgs_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SendFloor)->ArgName("synced")->Arg(0)->Arg(1)->UseRealTime();

// A loopback port nothing listens on now.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// A mosquitto broker of the bench's own on a free loopback port, and one libmosquitto
// client connected to it with its network thread running; stopped at exit.
class Mosquitto {
public:
    static Mosquitto& Get() {
        static Mosquitto* broker = new Mosquitto;
        return *broker;
    }
    // Publishes `count` QoS 1 messages at once and waits for every PUBACK.
    bool PublishAndWait(int count, int64_t* serial) {
        const int before = counter_.acks.load();
        for (int i = 0; i < count; ++i) {
            const std::string content = Numbered(++*serial);
            if (mosquitto_publish(client_, nullptr, "peer-9", int(content.size()), content.data(), 1, false) !=
                MOSQ_ERR_SUCCESS)
                return false;
        }
        return counter_.WaitFor(counter_.acks, before + count);
    }
    bool ok() const { return ok_; }
    std::string problem;

private:
    Mosquitto() {
        char pattern[] = "/tmp/engine_bench_mqtt.XXXXXX";
        folder_ = mkdtemp(pattern);
        const int port = FreePort();
        const std::filesystem::path conf = folder_ / "mosquitto.conf";
        std::ofstream(conf) << "listener " << port
                            << " 127.0.0.1\nallow_anonymous true\npersistence false\nset_tcp_nodelay true\n"
                            << "log_dest none\n";
        pid_ = fork();
        if (pid_ == 0) {
            execl("/usr/sbin/mosquitto", "mosquitto", "-c", conf.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) {
            problem = "no broker process";
            return;
        }
        std::atexit([] { Get().Stop(); });
        mosquitto_lib_init();
        client_ = mosquitto_new("engine-bench", true, this);
        mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_max_inflight_messages_set(client_, 0);
        mosquitto_publish_callback_set(
            client_, [](mosquitto*, void* self, int) { static_cast<Mosquitto*>(self)->counter_.OnPublishAck(0); });
        bool up = false;
        for (int attempt = 0; attempt < 100 && !up; ++attempt) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                problem = "mosquitto did not start (/usr/sbin/mosquitto missing or refused the port)";
                return;
            }
            up = mosquitto_connect(client_, "127.0.0.1", port, 60) == MOSQ_ERR_SUCCESS;
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!up || mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) {
            problem = "could not connect to the local mosquitto broker";
            return;
        }
        ok_ = true;
    }
    void Stop() {
        if (client_) {
            mosquitto_disconnect(client_);
            mosquitto_loop_stop(client_, false);
        }
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;
    pid_t pid_ = -1;
    mosquitto* client_ = nullptr;
    Counter counter_;
    bool ok_ = false;
};

// The outside reference: QoS 1 publishes of the same texts through libmosquitto to a
// local broker that stores nothing, `window` in flight at once; compare with
// BM_EngineSendAcknowledged at the same window with stored=1.
void BM_MosquittoQos1Publish(benchmark::State& state) {
    Mosquitto& broker = Mosquitto::Get();
    if (!broker.ok()) {
        state.SkipWithError(("libmosquitto baseline skipped: " + broker.problem).c_str());
        return;
    }
    const int window = int(state.range(0));
    static int64_t serial = 0;
    int64_t sent = 0;
    Percentiles rounds;
    for (auto _ : state) {
        rounds.Start();
        if (!broker.PublishAndWait(window, &serial)) {
            state.SkipWithError("a publish was not acknowledged");
            return;
        }
        rounds.Stop();
        sent += window;
    }
    rounds.Report(state);
    state.counters["msgs_per_s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MosquittoQos1Publish)->ArgName("window")->Arg(1)->Arg(64)->UseRealTime();

// The engine's stored sends and libmosquitto's publishes of the same texts, timed in
// turn in the same run (bench::Alternation): a block is `rounds` windows through the
// engine or as many through libmosquitto. On a shared machine either one's rate moves
// by a third from one second to the next, so the two benchmarks above, run one after
// the other, compare different moments; taken in turn, both see the same. The engine's
// block ends with the store's commit and with the copying of the log into the file
// that its commits asked of the store's own thread, so what its sends leave behind is
// not done in libmosquitto's time. A block holds more sends than one commit window
// (5 ms) takes, as a steady stream of sends fills the windows: the store syncs its log
// once a window, and a block ended by a commit after a few sends would pay a whole sync
// for them. Reported: each side's messages per second and the engine's time per message
// over libmosquitto's.
void BM_StoredSendBesideMosquitto(benchmark::State& state) {
    Loopback& lb = Loopback::Get();
    Mosquitto& broker = Mosquitto::Get();
    if (!lb.ok || !broker.ok()) {
        state.SkipWithError(!lb.ok ? "stand-in connection failed"
                                   : ("libmosquitto baseline skipped: " + broker.problem).c_str());
        return;
    }
    const int window = int(state.range(0));
    const int rounds = int(state.range(1));
    static int64_t serial = 0;
    std::vector<int64_t> ids;
    bench::Alternation pair;
    auto block = [&](bool engine) -> const char* {
        for (int r = 0; r < rounds; ++r) {
            if (!engine) {
                if (!broker.PublishAndWait(window, &serial)) return "a publish was not acknowledged";
            } else if (const char* error = SendEngineWindow(lb, window, true, 1, ids)) {
                return error;
            }
        }
        if (!engine) return nullptr;
        if (!CMessageStore::GetInstance().Flush()) return "the store's commit failed";
        CMessageStore::GetInstance().WaitForCheckpoint();
        return nullptr;
    };
    for (auto _ : state)
        if (const char* error = pair.Round(block)) return state.SkipWithError(error);
    if (lb.counter.failed.load() != 0) state.SkipWithError("a send was not acknowledged");
    if (!LastSendStored(ids.back())) state.SkipWithError("the last send is not stored as sent");
    const double sent = double(pair.Blocks()) * window * rounds;
    state.counters["engine_per_s"] = sent / pair.FirstSeconds();
    state.counters["mosquitto_per_s"] = sent / pair.SecondSeconds();
    state.counters["time_ratio"] = pair.Ratio();
    state.counters["blocks"] = double(pair.Blocks());
}
BENCHMARK(BM_StoredSendBesideMosquitto)->ArgNames({"window", "rounds"})->Args({1, 250})->Args({64, 8})->UseRealTime();

// A draft saved on the calling thread (the application's main thread) while stored
// sends are acknowledged, beside the same save with the store idle, taken in turn
// (bench::Alternation): a block is kDraftSaves saves a millisecond apart, while a
// sender thread sends windows of 64 stored sends through the engine the whole block
// (their results left to the store), or after the store's commit with nothing sent.
// Only the saves' own time counts; reported are each side's median, 99th percentile
// and longest save.
void BM_DraftSaveWhileSending(benchmark::State& state) {
    constexpr int kDraftSaves = 20;
    Loopback& lb = Loopback::Get();
    if (!lb.ok) {
        state.SkipWithError("stand-in connection failed");
        return;
    }
    std::vector<int64_t> ids;
    if (const char* error = SendEngineWindow(lb, 1, true, 1, ids)) return state.SkipWithError(error);
    std::mutex lock;
    std::condition_variable changed;
    bool sending = false, busy = false, stop = false;
    std::atomic<bool> keepSending{false};
    const char* sendError = nullptr;
    std::thread sender([&] {
        std::vector<int64_t> sent;
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return sending || stop; });
            if (stop) return;
            busy = true;
            changed.notify_all();
            guard.unlock();
            const char* error = nullptr;
            while (keepSending.load() && !error) error = SendEngineWindow(lb, 64, true, 1, sent);
            guard.lock();
            if (error) sendError = error;
            sending = busy = false;
            changed.notify_all();
        }
    });
    std::vector<double> saves[2];
    bench::Alternation pair;
    int64_t serial = 0;
    auto block = [&](bool whileSending) -> const char* {
        if (whileSending) {
            std::unique_lock<std::mutex> guard(lock);
            keepSending = sending = true;
            changed.notify_all();
            changed.wait(guard, [&] { return busy; });
        } else if (!CMessageStore::GetInstance().Flush()) {
            return "the store's commit failed";
        }
        double took = 0;
        for (int i = 0; i < kDraftSaves; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::string draft = "draft " + std::to_string(++serial);
            const auto start = std::chrono::steady_clock::now();
            const int saved = KWStoreSaveDraft("peer-9", 1, draft.c_str());
            const double us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            if (saved != 1) return "draft not saved";
            saves[whileSending ? 0 : 1].push_back(us);
            took += us * 1e-6;
        }
        if (whileSending) {
            std::unique_lock<std::mutex> guard(lock);
            keepSending = false;
            changed.wait(guard, [&] { return !busy; });
            if (sendError) return sendError;
        }
        pair.Credit(took);
        return nullptr;
    };
    const char* error = nullptr;
    for (auto _ : state)
        if ((error = pair.Round(block))) break;
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
        keepSending = false;
    }
    changed.notify_all();
    sender.join();
    if (error) return state.SkipWithError(error);
    CDataBuffer draft;
    if (!KWStoreGetDraft("peer-9", 1, &draft) || draft.View() != "draft " + std::to_string(serial))
        return state.SkipWithError("the last draft is not the one stored");
    for (int side = 0; side < 2; ++side) {
        std::vector<double>& us = saves[side];
        std::sort(us.begin(), us.end());
        const std::string name = side == 0 ? "sending_" : "idle_";
        state.counters[name + "p50_us"] = us[us.size() / 2];
        state.counters[name + "p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
        state.counters[name + "max_us"] = us.back();
    }
    state.counters["time_ratio"] = pair.Ratio();
}
BENCHMARK(BM_DraftSaveWhileSending)->UseRealTime();

// The payload of a send (UpStreamMessage: its object name, flags and content) made
// and encoded by the engine's write handle, beside the same message made through the
// protocol-buffer library's reflection and encoded by it, as the handle once did.
void BM_PayloadEncode(benchmark::State& state) {
    const bool reflected = state.range(0) != 0;
    const std::string content = Numbered(12345678);
    Kestwin::PbcEnv& env = Kestwin::PbcEnv::Process();
    static google::protobuf::DescriptorPool* pool = [] {
        auto* made = new google::protobuf::DescriptorPool;
        const std::vector<uint8_t> bytes = Kestwin::PbcEnv::DecodeHex(Kestwin::kPayloadDescriptorSetHex);
        google::protobuf::FileDescriptorSet set;
        set.ParseFromArray(bytes.data(), int(bytes.size()));
        for (const auto& file : set.file()) made->BuildFile(file);
        return made;
    }();
    static google::protobuf::DynamicMessageFactory factory(pool);
    const google::protobuf::Descriptor* type = pool->FindMessageTypeByName("com.kwin.sdk.UpStreamMessage");
    size_t bytes = 0;
    for (auto _ : state) {
        std::string encoded;
        if (reflected) {
            std::unique_ptr<google::protobuf::Message> m(factory.GetPrototype(type)->New());
            const auto* r = m->GetReflection();
            r->SetString(m.get(), type->FindFieldByName("classname"), "KW:TxtMsg");
            r->SetInt32(m.get(), type->FindFieldByName("sessionId"), 3);
            r->SetString(m.get(), type->FindFieldByName("content"), content);
            m->SerializePartialToString(&encoded);
        } else {
            auto m = *env.New("UpStreamMessage");
            m.SetString("classname", "KW:TxtMsg");
            m.SetInteger("sessionId", int64_t{3});
            m.SetString("content", content);
            encoded = m.Serialize();
        }
        bytes += encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_PayloadEncode)->ArgName("reflected")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
