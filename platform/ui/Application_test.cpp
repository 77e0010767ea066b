#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

class Events : public ApplicationDelegate {
public:
    std::vector<std::string> log;
    bool didFinishLaunching(Application&, const base::Json& o) override {
        log.push_back("launch " + o.value("k", std::string()));
        return true;
    }
    void didBecomeActive(Application&) override { log.push_back("active"); }
    void willResignActive(Application&) override { log.push_back("resign"); }
    void didEnterBackground(Application&) override { log.push_back("background"); }
    void willEnterForeground(Application&) override { log.push_back("foreground"); }
    void didReceiveLocalNotification(Application&, const LocalNotification& n) override {
        log.push_back("local " + n.alertBody);
    }
    void didRegisterForRemoteNotifications(Application&, const std::vector<uint8_t>&, const std::string& d) override {
        log.push_back("token " + d);
    }
    void didFailToRegisterForRemoteNotifications(Application&, const std::string& error) override {
        log.push_back("no token: " + error);
    }
};

class ApplicationTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Application::shared().reset();
        Application::shared().setDelegate(events_);
    }
    void TearDown() override {
        Application::shared().reset();
        UiTest::TearDown();
    }
    std::shared_ptr<Events> events_ = std::make_shared<Events>();
};

TEST_F(ApplicationTest, LifeCycleGoesToTheDelegateAndAsNotifications) {
    auto& app = Application::shared();
    std::vector<std::string> posted;
    std::vector<base::NotificationCenter::Token> tokens;
    for (const char* name : {kApplicationDidBecomeActiveNotification, kApplicationWillResignActiveNotification,
                             kApplicationDidEnterBackgroundNotification, kApplicationWillEnterForegroundNotification})
        tokens.push_back(base::NotificationCenter::shared().observe(
            name, nullptr, [&](const base::Notification& n) { posted.push_back(n.name); }));
    app.launch({{"k", "v"}});
    app.becomeActive();
    app.enterBackground();
    EXPECT_EQ(app.applicationState(), ApplicationState::Background);
    app.enterForeground();
    EXPECT_EQ(events_->log,
              (std::vector<std::string>{"launch v", "active", "resign", "background", "foreground", "active"}));
    EXPECT_EQ(posted, (std::vector<std::string>{
                          kApplicationDidBecomeActiveNotification, kApplicationWillResignActiveNotification,
                          kApplicationDidEnterBackgroundNotification, kApplicationWillEnterForegroundNotification,
                          kApplicationDidBecomeActiveNotification}));
}

TEST_F(ApplicationTest, LocalNotificationsFireOnTheClockOrAreCancelled) {
    auto& app = Application::shared();
    app.launch();
    app.becomeActive();
    LocalNotification a;
    a.fireDate = base::clock().now() + 10;
    a.alertBody = "a";
    LocalNotification b = a;
    b.alertBody = "b";
    app.scheduleLocalNotification(a);
    uint64_t id = app.scheduleLocalNotification(b);
    EXPECT_EQ(app.scheduledLocalNotifications().size(), 2u);
    app.cancelLocalNotification(id);
    advance(10);
    EXPECT_EQ(events_->log.back(), "local a");
    // While in the background a notification is presented and sets the badge.
    app.enterBackground();
    LocalNotification c;
    c.alertBody = "c";
    c.applicationIconBadgeNumber = 3;
    app.presentLocalNotificationNow(c);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 3);
    EXPECT_EQ(app.deliveredLocalNotifications().size(), 1u);
    app.cancelAllLocalNotifications();
    EXPECT_TRUE(app.scheduledLocalNotifications().empty());
}

TEST_F(ApplicationTest, RemoteRegistrationAnswersWithTheTokenText) {
    auto& app = Application::shared();
    app.setRemoteNotificationTokenProvider([] {
        return base::Result<std::vector<uint8_t>>(std::vector<uint8_t>{0x0a, 0x1b, 0x2c, 0x3d, 0x4e});
    });
    app.registerForRemoteNotifications();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(events_->log.back(), "token <0a1b2c3d 4e>");
    // A provider that cannot answer hands its reason on; one without a reason reads
    // as no push service.
    for (const auto& [reason, expected] : std::vector<std::pair<std::string, std::string>>{
             {"push service down", "no token: push service down"}, {"", "no token: no push service"}}) {
        app.setRemoteNotificationTokenProvider(
            [reason = reason]() -> base::Result<std::vector<uint8_t>> { return base::fail(reason); });
        app.registerForRemoteNotifications();
        base::RunLoop::main().runUntilIdle();
        EXPECT_EQ(events_->log.back(), expected);
    }
    EXPECT_TRUE(app.openURL("tel://10086"));
    EXPECT_FALSE(app.openURL("no scheme"));
    EXPECT_EQ(app.openedURLs(), std::vector<std::string>{"tel://10086"});
}

}  // namespace
}  // namespace ui
