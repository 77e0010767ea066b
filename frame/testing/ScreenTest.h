// ScreenTest: the fixture the screens' tests build on (the start-up's, the account's
// and the library's): a private home folder, a manual clock, a fresh main run loop
// and screen, no alert or overlay left by an earlier test, an empty session and class
// context, the program's stand-in application server as the configured server (one
// server for the whole program, its faults and request log cleared for each test), and
// a key window. Replies come over real loopback sockets, so tests pump the main loop
// until they arrive. The frame's alerts stay silent unless a derived fixture installs
// its own; it puts its root screen in the window with showRoot.
// Test code only; main thread only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "frame/ClassSelect.h"
#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/testing/ProgramServer.h"

namespace frame::testing {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<base::ManualClock>(1'700'000'000.0);
        base::setClock(clock_);
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir_.path());
        ui::Screen::main().reset();
        ui::AlertView::dismissAll();
        ui::ProgressHUD::dismiss();
        Session::signOut();
        Session::current().classes().clear();

        std::string why;
        server_ = standin::testing::ProgramServer::get([this](standin::AppServer& s) { installCommands(s); }, &why);
        ASSERT_NE(server_, nullptr) << why;
        server_->faults().clear();
        server_->clearRequestLog();
        base::Config::shared().set("appServerBase", server_->baseUrl());
        window_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window_->makeKeyAndVisible();
    }

    void TearDown() override {
        // Held replies go out and those on their way arrive, so no connection is left
        // half-used for the next test.
        if (server_) server_->faults().releaseHeld();
        pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; });
        ui::AlertView::dismissAll();
        window_.reset();
        nav_.reset();
        base::RunLoop::main().reset();
        FrameAlerts::setCurrent(nullptr);
        base::Config::shared().resetToDefaults();
        base::setClock(nullptr);
    }

    // Handlers the program's server gets before it starts; called once per program,
    // by the first test to run.
    virtual void installCommands(standin::AppServer& server) { (void)server; }

    // `root` in a navigation controller as the window's root, loaded and shown.
    void showRoot(std::shared_ptr<ui::ViewController> root) {
        nav_ = std::make_shared<ui::NavigationController>(std::move(root));
        window_->setRootViewController(nav_);
        settle();
    }
    template <class Screen>
    std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen) {
        nav_->pushViewController(screen, false);
        settle();
        return screen;
    }

    void settle() {
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(1.0);  // animated pushes and pops finish
    }
    void advance(double seconds = 0.5) { base::RunLoop::main().advance(seconds); }
    bool pumpUntil(const std::function<bool()>& done, double seconds = 5.0) {
        return base::RunLoop::main().runUntil(done, seconds);
    }
    // How many requests of `command` the server has had since the test began.
    size_t requestsOf(const std::string& command) const {
        size_t n = 0;
        for (const auto& r : server_->requestLog()) n += r.command == command;
        return n;
    }

    base::TestDir dir_;
    std::shared_ptr<base::ManualClock> clock_;
    static inline standin::AppServer* server_ = nullptr;  // until every test has run
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> nav_;
};

}  // namespace frame::testing
