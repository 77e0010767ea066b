// The facade's connection rules: the status transitions as a table, refusals and the
// queue each callback runs on, the retry series and its resets, the background grace,
// the push token, and the map of engine codes.
#include "messaging/client/testing/ChatSessionForTest.h"
#include "messaging/client/testing/ClientTestSupport.h"

#include "messaging/client/KWReachability.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/store/KWStore.h"
#include "messaging/store/StoreCodes.h"
#include "messaging/wire/ResultCodes.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"

namespace {

using F = ClientFixture;

class KWIMClientTest : public ClientFixture {};

TEST_F(KWIMClientTest, StatusTransitions) {
    struct Case {
        const char* name;
        std::function<void(KWIMClientTest&)> arrange;
        std::function<void(KWIMClientTest&)> act;
        int status;
        std::vector<int> told;
    };
    auto engineCode = [](int code) {
        return [code](KWIMClientTest& t) {
            t.engine_.exceptionListener->OnException(code, nullptr);
            t.pump();
        };
    };
    auto kicked = [](KWIMClientTest& t) {
        t.connected();
        t.engine_.exceptionListener->OnException(31010, nullptr);
        t.pump();
    };
    auto nothing = [](KWIMClientTest&) {};
    const Case cases[] = {
        {"a new token connects", nothing, [](KWIMClientTest& t) { t.connect("tok"); }, 10, {10, 10}},
        {"a refused token",
         [](KWIMClientTest& t) { t.connected(); },
         [](KWIMClientTest& t) { t.connect(" tok"); },
         11,
         {11}},
        {"acknowledged",
         [](KWIMClientTest& t) { t.connect("tok"); },
         [](KWIMClientTest& t) {
             t.engine_.ack(0, "u1");
             t.pump();
         },
         0,
         {0}},
        {"refused by the server",
         [](KWIMClientTest& t) { t.connect("tok"); },
         [](KWIMClientTest& t) {
             t.engine_.ack(31002);
             t.pump();
         },
         11,
         {11}},
        {"connect time-out",
         [](KWIMClientTest& t) {
             t.connected();
             t.client_->networkChanged(1);  // reconnects: status 10 with the connect timer
         },
         [](KWIMClientTest& t) { t.advance(120); },
         -1,
         {}},
        {"engine code while connected", [](KWIMClientTest& t) { t.connected(); }, engineCode(2003), 8, {8}},
        {"engine code while connecting", [](KWIMClientTest& t) { t.connect("tok"); }, engineCode(2003), 10, {}},
        {"engine code after kick", kicked, engineCode(2003), 6, {}},
        {"engine code while signed out",
         [](KWIMClientTest& t) {
             t.connected();
             t.client_->logout();
         },
         engineCode(2003),
         12,
         {}},
        {"kicked offline", [](KWIMClientTest& t) { t.connected(); }, engineCode(31010), 6, {6}},
        {"network change while connected",
         [](KWIMClientTest& t) { t.connected(); },
         [](KWIMClientTest& t) { t.client_->networkChanged(1); },
         10,
         {5, 10}},
        {"network lost",
         [](KWIMClientTest& t) { t.connected(); },
         [](KWIMClientTest& t) { t.client_->networkChanged(0); },
         11,
         {1}},
        {"network change after kick", kicked, [](KWIMClientTest& t) { t.client_->networkChanged(1); }, 6, {5}},
        {"120 s in the background",
         [](KWIMClientTest& t) {
             t.connected();
             t.client_->handleAppSuspend();
         },
         [](KWIMClientTest& t) { t.advance(120); },
         11,
         {}},
        {"a new push token while connected",
         [](KWIMClientTest& t) { t.connected(); },
         [](KWIMClientTest& t) { t.client_->setDeviceToken(std::string("abcd")); },
         11,
         {}},
        {"log out", [](KWIMClientTest& t) { t.connected(); }, [](KWIMClientTest& t) { t.client_->logout(); }, 12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange(*this);
        pump();
        told();
        c.act(*this);
        EXPECT_EQ(client_->getConnectionStatus(), c.status);
        EXPECT_EQ(told(), c.told);
        EXPECT_TRUE(status_->onMain);
    }
}

TEST_F(KWIMClientTest, MisusedConnectsAnswerMinus1000OnTheirOwnQueues) {
    base::DispatchQueue::main()->async([this] { connect(" tok"); });
    pump();
    EXPECT_EQ(blocks_.calls, std::vector<std::string>{"error -1000@main"});
    EXPECT_FALSE(client_->currentToken());
    EXPECT_EQ(told(), std::vector<int>{11});

    blocks_.calls.clear();
    connected();
    told();
    connect("tok");  // the same token again
    EXPECT_EQ(blocks_.calls, (std::vector<std::string>{"success u1@global", "error -1000@main"}));
    EXPECT_EQ(told(), std::vector<int>{10});
    EXPECT_EQ(client_->getConnectionStatus(), 0);

    blocks_.calls.clear();
    client_->logout();
    connect("tok2");
    connect("tok3");  // while the first is under way
    EXPECT_TRUE(blocks_.calls.empty());
    pump();
    EXPECT_EQ(blocks_.calls, std::vector<std::string>{"error -1000@global"});
    EXPECT_EQ(engine_.callsOf("connect").back(), "connect tok2");
}

TEST_F(KWIMClientTest, AcknowledgementsRunTheirBlocksOnAGlobalQueue) {
    connect("tok");
    std::thread channel([this] { engine_.ack(0, "u1"); });
    channel.join();
    pump();
    EXPECT_EQ(blocks_.calls, std::vector<std::string>{"success u1@global"});
    EXPECT_EQ(client_->currentUserInfo()->userId, "u1");
    EXPECT_EQ(client_->currentUserInfo()->rawName(), std::nullopt);

    // An answer that arrives after log-out belongs to a session that is over.
    client_->logout();
    blocks_.calls.clear();
    connect("tok2");
    client_->logout();
    engine_.ack(0, "u1");
    pump();
    EXPECT_TRUE(blocks_.calls.empty());
    EXPECT_EQ(client_->getConnectionStatus(), 12);
}

TEST_F(KWIMClientTest, TokenIncorrectClearsTheTokenAndTellsTheBlockOrElseTheDelegate) {
    connect("tok");
    engine_.ack(31004);
    pump();
    EXPECT_EQ(blocks_.calls, std::vector<std::string>{"tokenIncorrect@global"});
    EXPECT_FALSE(client_->currentToken());
    EXPECT_EQ(client_->getConnectionStatus(), 11);

    told();
    client_->connectWithToken(std::string("tok2"), nullptr, nullptr, nullptr);
    engine_.ack(31004);
    pump();
    EXPECT_EQ(told(), (std::vector<int>{10, 10, 31004}));
    EXPECT_EQ(client_->getConnectionStatus(), 11);
    EXPECT_FALSE(client_->retryPending());
}

TEST_F(KWIMClientTest, FailedConnectionsRetryOnTheSeriesUntilReset) {
    connect("tok");
    engine_.ack(30003);
    pump();
    EXPECT_EQ(blocks_.calls, std::vector<std::string>{"error 30003@global"});
    const double delays[] = {1, 5, 10, 30, 60, 180};
    for (double d : delays) {
        size_t before = engine_.connectCount();
        double from = clock_->now();
        advance(d - 0.01);
        EXPECT_EQ(engine_.connectCount(), before) << d;
        advance(0.11);  // the retry, then 0.1 s on the reconnect queue
        ASSERT_EQ(engine_.connectCount(), before + 1) << d;
        EXPECT_NEAR(engine_.connectTimes.back() - from, d + 0.1, 1e-6);
        EXPECT_EQ(engine_.calls.back(), "connect tok");
        engine_.ack(30003);
        pump();
    }
    EXPECT_EQ(client_->retryCount(), 6);
    EXPECT_FALSE(client_->retryPending());
    size_t after = engine_.connectCount();
    advance(1000);
    EXPECT_EQ(engine_.connectCount(), after);

    // A network change starts over.
    client_->networkChanged(1);
    EXPECT_EQ(client_->retryCount(), 0);
    advance(0.1);
    EXPECT_EQ(engine_.connectCount(), after + 1);
    engine_.ack(0, "u1");
    pump();
    EXPECT_EQ(client_->getConnectionStatus(), 0);
}

// A connect whose user's store is held (a full disk at its open) is tried again on the
// same series, and the store opens with it once there is room.
TEST_F(KWIMClientTest, AConnectWhoseStoreIsHeldIsTriedAgain) {
    connect("tok");
    engine_.ack(ResultCode::kStoreUnavailable);
    pump();
    EXPECT_NE(client_->getConnectionStatus(), 0);
    const size_t before = engine_.connectCount();
    advance(1.11);
    ASSERT_EQ(engine_.connectCount(), before + 1);
    engine_.ack(0, "u1");
    pump();
    EXPECT_EQ(client_->getConnectionStatus(), 0);
}

// A held store is not given up: past the retry series it is tried on a coarse timer,
// and at once when a screen asks; a network failure still stops after the series.
TEST_F(KWIMClientTest, AHeldStoreIsTriedOnACoarseTimerPastTheSeriesAndWhenAsked) {
    connect("tok");
    engine_.ack(ResultCode::kStoreUnavailable, "u1");
    pump();
    EXPECT_TRUE(client_->storeHeld());
    for (double d : KWIMClient::kRetryDelays) {
        const size_t before = engine_.connectCount();
        advance(d + 0.11);
        ASSERT_EQ(engine_.connectCount(), before + 1) << d;
        engine_.ack(ResultCode::kStoreUnavailable, "u1");
        pump();
    }
    for (int round = 0; round < 3; ++round) {
        const size_t before = engine_.connectCount();
        advance(KWIMClient::kHeldStoreRetry - 0.01);
        EXPECT_EQ(engine_.connectCount(), before);
        advance(0.12);
        ASSERT_EQ(engine_.connectCount(), before + 1) << round;
        engine_.ack(ResultCode::kStoreUnavailable, "u1");
        pump();
    }
    // Opening a list or a chat tries at once.
    const size_t before = engine_.connectCount();
    client_->retryHeldStore();
    advance(0.11);
    ASSERT_EQ(engine_.connectCount(), before + 1);
    engine_.ack(0, "u1");
    pump();
    EXPECT_FALSE(client_->storeHeld());
    EXPECT_EQ(client_->getConnectionStatus(), 0);
    // Nothing is held now: asking again connects nothing.
    client_->retryHeldStore();
    advance(KWIMClient::kHeldStoreRetry * 2);
    EXPECT_EQ(engine_.connectCount(), before + 1);
}

// What the parent makes while her store is held, a draft and a message, is kept in
// memory (the draft reads back, the message shows failed in its chat's history and is
// never sent) and is in her store once it opens: the message failed, to be sent again.
TEST_F(KWIMClientTest, DraftsAndMessagesMadeWhileTheStoreIsHeldAreWrittenWhenItOpens) {
    connect("tok");
    engine_.ack(ResultCode::kStoreUnavailable, "me");
    pump();
    ASSERT_TRUE(client_->storeHeld());
    EXPECT_TRUE(client_->saveTextMessageDraft(me_, 1, std::string("t1"), std::string("first")));
    EXPECT_TRUE(client_->saveTextMessageDraft(me_, 1, std::string("t1"), std::string("held draft")));
    EXPECT_EQ(client_->getTextMessageDraft(me_, 1, std::string("t1")), "held draft");
    auto sent = client_->sendMessage(me_, 1, std::string("t1"), KWTextMessage::messageWithContent("held send"),
                                     std::nullopt, std::nullopt, nullptr, nullptr);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->sentStatus, kKWSentStatusFailed);
    pump();
    EXPECT_TRUE(engine_.sentContents.empty());
    // Her chat opened meanwhile shows it, failed.
    auto shown = client_->getLatestMessages(me_, 1, std::string("t1"), 10);
    ASSERT_TRUE(shown && shown->size() == 1);
    EXPECT_EQ(shown->front()->content, sent->content);
    EXPECT_EQ(shown->front()->sentStatus, kKWSentStatusFailed);

    // Room: the retry opens her store (the engine's part) and is acknowledged.
    openStore();
    advance(1.11);
    engine_.ack(0, "me");
    pump();
    EXPECT_FALSE(client_->storeHeld());
    CDataBuffer draft;
    ASSERT_TRUE(KWStoreGetDraft("t1", 1, &draft));
    EXPECT_EQ(draft.ToString(), "held draft");
    auto stored = client_->getLatestMessages(me_, 1, std::string("t1"), 10);
    ASSERT_TRUE(stored && stored->size() == 1);
    EXPECT_EQ(stored->front()->sentStatus, kKWSentStatusFailed);
    auto text = std::dynamic_pointer_cast<KWTextMessage>(stored->front()->content);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->content, "held send");
    EXPECT_TRUE(engine_.sentContents.empty());
    // A draft written to the open store afterwards is the one read, not a kept one.
    EXPECT_TRUE(client_->saveTextMessageDraft(me_, 1, std::string("t1"), std::string("later")));
    EXPECT_EQ(client_->getTextMessageDraft(me_, 1, std::string("t1")), "later");
}

// The application's end that comes once her store has opened again but before the
// connect that opened it is answered still writes what she made while it was held into
// her store: the copy kept beside it (in the session's runtime folder) would not outlive
// the machine's restart. An end while it is still held writes nothing there.
TEST_F(KWIMClientTest, AnEndBetweenTheStoresOpenAndTheConnectsAnswerStillWritesWhatWasMadeWhileHeld) {
    connect("tok");
    engine_.ack(ResultCode::kStoreUnavailable, "me");
    pump();
    ASSERT_TRUE(client_->storeHeld());
    EXPECT_TRUE(client_->saveTextMessageDraft(me_, 1, std::string("t1"), std::string("held draft")));
    ASSERT_NE(client_->sendMessage(me_, 1, std::string("t1"), KWTextMessage::messageWithContent("held send"),
                                   std::nullopt, std::nullopt, nullptr, nullptr),
              nullptr);
    pump();

    // Still held at an end: nothing reaches a store, and the draft is still hers.
    EXPECT_TRUE(client_->endEngine());
    EXPECT_EQ(client_->getTextMessageDraft(me_, 1, std::string("t1")), "held draft");

    // Room: the retry's connect opens her store, and the end comes before its answer.
    openStore();
    advance(1.11);
    ASSERT_EQ(engine_.connectCount(), 2u);
    EXPECT_TRUE(client_->endEngine());
    CDataBuffer draft;
    ASSERT_TRUE(KWStoreGetDraft("t1", 1, &draft));
    EXPECT_EQ(draft.ToString(), "held draft");
    auto stored = client_->getLatestMessages(me_, 1, std::string("t1"), 10);
    ASSERT_TRUE(stored && stored->size() == 1);
    EXPECT_EQ(stored->front()->sentStatus, kKWSentStatusFailed);
    EXPECT_TRUE(engine_.sentContents.empty());
    // Taken once: the answer that comes after all adds nothing.
    engine_.ack(0, "me");
    pump();
    stored = client_->getLatestMessages(me_, 1, std::string("t1"), 10);
    EXPECT_TRUE(stored && stored->size() == 1);
}

// A chat's draft is its parent's: once another parent's store is open, it is neither
// written there nor kept for later.
TEST_F(KWIMClientTest, ADraftOfOneParentNeverReachesTheStoreOfTheNext) {
    openStore();
    std::filesystem::create_directories(dir_.path() / "other");
    ASSERT_EQ(CMessageStore::GetInstance().Open(dir_.path().c_str(), "other"), 1);
    auto other = ChatSessionForTest("other");
    client_->beginChatSession(other);
    // His conversation with the same teacher, which a draft would land in.
    ASSERT_NE(client_->insertMessage(other, 1, std::string("t1"), std::string("t1"), kKWSentStatusSent,
                                     KWTextMessage::messageWithContent("hello")),
              nullptr);
    EXPECT_FALSE(client_->saveTextMessageDraft(me_, 1, std::string("t1"), std::string("hers")));
    EXPECT_EQ(client_->getTextMessageDraft(other, 1, std::string("t1")), std::nullopt);
    EXPECT_TRUE(client_->saveTextMessageDraft(other, 1, std::string("t1"), std::string("his")));
    EXPECT_EQ(client_->getTextMessageDraft(other, 1, std::string("t1")), "his");
}

TEST_F(KWIMClientTest, TheBackgroundGraceSuspendsAfter120Seconds) {
    connected();
    client_->handleAppSuspend();
    EXPECT_EQ(engine_.calls.back(), "env 102");
    // Within the grace a return resumes without reconnecting a live connection.
    advance(60);
    client_->handleAppResume();
    pump();
    EXPECT_EQ(engine_.calls.back(), "env 103");
    EXPECT_EQ(client_->getConnectionStatus(), 0);

    // Retries wait for the foreground.
    client_->handleAppSuspend();
    engine_.exceptionListener->OnException(30002, nullptr);
    pump();
    EXPECT_FALSE(client_->retryPending());
    advance(120);
    EXPECT_EQ(engine_.calls.back(), "env 107");
    EXPECT_TRUE(client_->suspended());
    EXPECT_EQ(client_->getConnectionStatus(), 11);
    told();
    engine_.exceptionListener->OnException(2003, nullptr);
    pump();
    EXPECT_TRUE(told().empty());

    size_t before = engine_.connectCount();
    base::NotificationCenter::shared().post(ui::kApplicationWillEnterForegroundNotification);
    advance(0.1);
    EXPECT_FALSE(client_->suspended());
    EXPECT_EQ(engine_.callsOf("env").back(), "env 103");
    EXPECT_EQ(engine_.connectCount(), before + 1);
}

// Where the platform lets a background application run on (a desktop window out of
// focus), the connection is not wound down after the phone's grace, and a link lost
// there is won back on the retry series: messages keep coming, as alerts.
TEST_F(KWIMClientTest, WithoutAPlatformLimitTheBackgroundNeverSuspendsAndReconnects) {
    struct Unlimited {
        Unlimited() { ui::Application::shared().setLimitsBackgroundTime(false); }
        ~Unlimited() { ui::Application::shared().setLimitsBackgroundTime(true); }
    } unlimited;
    connected();
    client_->handleAppSuspend();
    EXPECT_EQ(client_->sdkRunningMode(), KWIMClient::kRunningBackground);
    advance(3600);
    EXPECT_FALSE(client_->suspended());
    EXPECT_EQ(client_->getConnectionStatus(), 0);
    const auto env = engine_.callsOf("env");
    EXPECT_EQ(std::count(env.begin(), env.end(), "env 107"), 0);

    engine_.exceptionListener->OnException(30011, nullptr);
    pump();
    EXPECT_TRUE(client_->retryPending());
    const size_t before = engine_.connectCount();
    advance(1.11);  // the first retry, then 0.1 s on the reconnect queue
    ASSERT_EQ(engine_.connectCount(), before + 1);
    engine_.ack(30003);
    pump();
    advance(5.11);  // the second, 5 s on
    ASSERT_EQ(engine_.connectCount(), before + 2);
    engine_.ack(0, "u1");
    pump();
    EXPECT_EQ(client_->getConnectionStatus(), 0);
    EXPECT_EQ(client_->sdkRunningMode(), KWIMClient::kRunningBackground);
}

TEST_F(KWIMClientTest, ANewPushTokenSignsOutAndReconnectsWithTheSameToken) {
    connected();
    client_->setDeviceToken(std::string("0a1b"));
    EXPECT_EQ(engine_.callsOf("disconnect"), std::vector<std::string>{"disconnect 4"});
    EXPECT_EQ(base::UserDefaults::standard().string(kKWDeviceTokenKey), "0a1b");
    EXPECT_EQ(client_->currentToken(), "tok");
    size_t before = engine_.connectCount();
    advance(0.29);
    EXPECT_EQ(engine_.connectCount(), before);
    advance(0.11);
    EXPECT_EQ(engine_.connectCount(), before + 1);
    EXPECT_EQ(engine_.calls.back(), "connect tok");
    // The same token again changes nothing.
    client_->setDeviceToken(std::string("0a1b"));
    EXPECT_EQ(engine_.callsOf("disconnect").size(), 1u);
}

TEST_F(KWIMClientTest, KickedOfflineSticksThroughRetriesAndNetworkChanges) {
    connected();
    engine_.exceptionListener->OnException(31010, nullptr);
    pump();
    size_t before = engine_.connectCount();
    engine_.exceptionListener->OnException(30013, nullptr);
    base::NotificationCenter::shared().post(kKWNetworkReachabilityChangedNotification,
                                            KWReachability::reachabilityForInternetConnection());
    advance(400);
    EXPECT_EQ(client_->getConnectionStatus(), 6);
    EXPECT_EQ(engine_.connectCount(), before);
}

TEST(KWIMClientMap, EngineCodesMapToStatuses) {
    const std::pair<int, int> cases[] = {{0, 1},    {1, 5},     {2, 4},     {3, 4},     {4, 3},      {100, 1},
                                         {2001, 9}, {2002, 9},  {2004, 9},  {2003, 8},  {3001, 1},   {3002, 8},
                                         {9002, 1}, {10004, 0}, {31010, 6}, {33005, 0}, {30002, -1}, {-5, -1}};
    for (auto [code, status] : cases) EXPECT_EQ(KWMapConnectionStatus(code), status) << code;
}

TEST_F(KWIMClientTest, InitRegistersTheContentTypesInTheEngine) {
    EXPECT_EQ(engine_.registered["KW:TxtMsg"], 3);
    EXPECT_EQ(engine_.registered["KW:DizNtf"], 1);
    EXPECT_EQ(engine_.registered["KW:ReadNtf"], 0);
    EXPECT_EQ(engine_.registered.size(), 12u);

    // The public-service layer's contents join them once installed.
    KWIMClient::setPublicServiceContentClasses({{"ps", "KW:PSCmd", 0, nullptr}});
    ScriptedEngine engine;
    std::make_shared<KWIMClient>(engine)->init("key");
    KWIMClient::setPublicServiceContentClasses({});
    EXPECT_EQ(engine.registered["KW:PSCmd"], 0);
    EXPECT_EQ(engine.registered.size(), 13u);
}

// The parent's chat session: it knows her before any connect, so what she makes in a
// chat before her store first opens is kept and written into it once it does; it ends
// with her session, after which nothing is written for her; and a second parent's
// session never sees what the first one made.
class KWChatSessionTest : public ClientFixture {
protected:
    std::shared_ptr<KWMessage> send(const std::string& text) {
        return client_->sendMessage(me_, 1, std::string("t1"), KWTextMessage::messageWithContent(text), std::nullopt,
                                    std::nullopt, nullptr, nullptr);
    }
    // Her store opens with her connect, as the engine opens it.
    void connectAs(const std::string& user) {
        std::filesystem::create_directories(dir_.path() / user);
        ASSERT_EQ(CMessageStore::GetInstance().Open(dir_.path().c_str(), user.c_str()), 1);
        connect("tok");
        engine_.ack(0, user.c_str());
        pump();
    }
};

TEST_F(KWChatSessionTest, WhatSheMakesBeforeHerFirstConnectIsInHerStoreOnceItOpens) {
    ASSERT_EQ(me_->userId(), "me");
    EXPECT_TRUE(me_->beforeFirstConnect());
    EXPECT_TRUE(client_->saveTextMessageDraft(me_, 1, std::string("t1"), std::string("before")));
    EXPECT_EQ(client_->getTextMessageDraft(me_, 1, std::string("t1")), "before");
    auto sent = send("sent before");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->sentStatus, kKWSentStatusFailed);
    // A conversation with no message yet, and none coming: no row is there for its draft.
    EXPECT_FALSE(client_->draftReadable(me_, 1, std::string("t9")));
    EXPECT_TRUE(client_->saveTextMessageDraft(me_, 1, std::string("t9"), std::string("no message yet")));
    EXPECT_TRUE(client_->draftReadable(me_, 1, std::string("t9")));
    pump();
    EXPECT_TRUE(engine_.sentContents.empty());
    clock_->advance(60);

    connectAs("me");
    CDataBuffer draft;
    ASSERT_TRUE(KWStoreGetDraft("t1", 1, &draft));
    EXPECT_EQ(draft.ToString(), "before");
    ASSERT_TRUE(KWStoreGetDraft("t9", 1, &draft));
    EXPECT_EQ(draft.ToString(), "no message yet");
    EXPECT_TRUE(client_->draftReadable(me_, 1, std::string("t8")));
    EXPECT_TRUE(client_->saveTextMessageDraft(me_, 1, std::string("t8"), std::string("after, no message yet")));
    EXPECT_EQ(client_->getTextMessageDraft(me_, 1, std::string("t8")), "after, no message yet");
    auto stored = client_->getLatestMessages(me_, 1, std::string("t1"), 10);
    ASSERT_TRUE(stored && stored->size() == 1);
    EXPECT_EQ(stored->front()->sentStatus, kKWSentStatusFailed);
    EXPECT_EQ(stored->front()->sentTime, sent->sentTime) << "the time she wrote it, not the time it was stored";
    EXPECT_EQ(std::static_pointer_cast<KWTextMessage>(stored->front()->content)->content, "sent before");
    EXPECT_TRUE(engine_.sentContents.empty());
}

// What she sends before her first connect is in her chat's history from the moment it
// is kept: the conversation's own, newest first, failed and with no stored id. One let
// go (deleted or sent again from its chat) is gone from the history and from what her
// store takes in; her store, once open, has each once, and one the store took in while
// a chat still showed it as kept is let go from the store.
TEST_F(KWChatSessionTest, WhatSheSendsBeforeHerFirstConnectIsInItsChatsHistoryOnce) {
    auto texts = [](const std::optional<std::vector<std::shared_ptr<KWMessage>>>& messages) {
        std::vector<std::string> out;
        for (const auto& m : messages.value_or(std::vector<std::shared_ptr<KWMessage>>{}))
            out.push_back(std::static_pointer_cast<KWTextMessage>(m->content)->content.value_or(""));
        return out;
    };
    using Texts = std::vector<std::string>;
    auto first = send("first");
    clock_->advance(1);
    auto second = send("second");
    client_->sendMessage(me_, 1, std::string("t2"), KWTextMessage::messageWithContent("elsewhere"), std::nullopt,
                         std::nullopt, nullptr, nullptr);
    pump();
    auto shown = client_->getLatestMessages(me_, 1, std::string("t1"), 10);
    EXPECT_EQ(texts(shown), (Texts{"second", "first"}));
    for (const auto& m : *shown) {
        EXPECT_EQ(m->messageId, kKWStoreRefused);
        EXPECT_EQ(m->sentStatus, kKWSentStatusFailed);
        EXPECT_EQ(m->messageDirection, kKWMessageDirectionSend);
        EXPECT_EQ(m->senderUserId, "me");
    }
    EXPECT_EQ(shown->back()->sentTime, first->sentTime);
    EXPECT_EQ(texts(client_->getLatestMessages(me_, 1, std::string("t1"), 1)), (Texts{"second"}));
    EXPECT_EQ(texts(client_->getLatestMessages(me_, 1, std::string("t2"), 10)), (Texts{"elsewhere"}));
    EXPECT_TRUE(client_->getHistoryMessages(me_, 1, std::string("t1"), 5, 10)->empty()) << "only the latest page";

    // Sent again from its chat: let go, then kept anew as the newest.
    ASSERT_TRUE(client_->forgetKeptMessage(me_, first->content));
    EXPECT_FALSE(client_->forgetKeptMessage(me_, first->content));
    EXPECT_FALSE(client_->forgetKeptMessage(me_, KWTextMessage::messageWithContent("never kept")));
    client_->sendMessage(me_, 1, std::string("t1"), first->content, std::nullopt, std::nullopt, nullptr, nullptr);
    pump();
    EXPECT_EQ(texts(client_->getLatestMessages(me_, 1, std::string("t1"), 10)), (Texts{"first", "second"}));

    connectAs("me");
    auto stored = client_->getLatestMessages(me_, 1, std::string("t1"), 10);
    EXPECT_EQ(texts(stored), (Texts{"first", "second"}));
    for (const auto& m : *stored) {
        EXPECT_GT(m->messageId, 0);
        EXPECT_EQ(m->sentStatus, kKWSentStatusFailed);
    }
    EXPECT_TRUE(engine_.sentContents.empty());
    // A chat open since before the connect still shows "second" as kept: sent again
    // from there, the row her store took in goes.
    ASSERT_TRUE(client_->forgetKeptMessage(me_, second->content));
    EXPECT_EQ(texts(client_->getLatestMessages(me_, 1, std::string("t1"), 10)), (Texts{"first"}));
}

// Once her session has ended, her store open or not, nothing is written or kept for
// her, and a send of hers is shown failed and never sent.
TEST_F(KWChatSessionTest, AnEndedSessionWritesAndKeepsNothing) {
    auto chat = me_;
    openStore();
    auto kept = client_->insertMessage(me_, 1, std::string("t1"), std::string("t1"), kKWSentStatusSent,
                                       KWTextMessage::messageWithContent("hello"));
    ASSERT_GT(kept->messageId, 0);
    chat->end();
    EXPECT_EQ(KWChatSession::ownerOf(chat), "");
    EXPECT_FALSE(client_->saveTextMessageDraft(me_, 1, std::string("t1"), std::string("after")));
    EXPECT_FALSE(client_->deleteMessages(me_, base::Json::array({kept->messageId})));
    EXPECT_FALSE(client_->clearMessages(me_, 1, std::string("t1")));
    EXPECT_FALSE(client_->setMessageSentStatus(me_, kept->messageId, kKWSentStatusFailed));
    auto late = send("after");
    EXPECT_EQ(late->sentStatus, kKWSentStatusFailed);
    pump();
    EXPECT_TRUE(engine_.sentContents.empty());
    auto stored = client_->getLatestMessages(me_, 1, std::string("t1"), 10);
    ASSERT_TRUE(stored && stored->size() == 1);
    EXPECT_EQ(stored->front()->messageId, kept->messageId);
    EXPECT_EQ(client_->getTextMessageDraft(me_, 1, std::string("t1")), std::nullopt);
}

// He makes a draft and a send before his chat connects, then she signs in on the same
// device: hers begins clean, his are in no store of hers, and his ended session writes
// nothing into her store either.
TEST_F(KWChatSessionTest, ASecondParentsSessionNeverSeesTheFirstsWrites) {
    auto his = me_;
    EXPECT_TRUE(client_->saveTextMessageDraft(his, 1, std::string("t1"), std::string("his draft")));
    send("his send");
    auto her = ChatSessionForTest("her");
    client_->beginChatSession(her);
    EXPECT_TRUE(his->ended());
    EXPECT_EQ(client_->getTextMessageDraft(her, 1, std::string("t1")), std::nullopt);

    connectAs("her");
    EXPECT_EQ(client_->getTextMessageDraft(her, 1, std::string("t1")), std::nullopt);
    EXPECT_EQ(client_->getLatestMessages(her, 1, std::string("t1"), 10)->size(), 0u);
    // His screen, still open, writes after she signed in: nothing reaches her store.
    EXPECT_FALSE(client_->saveTextMessageDraft(his, 1, std::string("t1"), std::string("his late draft")));
    EXPECT_EQ(client_
                  ->sendMessage(his, 1, std::string("t1"), KWTextMessage::messageWithContent("his late send"),
                                std::nullopt, std::nullopt, nullptr, nullptr)
                  ->sentStatus,
              kKWSentStatusFailed);
    EXPECT_EQ(client_->getLatestMessages(her, 1, std::string("t1"), 10)->size(), 0u);
    // Her conversation with the same teacher, which a draft of his would land in.
    ASSERT_GT(client_
                  ->insertMessage(her, 1, std::string("t1"), std::string("t1"), kKWSentStatusSent,
                                  KWTextMessage::messageWithContent("hello"))
                  ->messageId,
              0);
    EXPECT_EQ(KWStoreSaveDraft("t1", 1, "his", his->writer()), 0);
    EXPECT_EQ(client_->getTextMessageDraft(her, 1, std::string("t1")), std::nullopt);
    EXPECT_TRUE(client_->saveTextMessageDraft(her, 1, std::string("t1"), std::string("hers")));
    EXPECT_EQ(client_->getTextMessageDraft(her, 1, std::string("t1")), "hers");
}

}  // namespace
