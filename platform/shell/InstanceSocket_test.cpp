// The home's socket, by which a second start asks the running application for its
// window: answered by what the window says, only when asked, never blocking the
// running one, and nobody waits on a home where nothing answers.
#include "platform/shell/InstanceSocket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

namespace shell {
namespace {

namespace fs = std::filesystem;

class InstanceSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/cubby-door-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home_ = pattern;
    }
    void TearDown() override { fs::remove_all(home_); }

    // Asks from another thread and answers on this one until the asker has its answer.
    static InstanceSocket::Answer askAndAnswer(InstanceSocket& door, const fs::path& home, bool hasWindow,
                                               int* raised) {
        auto asked = std::async(std::launch::async, [&] { return InstanceSocket::askToFront(home, 30); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (asked.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < deadline)
            door.answerWaiting([&] {
                ++*raised;
                return hasWindow;
            });
        return asked.get();
    }

    // The address of the home's socket, for a caller of the test's own.
    sockaddr_un address() const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (home_ / kSocketFile).string();
        std::memcpy(address.sun_path, path.c_str(), path.size());
        return address;
    }

    // A caller of the test's own, connected.
    int connectCaller() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = this->address();
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        return fd;
    }
    // Whether the running one let `caller` go (its end of the connection closed).
    static bool droppedUnanswered(int caller) {
        pollfd p{caller, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) return false;
        char c = 0;
        return ::recv(caller, &c, 1, 0) <= 0;  // no answer: the end, or a reset
    }

    fs::path home_;
};

TEST_F(InstanceSocketTest, ASecondStartIsAnsweredWithWhatTheWindowDid) {
    auto door = InstanceSocket::listen(home_);
    ASSERT_TRUE(door);
    struct stat st {};
    ASSERT_EQ(::stat((home_ / kSocketFile).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    int raised = 0;
    EXPECT_EQ(askAndAnswer(*door, home_, true, &raised), InstanceSocket::Answer::Raised);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(askAndAnswer(*door, home_, false, &raised), InstanceSocket::Answer::NoWindow);
    EXPECT_EQ(raised, 2);
    // Nobody waiting: nothing raised, nothing blocks.
    EXPECT_EQ(door->answerWaiting([&] { return ++raised > 0; }), 0);
    EXPECT_EQ(raised, 2);

    door.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(home_ / kSocketFile)));
}

// A caller that connects and never asks is let go without raising anything; the
// running one is not held by it beyond a moment.
TEST_F(InstanceSocketTest, ACallerThatDoesNotAskRaisesNothing) {
    auto door = InstanceSocket::listen(home_);
    ASSERT_TRUE(door);
    const int mute = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = this->address();
    ASSERT_EQ(::connect(mute, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    bool raised = false;
    EXPECT_EQ(door->answerWaiting([&] { return raised = true; }), 0);
    EXPECT_FALSE(raised);
    ::close(mute);
}

// Nothing listening (a home without a window, or one whose process ended and left its
// socket) answers nothing at once; one that does not answer is waited for only as long
// as asked. A new listener replaces the socket left behind.
TEST_F(InstanceSocketTest, WhereNothingAnswersTheAskerDoesNotWait) {
    EXPECT_EQ(InstanceSocket::askToFront(home_, 30), InstanceSocket::Answer::NoAnswer);
    {
        auto door = InstanceSocket::listen(home_);
        ASSERT_TRUE(door);
        EXPECT_EQ(InstanceSocket::askToFront(home_, 0.05), InstanceSocket::Answer::NoAnswer);
    }
    // A socket file left by a process that ended: bound, never listened on.
    const int left = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = this->address();
    ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(left);
    EXPECT_EQ(InstanceSocket::askToFront(home_, 30), InstanceSocket::Answer::NoAnswer);
    auto door = InstanceSocket::listen(home_);
    ASSERT_TRUE(door);
    int raised = 0;
    EXPECT_EQ(askAndAnswer(*door, home_, true, &raised), InstanceSocket::Answer::Raised);

    // A home whose path a socket's address cannot hold: no listener, no wait.
    const fs::path deep = home_ / std::string(120, 'd');
    fs::create_directories(deep);
    EXPECT_FALSE(InstanceSocket::listen(deep));
    EXPECT_EQ(InstanceSocket::askToFront(deep, 30), InstanceSocket::Answer::NoAnswer);
}

// A caller that sends its request a byte at a time, slower than its time allows, holds
// nothing: each turn's answer returns without waiting for it (well inside the window
// loop's 100 ms turn), and once its time is up it is dropped unanswered. Callers past
// the number kept are dropped at once. A second start is answered meanwhile and after.
TEST_F(InstanceSocketTest, ASlowCallerHoldsNothingAndIsDroppedPastItsTime) {
    auto door = InstanceSocket::listen(home_);
    ASSERT_TRUE(door);
    const int slow = connectCaller();
    ASSERT_EQ(::send(slow, "f", 1, MSG_NOSIGNAL), 1);
    std::vector<int> idle;
    for (size_t i = 0; i < InstanceSocket::kCallersKept + 3; ++i) idle.push_back(connectCaller());

    int raised = 0;
    auto turn = [&] {
        const auto before = std::chrono::steady_clock::now();
        const int answered = door->answerWaiting([&] { return ++raised > 0; });
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
        return answered;
    };
    EXPECT_EQ(turn(), 0);
    // The slow caller and the first idle ones are kept; the last four find no room.
    for (size_t i = InstanceSocket::kCallersKept - 1; i < idle.size(); ++i) EXPECT_TRUE(droppedUnanswered(idle[i]));
    ASSERT_EQ(::send(slow, "r", 1, MSG_NOSIGNAL), 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(InstanceSocket::kRequestWithinMs);
    while (std::chrono::steady_clock::now() <= until) {
        EXPECT_EQ(turn(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the rest of a turn
    }
    EXPECT_EQ(turn(), 0);
    EXPECT_TRUE(droppedUnanswered(slow));
    for (size_t i = 0; i + 1 < InstanceSocket::kCallersKept; ++i) EXPECT_TRUE(droppedUnanswered(idle[i]));
    EXPECT_EQ(raised, 0);

    EXPECT_EQ(askAndAnswer(*door, home_, true, &raised), InstanceSocket::Answer::Raised);
    EXPECT_EQ(raised, 1);
    ::close(slow);
    for (int fd : idle) ::close(fd);
}

}  // namespace
}  // namespace shell
