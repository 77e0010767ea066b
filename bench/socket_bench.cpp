// Publish -> PUBACK round trip through the protocol client against the stand-in
// messaging server, beside a raw TCP ping-pong of the same sizes between two loopback
// sockets (the floor any framed protocol over TCP can reach). Both report the median
// and 99th percentile of single round trips as counters (p50_us, p99_us).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "messaging/engine/CKwSocket.h"
#include "messaging/engine/SocketHandler.h"
#include "messaging/engine/testing/Loopback.h"
#include "messaging/wire/CKmtpPublish.h"
#include "platform/base/Clock.h"
#include "standin/messaging/MessagingServer.h"

using namespace Kestwin;
using Clock = std::chrono::steady_clock;

namespace {

// PUBACK on the wire: header, check byte, one length byte, 10 body bytes.
constexpr size_t kPubAckFrame = 13;

void ReportPercentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

size_t PublishFrameSize(size_t payload) {
    std::string bytes(payload, 'p');
    CKmtpPublish frame(1, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "ppMsgP", "u2", 1, nullptr);
    return frame.Length();
}

bool ReadAll(int fd, char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::recv(fd, data, length, 0);
        if (n <= 0) return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

// Baseline: the request frame's bytes go one way, the acknowledgement's bytes come
// back, between two plain sockets with a thread answering on the far end.
void BM_RawTcpPingPong(benchmark::State& state) {
    const size_t request = PublishFrameSize(size_t(state.range(0)));
    loopback::Pair pair;
    const int client = pair.client, server = pair.server;

    std::thread echo([&] {
        std::vector<char> in(request), out(kPubAckFrame, 'a');
        while (ReadAll(server, in.data(), in.size())) ::send(server, out.data(), out.size(), MSG_NOSIGNAL);
    });
    std::vector<char> out(request, 'r'), in(kPubAckFrame);
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = Clock::now();
        ::send(client, out.data(), out.size(), MSG_NOSIGNAL);
        ReadAll(client, in.data(), in.size());
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::shutdown(client, SHUT_RDWR);
    echo.join();
    ReportPercentiles(state, micros);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(request + kPubAckFrame));
}
BENCHMARK(BM_RawTcpPingPong)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();

class BenchChannel : public IKwSocketOwner {
public:
    std::string DeviceId() const override { return "bench"; }
    std::string AppKey() const override { return "key"; }
    std::string Token() const override { return "token"; }
    std::string BundleId() const override { return "com.bench"; }
    std::string DeviceInfoText() const override { return ""; }
    void StopLoop() override { stop = true; }
    void DropNavCache(bool) override {}
    void ClearReconnectRequest() override {}
    void SetSelectTimeoutMs(int ms) override { selectTimeoutMs = ms; }
    void ReportStatus(int, const char*) override {}
    void DeliverPublish(const std::string&, const std::string&, uint8_t, const unsigned char*, size_t) override {}
    std::atomic<bool> stop{false};
    std::atomic<int> selectTimeoutMs{1000};
};

// Signals the waiting benchmark thread when the answer is in.
class Answer : public ICallback {
public:
    void OnData(const unsigned char*, size_t) override {}
    void OnResult(int code, const char*) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            result = code;
            done = true;
        }
        cv.notify_one();
    }
    int Wait() {
        std::unique_lock<std::mutex> guard(lock);
        cv.wait(guard, [&] { return done; });
        done = false;
        return result;
    }
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    int result = -1;
};

// The protocol client with its channel loop on its own thread, as in the engine.
void BM_PublishRoundTrip(benchmark::State& state) {
    const std::string payload(size_t(state.range(0)), 'p');
    standin::MessagingServer server;
    server.Start();
    server.AddAccount("key", "token", "bench-user");
    BenchChannel channel;
    Answer connected;
    SocketHandler handler;
    CKwSocket socket(handler, channel, &connected, base::systemClock());
    socket.Open("127.0.0.1", server.Port());
    handler.Add(&socket);
    std::thread loop([&] {
        while (!channel.stop) handler.SelectMs(channel.selectTimeoutMs);
    });
    if (connected.Wait() != 0) state.SkipWithError("connect failed");

    Answer answer;
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = Clock::now();
        socket.Publish("ppMsgP", "u2", 1, 0, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                       &answer);
        if (answer.Wait() != 0) {
            state.SkipWithError("publish failed");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    channel.stop = true;
    handler.Wake();
    loop.join();
    ReportPercentiles(state, micros);
}
BENCHMARK(BM_PublishRoundTrip)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
