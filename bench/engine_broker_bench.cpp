// The outside references of engine_bench (built into that program): the engine's sends
// as QoS 1 publishes of the same texts through two MQTT clients to a local mosquitto
// broker (started by the bench on a free loopback port, with no persistence of its own;
// skipped with a message where no broker can be started), one at a time and 64 in
// flight, each beside the engine's stored sends and taken in turn with them, window
// block by window block, for a ratio that does not move with the machine's load.
//   libmosquitto keeps its messages in memory only, until their PUBACK.
//   The Paho C client (MQTTAsync) with its file persistence writes each publish to a
//   file of its own in its persistence folder before it goes out and deletes the file
//   at its PUBACK, so an unacknowledged message outlives a crash of the process; it
//   never syncs those files, and keeps nothing after the acknowledgement.
//   The engine's stored send keeps the message for good: its row written ("sending")
//   before the send and marked "sent" at the PUBACK, the store's log synced once per
//   commit window.
// Every row here runs its work on other threads (the clients' network threads, the
// engine's and the store's) and is timed on the wall clock.
#include <MQTTAsync.h>
#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

#include "bench/Alternation.h"
#include "bench/EngineLoopback.h"

namespace {

using namespace enginebench;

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

// A mosquitto broker of the bench's own on a free loopback port, with a folder of its
// own for the clients' files; stopped at exit, after the clients.
class Broker {
public:
    static Broker& Get() {
        static Broker* broker = new Broker;
        return *broker;
    }
    bool ok() const { return pid_ > 0; }
    int port() const { return port_; }
    const std::filesystem::path& folder() const { return folder_; }
    // False (and the broker taken as gone) when its process has ended.
    bool Runs() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            problem = "mosquitto did not start (/usr/sbin/mosquitto missing or refused the port)";
        }
        return pid_ > 0;
    }
    std::string problem;
    // Called at exit before the broker stops.
    std::vector<std::function<void()>> clients;

private:
    Broker() {
        char pattern[] = "/tmp/engine_bench_mqtt.XXXXXX";
        folder_ = mkdtemp(pattern);
        port_ = FreePort();
        const std::filesystem::path conf = folder_ / "mosquitto.conf";
        std::ofstream(conf) << "listener " << port_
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
    }
    void Stop() {
        for (auto& stop : clients) stop();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::filesystem::path folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Tries `connect` until the broker answers (it may still be starting); false when it
// never does or its process ended.
bool ConnectWhileStarting(Broker& broker, const std::function<bool()>& connect) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!broker.Runs()) return false;
        if (connect()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// One libmosquitto client connected to the broker with its network thread running.
class Mosquitto {
public:
    static Mosquitto& Get() {
        static Mosquitto* client = new Mosquitto;
        return *client;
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
        Broker& broker = Broker::Get();
        if (!broker.ok()) {
            problem = broker.problem;
            return;
        }
        mosquitto_lib_init();
        client_ = mosquitto_new("engine-bench", true, this);
        mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_max_inflight_messages_set(client_, 0);
        mosquitto_publish_callback_set(
            client_, [](mosquitto*, void* self, int) { static_cast<Mosquitto*>(self)->counter_.OnPublishAck(0); });
        if (!ConnectWhileStarting(
                broker,
                [&] { return mosquitto_connect(client_, "127.0.0.1", broker.port(), 60) == MOSQ_ERR_SUCCESS; }) ||
            mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) {
            problem = broker.ok() ? "could not connect to the local mosquitto broker" : broker.problem;
            return;
        }
        broker.clients.push_back([this] {
            mosquitto_disconnect(client_);
            mosquitto_loop_stop(client_, false);
        });
        ok_ = true;
    }

    mosquitto* client_ = nullptr;
    Counter counter_;
    bool ok_ = false;
};

// One Paho MQTTAsync client with its file persistence (a folder of the broker's
// folder), connected to the broker.
class Paho {
public:
    static Paho& Get() {
        static Paho* client = new Paho;
        return *client;
    }
    // Publishes `count` QoS 1 messages at once and waits for every PUBACK.
    bool PublishAndWait(int count, int64_t* serial) {
        const int before = counter_.acks.load();
        for (int i = 0; i < count; ++i) {
            const std::string content = Numbered(++*serial);
            MQTTAsync_message message = MQTTAsync_message_initializer;
            message.payload = const_cast<char*>(content.data());
            message.payloadlen = int(content.size());
            message.qos = 1;
            MQTTAsync_responseOptions response = MQTTAsync_responseOptions_initializer;
            response.context = this;
            response.onSuccess = [](void* self, MQTTAsync_successData*) {
                static_cast<Paho*>(self)->counter_.OnPublishAck(0);
            };
            response.onFailure = [](void* self, MQTTAsync_failureData*) {
                static_cast<Paho*>(self)->counter_.OnPublishAck(1);
            };
            if (MQTTAsync_sendMessage(client_, "peer-9", &message, &response) != MQTTASYNC_SUCCESS) return false;
        }
        return counter_.WaitFor(counter_.acks, before + count) && counter_.failed.load() == 0;
    }
    bool ok() const { return ok_; }
    std::string problem;

private:
    Paho() {
        Broker& broker = Broker::Get();
        if (!broker.ok()) {
            problem = broker.problem;
            return;
        }
        const std::string uri = "tcp://127.0.0.1:" + std::to_string(broker.port());
        const std::string folder = (broker.folder() / "paho").string();
        std::filesystem::create_directories(folder);
        if (MQTTAsync_create(&client_, uri.c_str(), "engine-bench-paho", MQTTCLIENT_PERSISTENCE_DEFAULT,
                             const_cast<char*>(folder.c_str())) != MQTTASYNC_SUCCESS) {
            problem = "could not make the Paho client";
            return;
        }
        if (!ConnectWhileStarting(broker, [&] { return Connect(); })) {
            problem = broker.ok() ? "could not connect Paho to the local mosquitto broker" : broker.problem;
            return;
        }
        broker.clients.push_back([this] {
            MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
            MQTTAsync_disconnect(client_, &options);
            MQTTAsync_destroy(&client_);
        });
        ok_ = true;
    }
    // Connects and waits for the broker's answer.
    bool Connect() {
        MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
        options.keepAliveInterval = 60;
        options.cleansession = 1;
        options.maxInflight = 1024;
        options.context = this;
        options.onSuccess = [](void* self, MQTTAsync_successData*) {
            static_cast<Paho*>(self)->counter_.OnConnectResult(0, nullptr);
        };
        options.onFailure = [](void* self, MQTTAsync_failureData*) {
            static_cast<Paho*>(self)->counter_.OnConnectResult(1, nullptr);
        };
        const int before = counter_.connects.load();
        return MQTTAsync_connect(client_, &options) == MQTTASYNC_SUCCESS &&
               counter_.WaitFor(counter_.connects, before + 1) && counter_.connectCode.load() == 0;
    }

    MQTTAsync client_ = nullptr;
    Counter counter_;
    bool ok_ = false;
};

// The outside references alone: QoS 1 publishes of the same texts, `window` in flight
// at once, through libmosquitto (persistent:0) or Paho with its file persistence
// (persistent:1); compare with BM_EngineSendAcknowledged at the same window with
// stored=1.
template <typename Client>
void PublishRow(benchmark::State& state) {
    Client& client = Client::Get();
    if (!client.ok()) return state.SkipWithError(("baseline skipped: " + client.problem).c_str());
    const int window = int(state.range(0));
    static int64_t serial = 0;
    int64_t sent = 0;
    Percentiles rounds;
    for (auto _ : state) {
        rounds.Start();
        if (!client.PublishAndWait(window, &serial)) return state.SkipWithError("a publish was not acknowledged");
        rounds.Stop();
        sent += window;
    }
    rounds.Report(state);
    state.counters["msgs_per_s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
}
void BM_MosquittoQos1Publish(benchmark::State& state) { PublishRow<Mosquitto>(state); }
BENCHMARK(BM_MosquittoQos1Publish)->ArgName("window")->Arg(1)->Arg(64)->UseRealTime();
void BM_PahoPersistentPublish(benchmark::State& state) { PublishRow<Paho>(state); }
BENCHMARK(BM_PahoPersistentPublish)->ArgName("window")->Arg(1)->Arg(64)->UseRealTime();

// The engine's stored sends and the client's publishes of the same texts, timed in
// turn in the same run (bench::Alternation): a block is `rounds` windows through the
// engine or as many through the client. On a shared machine either one's rate moves
// by a third from one second to the next, so two benchmarks run one after the other
// compare different moments; taken in turn, both see the same. The engine's block
// ends with the store's commit and with the copying of the log into the file that
// its commits asked of the store's own thread, so what its sends leave behind is not
// done in the client's time. A block holds more sends than one commit window (5 ms)
// takes, as a steady stream of sends fills the windows: the store syncs its log once
// a window, and a block ended by a commit after a few sends would pay a whole sync for
// them. Reported: each side's messages per second and the engine's time per message
// over the client's.
template <typename Client>
void StoredSendBeside(benchmark::State& state, const char* clientRate) {
    Loopback& lb = Loopback::Get();
    Client& client = Client::Get();
    if (!lb.ok) return state.SkipWithError("stand-in connection failed");
    if (!client.ok()) return state.SkipWithError(("baseline skipped: " + client.problem).c_str());
    const int window = int(state.range(0));
    const int rounds = int(state.range(1));
    static int64_t serial = 0;
    std::vector<int64_t> ids;
    bench::Alternation pair;
    auto block = [&](bool engine) -> const char* {
        for (int r = 0; r < rounds; ++r) {
            if (!engine) {
                if (!client.PublishAndWait(window, &serial)) return "a publish was not acknowledged";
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
    state.counters[clientRate] = sent / pair.SecondSeconds();
    state.counters["time_ratio"] = pair.Ratio();
    state.counters["blocks"] = double(pair.Blocks());
}
void BM_StoredSendBesideMosquitto(benchmark::State& state) { StoredSendBeside<Mosquitto>(state, "mosquitto_per_s"); }
BENCHMARK(BM_StoredSendBesideMosquitto)->ArgNames({"window", "rounds"})->Args({1, 250})->Args({64, 8})->UseRealTime();
void BM_StoredSendBesidePaho(benchmark::State& state) { StoredSendBeside<Paho>(state, "paho_per_s"); }
BENCHMARK(BM_StoredSendBesidePaho)->ArgNames({"window", "rounds"})->Args({1, 250})->Args({64, 8})->UseRealTime();

}  // namespace
