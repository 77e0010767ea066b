// The engine against the stand-in messaging server over one loopback connection:
// acknowledged sends per second (saved "sending" -> send -> PUBACK -> stored "sent"),
// one at a time and with a window of sends in flight at once; and received messages
// stored per second from pulled batches (the answer to a pull carrying the messages
// that waited for the user).
// Beside them, in the same run, the floors: a raw TCP ping-pong of the sizes of a send
// and its acknowledgement between two plain loopback sockets, and the same ping-pong
// with the row inserted before and marked sent after it, straight on SQLite in a
// store file (WAL) — the least one acknowledged send can cost.
// The outside references (the same sends through MQTT clients to a local broker) are
// in engine_broker_bench.cpp, built into this program.
// The stand-in's far end does no more than the ping-pong's: sends are acknowledged
// and pulls answered with what was made ready, so the engine's own work is timed.
// Beside them, the payload of a send encoded by the engine's write handle and through
// the protocol-buffer library's reflection.
// The engine's clock is manual, so the engine's deliberate pauses between delivered
// records cost nothing and only the work is timed; the store's is the system clock.
// Every row whose work runs on the engine's or the store's threads is timed on the
// wall clock (UseRealTime); only the payload's encoding is the calling thread's alone.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <sqlite3.h>

#include <cstring>
#include <functional>

#include "bench/EngineLoopback.h"
#include "bench/Alternation.h"
#include "messaging/wire/CKmtpPublish.h"
#include "messaging/wire/PayloadDescriptorSet.h"
#include "messaging/wire/PbcEnv.h"
#include "messaging/engine/testing/Loopback.h"
#include "messaging/store/testing/StoreTestAccess.h"

namespace {

using namespace enginebench;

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
// stored in one transaction and delivered to the listener, and the checkpoint its
// commits ask is waited for (its pull marker's commit, in the next window, is not). The answer is made before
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
        // The log's copy into the file that the batch's commits ask of the window's
        // thread is part of storing it.
        lb.engine.Store().WaitForCheckpoint();
        stored += batch;
        untilFirst += std::chrono::duration<double>(lb.counter.firstAt - start).count();
    }
    state.counters["to_first_delivery_us"] = untilFirst * 1e6 / double(state.iterations());
    state.counters["msgs_per_s"] = benchmark::Counter(double(stored), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineReceiveBatchStored)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime();

// The storing stage alone: a decoded answer of `batch` new messages handed to the
// engine, stored in one transaction (no network, no delivery), with the checkpoint
// its commits ask.
void BM_EngineStoreDecodedBatch(benchmark::State& state) {
    Loopback& lb = Loopback::Get();
    if (!lb.ok) {
        state.SkipWithError("stand-in connection failed");
        return;
    }
    const int batch = int(state.range(0));
    static int64_t next = 0;
    int64_t stored = 0;
    const CBoundWriter writer = StoreTestAccess::WriterFor(lb.engine.Store(), lb.engine.UserId());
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
        if (!lb.engine.StoreDownStreamBatch(writer, *reply, &kept) || int(kept.size()) != batch) {
            state.SkipWithError("batch not stored");
            return;
        }
        lb.engine.Store().WaitForCheckpoint();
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
// file (the store's layout, WAL, prepared statements), the ping-pong, then the row
// marked sent. synced:0 commits each statement on its own and leaves the commits to
// the system's cache (synchronous=NORMAL), the least a send can cost; synced:1 shares
// one commit and one sync of the log among a commit window's sends as the store does
// (kFloorWindow sends, their kWindowWrites writes, in one transaction committed with
// synchronous=FULL), the sync timed with the send that ends its window: the fair floor
// of a stored, synced send is a round trip plus its share of one sync.
void BM_SendFloor(benchmark::State& state) {
    constexpr int kFloorWindow = CMessageStore::kWindowWrites / 2;
    const bool synced = state.range(0) != 0;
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
                                (synced ? "FULL" : "NORMAL") + "; PRAGMA cache_size=-16384;";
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
    int inWindow = 0;
    for (auto _ : state) {
        rounds.Start();
        if (synced && inWindow++ == 0) ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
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
        if (synced && inWindow == kFloorWindow) {
            ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
            inWindow = 0;
        }
        rounds.Stop();
    }
    // The last window, cut short by the end of the run: committed untimed.
    if (inWindow) ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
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

// A setting a parent makes on the calling thread (the application's main thread) while
// stored sends are acknowledged, beside the same setting with the store idle, taken in
// turn (bench::Alternation): a block is kDraftSaves settings a millisecond apart, while
// a sender thread sends windows of 64 stored sends through the engine the whole block
// (their results left to the store), or after the store's commit with nothing sent.
// Only the settings' own time counts (real time); reported are each side's median,
// 99th percentile and longest. `setting` makes the n-th one for `owner`; `check` reads
// the last one back at the end.
void SettingWhileSending(benchmark::State& state,
                         const std::function<int(int64_t n, const CBoundWriter& owner)>& setting,
                         const std::function<bool(int64_t last)>& check) {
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
    // The writer a chat's session holds, bound to her when she signed in.
    const CBoundWriter owner = StoreTestAccess::WriterFor(kUser);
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
            const int64_t n = ++serial;
            const auto start = std::chrono::steady_clock::now();
            const int saved = setting(n, owner);
            const double us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            if (saved != 1) return "setting not handed to the store";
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
    if (!CMessageStore::GetInstance().Flush() || !check(serial))
        return state.SkipWithError("the last setting is not the one stored");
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

// A chat's draft saved as the parent types.
void BM_DraftSaveWhileSending(benchmark::State& state) {
    SettingWhileSending(
        state,
        [](int64_t n, const CBoundWriter& owner) {
            return KWStoreSaveDraft("peer-9", 1, ("draft " + std::to_string(n)).c_str(), owner);
        },
        [](int64_t last) {
            CDataBuffer draft;
            return KWStoreGetDraft("peer-9", 1, &draft) && draft.View() == "draft " + std::to_string(last);
        });
}
BENCHMARK(BM_DraftSaveWhileSending)->UseRealTime();

// The unread clear an open chat makes as each message arrives in it.
void BM_UnreadClearWhileSending(benchmark::State& state) {
    SettingWhileSending(
        state, [](int64_t, const CBoundWriter& owner) { return KWStoreClearUnreadStatus("peer-9", 1, owner); },
        [](int64_t) { return KWStoreGetUnreadCount("peer-9", 1) == 0; });
}
BENCHMARK(BM_UnreadClearWhileSending)->UseRealTime();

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
