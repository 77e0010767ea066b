/*
 * Exercises NotificationCenter from matching and delivery to removal, first on one thread and then
 * against several posting at once. Each test builds its own center, so no registration leaks from
 * one to the next. The center is declared before the tokens, which makes it outlive them, as their
 * destructors call back into it. Handlers record what they receive in locals of the test.
 */
#include "platform/base/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace base {
namespace {

TEST(NotificationCenterTest, ObserversMatchByNameAndOptionalSender) {
    NotificationCenter center;
    auto player = std::make_shared<int>(1);
    auto otherPlayer = std::make_shared<int>(2);
    std::vector<std::string> got;
    auto anySender =
        center.observe("finished", nullptr, [&](const Notification& n) { got.push_back("any:" + n.name); });
    auto onePlayer = center.observe("finished", player.get(), [&](const Notification&) { got.push_back("player"); });
    auto allNames = center.observe("", nullptr, [&](const Notification& n) { got.push_back("all:" + n.name); });

    struct Case {
        std::string name;
        std::shared_ptr<void> object;
        std::vector<std::string> expected;
    };
    // The expected lists follow the order of registration: any sender, one player, all names. A
    // post without an object reaches only observers that named no sender.
    const std::vector<Case> cases = {
        {"finished", player, {"any:finished", "player", "all:finished"}},
        {"finished", otherPlayer, {"any:finished", "all:finished"}},
        {"finished", nullptr, {"any:finished", "all:finished"}},
        {"refreshpic", nullptr, {"all:refreshpic"}},
    };
    for (const auto& c : cases) {
        got.clear();
        center.post(c.name, c.object);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(NotificationCenterTest, DeliversObjectAndUserInfoSynchronouslyOnThePostingThread) {
    NotificationCenter center;
    Json info;
    std::shared_ptr<void> object;
    std::thread::id thread;
    center.addObserver(&center, "UnReadNum", nullptr, [&](const Notification& n) {
        info = n.userInfo;
        object = n.object;
        thread = std::this_thread::get_id();
    });
    auto sent = std::make_shared<std::string>("payload");
    std::thread poster([&] { center.post("UnReadNum", sent, Json{{"count", 3}}); });
    // The join makes the handler's writes visible here. It also proves delivery was synchronous,
    // since nothing is waited for after post() returned.
    poster.join();
    EXPECT_EQ(info, (Json{{"count", 3}}));
    EXPECT_EQ(object, sent);
    EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(NotificationCenterTest, RemovalByObserverByNameAndByDroppingTheToken) {
    NotificationCenter center;
    int a = 0, b = 0, c = 0;
    // Only the addresses serve as observer keys; the values are never read.
    int keyA, keyB;
    center.addObserver(&keyA, "x", nullptr, [&](const Notification&) { ++a; });
    center.addObserver(&keyA, "y", nullptr, [&](const Notification&) { ++a; });
    center.addObserver(&keyB, "x", nullptr, [&](const Notification&) { ++b; });
    auto token = center.observe("x", nullptr, [&](const Notification&) { ++c; });

    center.removeObserver(&keyA, "x");
    // Now "x" reaches keyB and the token, and "y" reaches keyA: a, b and c are 1 each. After the
    // next removals only keyB is left, so the second "x" brings b to 2.
    center.post("x");
    center.post("y");
    EXPECT_EQ(a, 1);  // only "y" is left for keyA
    center.removeObserver(&keyA);
    token.reset();
    center.post("x");
    center.post("y");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(center.observerCount(), 1u);
}

TEST(NotificationCenterTest, HandlersMayPostAndRemoveObserversWhileBeingCalled) {
    NotificationCenter center;
    std::vector<std::string> got;
    int later;
    auto second = center.observe("second", nullptr, [&](const Notification&) { got.push_back("second"); });
    // Declared ahead of the assignment so that the handler can refer to its own token.
    NotificationCenter::Token first;
    first = center.observe("first", nullptr, [&](const Notification&) {
        got.push_back("first");
        center.post("second");          // a nested post
        center.removeObserver(&later);  // an observer this post has not reached yet
        // The post under way still holds the entry, so the handler isn't destroyed while it runs.
        first.reset();                  // this handler's own registration
    });
    center.addObserver(&later, "first", nullptr, [&](const Notification&) { got.push_back("later"); });

    center.post("first");
    // Finds nobody: both "first" observers went during the first post. `later` was already among
    // that post's targets but was skipped as removed, so `got` doesn't grow and only "second"
    // stays registered.
    center.post("first");
    EXPECT_EQ(got, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(center.observerCount(), 1u);
}

TEST(NotificationCenterTest, NoHandlerCallRunsOrStartsAfterRemoveObserverReturns) {
    NotificationCenter center;
    int key;
    std::atomic<int> inside{0};
    std::atomic<bool> removed{false};
    std::atomic<bool> lateCall{false};
    std::atomic<int> calls{0};
    center.addObserver(&key, "tick", nullptr, [&](const Notification&) {
        inside.fetch_add(1);
        // `removed` is set only after removeObserver() has returned, so a handler that sees it
        // true was called too late.
        if (removed.load()) lateCall = true;
        calls.fetch_add(1);
        std::this_thread::yield();  // widen the window a removal could slip into
        inside.fetch_sub(1);
    });
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t) {
        posters.emplace_back([&] {
            while (!stop.load()) center.post("tick");
        });
    }
    while (calls.load() < 100) std::this_thread::yield();
    // By now at least 100 calls have been made and the posters are still running, so the removal
    // meets live traffic.
    center.removeObserver(&key);
    removed = true;
    // Checked before the posters stop: the zero must come from the wait inside removeObserver(),
    // not from idle threads.
    EXPECT_EQ(inside.load(), 0);
    stop = true;
    // The threads use locals by reference, so they must end before the test does.
    for (auto& t : posters) t.join();
    EXPECT_FALSE(lateCall.load());
}

}  // namespace
}  // namespace base
