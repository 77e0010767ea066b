// LocalAppServer: a bare HTTP server on loopback standing for the application
// server in the frame's own tests (the full stand-in sits above the frame). The
// configuration points "appServerBase" at it while it lives. Test code only: the
// test's thread makes and destroys it; handlers run on the server's threads.
#pragma once

#include <httplib.h>

#include <string>
#include <thread>

#include "platform/base/Config.h"

namespace frame {

class LocalAppServer {
public:
    LocalAppServer() {
        server.set_keep_alive_max_count(1);  // close after each reply: a quick stop()
        port = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        base::Config::shared().set("appServerBase", "http://127.0.0.1:" + std::to_string(port));
    }
    ~LocalAppServer() {
        server.stop();
        thread_.join();
        base::Config::shared().resetToDefaults();
    }
    LocalAppServer(const LocalAppServer&) = delete;
    LocalAppServer& operator=(const LocalAppServer&) = delete;

    httplib::Server server;
    int port = 0;

private:
    std::thread thread_;
};

}  // namespace frame
