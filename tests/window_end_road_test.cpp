// The application ended from its desktop window just after she typed a draft into
// her teacher's chat: by the window's close button (a window manager's
// WM_DELETE_WINDOW), by ctrl+Q and by ctrl+W on the display's own keyboard (XTest),
// each sent by cubby-close-window as the roads send them. Each row leaves the window's
// loop, then the application's end runs as the program runs it, and the draft is in
// her store once, for that conversation, though the chat's pause had not written it
// yet. The end stops the shared HTTP client for good, so each row runs in a process of
// its own: this program started again for that row alone, on a virtual display of its
// own (Xvfb), so that its keys reach no other test's window. Skipped where the suite
// has no display.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/ProcessThreads.h"
#include "platform/base/RunLoop.h"
#include "platform/shell/DesktopShell.h"
#include "platform/shell/Shell.h"
#include "platform/shell/testing/XDesktop.h"
#include "tests/AppWorldFixture.h"

extern char** environ;

namespace {

// Set in the process that runs one row alone.
constexpr const char* kRowAlone = "CUBBY_TEST_WINDOW_END_ROW";

// Waits up to `within` seconds for `pid`'s end: its exit status, or -1 when it did not
// end in time (it is killed) or ended by a signal.
int reapWithin(pid_t pid, double within) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool ended = false;
    if (pidfd >= 0) {
        pollfd done{pidfd, POLLIN, 0};
        int polled;
        do polled = ::poll(&done, 1, static_cast<int>(within * 1000));
        while (polled < 0 && errno == EINTR);
        ended = polled == 1;
        ::close(pidfd);
    }
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts `args` (the program first) with this process's environment, where `extraEnv`
// ("NAME=value") replaces what it names; its process id, or -1.
pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto replaced = [&](const char* e) {
        for (const auto& x : extraEnv)
            if (std::strncmp(e, x.c_str(), x.find('=') + 1) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) envp.push_back(*e);
    for (const auto& e : extraEnv) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// Runs `args` as start() does and waits up to `within` seconds for its end.
int runWithin(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, double within) {
    const pid_t pid = start(args, extraEnv);
    return pid < 0 ? -1 : reapWithin(pid, within);
}

// A virtual display of the row's own: its keys (XTest) and its window manager's close
// reach only the row's window, whatever other tests show on the suite's display.
class OwnDisplay {
public:
    OwnDisplay() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        // Its end of the pipe is the one descriptor it inherits besides the standard ones.
        ::fcntl(fds[1], F_SETFD, 0);
        pid_ = start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                     {});
        ::close(fds[1]);
        // It writes its number and a line's end once it listens; the pipe stays open
        // until the line is whole (a write into a closed pipe would end it).
        std::string number;
        pollfd said{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && c != '\n' && ::poll(&said, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1)
            if (c != '\n') number += c;
        if (c == '\n' && !number.empty()) name_ = ":" + number;
        ::close(fds[0]);
    }
    ~OwnDisplay() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        reapWithin(pid_, 10);
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
    // ":N"; empty when it did not start.
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

struct HowEnded {
    const char* name;
    const char* key;  // ctrl+q or ctrl+w on the display's keyboard; null: the close button
};

// The row's name stands for it in the test's name.
void PrintTo(const HowEnded& how, std::ostream* out) { *out << how.name; }

class WindowEndRoadTest : public AppWorldTest, public ::testing::WithParamInterface<HowEnded> {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        alone_ = std::getenv(kRowAlone) != nullptr;
        if (!alone_) return;
        AppWorldTest::SetUp();
        if (HasFatalFailure()) return;
        threadsBefore_ = base::processThreads();
        ASSERT_NO_FATAL_FAILURE(signInHimAndChooseHisClass());
        auto talkers = openTeachersList();
        ASSERT_TRUE(talkers);
        chat_ = openChatToType(*talkers, 0);
        ASSERT_TRUE(chat_ && chat_->targetId);
        auto opened = shell::DesktopShell::open("Cubby", 1.0);
        ASSERT_TRUE(opened) << opened.error().message;
        desktop_ = *std::move(opened);
        ASSERT_TRUE(shell::focusAsClicked(desktop_->window(), [&] { desktop_->turn(10); }));
    }
    void TearDown() override {
        if (!alone_) return;
        desktop_.reset();
        chat_.reset();
        AppWorldTest::TearDown();
    }

    // Turns the window until `done`, for at most ten seconds of real time. The screens'
    // clock stands still: the chat's pause after her last key does not end.
    bool turnUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end || !desktop_->turn(10)) return false;
        }
        return true;
    }
    // Turns the window until its loop ends (true), for at most ten seconds.
    bool loopEnds() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
            if (!desktop_->turn(10)) return true;
        return false;
    }
    // What the input method commits, as SDL hands it to the window.
    void commit(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = desktop_->window().windowId();
        std::strncpy(e.text.text, text, SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    std::string typed() const { return chat_->chatSessionInputBarControl()->inputTextView()->text(); }
    // How many of her conversations in her store hold `draft` (-1: her store is not there).
    int64_t storedDrafts(const std::string& draft, const std::string& target) const {
        const std::filesystem::path file = home_.path() / "Documents" / kAppKey / "20001" / "storage";
        if (!std::filesystem::exists(file)) return -1;
        storetest::Db store(file);
        const std::string sql = "SELECT COUNT(*) FROM KWT_CONVERSATION WHERE draft_message = '" + draft + "'";
        EXPECT_EQ(store.Int(sql), store.Int(sql + " AND target_id = '" + target + "' AND category_id = 1"));
        return store.Int(sql);
    }

    bool alone_ = false;
    std::map<long, std::string> threadsBefore_;
    std::shared_ptr<app::ConversationViewController> chat_;
    std::unique_ptr<shell::DesktopShell> desktop_;
};

TEST_P(WindowEndRoadTest, EndsAsTheWindowsCloseDoesWithTheDraftSheJustTypedKept) {
    const HowEnded how = GetParam();
    if (!alone_) {
        // This row alone, in a program of its own, on a display of its own.
        OwnDisplay display;
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        EXPECT_EQ(runWithin({self, filter}, {std::string(kRowAlone) + "=1", "DISPLAY=" + display.name()}, 120), 0);
        return;
    }
    const std::string draft = "明天10点来接";
    const std::string target = *chat_->targetId;
    // 明天 from the input method, the digits typed as they stand, 点来接 from the method.
    ASSERT_NO_FATAL_FAILURE(commit("明天"));
    ASSERT_TRUE(turnUntil([&] { return typed() == "明天"; })) << typed();
    for (const char* digit : {"1", "0"}) ASSERT_TRUE(shell::keyTap(digit)) << digit;
    ASSERT_TRUE(turnUntil([&] { return typed() == "明天10"; })) << typed();
    ASSERT_NO_FATAL_FAILURE(commit("点来接"));
    ASSERT_TRUE(turnUntil([&] { return typed() == draft; })) << typed();
    // Just typed: not yet in her store.
    EXPECT_NE(KWIMClient::sharedKWIMClient()->getTextMessageDraft(parentChat(), 1, target), draft);

    size_t terminated = 0;
    auto token = base::NotificationCenter::shared().observe(ui::kApplicationWillTerminateNotification, nullptr,
                                                            [&](const base::Notification&) { ++terminated; });
    std::vector<std::string> close = {CUBBY_CLOSE_WINDOW, std::to_string(::getpid())};
    if (how.key) close.push_back(how.key);
    ASSERT_EQ(runWithin(close, {}, 10), 0);
    // The window's loop ends, as the program's does; then the window goes and the end runs.
    ASSERT_TRUE(loopEnds());
    EXPECT_EQ(typed(), draft);
    desktop_.reset();
    shell::endApplication(threadsBefore_);
    EXPECT_EQ(terminated, 1u);
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Background);
    EXPECT_EQ(storedDrafts(draft, target), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowEndRoadTest,
                         ::testing::Values(HowEnded{"CloseButton", nullptr}, HowEnded{"CtrlQ", "ctrl+q"},
                                           HowEnded{"CtrlW", "ctrl+w"}),
                         [](const ::testing::TestParamInfo<HowEnded>& info) { return std::string(info.param.name); });

}  // namespace
