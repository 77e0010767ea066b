// The engine object end to end over loopback (navigation, messaging service, store),
// and its push handling driven directly: connect and store opening, the forced pull
// of the watchdog, messages arriving by notification, by direct push and as echoes of
// the user's own sends, the notification queue, lost connections and disconnects.
#include "messaging/engine/CEngine.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "messaging/store/CCleanClose.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/engine/DetachedThread.h"
#include "messaging/engine/testing/CommandTestHarness.h"
#include "messaging/engine/testing/EngineFixture.h"
#include "messaging/store/testing/FaultVfs.h"
#include "messaging/store/testing/StoreTestSupport.h"
#include "messaging/engine/KWEngine.h"
#include "messaging/store/KWStore.h"
#include "messaging/store/testing/StoreWrites.h"
#include "messaging/wire/KmtpProtocol.h"
#include "messaging/wire/Md5.h"
#include "platform/base/testing/InstantSleepClock.h"
#include "platform/base/testing/TestDir.h"
#include "messaging/store/testing/StoreTestAccess.h"
#include "messaging/store/StoreCodes.h"

namespace {

using standin::MessagingService;

class Received : public MessageListener, public ConnectAckListener, public ExceptionListener {
public:
    void OnReceived(const CMessageRecord* message, int left) override {
        char thread[16] = {};
        pthread_getname_np(pthread_self(), thread, sizeof thread);
        std::lock_guard<std::mutex> guard(lock_);
        messages_.push_back(*message);
        lefts_.push_back(left);
        threads_.emplace_back(thread);
    }
    void OnConnectResult(int code, const char* userId) override {
        std::lock_guard<std::mutex> guard(lock_);
        connects_.push_back(std::to_string(code) + " " + (userId ? userId : "(null)"));
    }
    void OnException(int code, const char*) override {
        std::lock_guard<std::mutex> guard(lock_);
        exceptions_.push_back(code);
    }
    std::vector<CMessageRecord> Messages() {
        std::lock_guard<std::mutex> guard(lock_);
        return messages_;
    }
    std::vector<std::string> Connects() {
        std::lock_guard<std::mutex> guard(lock_);
        return connects_;
    }
    // The name of the thread each message reached the listener on.
    std::vector<std::string> Threads() {
        std::lock_guard<std::mutex> guard(lock_);
        return threads_;
    }
    std::vector<int> Exceptions() {
        std::lock_guard<std::mutex> guard(lock_);
        return exceptions_;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock_);
        messages_.clear();
        lefts_.clear();
        threads_.clear();
        connects_.clear();
        exceptions_.clear();
    }

private:
    std::mutex lock_;
    std::vector<CMessageRecord> messages_;
    std::vector<int> lefts_;
    std::vector<std::string> threads_;
    std::vector<std::string> connects_;
    std::vector<int> exceptions_;
};

class EngineTest : public EngineFixture<> {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        engine_.SetMessageListener(&received_);
        engine_.SetExceptionListener(&received_);
        service_.AddTeacher(CommandLoopback::kTeacherId, CommandLoopback::kTeacherName, "");
    }

    void ConnectAndWait() {
        engine_.Connect("tok1", &received_);
        ASSERT_TRUE(WaitUntil([&] { return !received_.Connects().empty(); }));
        ASSERT_EQ(received_.Connects()[0], std::string("0 ") + kUser);
        // The pull of followed public services that follows every connect.
        ASSERT_TRUE(WaitUntil([&] { return engine_.PublicServicesPulled(); }));
    }
    std::string UpStream(const std::string& classname, const std::string& content) {
        auto m = *Kestwin::PbcEnv::Process().New("UpStreamMessage");
        m.SetInteger("sessionId", int64_t{3});
        m.SetString("classname", classname);
        m.SetString("content", content);
        return m.Serialize();
    }
    // A message of teacher-2 that the service holds for `user` (stored and counted).
    void DeliverFromTeacher(const std::string& user, const std::string& content, int64_t dataTime) {
        DeliverFrom("teacher-2", 1, user, content, dataTime);
    }
    // A message of `from` in a conversation of `type` that the service holds for `user`.
    void DeliverFrom(const std::string& from, int32_t type, const std::string& user, const std::string& content,
                     int64_t dataTime) {
        MessagingService::Message m;
        m.fromUserId = from;
        m.type = type;
        m.classname = "KW:TxtMsg";
        m.content = content;
        m.status = 16 | 32;
        m.dataTime = dataTime;
        service_.Deliver(user, m);
    }
    void SignIn(const char* token, const std::string& user) {
        Received answer;
        engine_.Connect(token, &answer);
        ASSERT_TRUE(WaitUntil([&] { return !answer.Connects().empty(); }));
        ASSERT_EQ(answer.Connects()[0], "0 " + user);
    }
    void SignOut() {
        engine_.Disconnect(CEngine::kLogoutStatus);
        ASSERT_TRUE(ChannelWaitForThreads(15000));
    }
    // A column of a message in the store open now.
    static int64_t Column(int64_t id, const char* name) {
        return storetest::QueryInt(
            StoreTestAccess::RawHandle(CMessageStore::GetInstance()),
            std::string("SELECT ") + name + " FROM KWT_MESSAGE WHERE id = " + std::to_string(id));
    }
    // A push as the channel hands it over, and its delivery to the listener.
    void Publish(const std::string& topic, const std::string& target, int qos, const std::string& payload) {
        engine_.OnPublish(engine_.Channel(), topic, target, qos, reinterpret_cast<const unsigned char*>(payload.data()),
                          payload.size(), nullptr);
        EXPECT_TRUE(WaitUntil([&] { return engine_.DeliveriesIdle(); }));
    }

    Received received_;
};

TEST_F(EngineTest, ConnectOpensTheStoreAndTheWatchdogPullsWhenIdle) {
    EXPECT_EQ(CEngine::Instance(), &engine_);
    ConnectAndWait();
    EXPECT_TRUE(engine_.IsConnected());
    EXPECT_EQ(engine_.UserId(), kUser);
    EXPECT_EQ(Requests("pullMp"), 1u);
    EXPECT_EQ(KWStoreGetTotalUnreadCount(), 0);  // the user's store is open

    // lastActivityTime was zeroed by the connect: the next tick pulls.
    engine_.WatchdogTick();
    ASSERT_TRUE(messaging_.WaitFor([&] { return Requests("pullMsg") == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return !engine_.SyncRunning(); }));
    clock_.advance(180);
    engine_.WatchdogTick();
    EXPECT_EQ(Requests("pullMsg"), 1u);
    clock_.advance(1);
    engine_.WatchdogTick();
    ASSERT_TRUE(messaging_.WaitFor([&] { return Requests("pullMsg") == 2; }));
}

TEST_F(EngineTest, AMessageToTheTeacherIsAnsweredThroughNotificationAndPull) {
    ConnectAndWait();
    int64_t id = KWEngineSaveMessage(CommandLoopback::kTeacherId, 1, "KW:TxtMsg", kUser, "{\"content\":\"hi\"}",
                                     nullptr, nullptr, StoreTestAccess::WriterFor(kUser));
    ASSERT_GT(id, 0);
    CommandRecorder ack;
    engine_.SendMessage(CommandLoopback::kTeacherId, 1, 3, "KW:TxtMsg", "{\"content\":\"hi\"}", nullptr, nullptr, id,
                        nullptr, &ack);
    ASSERT_EQ(ack.Wait(), std::vector<std::string>{"ack 0"});
    ASSERT_TRUE(WaitUntil([&] { return received_.Messages().size() == 1; }));
    auto m = received_.Messages()[0];
    EXPECT_EQ(m.senderId.View(), CommandLoopback::kTeacherId);
    EXPECT_EQ(m.targetId.View(), CommandLoopback::kTeacherId);
    EXPECT_EQ(m.content.View(), MessagingService::kTeacherReply);
    EXPECT_TRUE(m.direction);
    EXPECT_GT(m.messageId, 0);
    EXPECT_EQ(KWStoreGetUnreadCount(CommandLoopback::kTeacherId, 1), 1);
    // The send carried the registered flags.
    for (auto& f : messaging_.Received()) {
        if (f.topic == "ppMsgP") {
            EXPECT_EQ(CommandLoopback::Decode("UpStreamMessage", f.payload).Integer("sessionId"), 3);
        }
    }
}

TEST_F(EngineTest, DirectPushIsStoredDeliveredAndMovesTheSyncTime) {
    service_.PushMessagesDirectly(true);
    ConnectAndWait();
    MessagingService::Message m;
    m.fromUserId = "teacher-2";
    m.type = 1;
    m.classname = "KW:TxtMsg";
    m.content = "{\"content\":\"pushed\"}";
    m.status = 16 | 32;
    m.dataTime = 1'700'000'123'000;
    service_.Deliver(kUser, m);
    ASSERT_TRUE(WaitUntil([&] { return received_.Messages().size() == 1; }));
    int64_t syncTime = 0;
    CMessageStore::GetInstance().GetSyncTime(&syncTime);
    EXPECT_EQ(syncTime, 1'700'000'123'000);
    EXPECT_GT(received_.Messages()[0].messageId, 0);
}

// Pushed whole or pulled after a notice, a received message reaches the listener on
// the delivery thread, never on the connection's: the client and the kit post it on
// from there.
TEST_F(EngineTest, ReceivedMessagesReachTheListenerOnTheDeliveryThread) {
    ConnectAndWait();
    service_.PushMessagesDirectly(true);
    DeliverFromTeacher(kUser, "{\"content\":\"pushed\"}", 1'700'000'123'000);
    ASSERT_TRUE(WaitUntil([&] { return received_.Messages().size() == 1; }));
    service_.PushMessagesDirectly(false);
    DeliverFromTeacher(kUser, "{\"content\":\"pulled\"}", 1'700'000'124'000);
    ASSERT_TRUE(WaitUntil([&] { return received_.Messages().size() == 2; }));
    EXPECT_EQ(received_.Messages()[1].content.View(), "{\"content\":\"pulled\"}");
    EXPECT_EQ(received_.Threads(),
              (std::vector<std::string>{CDeliveryQueue::kThreadName, CDeliveryQueue::kThreadName}));
}

TEST_F(EngineTest, EchoedSendsAreStoredByTopicKind) {
    ConnectAndWait();
    engine_.RegisterMessageType("KW:CmdMsg", 0);
    struct Case {
        const char* topic;
        const char* classname;
        int type;  // -1: ignored
        bool stored;
    };
    const Case cases[] = {
        {"pmcMsgN", "KW:TxtMsg", 7, true}, {"chatMsg", "KW:TxtMsg", 4, true}, {"pgMsgS", "KW:TxtMsg", 3, true},
        {"ppMsgP", "KW:TxtMsg", 1, true},  {"xMsg", "KW:TxtMsg", -1, false},  {"Msg", "KW:TxtMsg", -1, false},
        {"ppMsgP", "KW:CmdMsg", 1, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        Publish(c.topic, "peer", 0, UpStream(c.classname, "{\"n\":" + std::to_string(++n) + "}"));
        auto all = received_.Messages();
        if (c.type < 0) {
            EXPECT_TRUE(all.empty() || all.back().content.View() != "{\"n\":" + std::to_string(n) + "}") << c.topic;
            continue;
        }
        ASSERT_FALSE(all.empty()) << c.topic;
        const CMessageRecord& r = all.back();
        EXPECT_EQ(r.conversationType, c.type) << c.topic;
        EXPECT_FALSE(r.direction) << c.topic;
        EXPECT_EQ(r.senderId.View(), kUser) << c.topic;
        EXPECT_EQ(r.messageId > 0, c.stored) << c.topic;
    }
    // A stored echo that created its conversation tells the server about it (a public
    // service's conversation exists only for a followed service).
    ASSERT_TRUE(messaging_.WaitFor([&] { return service_.Relations().size() == 3; }));
    std::set<int> types;
    for (auto& r : service_.Relations()) types.insert(r.second);
    EXPECT_EQ(types, (std::set<int>{1, 3, 4}));
}

TEST_F(EngineTest, ChatRoomMessageOfTheUserIsSentAndRegisteredZeroFlagsAreNotStored) {
    ConnectAndWait();
    engine_.RegisterMessageType("KW:CmdMsg", 0);
    auto down = [](const std::string& from, int type, const std::string& classname, int64_t status) {
        auto m = *Kestwin::PbcEnv::Process().New("DownStreamMessage");
        m.SetString("fromUserId", from);
        m.SetInteger("type", int64_t{type});
        m.SetString("groupId", "R1");
        m.SetString("classname", classname);
        m.SetString("content", "{\"c\":\"" + classname + from + "\"}");
        m.SetInteger("dataTime", int64_t{1'700'000'000'500});
        m.SetInteger("status", status);
        return m.Serialize();
    };
    Publish("s_msg", "", 0, down(kUser, 4, "KW:TxtMsg", 16));
    Publish("s_msg", "", 0, down("other", 1, "KW:CmdMsg", 16 | 32));
    auto all = received_.Messages();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(all[0].direction);
    EXPECT_EQ(all[0].targetId.View(), "R1");
    EXPECT_GT(all[0].messageId, 0);
    EXPECT_EQ(all[1].messageId, 0);  // registered with flags 0: neither stored nor counted
    EXPECT_EQ(KWStoreGetUnreadCount("other", 1), 0);
    // A payload that does not decode is ignored.
    Publish("s_msg", "", 0, std::string("\xFF\xFF\xFF", 3));
    EXPECT_EQ(received_.Messages().size(), 2u);
}

TEST_F(EngineTest, NotificationDuringASyncIsQueuedAndStartsTheNextPull) {
    ConnectAndWait();
    auto note = [](int64_t time) {
        auto m = *Kestwin::PbcEnv::Process().New("NotifyMsg");
        m.SetInteger("type", int64_t{1});
        m.SetInteger("time", time);
        return m.Serialize();
    };
    messaging_.HoldAnswers(true);
    Publish("s_ntf", "", 0, note(1'700'000'000'900));
    ASSERT_TRUE(messaging_.WaitFor([&] { return Requests("pullMsg") == 1; }));
    EXPECT_TRUE(engine_.SyncRunning());
    Publish("s_ntf", "", 0, note(1'700'000'000'950));  // queued, not sent
    Publish("s_ntf", "", 0, note(0));                  // no time: never triggers
    EXPECT_EQ(Requests("pullMsg"), 1u);
    messaging_.HoldAnswers(false);
    messaging_.ReleaseHeldAnswers();
    // The first pull stored nothing newer, so the queued time starts another pull.
    ASSERT_TRUE(messaging_.WaitFor([&] { return Requests("pullMsg") == 2; }));
    EXPECT_EQ(engine_.PopNotifyTime(), 0);
}

// A catch-up of 10,000 messages in one pull answer is delivered at 10 ms a message:
// some 100 s on the engine's clock. A send made 4.5 s in is acknowledged as the
// server answers it, not failed for want of an answer the connection could not read
// while it delivered. The listener waits for the send's answer before it takes the
// next message, so the delivery cannot run ahead of the connection meanwhile.
TEST_F(EngineTest, ASendDuringALongCatchUpIsAnsweredWhileTheBacklogIsDelivered) {
    constexpr int kBacklog = 10'000;
    constexpr int kSendAt = 450;
    service_.SetPullAnswerLimit(64u * 1024 * 1024);  // the whole backlog in one answer
    for (int i = 0; i < kBacklog; ++i)
        DeliverFromTeacher(kUser, "{\"n\":" + std::to_string(i) + "}", 1'700'000'000'000 + i);
    struct CatchUp : MessageListener {
        std::function<void()> atSend;
        std::mutex lock;
        int count = 0;
        std::vector<int> lefts;
        void OnReceived(const CMessageRecord*, int left) override {
            int n;
            {
                std::lock_guard<std::mutex> guard(lock);
                n = ++count;
                if (n == 1 || n == kSendAt || left == 0) lefts.push_back(left);
            }
            if (n == kSendAt) atSend();
        }
        int Count() {
            std::lock_guard<std::mutex> guard(lock);
            return count;
        }
    } catchUp;
    CommandRecorder ack;
    int64_t sent = 0;
    double sentAt = 0;
    const double start = clock_.now();
    catchUp.atSend = [&] {
        sentAt = clock_.now() - start;
        sent = KWEngineSaveMessage("teacher-2", 1, "KW:TxtMsg", kUser, "{\"content\":\"ok\"}", nullptr, nullptr,
                                   StoreTestAccess::WriterFor(kUser));
        engine_.SendMessage("teacher-2", 1, 3, "KW:TxtMsg", "{\"content\":\"ok\"}", nullptr, nullptr, sent, nullptr,
                            &ack);
        ack.Wait();
    };
    engine_.SetMessageListener(&catchUp);
    ConnectAndWait();
    engine_.StartSync(true);
    ASSERT_TRUE(WaitUntil([&] { return catchUp.Count() == kBacklog && !engine_.SyncRunning(); }, 120'000))
        << catchUp.Count();
    engine_.SetMessageListener(nullptr);

    EXPECT_GE(sentAt, 4.4);
    EXPECT_EQ(ack.Calls(), std::vector<std::string>{"ack 0"});
    EXPECT_EQ(catchUp.lefts, (std::vector<int>{kBacklog - 1, kBacklog - kSendAt, 0}));
    EXPECT_GE(clock_.now() - start, kBacklog * 0.01 - 1);
    EXPECT_EQ(Requests("pullMsg"), 1u);
    CMessageRecord* records = nullptr;
    int n = 0;
    KWStoreGetHistoryMessages("teacher-2", 1, -1, 1, &records, &n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(records[0].messageId, sent);
    EXPECT_EQ(records[0].sendStatus, SendStatus::kSent);
    delete[] records;
}

// Received messages still on their way to the listener go no further once another
// user is signed in, or once the chat room they came from is left.
TEST_F(EngineTest, QueuedDeliveriesEndWithTheirUserAndTheirChatRoom) {
    ConnectAndWait();
    struct Gate : MessageListener {
        std::mutex lock;
        std::condition_variable changed;
        bool held = false, open = false;
        std::vector<std::string> contents;
        void OnReceived(const CMessageRecord* message, int) override {
            std::unique_lock<std::mutex> guard(lock);
            contents.push_back(message->content.ToString());
            held = true;
            changed.notify_all();
            changed.wait(guard, [&] { return open; });
        }
    };
    for (const bool room : {false, true}) {
        SCOPED_TRACE(room ? "room left" : "user changed");
        Gate gate;
        engine_.SetMessageListener(&gate);
        std::vector<CMessageRecord> records(3);
        for (int i = 0; i < 3; ++i) records[size_t(i)].content.Assign(std::to_string(i));
        auto cancelled = room ? std::make_shared<std::atomic<bool>>(false) : nullptr;
        engine_.DeliverInOrder(engine_.UserId(), std::move(records), 10, cancelled, nullptr);
        {
            std::unique_lock<std::mutex> guard(gate.lock);
            ASSERT_TRUE(gate.changed.wait_for(guard, std::chrono::seconds(10), [&] { return gate.held; }));
        }
        if (room)
            engine_.CancelChatRoomPulls();
        else
            ASSERT_TRUE(engine_.SwitchUser("parent-9"));
        {
            std::lock_guard<std::mutex> guard(gate.lock);
            gate.open = true;
            gate.changed.notify_all();
        }
        ASSERT_TRUE(WaitUntil([&] { return engine_.DeliveriesIdle(); }));
        engine_.SetMessageListener(nullptr);
        EXPECT_EQ(gate.contents, std::vector<std::string>{"0"});
        ASSERT_TRUE(engine_.SwitchUser(kUser));
    }
}

TEST_F(EngineTest, LostConnectionAndDisconnectFailSendingMessages) {
    ConnectAndWait();
    int64_t id =
        KWEngineSaveMessage("u9", 1, "KW:TxtMsg", kUser, "{}", nullptr, nullptr, StoreTestAccess::WriterFor(kUser));
    ASSERT_GT(id, 0);
    engine_.OnChannelStatus(30011, "lost");
    EXPECT_FALSE(engine_.IsConnected());
    EXPECT_EQ(received_.Exceptions(), std::vector<int>{30011});
    CMessageRecord* records = nullptr;
    int n = 0;
    KWStoreGetHistoryMessages("u9", 1, -1, 5, &records, &n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(records[0].sendStatus, 20);
    delete[] records;

    engine_.OnChannelStatus(30004, "other");  // reported, the connection flag untouched
    engine_.SetConnected(true);
    engine_.OnChannelStatus(30004, "other");
    EXPECT_TRUE(engine_.IsConnected());
    engine_.Disconnect(2);
    EXPECT_FALSE(engine_.IsConnected());
    EXPECT_FALSE(engine_.PublicServicesPulled());
    EXPECT_EQ(engine_.Channel(), nullptr);
}

TEST_F(EngineTest, AKnownTokenOpensItsStoreBeforeTheServerAnswers) {
    ConnectAndWait();
    engine_.Disconnect(3);
    ChannelWaitForThreads(15000);
    CMessageStore::GetInstance().Close();

    messaging_.HoldAnswers(true);
    Received second;
    engine_.Connect("tok1", &second);
    EXPECT_EQ(engine_.UserId(), kUser);  // found offline by the token's session
    EXPECT_EQ(CMessageStore::GetInstance().IsOpen(), 1);
    ASSERT_TRUE(messaging_.WaitFor([&] { return messaging_.CountReceived(Kestwin::KMTP_CONNECT) == 2; }));
    messaging_.HoldAnswers(false);
    messaging_.ReleaseHeldAnswers();
    ASSERT_TRUE(WaitUntil([&] { return !second.Connects().empty(); }));
    EXPECT_EQ(second.Connects()[0], std::string("0 ") + kUser);
}

TEST_F(EngineTest, OnlyTheSameTokenIsAnsweredAtOnceAndASwitchNeverSucceedsWithoutAStore) {
    messaging_.AddAccount("key1", "tok2", "parent-2");
    navi_.AcceptToken("tok2");
    navi_.AcceptToken("tok-refused");  // navigates, but the messaging server refuses it
    ConnectAndWait();
    // Within two seconds the same token is answered at once by the connect under way.
    Received same, other, refused;
    engine_.Connect("tok1", &same);
    ASSERT_TRUE(WaitUntil([&] { return !same.Connects().empty(); }));
    EXPECT_EQ(same.Connects()[0], std::string("0 ") + kUser);
    // Another token gets a connection of its own, and the store of the user it names.
    engine_.Connect("tok2", &other);
    ASSERT_TRUE(WaitUntil([&] { return !other.Connects().empty(); }));
    EXPECT_EQ(other.Connects()[0], "0 parent-2");
    EXPECT_EQ(CMessageStore::GetInstance().UserId(), "parent-2");
    EXPECT_TRUE(engine_.IsConnected());
    // A refused token is refused, however soon it follows: no success, no store.
    engine_.Connect("tok-refused", &refused);
    ASSERT_TRUE(WaitUntil([&] { return !refused.Connects().empty(); }));
    EXPECT_EQ(refused.Connects()[0].rfind("31004 ", 0), 0u) << refused.Connects()[0];
    EXPECT_FALSE(engine_.IsConnected());
    EXPECT_EQ(engine_.UserId(), "");
    EXPECT_EQ(CMessageStore::GetInstance().IsOpen(), 0);
}

TEST_F(EngineTest, WhileAnotherUsersConnectIsHeldTheEngineIsNotConnected) {
    messaging_.AddAccount("key1", "tok2", "parent-2");
    navi_.AcceptToken("tok2");
    ConnectAndWait();
    ASSERT_TRUE(engine_.IsConnected());
    messaging_.HoldAnswers(true);
    Received other;
    engine_.Connect("tok2", &other);
    EXPECT_FALSE(engine_.IsConnected());
    EXPECT_EQ(CMessageStore::GetInstance().IsOpen(), 0);
    ASSERT_TRUE(messaging_.WaitFor([&] { return messaging_.CountReceived(Kestwin::KMTP_CONNECT) == 2; }));
    EXPECT_FALSE(engine_.IsConnected());
    messaging_.HoldAnswers(false);
    messaging_.ReleaseHeldAnswers();
    ASSERT_TRUE(WaitUntil([&] { return !other.Connects().empty(); }));
    EXPECT_EQ(other.Connects()[0], "0 parent-2");
    EXPECT_TRUE(engine_.IsConnected());
}

TEST_F(EngineTest, AfterSignOutNothingReachesThePreviousUsersStore) {
    messaging_.AddAccount("key1", "tok2", "parent-2");
    navi_.AcceptToken("tok2");
    navi_.AcceptToken("tok-refused");
    service_.PushMessagesDirectly(true);
    ConnectAndWait();
    MessagingService::Message m;
    m.fromUserId = "teacher-2";
    m.classname = "KW:TxtMsg";
    m.content = "{\"content\":\"for A\"}";
    m.status = 16 | 32;
    service_.Deliver(kUser, m);
    ASSERT_TRUE(WaitUntil([&] { return received_.Messages().size() == 1; }));
    ASSERT_EQ(KWStoreGetTotalUnreadCount(), 1);

    // What the next user's client reads and writes meanwhile: never a row of A's, and
    // nothing of theirs in A's file.
    std::list<CommandRecorder> acks;  // answered whenever their send ends
    auto nothingOfA = [&](const std::string& when) {
        EXPECT_NE(CMessageStore::GetInstance().UserId(), kUser) << when;
        EXPECT_LE(KWStoreGetTotalUnreadCount(), 0) << when;
        EXPECT_LE(KWStoreGetUnreadCount("teacher-2", 1), 0) << when;
        const int32_t types[] = {1, 2, 3};
        CConversationRecord* list = nullptr;
        int n = 0;
        KWStoreGetConversationList(types, 3, &list, &n);
        for (int i = 0; i < n; ++i) EXPECT_NE(list[i].targetId.View(), "teacher-2") << when;
        delete[] list;
        int64_t id = KWEngineSaveMessage("peer", 1, "KW:TxtMsg", "parent-2", "{\"from\":\"B\"}", nullptr, nullptr,
                                         StoreTestAccess::WriterFor("parent-2"));
        acks.emplace_back();
        engine_.SendMessage("peer", 1, 3, "KW:TxtMsg", "{\"from\":\"B\"}", nullptr, nullptr, id, nullptr, &acks.back());
    };

    engine_.Disconnect(CEngine::kLogoutStatus);
    nothingOfA("signed out");
    ChannelWaitForThreads(15000);

    // B's connect held back, then accepted.
    messaging_.HoldAnswers(true);
    Received b;
    engine_.Connect("tok2", &b);
    ASSERT_TRUE(messaging_.WaitFor([&] { return messaging_.CountReceived(Kestwin::KMTP_CONNECT) == 2; }));
    nothingOfA("held back");
    messaging_.HoldAnswers(false);
    messaging_.ReleaseHeldAnswers();
    ASSERT_TRUE(WaitUntil([&] { return !b.Connects().empty(); }));
    EXPECT_EQ(b.Connects()[0], "0 parent-2");
    nothingOfA("accepted");

    // A refused connect after another sign-out.
    engine_.Disconnect(CEngine::kLogoutStatus);
    ChannelWaitForThreads(15000);
    Received refused;
    engine_.Connect("tok-refused", &refused);
    ASSERT_TRUE(WaitUntil([&] { return !refused.Connects().empty(); }));
    EXPECT_NE(refused.Connects()[0].rfind("0 ", 0), 0u);
    nothingOfA("refused");

    for (CommandRecorder& ack : acks) ack.Wait();
    // A's file holds A's message and nothing of B's.
    engine_.Disconnect(CEngine::kLogoutStatus);
    ChannelWaitForThreads(15000);
    ASSERT_TRUE(engine_.SwitchUser(kUser));
    EXPECT_EQ(KWStoreGetTotalUnreadCount(), 1);
    CMessageRecord* records = nullptr;
    int n = 0;
    KWStoreGetHistoryMessages("peer", 1, -1, 20, &records, &n);
    delete[] records;
    EXPECT_EQ(n, 0);
}

// A send still unanswered when its user signs out ends with the connection, before the
// next user's store opens: its result is written into the sender's own file, and the
// acknowledgement the server sends later reaches nobody. The next user's message of
// the same id is left as it was.
TEST_F(EngineTest, ASendUnansweredAtSignOutEndsInTheSendersStoreAndNeverTouchesTheNextUsers) {
    messaging_.AddAccount("key1", "tok2", "parent-2");
    navi_.AcceptToken("tok2");
    service_.PushMessagesDirectly(true);

    // B has received three messages.
    SignIn("tok2", "parent-2");
    for (int i = 1; i <= 3; ++i)
        DeliverFromTeacher("parent-2", "{\"b\":" + std::to_string(i) + "}", 1'700'000'000'000 + i);
    ASSERT_TRUE(WaitUntil([&] { return received_.Messages().size() == 3; }));
    SignOut();

    // A sends three; the server holds the answer to the third.
    SignIn("tok1", kUser);
    CommandRecorder acks[3];
    int64_t ids[3];
    for (int i = 0; i < 3; ++i) {
        const std::string content = "{\"a\":" + std::to_string(i) + "}";
        ids[i] = KWEngineSaveMessage("teacher-2", 1, "KW:TxtMsg", kUser, content.c_str(), nullptr, nullptr,
                                     StoreTestAccess::WriterFor(kUser));
        if (i == 2) messaging_.HoldAnswers(true);
        engine_.SendMessage("teacher-2", 1, 3, "KW:TxtMsg", content.c_str(), nullptr, nullptr, ids[i], nullptr,
                            &acks[i]);
        if (i < 2) {
            ASSERT_EQ(acks[i].Wait(), std::vector<std::string>{"ack 0"});
        }
    }
    ASSERT_EQ(ids[2], 3);
    ASSERT_TRUE(messaging_.WaitFor([&] { return Requests("ppMsgP") == 3; }));

    engine_.Disconnect(CEngine::kLogoutStatus);
    EXPECT_EQ(acks[2].Calls(), std::vector<std::string>{"ack 30011"});  // answered before B's store opens
    ASSERT_TRUE(ChannelWaitForThreads(15000));

    // B again, the held answers (A's acknowledgement among them) let go.
    Received b;
    engine_.Connect("tok2", &b);
    ASSERT_EQ(CMessageStore::GetInstance().UserId(), "parent-2");  // known token: open before the answer
    messaging_.HoldAnswers(false);
    messaging_.ReleaseHeldAnswers();
    ASSERT_TRUE(WaitUntil([&] { return !b.Connects().empty(); }));
    ASSERT_TRUE(WaitUntil([&] { return engine_.PublicServicesPulled(); }));
    ASSERT_EQ(CMessageStore::GetInstance().Flush(), 1);
    EXPECT_EQ(Column(3, "send_status"), SendStatus::kSent);
    EXPECT_EQ(Column(3, "send_time"), 1'700'000'000'003);
    EXPECT_EQ(Column(3, "message_direction"), 1);
    EXPECT_EQ(acks[2].Calls().size(), 1u);
    SignOut();

    ASSERT_TRUE(engine_.SwitchUser(kUser));
    EXPECT_EQ(Column(ids[0], "send_status"), SendStatus::kSent);
    EXPECT_EQ(Column(ids[2], "send_status"), SendStatus::kFailed);
}

// The client library saves a message, then hands it to the engine from its send queue:
// the hand-over may come after its user signed out and another signed in. It carries
// the user whose store holds the message and never goes out on the next user's
// connection: it is answered 30011 at once, and the next user's message of the same id
// is left as it was. Nor does a push that the first user's connection hands over late
// reach the next user's store or listener: it is not acknowledged, so it comes again.
// Nor does a late step of a command made on the first user's connection go out on the
// next one's: it is answered 30001. The handle of the first connection stands for it
// alone, even when the next channel lies where the first one lay in memory.
TEST_F(EngineTest, ASendQueuedBeforeASwitchNeverGoesOutAsTheNextUser) {
    messaging_.AddAccount("key1", "tok2", "parent-2");
    navi_.AcceptToken("tok2");
    service_.PushMessagesDirectly(true);
    SignIn("tok1", kUser);
    ASSERT_TRUE(KWStoreIsOpenFor(kUser));
    const int64_t id = KWEngineSaveMessage("teacher-2", 1, "KW:TxtMsg", kUser, "{\"a\":1}", nullptr, nullptr,
                                           StoreTestAccess::WriterFor(kUser));
    ASSERT_EQ(id, 1);
    const ChannelHandle firstChannel = engine_.Channel();
    SignOut();

    SignIn("tok2", "parent-2");
    DeliverFromTeacher("parent-2", "{\"b\":1}", 1'700'000'000'001);
    ASSERT_TRUE(WaitUntil([&] { return received_.Messages().size() == 1; }));

    CommandRecorder ack;
    engine_.SendMessage("teacher-2", 1, 3, "KW:TxtMsg", "{\"a\":1}", nullptr, nullptr, id, kUser, &ack);
    EXPECT_EQ(ack.Calls(), std::vector<std::string>{"ack 30011"});
    struct Answer : Kestwin::ICallback {
        void OnData(const unsigned char*, size_t) override {}
        void OnResult(int code, const char*) override { result = code; }
        int result = -1;
    } late;
    auto push = *Kestwin::PbcEnv::Process().New("DownStreamMessage");
    push.SetString("fromUserId", "teacher-2");
    push.SetInteger("type", int64_t{1});
    push.SetString("classname", "KW:TxtMsg");
    push.SetString("content", "{\"late\":1}");
    push.SetInteger("dataTime", int64_t{1'700'000'000'002});
    push.SetInteger("status", int64_t{16 | 32});
    const std::string bytes = push.Serialize();
    engine_.OnPublish(firstChannel, "s_msg", "", 1, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      &late);
    EXPECT_EQ(late.result, CEngine::kStoreWriteFailed);
    ASSERT_TRUE(WaitUntil([&] { return engine_.DeliveriesIdle(); }));
    EXPECT_EQ(received_.Messages().size(), 1u);

    const size_t pulls = Requests("pullMsg");
    Answer publish, query;
    engine_.Publish(firstChannel, "ppMsgP", "teacher-2", 1, reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), &publish);
    engine_.Query(firstChannel, "pullMsg", "", 0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                  &query);
    EXPECT_EQ(publish.result, 30001);
    EXPECT_EQ(query.result, 30001);
    CommandRecorder quiet;  // answered after whatever the connection sent before it
    engine_.GetQuietHours(&quiet);
    ASSERT_EQ(quiet.Wait().size(), 1u);
    EXPECT_EQ(Requests("pullMsg"), pulls);

    ASSERT_EQ(CMessageStore::GetInstance().Flush(), 1);
    EXPECT_EQ(Requests("ppMsgP"), 0u);
    EXPECT_EQ(Column(1, "message_direction"), 1);
    EXPECT_EQ(Column(1, "send_status"), SendStatus::kSent);
    EXPECT_EQ(Column(1, "send_time"), 1'700'000'000'001);
    EXPECT_EQ(storetest::QueryInt(StoreTestAccess::RawHandle(CMessageStore::GetInstance()),
                                  "SELECT COUNT(*) FROM KWT_MESSAGE"),
              1);
    SignOut();
    ASSERT_TRUE(engine_.SwitchUser(kUser));
    EXPECT_EQ(Column(id, "send_status"), SendStatus::kFailed);
    EXPECT_EQ(Column(id, "message_direction"), 0);
}

// With a token this device knows, the next user's file opens before the previous
// user's connection is replaced, so the answers to his requests still in flight are
// handled just before her file opens or just after. Either way nothing of his lands in
// her file: not his followed services (nor does their pull purge hers and their
// messages), not a conversation's push state (which would unmute hers). Before, they
// land in his own file; after, nowhere, and his query is answered as a request whose
// user has gone, not with a state. Nor does his pull count as hers.
TEST_F(EngineTest, AnswersToTheUserBeforeWriteNothingIntoTheFileOfAKnownUserSigningIn) {
    messaging_.AddAccount("key1", "tok2", "parent-2");
    navi_.AcceptToken("tok2");
    service_.PushMessagesDirectly(true);
    for (const char* id : {"mp-a", "mp-b", "mp-her"})
        service_.AddPublicService({id, std::string("Service ") + id, "mp", 1'700'000'000'000, "", ""});
    CMessageStore& store = CMessageStore::GetInstance();
    auto servicesInTheFile = [&] {
        CUserRecord* records = nullptr;
        int n = 0;
        store.GetPublicServiceList(&records, &n);
        std::set<std::string> ids;
        for (int i = 0; i < n; ++i) ids.insert(records[i].id.ToString());
        delete[] records;
        return ids;
    };
    auto teacherMuted = [&] {  // -1: no state stored
        int value = -1;
        store.GetBlockPush("teacher-2", 1, &value);
        return value;
    };
    auto follow = [&](const char* id) {
        CommandRecorder ack;
        engine_.SubscribePublicService(id, 8, 1, &ack);
        ASSERT_EQ(ack.Wait(), std::vector<std::string>{"ack 0"});
    };

    // He follows two services. She follows one, has a message from it and has muted the
    // teacher; she signed in here, so her token is known.
    SignIn("tok1", kUser);
    follow("mp-a");
    follow("mp-b");
    SignOut();
    SignIn("tok2", "parent-2");
    follow("mp-her");
    CommandRecorder mute;
    engine_.SetConversationNotificationStatus("teacher-2", 1, 1, &mute);
    ASSERT_EQ(mute.Wait(), std::vector<std::string>{"biz 0 100"});
    DeliverFrom("mp-her", 8, "parent-2", "{\"content\":\"menu\"}", 1'700'000'000'001);
    ASSERT_TRUE(WaitUntil([&] { return received_.Messages().size() == 1; }));
    SignOut();

    for (const bool afterHerFileOpened : {false, true}) {
        SCOPED_TRACE(afterHerFileOpened ? "answered after her file opened" : "answered before her file opened");
        SignIn("tok1", kUser);
        ASSERT_TRUE(WaitUntil([&] { return engine_.PublicServicesPulled(); }));
        // His file forgets his services, so that his next pull brings them whole, and
        // the teacher's push state.
        ASSERT_EQ(StoreTestAccess::Exec(store, "DELETE FROM KWT_USER", 1), 1);
        const size_t asked = Requests("GuExtend");
        messaging_.HoldAnswers(true);
        CommandRecorder query, barrier;
        engine_.PullPublicServices();
        engine_.GetConversationNotificationStatus("teacher-2", 1, &query);
        engine_.GetUserData(&barrier);  // answered after the two, on the same connection
        ASSERT_TRUE(messaging_.WaitFor([&] { return Requests("GuExtend") == asked + 1; }));

        bool pulledForHer = true;
        store.SetOpenGateForTest([&](const std::string& user, bool opened) {
            if (user != "parent-2" || opened != afterHerFileOpened) return;
            messaging_.HoldAnswers(false);
            messaging_.ReleaseHeldAnswers();
            barrier.Wait();
            pulledForHer = engine_.PublicServicesPulled();
        });
        Received her;
        engine_.Connect("tok2", &her);
        store.SetOpenGateForTest(nullptr);
        ASSERT_EQ(barrier.Calls().size(), 1u);
        EXPECT_FALSE(pulledForHer);
        EXPECT_EQ(query.Calls(), std::vector<std::string>{afterHerFileOpened ? "biz 30011 0" : "biz 0 0"});
        ASSERT_TRUE(WaitUntil([&] { return !her.Connects().empty(); }));
        ASSERT_EQ(her.Connects()[0], "0 parent-2");
        ASSERT_TRUE(WaitUntil([&] { return engine_.PublicServicesPulled(); }));  // her own pull

        EXPECT_EQ(servicesInTheFile(), std::set<std::string>{"mp-her"});
        EXPECT_EQ(storetest::QueryInt(StoreTestAccess::RawHandle(store),
                                      "SELECT COUNT(*) FROM KWT_MESSAGE WHERE target_id = 'mp-her'"),
                  1);
        EXPECT_EQ(teacherMuted(), 100);
        SignOut();
        ASSERT_TRUE(engine_.SwitchUser(kUser));
        const std::set<std::string> his = {"mp-a", "mp-b"};
        EXPECT_EQ(servicesInTheFile(), afterHerFileOpened ? std::set<std::string>() : his);
        EXPECT_EQ(teacherMuted(), afterHerFileOpened ? -1 : 0);
        engine_.Disconnect(CEngine::kLogoutStatus);
    }
}

// Senders one at a time and on several threads at once: each message is on disk as
// "sending" (in the store's journal or its file) when its PUBLISH reaches the server,
// which reads both as the PUBLISH arrives, before it acknowledges.
TEST_F(EngineTest, SendsFromManyThreadsAreOnDiskAsSendingBeforeTheServerSeesThem) {
    ConnectAndWait();
    const std::filesystem::path file = dir_.path() / "docs" / "key1" / kUser / "storage";
    std::mutex lock;
    std::vector<std::string> arrived, notOnDisk;
    messaging_.RegisterPublishHandler("ppMsgP", [&](const standin::Session&, const standin::Request& request) {
        const std::string content = CommandLoopback::Decode("UpStreamMessage", request.payload).String("content");
        const int64_t status = storetest::StatusAsLeft(file, content);
        std::lock_guard<std::mutex> guard(lock);
        arrived.push_back(content);
        if (status != SendStatus::kSending) notOnDisk.push_back(content + " read " + std::to_string(status));
        return uint16_t{0};
    });
    // Sends one at a time, then from several threads at once, waited for at the end.
    std::list<CommandRecorder> acks;
    std::mutex acksLock;
    std::atomic<int> unsaved{0};
    auto send = [&](const std::string& content, bool wait) {
        const int64_t id = KWEngineSaveMessage("peer", 1, "KW:TxtMsg", kUser, content.c_str(), nullptr, nullptr,
                                               StoreTestAccess::WriterFor(kUser));
        if (id < 1) ++unsaved;
        CommandRecorder* ack;
        {
            std::lock_guard<std::mutex> guard(acksLock);
            ack = &acks.emplace_back();
        }
        engine_.SendMessage("peer", 1, 3, "KW:TxtMsg", content.c_str(), nullptr, nullptr, id, nullptr, ack);
        if (wait) {
            EXPECT_EQ(ack->Wait(), std::vector<std::string>{"ack 0"});
        }
    };
    constexpr int kAlone = 10, kThreads = 4, kEach = 40;
    for (int i = 0; i < kAlone; ++i) send("{\"alone\":" + std::to_string(i) + "}", true);
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                send("{\"t\":" + std::to_string(t) + ",\"i\":" + std::to_string(i) + "}", false);
        });
    for (std::thread& sender : senders) sender.join();
    for (CommandRecorder& ack : acks) EXPECT_EQ(ack.Wait(), std::vector<std::string>{"ack 0"});
    const int sent = kAlone + kThreads * kEach;
    EXPECT_EQ(unsaved.load(), 0);
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(arrived.size(), size_t(sent));
    EXPECT_EQ(notOnDisk, std::vector<std::string>{});
}

// Pictures picked together are stored as sending one after another while replies to
// other requests move the clock offset between them: one in whole seconds (a query's)
// and one late (an acknowledgement whose server time is 300 ms behind). Left sending,
// they come back after a restart in the order they were made.
TEST_F(EngineTest, MessagesMadeInABurstKeepTheirOrderThoughRepliesMoveTheClockOffset) {
    // The server's clock is the engine's, less `behind` ms.
    std::atomic<int64_t> behind{0};
    messaging_.SetTimeSource([&] { return Kestwin::NowMs(clock_) - behind.load(); });
    ConnectAndWait();
    clock_.set(1'700'000'100.6);  // 600 ms into a second
    auto reply = [&](int64_t late, bool query) {
        behind = late;
        CommandRecorder answer;
        if (query)
            engine_.GetBlacklist(&answer);
        else
            engine_.SendMessage("peer", 1, 3, "KW:TxtMsg", "{\"content\":\"hi\"}", nullptr, nullptr, 0, nullptr,
                                &answer);
        EXPECT_FALSE(answer.Wait().empty());
        behind = 0;
    };
    std::vector<int64_t> made;
    auto picture = [&](int n) {
        clock_.advance(0.001);
        const std::string content = "{\"imageUri\":\"picture-" + std::to_string(n) + "\"}";
        made.push_back(KWEngineSaveMessage("peer", 1, "KW:ImgMsg", kUser, content.c_str(), nullptr, nullptr,
                                           StoreTestAccess::WriterFor(kUser)));
        ASSERT_GT(made.back(), 0);
    };
    reply(0, false);
    picture(1);
    reply(0, true);
    picture(2);
    reply(300, false);
    picture(3);

    // Restarted: the store opens again and the chat reads its newest messages.
    SignOut();
    CMessageStore::GetInstance().Close();
    SignIn("tok1", kUser);
    CMessageRecord* records = nullptr;
    int count = 0;
    ASSERT_EQ(KWStoreGetHistoryMessages("peer", 1, -1, 10, &records, &count), 1);
    std::vector<int64_t> shown;
    for (int i = count - 1; i >= 0; --i)  // newest first
        if (records[i].objectName.ToString() == "KW:ImgMsg") shown.push_back(records[i].messageId);
    delete[] records;
    EXPECT_EQ(shown, made);
}

TEST_F(EngineTest, ReplacingTheChannelReportsNoLostConnection) {
    ConnectAndWait();
    std::vector<std::unique_ptr<Received>> answers;
    for (int i = 0; i < 3; ++i) {
        clock_.advance(3.1);
        answers.push_back(std::make_unique<Received>());
        engine_.Connect("tok1", answers.back().get());
        ASSERT_TRUE(WaitUntil([&] { return !answers.back()->Connects().empty(); }));
        EXPECT_EQ(answers.back()->Connects()[0], std::string("0 ") + kUser);
    }
    // The replaced channels have read their peers' close and ended.
    ASSERT_TRUE(WaitUntil([&] { return ChannelThreadsRunning() == 1; }));
    int64_t id =
        KWEngineSaveMessage("peer", 1, "KW:TxtMsg", kUser, "{}", nullptr, nullptr, StoreTestAccess::WriterFor(kUser));
    CommandRecorder ack;
    engine_.SendMessage("peer", 1, 3, "KW:TxtMsg", "{}", nullptr, nullptr, id, nullptr, &ack);
    EXPECT_EQ(ack.Wait(), std::vector<std::string>{"ack 0"});
    EXPECT_EQ(received_.Exceptions(), std::vector<int>{});
    EXPECT_TRUE(engine_.IsConnected());
}

TEST_F(EngineTest, AConnectClosedBeforeItsLinkIsUpIsAnsweredOnceWithAnError) {
    for (int status : {3, CEngine::kLogoutStatus}) {
        const size_t connects = messaging_.CountReceived(Kestwin::KMTP_CONNECT);
        messaging_.HoldAnswers(true);
        Received r;
        engine_.Connect("tok1", &r);
        ASSERT_TRUE(messaging_.WaitFor([&] { return messaging_.CountReceived(Kestwin::KMTP_CONNECT) > connects; }));
        engine_.Disconnect(status);
        ASSERT_TRUE(ChannelWaitForThreads(15000));
        messaging_.HoldAnswers(false);
        messaging_.ReleaseHeldAnswers();  // a late acknowledgement has nobody to answer
        ASSERT_EQ(r.Connects().size(), 1u) << status;
        EXPECT_EQ(r.Connects()[0], "30011 socket disconnect.") << status;
        EXPECT_FALSE(engine_.IsConnected());
        clock_.advance(3.1);
    }
}

// The engine counts itself connected before it answers a connect: a caller that acts
// on the answer at once finds it connected.
TEST_F(EngineTest, AConnectIsAnsweredOnceTheEngineIsConnected) {
    struct AskingListener : ConnectAckListener {
        explicit AskingListener(CEngine& engine) : engine(engine) {}
        void OnConnectResult(int code, const char*) override {
            connectedWhenAnswered = engine.IsConnected();
            result = code;
        }
        CEngine& engine;
        std::atomic<bool> connectedWhenAnswered{false};
        std::atomic<int> result{-1};
    } answer(engine_);
    engine_.Connect("tok1", &answer);
    ASSERT_TRUE(WaitUntil([&] { return answer.result != -1; }));
    EXPECT_EQ(answer.result, 0);
    EXPECT_TRUE(answer.connectedWhenAnswered);
}

TEST_F(EngineTest, ASignInRightAfterASignOutGetsItsOwnAnswerNotTheClosedConnects) {
    messaging_.AddAccount("key1", "tok2", "parent-2");
    navi_.AcceptToken("tok2");
    navi_.SetDelay(std::chrono::milliseconds(300));
    Received first, second;
    engine_.Connect("tok1", &first);
    ASSERT_TRUE(navi_.WaitForRequests(1));
    // Signed out while the first connect still navigates, and in again at once: the
    // closed channel ends only after the second connect has begun.
    engine_.Disconnect(CEngine::kLogoutStatus);
    engine_.Connect("tok2", &second);
    ASSERT_TRUE(WaitUntil([&] { return !second.Connects().empty(); }));
    EXPECT_EQ(second.Connects(), std::vector<std::string>{"0 parent-2"});
    EXPECT_TRUE(engine_.IsConnected());
    EXPECT_EQ(CMessageStore::GetInstance().UserId(), "parent-2");
}

TEST_F(EngineTest, ABacklogOfVoiceMessagesIsReceivedWhole) {
    // Forty one-minute voice messages, their audio in the body: about 5 MB. Taken in
    // several capped answers, and in one answer from a server that does not cap.
    engine_.RegisterMessageType("KW:VcMsg", 3);
    const std::string audio(122'000, 'A');  // a minute of narrow-band audio, as text
    const size_t limits[] = {MessagingService::kDefaultPullAnswerLimit, 64u * 1024 * 1024};
    for (size_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(limits[round]);
        service_.SetPullAnswerLimit(limits[round]);
        const std::string from = "teacher-" + std::to_string(round + 2);
        for (int i = 0; i < 40; ++i) {
            MessagingService::Message m;
            m.fromUserId = from;
            m.classname = "KW:VcMsg";
            m.content = "{\"content\":\"" + audio + "\",\"duration\":60,\"n\":" + std::to_string(i) + "}";
            m.status = 16 | 32;
            service_.Deliver(kUser, m);
        }
        const size_t pulls = Requests("pullMsg");
        if (round == 0) ConnectAndWait();
        engine_.StartSync(true);
        ASSERT_TRUE(WaitUntil([&] { return received_.Messages().size() == 40 * (round + 1); }, 30000));
        EXPECT_EQ(KWStoreGetUnreadCount(from.c_str(), 1), 40);
        EXPECT_TRUE(received_.Exceptions().empty());
        EXPECT_TRUE(engine_.IsConnected());
        if (round == 0) {
            EXPECT_GE(Requests("pullMsg") - pulls, 5u);
        }  // several capped answers
    }
}

TEST_F(EngineTest, APushedMessageTheStoreCannotTakeIsNotAcknowledgedAndComesAgain) {
    service_.PushMessagesDirectly(true);
    ConnectAndWait();
    ASSERT_EQ(StoreTestAccess::Exec(
                  CMessageStore::GetInstance(),
                  "CREATE TRIGGER full BEFORE INSERT ON KWT_MESSAGE BEGIN SELECT RAISE(ABORT, 'full'); END", 1),
              1);
    const size_t acks = messaging_.CountReceived(Kestwin::KMTP_PUBACK);
    MessagingService::Message m;
    m.fromUserId = "teacher-2";
    m.classname = "KW:TxtMsg";
    m.content = "{\"content\":\"keep me\"}";
    m.status = 16 | 32;
    m.dataTime = 1'700'000'222'000;
    service_.Deliver(kUser, m);
    // An answer that comes after the push shows that the push has been handled.
    CommandRecorder after;
    engine_.GetBlacklist(&after);
    ASSERT_FALSE(after.Wait().empty());
    EXPECT_EQ(messaging_.CountReceived(Kestwin::KMTP_PUBACK), acks);
    EXPECT_TRUE(received_.Messages().empty());
    int64_t syncTime = 0;
    CMessageStore::GetInstance().GetSyncTime(&syncTime);
    EXPECT_LT(syncTime, m.dataTime);

    // Once the store takes writes again, the next pull brings the message.
    ASSERT_EQ(StoreTestAccess::Exec(CMessageStore::GetInstance(), "DROP TRIGGER full", 1), 1);
    engine_.StartSync(true);
    ASSERT_TRUE(WaitUntil([&] { return received_.Messages().size() == 1; }));
    EXPECT_GT(received_.Messages()[0].messageId, 0);
    EXPECT_EQ(KWStoreGetUnreadCount("teacher-2", 1), 1);
}

// The engine's store on a disk that can fill up.
class EngineFullDiskTest : public EngineTest {
protected:
    storetest::FaultVfs disk_;  // made before the store opens, gone after TearDown closes it
};

// Pulled while the disk is full, the teacher's answers are refused by the store and
// stay on the server. Once there is room the engine pulls them again by itself, within
// the longest pause between the store's attempts, not with the next message to come.
TEST_F(EngineFullDiskTest, AnswersRefusedWhileTheDiskIsFullArriveSoonAfterThereIsRoom) {
    ConnectAndWait();
    engine_.WatchdogTick();  // the pull after a connect
    ASSERT_TRUE(WaitUntil([&] { return Requests("pullMsg") == 1 && !engine_.SyncRunning(); }));
    disk_.SetFull(true);
    for (size_t i = 0; i < 3; ++i) {
        DeliverFromTeacher(kUser, "{\"content\":\"answer " + std::to_string(i) + "\"}", 1'700'000'300'000 + i);
        ASSERT_TRUE(WaitUntil([&] { return Requests("pullMsg") == 2 + i && !engine_.SyncRunning(); }));
    }
    EXPECT_TRUE(received_.Messages().empty());
    EXPECT_EQ(KWStoreGetUnreadCount("teacher-2", 1), 0);

    disk_.SetFull(false);
    clock_.advance(CStoreTransactions::kLastRetrySeconds);
    engine_.WatchdogTick();
    ASSERT_TRUE(WaitUntil([&] { return received_.Messages().size() == 3; }));
    EXPECT_EQ(received_.Messages()[2].content.View(), "{\"content\":\"answer 2\"}");
    EXPECT_EQ(KWStoreGetUnreadCount("teacher-2", 1), 3);
    EXPECT_EQ(Requests("pullMsg"), 5u);
}

// A parent's sound store met at a connect while the disk is full is held: the connect
// answers that it has no store (33002), the file stays as it is, and the next connect
// (the client's retry) opens it whole once there is room.
TEST_F(EngineFullDiskTest, AStoreHeldAtAConnectOpensWholeAtTheNextOneOnceThereIsRoom) {
    service_.PushMessagesDirectly(true);
    ConnectAndWait();
    DeliverFromTeacher(kUser, "{\"content\":\"hello\"}", 1'700'000'000'000);
    ASSERT_TRUE(WaitUntil([&] { return received_.Messages().size() == 1; }));
    ASSERT_EQ(KWStoreSaveDraft("teacher-2", 1, "see you at four", StoreTestAccess::WriterFor(kUser)), 1);
    SignOut();
    const auto folder = dir_.path() / "docs" / "key1" / kUser;
    const std::string bytes = storetest::ReadFile(folder / "storage");

    disk_.SetFull(true);
    Received held;
    engine_.Connect("tok1", &held);
    ASSERT_TRUE(WaitUntil([&] { return !held.Connects().empty(); }));
    EXPECT_EQ(held.Connects()[0], std::to_string(ResultCode::kStoreUnavailable) + " " + kUser);
    EXPECT_EQ(CMessageStore::GetInstance().IsOpen(), 0);
    EXPECT_TRUE(storetest::ReadFile(folder / "storage") == bytes);
    EXPECT_FALSE(std::filesystem::exists(folder / "storage.corrupt"));

    disk_.SetFull(false);
    Received opened;
    engine_.Connect("tok1", &opened);
    ASSERT_TRUE(WaitUntil([&] { return !opened.Connects().empty(); }));
    EXPECT_EQ(opened.Connects()[0], std::string("0 ") + kUser);
    CDataBuffer draft;
    EXPECT_EQ(KWStoreGetDraft("teacher-2", 1, &draft), 1);
    EXPECT_EQ(draft.View(), "see you at four");
    EXPECT_EQ(KWStoreGetUnreadCount("teacher-2", 1), 1);
}

TEST_F(EngineTest, AStoreFileTheEngineCannotUseIsSetAsideAndMessagesStillArrive) {
    // A store with its pages overwritten after the header, for the damaged case.
    std::string damaged;
    {
        const auto made = dir_.path() / "made";
        std::filesystem::create_directories(made / "u");
        CMessageStore store(clock_);
        ASSERT_EQ(store.Open(made.c_str(), "u"), 1);
        for (int i = 0; i < 200; ++i)
            WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "peer", ("{\"n\":" + std::to_string(i) + "}").c_str(),
                                          nullptr, nullptr, true, 0, 30, 0, 1'700'000'000'000 + i, 0, nullptr);
        StoreTestAccess::Exec(store, "PRAGMA wal_checkpoint(TRUNCATE)", 1);
        store.Close();
        std::ifstream in(made / "u" / "storage", std::ios::binary);
        damaged.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_GT(damaged.size(), 3 * 4096u);
        std::fill(damaged.begin() + 2 * 4096, damaged.end(), '\x5a');
    }
    // A sound SQLite file made with the statements given.
    auto sqliteFile = [&](const char* sql) {
        const auto path = dir_.path() / "made" / "sql";
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"foreign shape", sqliteFile("CREATE TABLE KWT_MESSAGE (id INTEGER PRIMARY KEY, body TEXT);"
                                     "INSERT INTO KWT_MESSAGE (body) VALUES ('theirs')")},
        {"version without tables",
         sqliteFile("CREATE TABLE KWT_VERSION (database_version TEXT, sdk_version TEXT, create_time INTEGER);"
                    "INSERT INTO KWT_VERSION VALUES ('1.2000', '2000', 0)")},
        {"garbage", std::string(8192, 'x')},
        {"damaged pages", damaged},
    };
    service_.PushMessagesDirectly(true);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string user = "bad-" + std::to_string(++n), token = "bad-tok" + std::to_string(n);
        messaging_.AddAccount("key1", token, user);
        navi_.AcceptToken(token);
        const auto folder = dir_.path() / "docs" / "key1" / user;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "storage", std::ios::binary) << c.bytes;

        Received connected;
        engine_.Connect(token.c_str(), &connected);
        ASSERT_TRUE(WaitUntil([&] { return !connected.Connects().empty(); }));
        EXPECT_EQ(connected.Connects()[0], "0 " + user);
        EXPECT_TRUE(std::filesystem::exists(folder / "storage.corrupt"));

        const size_t acks = messaging_.CountReceived(Kestwin::KMTP_PUBACK);
        const size_t before = received_.Messages().size();
        MessagingService::Message m;
        m.fromUserId = "teacher-2";
        m.classname = "KW:TxtMsg";
        m.content = "{\"content\":\"kept\"}";
        m.status = 16 | 32;
        m.dataTime = 1'700'000'300'000 + n;
        service_.Deliver(user, m);
        ASSERT_TRUE(WaitUntil([&] { return received_.Messages().size() == before + 1; }));
        EXPECT_GT(received_.Messages().back().messageId, 0);
        EXPECT_EQ(KWStoreGetUnreadCount("teacher-2", 1), 1);
        ASSERT_TRUE(messaging_.WaitFor([&] { return messaging_.CountReceived(Kestwin::KMTP_PUBACK) == acks + 1; }));
    }
}

TEST_F(EngineTest, AChatRoomNoticeBringsTheOtherMembersMessages) {
    ConnectAndWait();
    service_.AddChatRoomMember("room-1", "parent-9");
    CommandRecorder joined;
    engine_.JoinChatRoom("room-1", 4, 10, &joined);
    ASSERT_EQ(joined.Wait(), std::vector<std::string>{"ack 0"});
    for (int i = 0; i < 3; ++i) {
        MessagingService::Message m;
        m.fromUserId = "parent-9";
        m.type = 4;
        m.groupId = "room-1";
        m.classname = "KW:TxtMsg";
        m.content = "{\"content\":\"room " + std::to_string(i) + "\"}";
        m.status = 16;
        service_.Deliver(kUser, m);  // the member is told by a notice, and pulls
        ASSERT_TRUE(WaitUntil([&] { return received_.Messages().size() == size_t(i) + 1; })) << i;
        const CMessageRecord r = received_.Messages().back();
        EXPECT_EQ(r.content.View(), m.content);
        EXPECT_EQ(r.targetId.View(), "room-1");
        EXPECT_EQ(r.senderId.View(), "parent-9");
        EXPECT_TRUE(r.direction);
        EXPECT_GT(r.messageId, 0);
    }
    CMessageRecord* records = nullptr;
    int n = 0;
    KWStoreGetHistoryMessages("room-1", 4, -1, 20, &records, &n);
    delete[] records;
    EXPECT_EQ(n, 3);
}

TEST_F(EngineTest, AUserIdThatIsNotAPlainFolderNameOpensNoStore) {
    for (const char* id : {"../x", "a/b", "..", ".", "a\\b"}) EXPECT_FALSE(engine_.SwitchUser(id)) << id;
    EXPECT_TRUE(engine_.SwitchUser("plain-user"));
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "docs" / "key1" / "plain-user" / "storage"));
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "cache" / "plain-user" / "Cache"));
}

}  // namespace

namespace {

// The application's end while the chat connects, at each moment the connect can have
// reached: the connect in flight is abandoned, no engine thread is left once End
// returns, and the store is closed, not opened behind it. The moment the store opens
// on the channel's thread is held by the store's open gate and let go while End runs
// (before or after it closes the channel: either way End must wait for that thread).
TEST_F(EngineTest, TheApplicationsEndLeavesNoEngineThreadWhereverTheConnectIs) {
    const auto storeFile = dir_.path() / "docs" / "key1" / kUser / "storage";
    CMessageStore& store = CMessageStore::GetInstance();
    struct Moment {
        const char* name;
        std::function<void(std::function<void()>& release)> reach;
        bool opened;  // the user's store was open at the end
    };
    const Moment moments[] = {
        {"navigation asked, not answered",
         [&](std::function<void()>&) {
             navi_.SetDelay(std::chrono::milliseconds(300));
             // Counted before the connect: its request may arrive before a count after it.
             const auto asked = navi_.RequestCount();
             engine_.Connect("tok1", &received_);
             ASSERT_TRUE(navi_.WaitForRequests(asked + 1));
         },
         false},
        {"the store opening on the channel's thread",
         [&](std::function<void()>& release) {
             auto gate = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
             auto state = std::make_shared<int>(0);  // 1: at the gate, 2: let go
             store.SetOpenGateForTest([gate, state](const std::string&, bool opened) {
                 if (opened) return;
                 std::unique_lock<std::mutex> lock(gate->first);
                 *state = 1;
                 gate->second.notify_all();
                 gate->second.wait(lock, [&] { return *state == 2; });
             });
             release = [gate, state] {
                 std::lock_guard<std::mutex> lock(gate->first);
                 *state = 2;
                 gate->second.notify_all();
             };
             engine_.Connect("tok1", &received_);
             std::unique_lock<std::mutex> lock(gate->first);
             ASSERT_TRUE(gate->second.wait_for(lock, std::chrono::seconds(15), [&] { return *state == 1; }));
         },
         true},
        {"connected", [&](std::function<void()>&) { ConnectAndWait(); }, true},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        ChannelBegin();  // the engine ended for the moment before connects again
        std::filesystem::remove(CCleanClose::MarkPath(storeFile.string()));
        std::function<void()> release;
        moment.reach(release);
        ASSERT_FALSE(HasFatalFailure());
        bool ended = false;
        std::thread ender([&] { ended = engine_.End(15000); });
        if (release) release();
        ender.join();
        store.SetOpenGateForTest(nullptr);
        navi_.SetDelay(std::chrono::milliseconds(0));

        EXPECT_TRUE(ended);
        EXPECT_EQ(ChannelThreadsRunning(), 0);
        EXPECT_EQ(Kestwin::DetachedThreadsRunning(), 0);
        EXPECT_FALSE(store.WindowThreadRunning());
        EXPECT_EQ(store.IsOpen(), 0);
        // A store that was open is closed cleanly: the next start need not check it whole.
        EXPECT_EQ(std::filesystem::exists(CCleanClose::MarkPath(storeFile.string())), moment.opened);
        received_.Clear();
    }
}

}  // namespace

namespace {

// On the system clock, so the channel's pauses take their real time unless the end
// cuts them short.
class EngineOnTheSystemClockTest : public EngineFixture<base::SystemClock> {
protected:
    Received received_;
};

// The server follows every CONNACK with a frame no client may take, so the link drops
// each time it is let in, and a client connects again at once each time, as the
// messaging client's retries do. The application's end during a drop, 50 times: once End
// returns no channel thread is alive, and none starts however often the client asks
// again (each later connect is refused at once).
TEST_F(EngineOnTheSystemClockTest, NoChannelThreadOutlivesTheEndWhileTheLinkDropsAfterEveryConnAck) {
    messaging_.FollowConnAcksWithImpossibleFrame(true);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ChannelBegin();  // the engine ended in the round before connects again
        std::atomic<bool> ending{false};
        std::atomic<int> afterEnd{0};
        const size_t connects = messaging_.CountReceived(KMTP_CONNECT);
        std::thread client([&] {
            while (afterEnd.load() < 3) {
                const bool late = ending.load();
                engine_.Connect("tok1", &received_);
                if (late) ++afterEnd;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        ASSERT_TRUE(messaging_.WaitFor([&] { return messaging_.CountReceived(KMTP_CONNECT) > connects; }));
        ending = true;
        EXPECT_TRUE(engine_.End(15000));
        EXPECT_EQ(ChannelThreadsRunning(), 0);
        client.join();
        EXPECT_EQ(ChannelThreadsRunning(), 0);
        EXPECT_EQ(ChannelCurrent(), nullptr);
    }
}

}  // namespace
