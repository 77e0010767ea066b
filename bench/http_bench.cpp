// One request round trip through the project's HTTP client (network thread, reply
// delivered on the main queue) beside raw libcurl with one easy handle kept alive,
// both against the same stand-in server on loopback in the same run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "standin/appserver/AppServer.h"

namespace {

std::unique_ptr<standin::AppServer> gServer;
std::string gUrl;

void startServer() {
    gServer = std::make_unique<standin::AppServer>(nullptr);
    gServer->handle("Common", "ping", [](const standin::AppRequest&) {
        return standin::AppReply::json({{"errorCode", "0"}, {"notificationCount", "2"}});
    });
    if (!gServer->start()) std::abort();
    // A made-up session token of the usual length: the ping command does not check it.
    gUrl = gServer->mobileUrl() + "Common.action?ping&tokenId=" + std::string(32, 'f');
}

void BM_ProjectClientGet(benchmark::State& state) {
    net::HttpClient client;
    auto& loop = base::RunLoop::main();
    size_t bytes = 0;
    for (auto _ : state) {
        bool done = false;
        client.get(
            gUrl, {}, net::jsonContentTypes(),
            [&](const net::HttpResponse& r) {
                bytes += r.body.size();
                done = true;
            },
            [&](const net::HttpError& e) {
                state.SkipWithError(e.description.c_str());
                done = true;
            });
        loop.runUntil([&] { return done; }, 10);
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ProjectClientGet)->UseRealTime();

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_RawCurlGet(benchmark::State& state) {
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, gUrl.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("curl failed");
    }
    curl_easy_cleanup(easy);
}
BENCHMARK(BM_RawCurlGet)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    base::RunLoop::main();  // this thread is the main thread
    startServer();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gServer.reset();
    return 0;
}
