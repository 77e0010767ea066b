// Test fixture of the library's screens: a private home folder, a manual clock, the
// stand-in application server in this process with the sample catalogue (one for
// the whole program), a session signed in against it, a recording overlay, and a
// navigation controller in a key window to push screens on. Replies come over
// real loopback sockets, so tests pump the main loop until they arrive.
// For the library's tests; main thread only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "library/ResourceDownloads.h"
#include "library/SaveTreasuryMode.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/testing/ProgramServer.h"

namespace library::testing {

// The overlay texts and alerts the screens show, kept for the test.
class RecordingAlerts : public app::FrameAlerts {
public:
    void showProgressError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<base::ManualClock>(1'700'000'000.0);
        base::setClock(clock_);
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir_.path());
        ui::Screen::main().reset();
        ui::AlertView::dismissAll();
        alerts_ = std::make_shared<RecordingAlerts>();
        app::FrameAlerts::setCurrent(alerts_);
        std::string why;
        server_ = standin::testing::ProgramServer::get({}, &why);
        ASSERT_NE(server_, nullptr) << why;
        server_->faults().clear();
        base::Config::shared().set("appServerBase", server_->baseUrl());
        signIn();
        server_->clearRequestLog();
        SaveTreasuryMode::shareSaveTreasury().setFavor({});
        SaveTreasuryMode::shareSaveTreasury().setDownLoadArr({});
        window_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window_->makeKeyAndVisible();
        root_ = std::make_shared<ui::ViewController>();
        nav_ = std::make_shared<ui::NavigationController>(root_);
        window_->setRootViewController(nav_);
        settle();
    }

    void TearDown() override {
        server_->faults().releaseHeld();
        pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; });
        ui::AlertView::dismissAll();
        window_.reset();
        nav_.reset();
        base::RunLoop::main().reset();
        app::FrameAlerts::setCurrent(nullptr);
        base::Config::shared().resetToDefaults();
        base::setClock(nullptr);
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
        app::HelperRecord session;
        session.tokenId = token;
        session.userName = "张小明";
        app::Helper::shareHelper().fill(session);
    }

    void settle() {
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(1.0);  // animated pushes and pops finish
    }
    bool pumpUntil(const std::function<bool()>& done, double seconds = 5.0) {
        return base::RunLoop::main().runUntil(done, seconds);
    }
    template <class T>
    std::shared_ptr<T> push(std::shared_ptr<T> screen) {
        nav_->pushViewController(screen, false);
        settle();
        return screen;
    }
    size_t requestsOf(const std::string& command) const {
        size_t n = 0;
        for (const auto& r : server_->requestLog()) n += r.command == command;
        return n;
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

    base::TestDir dir_;
    std::shared_ptr<base::ManualClock> clock_;
    std::shared_ptr<RecordingAlerts> alerts_;
    static inline standin::AppServer* server_ = nullptr;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> nav_;
};

}  // namespace library::testing
