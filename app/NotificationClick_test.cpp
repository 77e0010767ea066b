// A click on a message's desktop notification, from the desktop's notification
// service on the session bus to the chat: the window comes to the front and that
// message's chat opens over the chat list, for the newest notification and an older
// one, whether the window had the focus or not, from the home screen or another chat.
// A conversation has one notification, from its teacher, replaced by her next message
// and withdrawn when her chat opens; a session's end withdraws its notifications, and
// a click on one of an ended session does nothing.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "app/AppDelegate.h"
#include "app/ConversationViewController.h"
#include "app/testing/AppTestSupport.h"
#include "classcircle/ReleaseNewTitleViewController.h"
#include "frame/ClassSelect.h"
#include "frame/Session.h"
#include "messaging/kit/KWLocalNotification.h"
#include "platform/base/testing/TestDir.h"
#include "platform/device/PushClient.h"
#include "platform/media/MultiImagePickerController.h"
#include "platform/media/PhotoLibrary.h"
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
    // The suite's notification service on a private session bus, the window, and the
    // shell's notifications on that bus with the window's click, the window away.
    struct Desktop {
        explicit Desktop(NotificationClickTest& test) {
            EXPECT_FALSE(service.address().empty());
            auto opened = shell::DesktopShell::open("Cubby", 1.0);
            if (!opened) {
                ADD_FAILURE() << opened.error().message;
                return;
            }
            shell = std::move(*opened);
            for (int i = 0; i < 5; ++i) shell->turn(10);
            notifications = std::make_shared<shell::FreedesktopNotifications>("Cubby");
            notifications->setActivationHandler(shell->notificationClick());
            ui::Application::shared().setNotificationPresenter(notifications);
            EXPECT_TRUE(test.focus(*shell, false));
        }
        ~Desktop() { ui::Application::shared().setNotificationPresenter(nullptr); }
        bool ok() const { return shell && notifications; }
        // Shows `n` as the desktop does and clicks it.
        void click(const ui::LocalNotification& n) {
            ui::Application::shared().presentLocalNotificationNow(n);
            notifications->flush();
            service.invoke(static_cast<uint32_t>(service.calls().size()), "default");
        }
        shell::FakeNotificationService service{shell::FakeNotificationService::On::SessionBus};
        std::unique_ptr<shell::DesktopShell> shell;
        std::shared_ptr<shell::FreedesktopNotifications> notifications;
    };
    // The chat of `target` on top, once the window has turned to it.
    std::shared_ptr<ConversationViewController> chatOnTop(shell::DesktopShell& desktop, const std::string& target) {
        auto nav = delegate_->MainVC()->navigationController();
        std::shared_ptr<ConversationViewController> chat;
        turnUntil(desktop, [&] {
            chat = std::dynamic_pointer_cast<ConversationViewController>(nav->topViewController());
            return chat && chat->targetId == target && !nav->presentedViewController();
        });
        return chat && chat->targetId == target ? chat : nullptr;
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

// The kit's notifications of two messages of one teacher while the window is away:
// one notification from her, the second replacing the first; opening her chat from it
// withdraws it.
TEST_F(NotificationClickTest, AConversationHasOneNotificationFromItsTeacherWithdrawnWhenItsChatOpens) {
    Desktop on(*this);
    ASSERT_TRUE(on.ok());
    auto& app = ui::Application::shared();
    const base::Json payload = messageFrom("301", "").userInfo;
    KWLocalNotification::defaultCenter().postLocalNotification("王丽老师", "明天见", payload);
    KWLocalNotification::defaultCenter().postLocalNotification("王丽老师", "[图片]", payload);
    ASSERT_TRUE(turnUntil(*on.shell, [&] { return app.deliveredLocalNotifications().size() == 2; }));
    on.notifications->flush();
    auto calls = on.service.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].summary, "王丽老师");
    EXPECT_EQ(calls[1].summary, "王丽老师");
    EXPECT_EQ(calls[1].body, "[图片]");
    EXPECT_EQ(calls[1].replaces, 1u);  // one notification, its text the newest

    on.service.invoke(1, "default");
    ASSERT_TRUE(chatOnTop(*on.shell, "301"));
    EXPECT_TRUE(turnUntil(*on.shell, [&] {
        on.notifications->flush();
        return on.service.closed() == std::vector<uint32_t>{1};
    }));
    EXPECT_TRUE(app.deliveredLocalNotifications().empty());
}

// His notification goes with his session: his sign-out withdraws it, and a click on it
// afterwards does nothing, while one posted after it is still answered.
TEST_F(NotificationClickTest, ASessionsNotificationsGoWithItAndTheirClicksDoNothing) {
    Desktop on(*this);
    ASSERT_TRUE(on.ok());
    auto& app = ui::Application::shared();
    std::vector<std::string> clicked;
    on.notifications->setActivationHandler(
        [&clicked](const ui::LocalNotification& n) { clicked.push_back(n.alertBody); });
    KWLocalNotification::defaultCenter().postLocalNotification("王丽老师", "刚才户外活动时孩子有点咳嗽",
                                                               messageFrom("301", "").userInfo);
    ASSERT_TRUE(turnUntil(*on.shell, [&] { return app.deliveredLocalNotifications().size() == 1; }));
    on.notifications->flush();
    ASSERT_EQ(on.service.calls().size(), 1u);

    delegate_->MainVC()->OutLogin();
    on.notifications->flush();
    EXPECT_EQ(on.service.closed(), (std::vector<uint32_t>{1}));
    EXPECT_TRUE(app.deliveredLocalNotifications().empty());

    // The service still shows it (as one that ignores a close would): its click comes
    // first, then the click on one posted since.
    app.presentLocalNotificationNow(messageFrom("302", "陈静老师:好的"));
    on.notifications->flush();
    on.service.invoke(1, "default");
    on.service.invoke(2, "default");
    ASSERT_TRUE(turnUntil(*on.shell, [&] { return !clicked.empty(); }));
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(clicked, (std::vector<std::string>{"陈静老师:好的"}));
}

// A click while a post is being written (with its photo picker open or not), or while
// the home shows every class, opens that chat: the picker goes as its 取消 takes it,
// the post stays beneath the chat as it was, and back leads to it.
TEST_F(NotificationClickTest, AClickOpensTheChatOverWhateverIsOpenAndLosesNothing) {
    Desktop on(*this);
    ASSERT_TRUE(on.ok());
    base::TestDir photos;
    ASSERT_TRUE(media::PhotoLibrary::writeSampleLibrary(photos.path()));
    auto library = media::PhotoLibrary::open(photos.path());
    auto nav = delegate_->MainVC()->navigationController();
    enum class Open { Picker, Post, AllClasses };
    for (Open open : {Open::Picker, Open::Post, Open::AllClasses}) {
        SCOPED_TRACE(open == Open::Picker ? "picker" : open == Open::Post ? "post" : "all classes");
        nav->popToRootViewController(false);
        settle();
        std::shared_ptr<classcircle::ReleaseNewTitleViewController> post;
        if (open == Open::AllClasses) {
            frame::Session::current().classes().ChangeClass(frame::kAllClasses);
        } else {
            frame::Session::current().classes().ChangeClass("101");
            post = std::make_shared<classcircle::ReleaseNewTitleViewController>();
            post->setPhotoLibrary(library);
            nav->pushViewController(post, false);
            post->InPutWords()->setText("今天的午餐");
            post->addPicture(gfx::Image::colorImage(gfx::Color::fromRGB(200, 10, 10), {4, 3}));
            post->addPicture(gfx::Image::colorImage(gfx::Color::fromRGB(10, 200, 10), {4, 3}));
        }
        if (open == Open::Picker) {
            post->AdPicButton()->sendActionsForControlEvents(ui::ControlEventTouchDown);
            ASSERT_TRUE(std::dynamic_pointer_cast<media::MultiImagePickerController>(nav->presentedViewController()));
        }
        settle();
        on.click(messageFrom("301", "王丽老师:明天见"));
        ASSERT_TRUE(chatOnTop(*on.shell, "301"));
        if (!post) continue;
        EXPECT_FALSE(post->presentedViewController());
        // Back, past the chat list, to the post as she left it.
        nav->popViewController(false);
        nav->popViewController(false);
        settle();
        ASSERT_EQ(nav->topViewController(), post);
        EXPECT_EQ(post->InPutWords()->text(), "今天的午餐");
        EXPECT_EQ(post->AdMesPicArr().size(), 2u);
    }
}

}  // namespace
}  // namespace app
