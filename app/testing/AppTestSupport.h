// Test fixture of the application's screens: a private home folder, a manual
// clock, the stand-in application server in this process (with the sample data
// and the commands the screens send after sign-in), a fake messaging kit and the
// home screen inside a navigation controller in a key window. HTTP replies come
// over real loopback sockets, so tests pump the main loop until they arrive.
// Main thread only; for the app library's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/LoginPageViewController.h"
#include "app/ViewController.h"
#include "frame/ClassSelect.h"
#include "frame/testing/FakeMessagingKit.h"
#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "app/UiFrameAlerts.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/Files.h"
#include "platform/base/Keychain.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/testing/ProgramServer.h"

namespace app::testing {

// Signs in through the form of the login screen on top of `nav`, as a parent types
// it, and waits until `home` is on top again and its pushes and pops have ended.
inline void signInThroughForm(ui::NavigationController& nav, const std::shared_ptr<ViewController>& home,
                              const std::string& account, const std::string& password, double seconds = 5.0) {
    auto login = std::dynamic_pointer_cast<LoginPageViewController>(nav.topViewController());
    ASSERT_NE(login, nullptr);
    login->TF_account()->setText(account);
    login->TF_password()->setText(password);
    login->AffirmLogin();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return nav.topViewController() == home; }, seconds));
    base::RunLoop::main().runUntilIdle();
    base::RunLoop::main().advance(1.0);
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<base::ManualClock>(1'700'000'000.0);
        base::setClock(clock_);
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir_.path());
        ui::Screen::main().reset();
        ui::AlertView::dismissAll();
        ui::ProgressHUD::dismiss();
        Helper::shareHelper().fill(HelperRecord{});
        ClassSelect::shareClassSelect().clear();
        FrameAlerts::setCurrent(std::make_shared<UiFrameAlerts>());
        kit_ = std::make_shared<FakeKWIM>();
        client_ = std::make_shared<FakeKWIMClient>();
        KWIM::setShared(kit_);
        KWIMClient::setShared(client_);

        // One server for the whole program, with the after-sign-in commands.
        std::string why;
        server_ = standin::testing::ProgramServer::get(
            [](standin::AppServer& s) {
                server_ = &s;
                addAfterSignInCommands();
            },
            &why);
        ASSERT_NE(server_, nullptr) << why;
        server_->faults().clear();
        server_->clearRequestLog();
        studentInfoOverride_.reset();
        base::Config::shared().set("appServerBase", server_->baseUrl());
        window_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window_->makeKeyAndVisible();
    }

    void TearDown() override {
        // Let replies still on their way arrive, so no connection is left half-used.
        pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; });

        ui::AlertView::dismissAll();
        window_.reset();
        nav_.reset();
        home_.reset();
        base::RunLoop::main().reset();
        KWIM::setShared(nullptr);
        KWIMClient::setShared(nullptr);
        FrameAlerts::setCurrent(nullptr);
        base::Config::shared().resetToDefaults();
        base::setClock(nullptr);
    }

    // The commands the screens send after sign-in, answered from the sample data.
    static void addAfterSignInCommands() {
        server_->handle("Common", "getChatToken", [](const standin::AppRequest& r) {
            if (!r.account) return standin::AppReply::errorCode("10005");
            return standin::AppReply::json({{"errorCode", "0"}, {"token", "chat-" + *r.account}});
        });
        server_->handle("StudentInfo", "getStudentInfoV2", [](const standin::AppRequest& r) {
            if (!r.account) return standin::AppReply::errorCode("10005");
            if (studentInfoOverride_) return standin::AppReply::json(*studentInfoOverride_);
            return standin::AppReply::json(studentInfo(*r.account));
        });
        server_->handle("StudentInfo", "getUsersTeacherList", [](const standin::AppRequest& r) {
            base::Json teachers = base::Json::array();
            for (const auto& t : server_->data().collection("teachers"))
                teachers.push_back({{"teacherId", t["teacherId"]},
                                    {"teacherName", t["teacherName"]},
                                    {"portraitUrl", t["portraitUrl"]},
                                    {"classId", r.param("classId").value_or("")}});
            return standin::AppReply::json({{"errorCode", "0"}, {"teacherList", teachers}});
        });
        server_->handle("Common", "getCameraList", [](const standin::AppRequest&) {
            return standin::AppReply::json({{"errorCode", "0"},
                                            {"canView", "1"},
                                            {"cameraList",
                                             {{{"clsId", "101"},
                                               {"schoolId", "1"},
                                               {"cameraUrl", "rtsp://cam/1"},
                                               {"cameraId", "9"},
                                               {"cameraName", "大门"}}}}});
        });
        server_->handle("Common", "bindPushClientId", [](const standin::AppRequest&) {
            return standin::AppReply::json({{"errorCode", "0"}});
        });
    }

    static base::Json studentInfo(const std::string& account) {
        const auto record = server_->data().find("accounts", "account", account);
        base::Json classList = base::Json::array();
        for (const auto& id : (*record)["classIds"]) {
            const auto c = server_->data().find("classes", "classId", id.get<std::string>());
            classList.push_back({{"classId", (*c)["classId"]},
                                 {"className", (*c)["className"]},
                                 {"teacherList", base::Json::array()},
                                 {"entranceYear", (*c)["entranceYear"]},
                                 {"schoolId", (*c)["schoolId"]},
                                 {"schoolName", "阳光幼儿园"}});
        }
        return {{"errorCode", "0"},
                {"schoolId", (*record)["schoolId"]},
                {"schoolName", "阳光幼儿园"},
                {"classList", classList}};
    }

    // The home screen in its navigation controller; its loading pushes the login
    // screen on the next turn of the loop.
    void launchHome() {
        home_ = std::make_shared<ViewController>();
        nav_ = std::make_shared<ui::NavigationController>(home_);
        window_->setRootViewController(nav_);
        settle();
    }
    void settle() {
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(1.0);  // animated pushes and pops finish
    }
    void advance(double seconds = 0.5) { base::RunLoop::main().advance(seconds); }
    bool pumpUntil(const std::function<bool()>& done, double seconds = 5.0) {
        return base::RunLoop::main().runUntil(done, seconds);
    }
    std::shared_ptr<LoginPageViewController> loginScreen() const {
        return std::dynamic_pointer_cast<LoginPageViewController>(nav_->topViewController());
    }
    size_t requestsOf(const std::string& command) const {
        size_t n = 0;
        for (const auto& r : server_->requestLog()) n += r.command == command;
        return n;
    }
    void remember(const std::string& account, const std::string& password) {
        base::UserDefaults::standard().set("account", account);
        base::Keychain::shared().set("password", password);
    }
    // Signs in through the login screen's form.
    void signInThroughForm(const std::string& account, const std::string& password) {
        testing::signInThroughForm(*nav_, home_, account, password);
    }

    base::TestDir dir_;
    std::shared_ptr<base::ManualClock> clock_;
    std::shared_ptr<FakeKWIM> kit_;
    std::shared_ptr<FakeKWIMClient> client_;
    static inline standin::AppServer* server_ = nullptr;  // until every test has run
    static inline std::optional<base::Json> studentInfoOverride_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ViewController> home_;
};

}  // namespace app::testing
