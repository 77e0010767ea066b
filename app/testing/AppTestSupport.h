// Test fixture of the application's screens: the screen fixture (private home,
// manual clock, the program's stand-in application server, key window) with the
// commands the screens send after sign-in, the application's alerts, a fake
// messaging kit, and the home screen inside a navigation controller.
// Main thread only; for the app library's tests and the integration tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/LoginPageViewController.h"
#include "app/ViewController.h"
#include "app/testing/FakeMessagingKit.h"
#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "frame/testing/ScreenTest.h"
#include "frame/views/UiFrameAlerts.h"
#include "platform/base/Files.h"
#include "platform/base/Keychain.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/PushClient.h"
#include "platform/ui/NavigationController.h"
#include "standin/appserver/AppServer.h"

namespace app::testing {

// Signs in through the form of the login screen on top of `nav`, as a parent types
// it (setting the remember-password toggle when `remember` is given), and waits until
// `home` is on top again and its pushes and pops have ended.
inline void signInThroughForm(ui::NavigationController& nav, const std::shared_ptr<ViewController>& home,
                              const std::string& account, const std::string& password, double seconds = 5.0,
                              std::optional<bool> remember = std::nullopt) {
    auto login = std::dynamic_pointer_cast<LoginPageViewController>(nav.topViewController());
    ASSERT_NE(login, nullptr);
    login->TF_account()->setText(account);
    login->TF_password()->setText(password);
    if (remember && login->Bth_RemPassword()->isSelected() != *remember) login->AffirmRem(*login->Bth_RemPassword());
    login->AffirmLogin();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return nav.topViewController() == home; }, seconds));
    base::RunLoop::main().runUntilIdle();
    base::RunLoop::main().advance(1.0);
}

class AppTest : public frame::testing::ScreenTest {
protected:
    void SetUp() override {
        frame::testing::ScreenTest::SetUp();
        if (HasFatalFailure()) return;
        frame::FrameAlerts::setCurrent(std::make_shared<frame::UiFrameAlerts>());
        kit_ = std::make_shared<FakeKWIM>();
        client_ = std::make_shared<FakeKWIMClient>();
        KWIM::setShared(kit_);
        KWIMClient::setShared(client_);
        studentInfoOverride_.reset();
    }

    void TearDown() override {
        home_.reset();
        // A launch hands work to the push client's thread (its id, written into the
        // settings of this test's home): it ends before the home goes.
        device::PushClient::shared().flush();
        frame::testing::ScreenTest::TearDown();
        KWIM::setShared(nullptr);
        KWIMClient::setShared(nullptr);
    }

    void installCommands(standin::AppServer& server) override {
        server_ = &server;
        addAfterSignInCommands();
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
        showRoot(home_);
    }
    std::shared_ptr<LoginPageViewController> loginScreen() const {
        return std::dynamic_pointer_cast<LoginPageViewController>(nav_->topViewController());
    }
    void remember(const std::string& account, const std::string& password) {
        base::UserDefaults::standard().set("account", account);
        base::Keychain::shared().set("password", password);
    }
    // Signs in through the login screen's form.
    void signInThroughForm(const std::string& account, const std::string& password) {
        testing::signInThroughForm(*nav_, home_, account, password);
    }

    std::shared_ptr<FakeKWIM> kit_;
    std::shared_ptr<FakeKWIMClient> client_;
    static inline std::optional<base::Json> studentInfoOverride_;
    std::shared_ptr<ViewController> home_;
};

}  // namespace app::testing
