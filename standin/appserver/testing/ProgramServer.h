// ProgramServer: for test programs that drive screens against the stand-in
// application server in their own process: one server with the shipped sample data
// (standin/data/appserver under base::sourceDir()) and its request log kept,
// started on first use with the program's own handlers installed first, and stopped once
// every test has run: after the shared HTTP client, whose kept-alive connections
// would hold the server's workers, and before static destruction, which its worker
// threads would race. Header only; the test thread only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/base/testing/SourceDir.h"
#include "platform/net/HttpClient.h"
#include "standin/appserver/AppServer.h"

namespace standin::testing {

class ProgramServer : public ::testing::Environment {
public:
    // The program's server, or null (with `why` set) when it cannot start.
    static AppServer* get(const std::function<void(AppServer&)>& install = {}, std::string* why = nullptr) {
        if (server_) return server_;
        std::string reason;
        auto data = SampleData::load((base::sourceDir() / "standin/data/appserver").string(), &reason);
        if (!data) {
            if (why) *why = "the stand-in's sample data is needed: " + reason + " (CUBBY_SOURCE_DIR names the project)";
            return nullptr;
        }
        auto* server = new AppServer(data);
        server->keepRequestLog(true);
        if (install) install(*server);
        if (!server->start()) {
            if (why) *why = server->error();
            delete server;
            return nullptr;
        }
        ::testing::AddGlobalTestEnvironment(new ProgramServer());
        server_ = server;
        return server_;
    }

    void TearDown() override {
        net::HttpClient::stopShared();
        delete server_;
        server_ = nullptr;
    }

private:
    static inline AppServer* server_ = nullptr;
};

}  // namespace standin::testing
