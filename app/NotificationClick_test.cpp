// A click on a message's desktop notification, from the desktop's notification
// service on the session bus to the chat: the window comes to the front and that
// message's chat opens over the chat list, for the newest notification and an older
// one, whether the window had the focus or not, from the home screen or another chat.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "app/AppDelegate.h"
#include "app/ConversationViewController.h"
#include "app/testing/AppTestSupport.h"
#include "frame/Session.h"
#include "platform/device/PushClient.h"
#include "platform/shell/DesktopShell.h"
#include "platform/shell/FreedesktopNotifications.h"
#include "platform/shell/testing/FakeNotificationService.h"
#include "platform/shell/testing/XDesktop.h"
#include "platform/ui/NavigationController.h"

namespace app {
namespace {

using testing::AppTest;

class NotificationClickTest : public AppTest {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        AppTest::SetUp();
        if (HasFatalFailure()) return;
        remember("zhangxiaoming", "123456");
        kit_->scriptConnectSuccess("20001");
        ui::Application::shared().reset();
        delegate_ = std::make_shared<AppDelegate>();
        ui::Application::shared().setDelegate(delegate_);
        ASSERT_TRUE(ui::Application::shared().launch());
        ui::Application::shared().becomeActive();
        ASSERT_TRUE(pumpUntil([&] {
            auto home = delegate_->MainVC();
            return home->navigationController()->topViewController() == home && home->chatListViewController() &&
                   !frame::Session::current().classes().ChatArr()->empty();
        }));
        pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; });
        settle();
        frame::Session::current().classes().ChangeClass("101");
        settle();
    }
    void TearDown() override {
        if (!delegate_) return;
        device::PushClient::shared().stop();
        ui::Application::shared().reset();
        delegate_.reset();
        AppTest::TearDown();
    }
    // Turns the window (and the test's clock) until `done`, for at most ten seconds.
    static bool turnUntil(shell::DesktopShell& desktop, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            desktop.turn(10);
            base::RunLoop::main().advance(0.25);
        }
        return true;
    }
    // The window gains or loses the focus, as the display reports it.
    static bool focus(shell::DesktopShell& desktop, bool on) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = desktop.window().windowId();
        e.window.event = on ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&e);
        const auto want = on ? ui::ApplicationState::Active : ui::ApplicationState::Background;
        return turnUntil(desktop, [want] { return ui::Application::shared().applicationState() == want; });
    }
    std::shared_ptr<AppDelegate> delegate_;
};

ui::LocalNotification messageFrom(const char* teacher, const char* text) {
    ui::LocalNotification n;
    n.alertBody = text;
    n.userInfo = {{"kw", {{"cType", "PR"}, {"fId", teacher}, {"tId", teacher}}}};
    return n;
}

TEST_F(NotificationClickTest, AClickedNotificationRaisesTheWindowAndOpensItsChatInFocusOrNot) {
    shell::FakeNotificationService service(shell::FakeNotificationService::On::SessionBus);
    ASSERT_FALSE(service.address().empty());
    auto opened = shell::DesktopShell::open("Cubby", 1.0);
    ASSERT_TRUE(opened) << opened.error().message;
    shell::DesktopShell& desktop = **opened;
    // What the display reported about the new window comes first.
    for (int i = 0; i < 5; ++i) desktop.turn(10);
    auto& app = ui::Application::shared();
    {
        // The shell's own: the application's notifications on the session bus, a click
        // handled by the window.
        auto notifications = std::make_shared<shell::FreedesktopNotifications>("Cubby");
        notifications->setActivationHandler(desktop.notificationClick());
        app.setNotificationPresenter(notifications);
        ASSERT_TRUE(focus(desktop, false));
        // Two messages while she is away: 王丽老师's (1), then 陈静老师's (2).
        app.presentLocalNotificationNow(messageFrom("301", "王丽老师:明天见"));
        app.presentLocalNotificationNow(messageFrom("302", "陈静老师:好的"));
        notifications->flush();
    }
    ASSERT_EQ(service.calls().size(), 2u);
    EXPECT_EQ(service.calls()[1].body, "陈静老师:好的");

    // Another program's window over hers, as when she reads something else.
    shell::CoverWindow cover;
    ASSERT_TRUE(cover.isOpen());
    auto nav = delegate_->MainVC()->navigationController();
    struct Case {
        const char* name;
        uint32_t id;
        const char* target;
        const char* title;
        bool focused;
    } cases[] = {
        {"the newest, out of focus", 2, "302", "陈静老师", false},
        {"an older one, out of focus", 1, "301", "王丽老师", false},
        {"the newest, in focus", 2, "302", "陈静老师", true},
        {"an older one, in focus", 1, "301", "王丽老师", true},
    };
    // The first click comes while she is on the home screen, each one after it while
    // the other teacher's chat is open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(focus(desktop, c.focused));
        cover.raise();
        ASSERT_TRUE(turnUntil(desktop, [&] { return !shell::isFrontmost(desktop.window()); }));
        if (&c == cases) {
            ASSERT_EQ(nav->topViewController(), delegate_->MainVC());
        }

        service.invoke(c.id, "default");
        std::shared_ptr<ConversationViewController> chat;
        EXPECT_TRUE(turnUntil(desktop, [&] {
            chat = std::dynamic_pointer_cast<ConversationViewController>(nav->topViewController());
            return chat && chat->targetId == c.target;
        }));
        ASSERT_TRUE(chat);
        EXPECT_EQ(chat->title(), c.title);
        // Over the chat list, over the home screen.
        ASSERT_EQ(nav->viewControllers().size(), 3u);
        EXPECT_EQ(nav->viewControllers()[0], delegate_->MainVC());
        EXPECT_TRUE(turnUntil(desktop, [&] { return shell::isFrontmost(desktop.window()); }));
    }
    app.setNotificationPresenter(nullptr);
}

}  // namespace
}  // namespace app
