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
#include "frame/AppNames.h"
#include "frame/ClassSelect.h"
#include "frame/FrameAlerts.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/testing/ProcessEngine.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/kit/KWIM.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/testing/SourceDir.h"
#include "platform/base/testing/TestDir.h"
#include "platform/device/PushClient.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "standin/MessagingWorld.h"
#include "standin/appserver/AppServer.h"
#include "standin/filestore/FileStoreServer.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"
#include "standin/navigation/NavigationServer.h"

namespace {

using Strings = std::set<std::string>;

class SignOutRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        auto data = standin::SampleData::load((base::sourceDir() / "standin/data/appserver").string(), &why);
        ASSERT_TRUE(data) << why;
        appServer_ = std::make_unique<standin::AppServer>(data);
        ASSERT_TRUE(appServer_->start()) << appServer_->error();
        ASSERT_TRUE(fileStore_.Start());
        service_.SetFileStore(fileStore_.HostPort());
        service_.SetUploadTokenListener([this](const std::string& token) { fileStore_.AcceptToken(token); });
        const std::string appKey = base::Config::shared().get("imAppKey");
        standin::WireMessagingWorld(*appServer_, messaging_, service_, appKey);
        ASSERT_TRUE(messaging_.Start());
        navigation_.SetAppKey(appKey);
        navigation_.AcceptAnyToken(true);
        navigation_.SetServer("127.0.0.1:" + std::to_string(messaging_.Port()));
        navigation_.SetUploadServer(fileStore_.HostPort());
        ASSERT_TRUE(navigation_.Start());

        // The screens run on the manual clock; the engine and the sockets keep real time.
        base::setClock(std::make_shared<base::ManualClock>(1'790'000'000.0));
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir_.path());
        ChannelResetForTesting();
        base::Config::shared().set("naviAddress", navigation_.Address());
        base::Config::shared().set("appServerBase", appServer_->baseUrl());
        ui::Screen::main().reset();
        ui::Application::shared().reset();
        delegate_ = std::make_shared<app::AppDelegate>();
        ui::Application::shared().setDelegate(delegate_);
        ASSERT_TRUE(ui::Application::shared().launch());
        settle();
        nav_ = std::dynamic_pointer_cast<ui::NavigationController>(delegate_->window()->rootViewController());
        ASSERT_NE(nav_, nullptr);
        home_ = delegate_->MainVC();
    }

    void TearDown() override {
        appServer_->faults().releaseHeld();
        pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; });
        KWIMClient::sharedKWIMClient()->logout();
        ChannelWaitForThreads(15000);
        device::PushClient::shared().stop();
        ui::AlertView::dismissAll();
        ui::ProgressHUD::dismiss();
        nav_.reset();
        home_.reset();
        ui::Application::shared().reset();
        delegate_.reset();
        KWIM::setShared(nullptr);
        KWIMClient::setShared(nullptr);
        app::FrameAlerts::setCurrent(nullptr);
        EndProcessEngine();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
        base::Config::shared().resetToDefaults();
        navigation_.Stop();
        messaging_.Stop();
        fileStore_.Stop();
        appServer_->stop();
    }

    bool pumpUntil(const std::function<bool()>& done, double seconds = 20) {
        return base::RunLoop::main().runUntil(done, seconds);
    }
    void settle() {
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(1.0);  // pushes and pops finish
    }

    // The first reply of each command is held back until releaseHeld().
    void holdFirstReplies(const std::vector<std::string>& commands) {
        standin::Fault hold;
        hold.delaySeconds = 120;
        hold.times = 1;
        for (const auto& command : commands) appServer_->faults().set(command, hold);
    }

    // Signs in through the login form, as the parent types it.
    void signIn(const std::string& account, const std::string& password) {
        auto login = std::dynamic_pointer_cast<app::LoginPageViewController>(nav_->topViewController());
        ASSERT_NE(login, nullptr);
        login->TF_account()->setText(account);
        login->TF_password()->setText(password);
        login->AffirmLogin();
        ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == home_; }));
        settle();
    }
    // Logs out as the personal centre's last row does.
    void signOut() {
        base::NotificationCenter::shared().post(app::note::kLogout);
        settle();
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
    static Strings teachers() {
        Strings ids;
        for (const auto& t : *app::ClassSelect::shareClassSelect().ChatArr()) ids.insert(t.teacherId.value_or(""));
        return ids;
    }
    static Strings cameraSchools() {
        Strings ids;
        for (const auto& c : *app::ClassSelect::shareClassSelect().CamArr()) ids.insert(c.schoolId.value_or(""));
        return ids;
    }
    static Strings classes() {
        Strings ids;
        for (const auto& c : *app::ClassSelect::shareClassSelect().MyClassList()) ids.insert(c.classId.value_or(""));
        return ids;
    }
    static Strings storedClasses() {
        Strings ids;
        if (auto list = base::UserDefaults::standard().array(app::defaultsKey::kClassList))
            for (const auto& c : *list) ids.insert(base::stringOrEmpty(c, "classId"));
        return ids;
    }

    // What lixiaohong (20002: class 201 of school 2, teacher 304) sees once loaded.
    void expectHerSessionOnly() {
        EXPECT_TRUE(chatConnectedAs("20002")) << chatUser();
        EXPECT_EQ(teachers(), (Strings{"304"}));
        EXPECT_EQ(cameraSchools(), (Strings{"2"}));
        EXPECT_EQ(classes(), (Strings{"201", app::kAllClasses}));
        EXPECT_EQ(storedClasses(), (Strings{"201"}));
        EXPECT_EQ(app::ClassSelect::shareClassSelect().schoolInf().schoolId, "2");
        EXPECT_EQ(home_->schoolTxt()->text(), app::ClassSelect::shareClassSelect().schoolInf().schoolName);
        EXPECT_EQ(linkedUsers(), (Strings{"20002"}));
    }
    // The users with a link to the messaging server now.
    Strings linkedUsers() const {
        Strings users;
        for (int connection : messaging_.Connections())
            if (auto session = messaging_.SessionOf(connection)) users.insert(session->userId);
        return users;
    }
    bool herSessionLoaded() {
        return chatConnectedAs("20002") && teachers() == Strings{"304"} && cameraSchools() == Strings{"2"} &&
               classes().count("201");
    }

    base::TestDir dir_;
    std::unique_ptr<standin::AppServer> appServer_;
    standin::FileStoreServer fileStore_;
    standin::MessagingServer messaging_;
    standin::MessagingService service_{messaging_};
    standin::NavigationServer navigation_;
    std::shared_ptr<app::AppDelegate> delegate_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<app::ViewController> home_;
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
        ASSERT_TRUE(pumpUntil([&] { return appServer_->faults().heldCount() == 2; }));
        ASSERT_NO_FATAL_FAILURE(signOut());
        ASSERT_NO_FATAL_FAILURE(signIn("lixiaohong", "654321"));
        ASSERT_TRUE(pumpUntil([&] { return herSessionLoaded(); })) << chatUser();

        // His answers come now; once they have been delivered, she still has
        // only her own.
        appServer_->faults().releaseHeld();
        ASSERT_TRUE(pumpUntil(
            [&] { return appServer_->faults().heldCount() == 0 && net::HttpClient::shared().activeCount() == 0; }));
        base::RunLoop::main().runUntilIdle();
        expectHerSessionOnly();
        EXPECT_FALSE(home_->CameraBtn()->isHidden());

        ASSERT_NO_FATAL_FAILURE(signOut());
    }
}

}  // namespace
