// Test fixture of the library's screens: the screen fixture (private home, manual
// clock, the program's stand-in application server with the sample catalogue, key
// window) with a session signed in against the server, a recording overlay, and a
// navigation controller to push screens on.
// For the library's tests; main thread only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "frame/testing/ScreenTest.h"
#include "library/ResourceDownloads.h"
#include "library/SaveTreasuryMode.h"
#include "platform/base/Json.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ViewController.h"
#include "standin/appserver/AppServer.h"

namespace library::testing {

// The overlay texts and alerts the screens show, kept for the test.
class RecordingAlerts : public frame::FrameAlerts {
public:
    void showProgressError(const std::string& text) override { errors.push_back(text); }
    void showAlert(frame::Session&, const std::string&, const std::string& message, const std::vector<std::string>&,
                   std::function<void(int)>) override {
        alertMessages.push_back(message);
    }
    std::vector<std::string> errors;
    std::vector<std::string> alertMessages;
};

class LibraryTest : public frame::testing::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (HasFatalFailure()) return;
        alerts_ = std::make_shared<RecordingAlerts>();
        frame::FrameAlerts::setCurrent(alerts_);
        signIn();
        server_->clearRequestLog();
        SaveTreasuryMode::shareSaveTreasury().setFavor({});
        SaveTreasuryMode::shareSaveTreasury().setDownLoadArr({});
        root_ = std::make_shared<ui::ViewController>();
        showRoot(root_);
    }

    // A fresh session of the sample parent, through the server's sign-in.
    void signIn() {
        std::string token;
        bool done = false;
        net::HttpClient::shared().postForm(
            server_->baseUrl() + "/pallido/mobile/StudentLogin.action?iosLogin=&tokenId=",
            {{"account", "zhangxiaoming"}, {"pwd", "123456"}}, 10,
            [&](const net::HttpResponse& r) {
                token = base::stringValue(base::parseJson(r.body).value_or(nullptr), "tokenId").value_or("");
                done = true;
            },
            [&](const net::HttpError&) { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
        ASSERT_FALSE(token.empty());
        frame::HelperRecord session;
        session.tokenId = token;
        session.userName = "张小明";
        frame::Session::signIn(session);
    }

    // The value each request of `command` carried for `key`, in order.
    std::vector<std::string> paramsOf(const std::string& command, const std::string& key) const {
        std::vector<std::string> values;
        for (const auto& r : server_->requestLog())
            if (r.command == command) values.push_back(r.param(key).value_or("(none)"));
        return values;
    }
    void idle() {
        pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; });
        base::RunLoop::main().runUntilIdle();
    }

    std::shared_ptr<RecordingAlerts> alerts_;
    std::shared_ptr<ui::ViewController> root_;
};

}  // namespace library::testing
