// SampleServerTest: test fixture of the application server's commands: the
// shipped sample data behind a running server on loopback, an HTTP client, and
// sign-in. beforeStart() lets a test install handlers of its own first.
// For the stand-in's tests; the test thread only.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/base/Json.h"
#include "standin/appserver/AppServer.h"

namespace standin {

class SampleServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* source = std::getenv("CUBBY_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        std::string why;
        auto data = SampleData::load(std::string(source) + "/standin/data/appserver", &why);
        ASSERT_TRUE(data) << why;
        server = std::make_unique<AppServer>(data);
        beforeStart();
        ASSERT_TRUE(server->start()) << server->error();
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        token = signIn("zhangxiaoming", "123456");
        ASSERT_FALSE(token.empty());
    }
    virtual void beforeStart() {}

    // The fresh session token, or "" when sign-in fails.
    std::string signIn(const std::string& account, const std::string& password) {
        auto res = client->Post("/pallido/mobile/StudentLogin.action?iosLogin=&tokenId=",
                                "account=" + account + "&pwd=" + password, "application/x-www-form-urlencoded");
        if (!res) return "";
        return base::stringValue(base::parseJson(res->body).value_or(nullptr), "tokenId").value_or("");
    }

    std::unique_ptr<AppServer> server;
    std::unique_ptr<httplib::Client> client;
    std::string token;
};

}  // namespace standin
