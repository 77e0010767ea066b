/*
 * Drives the application delegate through launch, life-cycle calls, notification registration,
 * push traffic and a full disk, and checks what reaches the window, the messaging client, the push
 * client, the server and the settings files. Some tests launch the whole application; others call
 * a single callback on the delegate. The application, push client, configuration and settings are
 * shared objects, so the fixture resets the first and stops the second around its tests. Work also
 * lands on the main loop and the push client's thread, so the tests drain the loop or flush the
 * client before they read a result.
 */
#include "app/AppDelegate.h"

#include <functional>
#include <thread>

#include "app/testing/AppTestSupport.h"
#include "frame/AppNames.h"
#include "platform/base/Keychain.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/testing/FullDisk.h"
#include "platform/device/PushClient.h"
#include "platform/net/HttpClient.h"

namespace app {
namespace {

using testing::AppTest;

// Gives each test a new delegate, installed in a reset application but not yet launched, so that a
// test can prepare the push client or the system version first.
class AppDelegateTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // looked for here before going on.
        if (HasFatalFailure()) return;
        ui::Application::shared().reset();
        delegate_ = std::make_shared<AppDelegate>();
        ui::Application::shared().setDelegate(delegate_);
    }
    void TearDown() override {
        // The push client calls its delegate from its own thread, so it is stopped before the
        // application and the delegate are let go.
        device::PushClient::shared().stop();
        ui::Application::shared().reset();
        delegate_.reset();
        AppTest::TearDown();
    }
    std::shared_ptr<AppDelegate> delegate_;
};

TEST_F(AppDelegateTest, LaunchBuildsTheWindowWithTheHomeScreenAndTheLoginOnTop) {
    const double before = clock_->now();
    ASSERT_TRUE(ui::Application::shared().launch());
    EXPECT_GE(clock_->now() - before, 1.0);  // the pause moved the test clock, nobody waited
    ASSERT_NE(delegate_->window(), nullptr);
    EXPECT_TRUE(delegate_->window()->isKeyWindow());
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(delegate_->window()->rootViewController());
    ASSERT_NE(nav, nullptr);
    // The home screen stays the root of the navigation stack; the login checked below lies on top
    // of it.
    EXPECT_EQ(nav->viewControllers().front(), delegate_->MainVC());
    EXPECT_EQ(kit_->appKey(), base::Config::shared().get("imAppKey"));
    EXPECT_TRUE(device::PushClient::shared().isStarted());
    EXPECT_TRUE(device::PushClient::shared().backgroundRunning());
    EXPECT_TRUE(device::PushClient::shared().locationReporting());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(nav->topViewController()->className(), "LoginPageViewController");
}

// Counts the answers to a user-notification settings registration.
class SettingsCountingDelegate : public AppDelegate {
public:
    void didRegisterUserNotificationSettings(ui::Application& app, unsigned types) override {
        settingsAnswers.push_back(types);
        // The base answer must still run, because it is what asks for remote registration. Without
        // it the 8.0 and 9.1 rounds would never become registered.
        AppDelegate::didRegisterUserNotificationSettings(app, types);
    }
    std::vector<unsigned> settingsAnswers;
};

TEST_F(AppDelegateTest, NotificationRegistrationFollowsTheSystemVersion) {
    // From version 8 the settings are registered first and remote registration
    // follows their answer; before 8 the types go straight to remote registration.
    for (const char* version : {"7.0", "8.0", "9.1"}) {
        auto delegate = std::make_shared<SettingsCountingDelegate>();
        ui::Application::shared().reset();
        ui::Application::shared().setDelegate(delegate);
        // Set before the launch, since didFinishLaunching reads the version once to choose the way
        // of registering.
        ui::Screen::main().setSystemVersion(version);
        auto& app = ui::Application::shared();
        ASSERT_TRUE(app.launch()) << version;
        base::RunLoop::main().runUntilIdle();
        const bool settingsFirst = std::string(version) != "7.0";
        // 7 is the badge, sound and alert bits joined (1 + 2 + 4). Version 7.0 expects no settings
        // answer at all, the later ones exactly one.
        EXPECT_EQ(delegate->settingsAnswers, settingsFirst ? std::vector<unsigned>{7u} : std::vector<unsigned>{})
            << version;
        EXPECT_EQ(app.enabledRemoteNotificationTypes(), 7u) << version;
        EXPECT_TRUE(app.isRegisteredForRemoteNotifications()) << version;
        ui::Application::shared().reset();
    }
}

TEST_F(AppDelegateTest, DeviceTokenReachesBothClientsAsBareHex) {
    auto& app = ui::Application::shared();
    // The delegate ignores the bytes and takes the token from the description, dropping the angle
    // brackets and spaces. The two bytes given here are shorter than the text, so a token made
    // from them would not match.
    delegate_->didRegisterForRemoteNotifications(app, {0x0a, 0x1b}, "<0a1b2c3d 4e5f6a7b>");
    EXPECT_EQ(client_->deviceToken(), "0a1b2c3d4e5f6a7b");
    device::PushClient::shared().flush();
    EXPECT_EQ(device::PushClient::shared().deviceToken(), "0a1b2c3d4e5f6a7b");

    // A failed registration hands an empty token to the push client only; the messaging client
    // keeps the one it had.
    delegate_->didFailToRegisterForRemoteNotifications(app, "no service");
    device::PushClient::shared().flush();
    EXPECT_EQ(device::PushClient::shared().deviceToken(), "");
    EXPECT_EQ(client_->deviceToken(), "0a1b2c3d4e5f6a7b");
}

// A fresh home: the first screen asks the server nothing before she signs in, so no
// alert tells of a refusal she never asked for, whether a server answers (it is asked
// nothing) or none is reachable.
TEST_F(AppDelegateTest, NothingIsAskedOfTheServerBeforeTheSignIn) {
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "a server answers" : "no server is reachable");
        ui::Application::shared().reset();
        delegate_ = std::make_shared<AppDelegate>();
        ui::Application::shared().setDelegate(delegate_);
        server_->clearRequestLog();
        // Port 9 (discard) on loopback: nothing listens there.
        base::Config::shared().set("appServerBase", reachable ? server_->baseUrl() : "http://127.0.0.1:9");
        ASSERT_TRUE(ui::Application::shared().launch());
        ui::Application::shared().becomeActive();
        base::RunLoop::main().runUntilIdle();
        // Moving the test clock lets delayed work fall due, so a request sent a little after the
        // start would be caught too.
        base::RunLoop::main().advance(5.0);
        ASSERT_TRUE(pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; }));
        base::RunLoop::main().runUntilIdle();
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(delegate_->window()->rootViewController());
        ASSERT_NE(nav, nullptr);
        EXPECT_EQ(nav->topViewController()->className(), "LoginPageViewController");
        // The message is streamed only if the check fails, which means an alert exists, so a null
        // alert is never followed.
        EXPECT_EQ(ui::AlertView::topAlert(), nullptr) << ui::AlertView::topAlert()->message();
        // With the unreachable address a request would not get into this log; in that round the
        // absence of an alert is the telling check.
        for (const auto& request : server_->requestLog())
            ADD_FAILURE() << "asked before the sign-in: " << request.command;
        device::PushClient::shared().stop();
    }
    // The last round leaves the shared configuration on the unreachable address.
    base::Config::shared().set("appServerBase", server_->baseUrl());
}

TEST_F(AppDelegateTest, OnlyKickedOfflineAndSignedOutRaiseTheAlert) {
    for (int status : {0, 10, 11}) delegate_->onKWIMConnectionStatusChanged(status);
    EXPECT_EQ(ui::AlertView::topAlert(), nullptr);
    // 6 and 12 are the two statuses the delegate lets through. Each call makes its own alert,
    // hence the count of two.
    delegate_->onKWIMConnectionStatusChanged(6);
    delegate_->onKWIMConnectionStatusChanged(12);
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 2u);
    EXPECT_EQ(ui::AlertView::topAlert()->message(), "您的帐号在别的设备上登录，您被迫下线！");
    EXPECT_EQ(ui::AlertView::topAlert()->buttonTitleAtIndex(0), "知道了");
}

TEST_F(AppDelegateTest, LifeCycleCallbacks) {
    auto& app = ui::Application::shared();
    ASSERT_TRUE(app.launch());
    base::RunLoop::main().runUntilIdle();
    int interrupts = 0;
    auto token = base::NotificationCenter::shared().observe("Interrupt", nullptr,
                                                            [&](const base::Notification&) { ++interrupts; });
    app.becomeActive();
    app.resignActive();
    app.becomeActive();
    app.resignActive();
    // Only resigning posts the notification, so two rounds of becoming active and resigning give
    // 2, not 4.
    EXPECT_EQ(interrupts, 2);

    // A message arriving on the engine's thread clears the badge on the main thread.
    app.setApplicationIconBadgeNumber(5);
    std::thread engine([&] { kit_->deliverMessage(KWMessage{}, 0); });
    engine.join();
    // Still 5 although the engine's thread has finished: the delegate only queues the reset, and
    // the main loop has not run since.
    EXPECT_EQ(app.applicationIconBadgeNumber(), 5);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);

    // Becoming active refreshes the chat badge.
    client_->setUnreadCount(7);
    app.becomeActive();
    // didBecomeActive has the home screen count again, and the screen keeps the count as text.
    EXPECT_EQ(delegate_->MainVC()->UnReadChatNum(), "7");

    // Starts as Failed so that a completion which is never called cannot pass for NewData.
    ui::BackgroundFetchResult result = ui::BackgroundFetchResult::Failed;
    delegate_->didReceiveRemoteNotification(app, {{"aps", {{"content-available", 1}}}, {"payload", "x"}},
                                            [&](ui::BackgroundFetchResult r) { result = r; });
    EXPECT_EQ(result, ui::BackgroundFetchResult::NewData);
}

TEST_F(AppDelegateTest, PushClientIdIsStoredAndBoundAndPayloadsAcknowledged) {
    // The id is in place before the launch starts the client, which then reports it to onClientId.
    device::PushClient::shared().setClientIdForTesting("cid-9");
    ASSERT_TRUE(ui::Application::shared().launch());
    base::RunLoop::main().runUntilIdle();
    device::PushClient::shared().flush();
    EXPECT_EQ(base::UserDefaults::standard().string("clientId"), "cid-9");
    // Bound for the parent who signs in, not before (the binding needs her token).
    EXPECT_EQ(requestsOf("bindPushClientId"), 0u);
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(delegate_->window()->rootViewController());
    ASSERT_NE(nav, nullptr);
    // The helper's fatal assertions would end only the helper; the macro ends this test as well.
    ASSERT_NO_FATAL_FAILURE(testing::signInThroughForm(*nav, delegate_->MainVC(), "zhangxiaoming", "123456"));
    ASSERT_TRUE(pumpUntil([&] { return requestsOf("bindPushClientId") >= 1; }));
    bool boundWithId = false;
    // Each bind request overwrites the flag, so the last one in the log decides.
    for (const auto& r : server_->requestLog())
        if (r.command == "bindPushClientId")
            boundWithId = r.param("clientId") == "cid-9" && r.param("clientType") == "2";
    EXPECT_TRUE(boundWithId);

    device::PushPayload payload;
    payload.payloadId = "p1", payload.taskId = "t1", payload.messageId = "m1", payload.offline = true;
    // These two bytes do not survive the delegate's trip through UTF-16 and back, so it logs the
    // text as absent. The feedback is sent all the same, with the ids of the payload.
    device::PushClient::shared().receivePayload(payload, std::string("\xff\xfe", 2));  // not UTF-8
    device::PushClient::shared().flush();
    const auto feedback = device::PushClient::shared().feedback();
    ASSERT_FALSE(feedback.empty());
    EXPECT_EQ(feedback.back().action, AppDelegate::kPayloadFeedbackAction);
    EXPECT_EQ(feedback.back().taskId, "t1");
    EXPECT_EQ(feedback.back().messageId, "m1");
}

// The disk refuses every write (as a full one would) while a parent signs in with
// 记住密码: his account and his remembered password stay in memory, and reach the disk
// once it takes writes again, by the running application's next try or at its end.
TEST_F(AppDelegateTest, SettingsMadeOnAFullDiskAreWrittenOnceThereIsRoom) {
    ASSERT_TRUE(ui::Application::shared().launch());
    base::RunLoop::main().runUntilIdle();
    struct Way {
        const char* name;
        std::function<void()> write;
    };
    // The first way relies on the repeating timer set at launch: 10 seconds of test clock make it
    // due, and it calls writePendingSettings. The second calls that function directly.
    const Way ways[] = {
        {"the next try", [] { base::RunLoop::main().advance(AppDelegate::kSettingsRetry); }},
        // What the application's end does for them (willTerminate).
        {"the application's end", [] { EXPECT_TRUE(AppDelegate::writePendingSettings()); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way has its own account text, so the second cannot pass on what the first left on
        // the disk.
        const std::string account = std::string("account of ") + way.name;
        // New objects opened on the same files read what is really stored; the shared ones would
        // answer from memory.
        auto onDisk = [&] {
            base::UserDefaults defaults(base::UserDefaults::standard().file());
            base::Keychain keychain(base::Keychain::shared().file().parent_path());
            return defaults.string(frame::defaultsKey::kAccount) == account && keychain.get("password") == account;
        };
        {
            // The disk is full only inside these braces, so the write that follows them finds
            // room.
            base::FullDisk disk;
            ASSERT_TRUE(disk.full());
            base::UserDefaults::standard().set(frame::defaultsKey::kAccount, account);
            EXPECT_FALSE(base::Keychain::shared().set("password", account));
        }
        EXPECT_FALSE(onDisk());
        // The refused set still holds in memory, which is what the later write takes its value
        // from.
        EXPECT_EQ(base::Keychain::shared().get("password"), account);
        way.write();
        EXPECT_TRUE(onDisk());
    }
}

}  // namespace
}  // namespace app
