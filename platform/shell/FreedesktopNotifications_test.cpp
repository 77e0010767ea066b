// The desktop's notifications over D-Bus: each one is a Notify call to the service
// with the application's name, icon and desktop entry, the text as written and a
// default action whose click hands the notification back on the main thread; a
// service that cannot be reached loses them without holding anyone up.
#include "platform/shell/FreedesktopNotifications.h"

#include <gtest/gtest.h>

#include "platform/base/Json.h"
#include "platform/base/RunLoop.h"
#include "platform/shell/testing/FakeNotificationService.h"

#include <string>
#include <vector>

namespace shell {
namespace {

ui::LocalNotification note(std::string text) {
    ui::LocalNotification n;
    n.alertBody = std::move(text);
    return n;
}

TEST(FreedesktopNotificationsTest, EachNotificationIsOneNotifyWithItsTextAsWritten) {
    FakeNotificationService service;
    ASSERT_FALSE(service.address().empty());
    FreedesktopNotifications notifications("Cubby", service.address());
    notifications.present(note("王丽老师:明天见"));
    // Markup in a message is shown as written, never taken as markup.
    notifications.present(note("陈老师:<a href=\"http://x\">作业</a> & <img src=\"http://x/p.png\"/>"));
    notifications.present(note(""));  // nothing to say: nothing shown
    notifications.flush();

    const auto calls = service.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].appName, "Cubby");
    EXPECT_EQ(calls[0].summary, "Cubby");
    EXPECT_EQ(calls[0].body, "王丽老师:明天见");
    EXPECT_EQ(calls[0].replaces, 0u);
    EXPECT_EQ(calls[0].timeout, -1);
    EXPECT_EQ(calls[0].category, "im.received");
    EXPECT_EQ(
        calls[1].body,
        "陈老师:&lt;a href=&quot;http://x&quot;&gt;作业&lt;/a&gt; &amp; &lt;img src=&quot;http://x/p.png&quot;/&gt;");
}

// The notification carries the application's icon (a file's address), its desktop
// entry and a default action labelled as the notification says; a click on it hands
// that notification, with what it announced, to the handler on the main thread. Other
// actions and other applications' notifications hand nothing back.
TEST(FreedesktopNotificationsTest, ANotificationCarriesTheIconAndItsClickHandsItBack) {
    FakeNotificationService service;
    ASSERT_FALSE(service.address().empty());
    FreedesktopNotifications notifications("Cubby", service.address(), "/opt/cubby 1/share/cubby/images/AppIcon.png",
                                           "org.cubby.Cubby");
    std::vector<ui::LocalNotification> clicked;
    notifications.setActivationHandler([&](const ui::LocalNotification& n) {
        EXPECT_TRUE(base::RunLoop::main().isMainThread());
        clicked.push_back(n);
    });
    auto first = note("王丽老师:明天见");
    first.alertAction = "查看";
    first.userInfo = {{"kw", {{"cType", "PR"}, {"tId", "301"}}}};
    auto second = note("陈静老师:好的");
    second.userInfo = {{"kw", {{"cType", "PR"}, {"tId", "302"}}}};
    notifications.present(first);
    notifications.present(second);
    notifications.flush();

    const auto calls = service.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].icon, "file:///opt/cubby%201/share/cubby/images/AppIcon.png");
    EXPECT_EQ(calls[0].desktopEntry, "org.cubby.Cubby");
    EXPECT_EQ(calls[0].actions, (std::vector<std::string>{"default", "查看"}));
    EXPECT_EQ(calls[1].actions.at(0), "default");

    // Signals come in order: once the last one's click is in, the others were seen.
    service.invoke(1, "reply");
    service.invoke(77, "default");
    service.invoke(2, "default");
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !clicked.empty(); }, 30));
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].alertBody, "陈静老师:好的");
    EXPECT_EQ(base::stringOrEmpty(base::objectMember(clicked[0].userInfo, "kw"), "tId"), "302");
}

TEST(FreedesktopNotificationsTest, WithoutAServiceNotificationsAreDroppedAndNobodyWaits) {
    FreedesktopNotifications notifications("Cubby", "unix:path=/nonexistent/cubby-bus");
    const auto start = std::chrono::steady_clock::now();
    notifications.present(note("王丽老师:明天见"));
    notifications.present(note("王丽老师:后天见"));
    notifications.flush();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace shell
