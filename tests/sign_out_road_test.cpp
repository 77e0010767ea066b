// A parent signs out while the answers to what his sign-in asked for are still on
// their way, and the next parent signs in on the same phone: the whole application,
// its messaging kit and engine against the stand-ins wired as one world, over real
// sockets. The application server holds chosen replies of the first parent back
// until the second is signed in and loaded; when they come, nothing of his reaches
// her: not his chat session, his teachers, his classes and school, nor his cameras.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/LoginPageViewController.h"
#include "app/ViewController.h"
#include "app/testing/AppTestSupport.h"
#include "frame/AppNames.h"
#include "frame/ClassSelect.h"
#include "frame/FrameAlerts.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/kit/KWIM.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/testing/TestDir.h"
#include "platform/device/PushClient.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "standin/MessagingWorld.h"
#include "tests/StandinWorldFixture.h"

namespace {

using Strings = std::set<std::string>;

class SignOutRoadTest : public StandinWorldFixture {
protected:
    void wire() override {
        ASSERT_NO_FATAL_FAILURE(startAppServer());
        standin::WireMessagingWorld(*app_, messaging_, service_, kAppKey);
    }

    void SetUp() override {
        StandinWorldFixture::SetUp();
        if (HasFatalFailure()) return;
        // The screens run on the manual clock; the engine and the sockets keep real time.
        clock_->set(1'790'000'000.0);
        base::Config::shared().set("appServerBase", app_->baseUrl());
        ui::Screen::main().reset();
        ui::Application::shared().reset();
        delegate_ = std::make_shared<app::AppDelegate>();
        ui::Application::shared().setDelegate(delegate_);
        ASSERT_TRUE(ui::Application::shared().launch());
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(1.0);
        nav_ = std::dynamic_pointer_cast<ui::NavigationController>(delegate_->window()->rootViewController());
        ASSERT_NE(nav_, nullptr);
        homeScreen_ = delegate_->MainVC();
    }

    void TearDown() override {
        if (app_) app_->faults().releaseHeld();
        base::RunLoop::main().runUntil([] { return net::HttpClient::shared().activeCount() == 0; }, 20);
        KWIMClient::sharedKWIMClient()->logout();
        ChannelWaitForThreads(15000);
        device::PushClient::shared().stop();
        ui::AlertView::dismissAll();
        ui::ProgressHUD::dismiss();
        nav_.reset();
        homeScreen_.reset();
        ui::Application::shared().reset();
        delegate_.reset();
        frame::FrameAlerts::setCurrent(nullptr);
        StandinWorldFixture::TearDown();
    }

    // The first reply of each command is held back until releaseHeld().
    void holdFirstReplies(const std::vector<std::string>& commands) {
        standin::Fault hold;
        hold.delaySeconds = 120;
        hold.times = 1;
        for (const auto& command : commands) app_->faults().set(command, hold);
    }
    void signIn(const std::string& account, const std::string& password) {
        app::testing::signInThroughForm(*nav_, homeScreen_, account, password, 20);
    }
    // Logs out as the personal centre's last row does.
    void signOut() {
        base::NotificationCenter::shared().post(frame::note::kLogout);
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(1.0);
        ASSERT_NE(std::dynamic_pointer_cast<app::LoginPageViewController>(nav_->topViewController()), nullptr);
    }

    static std::string chatUser() {
        auto info = KWIMClient::sharedKWIMClient()->currentUserInfo();
        return info && info->userId ? *info->userId : "";
    }
    static bool chatConnectedAs(const std::string& userId) {
        return KWIMClient::sharedKWIMClient()->getConnectionStatus() == KWConnectionStatusConnected &&
               chatUser() == userId;
    }
    // The texts one field of the records of a list holds.
    template <class List, class Field>
    static Strings valuesOf(const List& list, Field field) {
        Strings values;
        for (const auto& record : *list) values.insert((record.*field).value_or(""));
        return values;
    }
    static Strings teachers() {
        return valuesOf(frame::ClassSelect::shareClassSelect().ChatArr(), &frame::TeacherMode::teacherId);
    }
    static Strings cameraSchools() {
        return valuesOf(frame::ClassSelect::shareClassSelect().CamArr(), &frame::CamMode::schoolId);
    }
    static Strings classes() {
        return valuesOf(frame::ClassSelect::shareClassSelect().MyClassList(), &frame::ClassModel::classId);
    }
    static Strings storedClasses() {
        Strings ids;
        if (auto list = base::UserDefaults::standard().array(frame::defaultsKey::kClassList))
            for (const auto& c : *list) ids.insert(base::stringOrEmpty(c, "classId"));
        return ids;
    }
    // The users with a link to the messaging server now.
    Strings linkedUsers() const {
        Strings users;
        for (int connection : messaging_.Connections())
            if (auto session = messaging_.SessionOf(connection)) users.insert(session->userId);
        return users;
    }

    // What lixiaohong (20002: class 201 of school 2, teacher 304) sees once loaded.
    bool herSessionLoaded() {
        return chatConnectedAs("20002") && teachers() == Strings{"304"} && cameraSchools() == Strings{"2"} &&
               classes().count("201");
    }
    void expectHerSessionOnly() {
        EXPECT_TRUE(chatConnectedAs("20002")) << chatUser();
        EXPECT_EQ(teachers(), (Strings{"304"}));
        EXPECT_EQ(cameraSchools(), (Strings{"2"}));
        EXPECT_EQ(classes(), (Strings{"201", frame::kAllClasses}));
        EXPECT_EQ(storedClasses(), (Strings{"201"}));
        EXPECT_EQ(frame::ClassSelect::shareClassSelect().schoolInf().schoolId, "2");
        EXPECT_EQ(homeScreen_->schoolTxt()->text(), frame::ClassSelect::shareClassSelect().schoolInf().schoolName);
        EXPECT_EQ(linkedUsers(), (Strings{"20002"}));
    }

    std::shared_ptr<app::AppDelegate> delegate_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<app::ViewController> homeScreen_;
};

// Held: his chat token and his student information (the class list, then the
// cameras, which are asked for only after it), or his teacher list and his camera
// list (asked for once his chat and his classes are in). Each comes only after she
// is signed in and loaded.
TEST_F(SignOutRoadTest, NothingTheFirstParentAskedForReachesTheNextParent) {
    struct Case {
        const char* held;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"chat token and class list", {"getChatToken", "getStudentInfoV2"}},
        {"teacher list and camera list", {"getUsersTeacherList", "getCameraList"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        holdFirstReplies(c.commands);
        ASSERT_NO_FATAL_FAILURE(signIn("zhangxiaoming", "123456"));
        ASSERT_TRUE(pumpUntil([&] { return app_->faults().heldCount() == 2; }));
        ASSERT_NO_FATAL_FAILURE(signOut());
        ASSERT_NO_FATAL_FAILURE(signIn("lixiaohong", "654321"));
        ASSERT_TRUE(pumpUntil([&] { return herSessionLoaded(); })) << chatUser();

        // His answers come now; once they have been delivered, she still has
        // only her own.
        app_->faults().releaseHeld();
        ASSERT_TRUE(
            pumpUntil([&] { return app_->faults().heldCount() == 0 && net::HttpClient::shared().activeCount() == 0; }));
        base::RunLoop::main().runUntilIdle();
        expectHerSessionOnly();
        EXPECT_FALSE(homeScreen_->CameraBtn()->isHidden());

        ASSERT_NO_FATAL_FAILURE(signOut());
    }
}

}  // namespace
