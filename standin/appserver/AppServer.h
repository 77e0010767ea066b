// AppServer: the stand-in application server. Serves
// "/pallido/mobile/<Action>.action?<command>&..." on loopback, dispatching on the
// action and the first query item (a bare key "getChatToken" or "key=" with an
// empty value), with JSON replies built from SampleData. The sign-in and session
// commands are built in (SessionCommands); later features and tests add theirs
// with handle().
//
//   auto server = std::make_unique<standin::AppServer>(SampleData::load(dir, &why));
//   server->start();                       // 127.0.0.1, a free port
//   server->mobileUrl();                   // "http://127.0.0.1:PORT/pallido/mobile/"
//
// Every accepted connection has TCP_NODELAY; request addresses, forms and bodies are
// never logged (they carry tokens and passwords).
//
// Handlers run on the server's worker threads; every method is thread-safe.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "standin/appserver/AppReply.h"
#include "standin/appserver/AppRequest.h"
#include "standin/appserver/FaultKnobs.h"
#include "standin/appserver/SampleData.h"
#include "standin/appserver/SampleTimes.h"
#include "standin/appserver/SessionStore.h"

namespace standin {

class AppServer {
public:
    using Handler = std::function<AppReply(const AppRequest&)>;

    explicit AppServer(std::shared_ptr<SampleData> data);
    ~AppServer();
    AppServer(const AppServer&) = delete;
    AppServer& operator=(const AppServer&) = delete;

    // Binds host:port (0 picks a free port) and serves on a thread. False, with
    // the reason in error(), when it cannot bind.
    bool start(const std::string& host = "127.0.0.1", int port = 0);
    void stop();
    int port() const { return port_; }
    const std::string& error() const { return error_; }
    // "http://127.0.0.1:PORT"
    std::string baseUrl() const;
    // "http://127.0.0.1:PORT/pallido/mobile/"
    std::string mobileUrl() const;

    // Adds or replaces the handler of "<action>.action?<command>" (GET and POST).
    void handle(const std::string& action, const std::string& command, Handler handler);
    // Adds or replaces the handler of an exact path outside the command scheme.
    void handlePath(const std::string& path, Handler handler);

    SampleData& data() { return *data_; }
    SessionStore& sessions() { return sessions_; }
    FaultKnobs& faults() { return faults_; }
    // The sample data's relative times, measured from the run's hour.
    SampleTimes& times() { return times_; }

    // Requests seen since keepRequestLog(true), for tests that check what a client
    // sent. Off by default, so a long-running server does not grow with every request;
    // kept in memory only, file contents left out.
    void keepRequestLog(bool on);
    std::vector<AppRequest> requestLog() const;
    void clearRequestLog();

    class Impl;

private:
    std::shared_ptr<SampleData> data_;
    SessionStore sessions_;
    FaultKnobs faults_;
    SampleTimes times_;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    int port_ = 0;
    std::string host_;
    std::string error_;
};

}  // namespace standin
