/*
 * Checks the fakes' promises: which callback a connect ends in, on which thread, what reaches the
 * status delegate, and how users, messages and the device token are handled. Probes record the
 * calls as they arrive. The connect tests run the main loop until the awaited callback is counted,
 * and only then compare. Lookup and delivery tests use a thread of their own and join it before
 * reading what it wrote. The shared kit and client are process-wide, so a test that installs one
 * takes it out again.
 */
#include "app/testing/FakeMessagingKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/AppHome.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/UserDefaults.h"

namespace app {
namespace {

// Where and how often each connect callback ran.
struct ConnectProbe {
    std::mutex m;
    std::vector<std::string> calls;  // "success:<id>", "error:<code>", "tokenIncorrect"
    // Turns false at the first call on the main thread and stays so. It is also true when nothing
    // was called, hence the tests wait for a call before reading it.
    bool offMain = true;
    std::vector<std::string> labels;

    // Locked because callbacks arrive on global queue threads while the main thread polls count().
    void record(std::string what) {
        std::lock_guard lock(m);
        calls.push_back(std::move(what));
        labels.push_back(base::DispatchQueue::currentLabel());
        if (base::RunLoop::main().isMainThread()) offMain = false;
    }
    size_t count() {
        std::lock_guard lock(m);
        return calls.size();
    }
    // The callbacks hold a plain `this`, so the probe must live until the expected one has come.
    void connect(KWIM& kit, const std::string& token) {
        kit.connectWithToken(
            token, [this](const std::string& id) { record("success:" + id); },
            [this](int code) { record("error:" + std::to_string(code)); }, [this] { record("tokenIncorrect"); });
    }
};

// Has no lock: the delegate is called on the main thread, where the tests also read the list.
// onMain records whether that held for each call.
class StatusProbe : public KWIMConnectionStatusDelegate {
public:
    void onKWIMConnectionStatusChanged(int status) override {
        statuses.push_back(status);
        onMain = onMain && base::RunLoop::main().isMainThread();
    }
    std::vector<int> statuses;
    bool onMain = true;
};

// Runs the main loop while waiting. Merely blocking the main thread would hang a successful
// connect, whose first step is queued there. Gives false if the condition is not met in time.
bool pump(const std::function<bool()>& done) { return base::RunLoop::main().runUntil(done, 10); }

TEST(FakeMessagingKit, ConnectReportsStatusOnMainThenOneCallbackOnAGlobalQueue) {
    auto kit = std::make_shared<FakeKWIM>();
    auto status = std::make_shared<StatusProbe>();
    kit->setConnectionStatusDelegate(status);
    kit->scriptConnectSuccess("u1");
    ConnectProbe probe;
    probe.connect(*kit, "tok");
    ASSERT_TRUE(pump([&] { return probe.count() == 1; }));
    // Runs whatever is still queued on the main loop, so that a surplus status change would show
    // in the list below.
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(probe.calls, std::vector<std::string>{"success:u1"});
    EXPECT_EQ(probe.labels, std::vector<std::string>{"global"});
    EXPECT_TRUE(probe.offMain);
    EXPECT_EQ(status->statuses, std::vector<int>{KWConnectionStatusConnected});
    EXPECT_TRUE(status->onMain);
    EXPECT_EQ(kit->connectedToken(), "tok");
}

TEST(FakeMessagingKit, FailuresTakeTheirOwnCallback) {
    const struct {
        const char* name;
        std::string token;
        int scripted;
        std::string call;
        // What the delegate should hear, in order; empty where the failure must not touch the
        // status.
        std::vector<int> statuses;
    } cases[] = {
        {"blanks around the token", " tok ", 0, "error:-1000", {}},
        {"token refused", "tok", kKWErrorTokenIncorrect, "tokenIncorrect", {}},
        {"other error", "tok", 30002, "error:30002", {}},
        {"signed in elsewhere",
         "tok",
         kKWErrorKickedOffline,
         "error:31010",
         {KWConnectionStatusKickedOfflineByOtherClient}},
    };
    // A new kit for each case keeps scripts, tokens and statuses apart. In the first case the
    // scripted 0 is never read, as the blanks are refused earlier and give -1000.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto kit = std::make_shared<FakeKWIM>();
        auto status = std::make_shared<StatusProbe>();
        kit->setConnectionStatusDelegate(status);
        kit->scriptConnectError(c.scripted);
        ConnectProbe probe;
        probe.connect(*kit, c.token);
        ASSERT_TRUE(pump([&] { return probe.count() == 1; }));
        // When kicked offline, the error may be counted before the status block has run on the
        // main queue; draining the loop makes the status list complete.
        base::RunLoop::main().runUntilIdle();
        EXPECT_EQ(probe.calls, std::vector<std::string>{c.call});
        EXPECT_TRUE(probe.offMain);
        EXPECT_EQ(status->statuses, c.statuses);
    }
}

// After a null setShared the accessors must still return objects that can be called: the connect
// ends with 33001 and the unread count is -1. Once a fake is installed, the same accessor gives
// its count, 4.
TEST(FakeMessagingKit, WithNothingInstalledConnectFailsAndTheClientHasNoStore) {
    KWIM::setShared(nullptr);
    KWIMClient::setShared(nullptr);
    ConnectProbe probe;
    probe.connect(*KWIM::sharedKWIM(), "tok");
    ASSERT_TRUE(pump([&] { return probe.count() == 1; }));
    EXPECT_EQ(probe.calls, std::vector<std::string>{"error:33001"});
    EXPECT_EQ(KWIMClient::sharedKWIMClient()->getTotalUnreadCount(), -1);

    auto fake = std::make_shared<FakeKWIMClient>();
    fake->setUnreadCount(4);
    KWIMClient::setShared(fake);
    EXPECT_EQ(KWIMClient::sharedKWIMClient()->getTotalUnreadCount(), 4);
    // Uninstalled so that later tests do not meet this client.
    KWIMClient::setShared(nullptr);
}

// Answers "t1" within the call itself, so the record is cached by the time requestUserInfo
// returns, and leaves other ids unanswered.
class Source : public KWIMUserInfoDataSource {
public:
    void getUserInfoWithUserId(const std::string& userId,
                               std::function<void(std::shared_ptr<KWUserInfo>)> completion) override {
        askedOn = std::this_thread::get_id();
        if (userId != "t1") return;  // unknown: the completion is not called
        auto info = std::make_shared<KWUserInfo>();
        info->setUserId(userId);
        info->setName("王老师");
        completion(info);
    }
    std::thread::id askedOn;
};

TEST(FakeMessagingKit, DataSourceIsAskedOnTheLookingUpThreadAndHeldWeakly) {
    FakeKWIM kit;
    auto source = std::make_shared<Source>();
    kit.setUserInfoDataSource(source);
    std::thread::id worker;
    std::thread([&] {
        worker = std::this_thread::get_id();
        EXPECT_FALSE(kit.requestUserInfo("t1"));  // a miss: asked, not waited for
        EXPECT_FALSE(kit.requestUserInfo("t2"));
    }).join();
    // The join above makes the worker's writes visible here, so neither id needs a lock.
    EXPECT_EQ(source->askedOn, worker);
    ASSERT_TRUE(kit.cachedUserInfo("t1"));
    EXPECT_EQ(kit.cachedUserInfo("t1")->name(), "王老师");
    EXPECT_FALSE(kit.cachedUserInfo("t2"));

    KWUserInfo me;
    me.setUserId("u1");
    me.setName("家长");
    kit.refreshUserInfoCache(me, "u1");  // no connection needed
    EXPECT_EQ(kit.requestUserInfo("u1")->name(), "家长");

    // Drops the only owning pointer; the kit's own reference must not keep the source alive.
    source.reset();
    EXPECT_FALSE(kit.requestUserInfo("t9"));  // the source is gone: nobody asked
}

TEST(FakeMessagingKit, MessageNotificationIsPostedOnTheDeliveringThread) {
    FakeKWIM kit;
    std::thread::id postedOn, channel;
    // Starting values that a delivery replaces: with nothing posted, left stays -1 and postedOn
    // stays the empty id, which no running thread has.
    int left = -1;
    std::string target;
    auto token = base::NotificationCenter::shared().observe(
        kKWKitDispatchMessageNotification, nullptr, [&](const base::Notification& n) {
            postedOn = std::this_thread::get_id();
            left = int(base::intValue(n.userInfo, "left"));
            // The cast is unchecked and relies on deliverMessage posting a KWMessage as the
            // object.
            target = std::static_pointer_cast<KWMessage>(n.object)->targetId.value_or("");
        });
    KWMessage message;
    message.targetId = "t1";
    std::thread([&] {
        channel = std::this_thread::get_id();
        kit.deliverMessage(message, 3);
    }).join();
    EXPECT_EQ(postedOn, channel);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(target, "t1");
}

TEST(FakeMessagingKit, LogoutKeepsSignedOutWithoutTellingTheDelegate) {
    FakeKWIM kit;
    auto status = std::make_shared<StatusProbe>();
    kit.setConnectionStatusDelegate(status);
    kit.logout();
    // Gives a status report queued by logout the chance to run, so the empty list shows that none
    // was sent.
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(kit.status(), KWConnectionStatusSignOut);
    EXPECT_TRUE(status->statuses.empty());
}

TEST(FakeMessagingKit, DeviceTokenIsStoredWhenItChanges) {
    base::TestDir dir;
    // Points the settings at a temporary folder before the first token is stored.
    base::AppHome::setRoot(dir.path());
    FakeKWIMClient client;
    client.setDeviceToken("ab12cd34");
    EXPECT_EQ(base::UserDefaults::standard().string("kwDeviceToken"), "ab12cd34");
    // Removing the stored value makes a second write visible: the client still holds "ab12cd34",
    // so the same token must leave the key absent.
    base::UserDefaults::standard().remove("kwDeviceToken");
    client.setDeviceToken("ab12cd34");  // unchanged: not written again
    EXPECT_FALSE(base::UserDefaults::standard().contains("kwDeviceToken"));
}

}  // namespace
}  // namespace app
