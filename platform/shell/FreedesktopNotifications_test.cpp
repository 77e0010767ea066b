// The desktop's notifications over D-Bus: each one is a Notify call to the service
// with the application's name, icon and desktop entry, the sender as the summary, the
// text as written and a default action whose click hands the notification back on the
// main thread; one per conversation, replaced by its next one and withdrawn when asked;
// a service that cannot be reached, or a bus that never answers, loses them without
// holding anyone up, and the end leaves no thread behind.
#include "platform/shell/FreedesktopNotifications.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Json.h"
#include "platform/base/ProcessThreads.h"
#include "platform/base/RunLoop.h"
#include "platform/shell/DBusLink.h"
#include "platform/shell/testing/FakeNotificationService.h"

namespace shell {
namespace {

ui::LocalNotification note(std::string text, std::string from = "", std::string thread = "") {
    ui::LocalNotification n;
    n.alertBody = std::move(text);
    n.alertTitle = std::move(from);
    n.threadIdentifier = std::move(thread);
    return n;
}

// A socket that takes every connection and never says a word, as a wedged bus does.
class SilentBus {
public:
    SilentBus() {
        path_ = ::testing::TempDir() + "cubby-silent-bus-" + std::to_string(::getpid());
        ::unlink(path_.c_str());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 64) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SilentBus() {
        if (fd_ >= 0) ::close(fd_);
        ::unlink(path_.c_str());
    }
    bool ok() const { return fd_ >= 0; }
    std::string address() const { return "unix:path=" + path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// The process's session bus is `address` while it lives.
class SessionBusIs {
public:
    explicit SessionBusIs(const std::string& address) {
        if (const char* was = std::getenv("DBUS_SESSION_BUS_ADDRESS")) was_ = was;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~SessionBusIs() {
        if (was_)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", was_->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    std::optional<std::string> was_;
};

TEST(FreedesktopNotificationsTest, EachNotificationIsOneNotifyWithItsTextAsWritten) {
    FakeNotificationService service;
    ASSERT_FALSE(service.address().empty());
    FreedesktopNotifications notifications("Cubby", service.address());
    notifications.present(note("明天见", "王丽老师"));
    // Markup in a message is shown as written, never taken as markup.
    notifications.present(note("陈老师:<a href=\"http://x\">作业</a> & <img src=\"http://x/p.png\"/>"));
    notifications.present(note(""));             // nothing to say: nothing shown
    notifications.present(note("\xff\xfe 坏"));  // not UTF-8: shown as far as it reads
    notifications.flush();

    const auto calls = service.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].appName, "Cubby");
    EXPECT_EQ(calls[0].summary, "王丽老师");
    EXPECT_EQ(calls[0].body, "明天见");
    EXPECT_EQ(calls[1].summary, "Cubby");  // from nobody: the application's name
    EXPECT_EQ(calls[0].replaces, 0u);
    EXPECT_EQ(calls[0].timeout, -1);
    EXPECT_EQ(calls[0].category, "im.received");
    EXPECT_EQ(
        calls[1].body,
        "陈老师:&lt;a href=&quot;http://x&quot;&gt;作业&lt;/a&gt; &amp; &lt;img src=&quot;http://x/p.png&quot;/&gt;");
    EXPECT_NE(calls[2].body.find("坏"), std::string::npos);
}

// On the session bus: a conversation's next message replaces its notification, another
// conversation's stands beside it; a conversation seen takes its own away, and a
// session's end every one; a click on a withdrawn notification hands nothing back.
TEST(FreedesktopNotificationsTest, AConversationHasOneNotificationReplacedAndWithdrawn) {
    FakeNotificationService service(FakeNotificationService::On::SessionBus);
    ASSERT_FALSE(service.address().empty());
    FreedesktopNotifications notifications("Cubby");
    std::vector<std::string> clicked;
    notifications.setActivationHandler([&](const ui::LocalNotification& n) { clicked.push_back(n.alertBody); });
    notifications.present(note("明天见", "王丽老师", "PR:301"));
    notifications.present(note("好的", "陈静老师", "PR:302"));
    notifications.present(note("带伞", "王丽老师", "PR:301"));
    notifications.flush();
    auto calls = service.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].replaces, 0u);
    EXPECT_EQ(calls[2].replaces, 1u);  // 王丽老师's first, replaced
    EXPECT_EQ(calls[2].body, "带伞");

    notifications.withdraw("PR:301");
    notifications.withdraw("PR:999");  // nothing shown: nothing closed
    notifications.flush();
    EXPECT_EQ(service.closed(), (std::vector<uint32_t>{1}));
    // Signals come in order: the click on the one still shown comes after the other.
    service.invoke(1, "default");
    service.invoke(2, "default");
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !clicked.empty(); }, 30));
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(clicked, (std::vector<std::string>{"好的"}));

    notifications.present(note("再见", "王丽老师", "PR:301"));
    notifications.withdrawAll();
    notifications.flush();
    EXPECT_EQ(service.closed(), (std::vector<uint32_t>{1, 2, 3}));
    service.invoke(2, "default");
    service.invoke(3, "default");
    notifications.present(note("last", "", "PR:303"));
    notifications.flush();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(clicked.size(), 1u);
}

// A bus that takes the connection and never answers: the notifications are dropped
// once its greeting's time is up, the end comes within its bound and leaves no thread,
// and the check made before the window starts says so within its own bound.
TEST(FreedesktopNotificationsTest, ABusThatNeverAnswersHoldsNothing) {
    SilentBus bus;
    ASSERT_TRUE(bus.ok());
    std::string why;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(busAnswers(bus.address(), std::chrono::milliseconds(300), &why));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_NE(why.find("no answer"), std::string::npos) << why;
    EXPECT_FALSE(busAnswers("unix:path=/nonexistent/cubby-bus", std::chrono::milliseconds(300), &why));

    SessionBusIs session(bus.address());
    const auto before = base::processThreads();
    for (bool flushed : {false, true}) {
        SCOPED_TRACE(flushed ? "after the greeting's time" : "while the call is out");
        auto notifications = std::make_unique<FreedesktopNotifications>("Cubby");
        notifications->present(note("明天见", "王丽老师", "PR:301"));
        if (flushed) notifications->flush();
        notifications->withdrawAll();
        start = std::chrono::steady_clock::now();
        notifications.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  FreedesktopNotifications::kEndWithin + std::chrono::milliseconds(500));
        EXPECT_EQ(base::processThreads(), before);
    }
}

// The end after notifications were shown closes them, the connection and its thread
// at once: no thread of it is left.
TEST(FreedesktopNotificationsTest, TheEndAfterANotificationLeavesNoThread) {
    FakeNotificationService service(FakeNotificationService::On::SessionBus);
    ASSERT_FALSE(service.address().empty());
    std::string why;
    EXPECT_TRUE(busAnswers(service.address(), std::chrono::seconds(5), &why)) << why;
    const auto before = base::processThreads();
    auto notifications = std::make_unique<FreedesktopNotifications>("Cubby");
    notifications->present(note("明天见", "王丽老师", "PR:301"));
    notifications->flush();
    notifications->withdrawAll();
    const auto start = std::chrono::steady_clock::now();
    notifications.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, FreedesktopNotifications::kEndWithin);
    EXPECT_EQ(base::processThreads(), before);
    EXPECT_EQ(service.closed(), (std::vector<uint32_t>{1}));
}

// This process's children and the program each one runs.
std::vector<std::string> childPrograms() {
    std::vector<std::string> programs;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string state;
        pid_t parent = 0;
        if (!(rest >> state >> parent) || parent != ::getpid()) continue;
        std::error_code error;
        programs.push_back(std::filesystem::read_symlink(entry.path() / "exe", error).string());
    }
    return programs;
}

// The tests' private session bus is a bus daemon, which the child it was started in
// became at once: no copy of this program runs beside it (one could hang at its end,
// holding the test's output open), and its end takes the daemon with it.
TEST(FreedesktopNotificationsTest, ThePrivateSessionBusLeavesNoCopyOfThisProgramAndEndsWithIt) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    {
        FakeNotificationService service(FakeNotificationService::On::SessionBus);
        ASSERT_FALSE(service.address().empty());
        const auto children = childPrograms();
        EXPECT_EQ(children.size(), 1u);
        for (const auto& program : children) EXPECT_NE(program, self);
    }
    EXPECT_TRUE(childPrograms().empty());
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
