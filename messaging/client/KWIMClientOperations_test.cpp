// The facade's server operations: the bounds on what reaches the engine, group sync in
// batches, discussions answered with their fresh state, notification states from the
// store or else the server, followed public services and the web page hook, usage
// statistics, the watch delegate's events, and push payloads.
#include "messaging/client/testing/ClientTestSupport.h"

#include "messaging/client/KWTextMessage.h"
#include "messaging/store/CDiscussionRecord.h"
#include "messaging/store/testing/StoreTestSupport.h"
#include "platform/device/StatisticsClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

namespace {

// Drives the client facade against a scripted engine and checks both ends: what reached the
// engine, recorded as lines of text that callsOf picks out, and what came back to the caller's
// blocks. A request leaves through client_ and the engine double holds its listener. The test then
// plays the server, through engine_.answer or by calling the held listener itself, and work put on
// a queue runs when pump is called. Tests that read or write stored state must call openStore
// first, since the fixture starts with no store open. The statistics client, the message store and
// the web page factory are shared beyond a single client, so some tests reset what they leave
// there.
class KWIMClientOperationsTest : public ClientFixture {};

// The batches run one after another, each sent when the one before it is answered. 650 groups go
// out as 300, 300 and 50, and the success block runs once, after the third answer.
TEST_F(KWIMClientOperationsTest, GroupsSyncThreeHundredAtATime) {
    std::vector<KWGroup> groups(650);
    for (size_t i = 0; i < groups.size(); ++i) groups[i].groupId = "g" + std::to_string(i);
    int done = 0;
    client_->syncGroups(
        groups, [&] { ++done; }, [&](int code) { ADD_FAILURE() << code; });
    // Before any answer just the first batch is out, so a later batch cannot overtake an earlier
    // one.
    EXPECT_EQ(engine_.callsOf("syncGroups"), std::vector<std::string>{"syncGroups 300"});
    engine_.answer(0);
    engine_.answer(0);
    // Two answers cover 600 of the 650 groups, so the caller has heard nothing yet.
    EXPECT_EQ(done, 0);
    engine_.answer(0);
    EXPECT_EQ(engine_.callsOf("syncGroups"),
              (std::vector<std::string>{"syncGroups 300", "syncGroups 300", "syncGroups 50"}));
    EXPECT_EQ(done, 1);

    int code = 0;
    // One group more than the maximum of 300 is an error, not a reason to split: splitting is done
    // by syncGroups. The error block has already run when the call returns.
    client_->syncGroupsWithMaxCount(300, std::vector<KWGroup>(301), nullptr, [&](int c) { code = c; });
    EXPECT_EQ(code, -1);
    KWGroup longId;
    longId.groupId = std::string(64, 'x');
    // A group id of 64 characters is refused with -1 as well. The block stores c - 1, giving -2,
    // so that the -1 left in code by the call above cannot pass for this answer.
    client_->syncGroupsWithMaxCount(300, {longId}, nullptr, [&](int c) { code = c - 1; });
    EXPECT_EQ(code, -2);
    // With no groups there is no batch to wait for: success is reported at once, without an engine
    // answer, which takes done from 1 to 2. The missing error block does no harm here.
    client_->syncGroups(
        {}, [&] { ++done; }, nullptr);
    EXPECT_EQ(done, 2);
}

TEST_F(KWIMClientOperationsTest, ArgumentsAreBoundedBeforeTheEngine) {
    // The message count is capped at 50, so 80 goes out as 50, while the negative count -5 goes
    // out as -1.
    client_->joinChatRoom(std::string("room"), 80, nullptr, nullptr);
    client_->joinChatRoom(std::string("room"), -5, nullptr, nullptr);
    EXPECT_EQ(engine_.callsOf("joinChatRoom"),
              (std::vector<std::string>{"joinChatRoom room 4 50", "joinChatRoom room 4 -1"}));
    // Forty characters, cut between characters, never inside one.
    std::string name;
    // Each of these characters takes three bytes in UTF-8, so the name is 123 bytes long and the
    // expected one 120. A limit counted in bytes would give another result: 40 bytes would end
    // inside the 14th character, after 13 whole ones of 39 bytes.
    for (int i = 0; i < 41; ++i) name += "班";
    client_->setDiscussionName(std::string("d1"), name, nullptr, nullptr);
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "班";
    EXPECT_EQ(engine_.callsOf("rename"), std::vector<std::string>{"rename d1 " + forty});
    // The flag is turned round on its way out: true, for an open discussion, reaches the engine as
    // 0.
    client_->setDiscussionInviteStatus(std::string("d1"), true, nullptr, nullptr);
    EXPECT_EQ(engine_.callsOf("invite status"), std::vector<std::string>{"invite status d1 0"});
    // An empty discussion id and an empty member list stop in the client. The one rename still
    // counted below is the earlier one for d1, and the "invite status" line above does not match
    // "invite d1".
    client_->setDiscussionName(std::string(""), std::string("x"), nullptr, nullptr);
    client_->addMemberToDiscussion(std::string("d1"), {}, nullptr, nullptr);
    EXPECT_EQ(engine_.callsOf("rename").size(), 1u);
    EXPECT_TRUE(engine_.callsOf("invite d1").empty());
}

// Adding members takes two round trips: the engine acknowledges the add, then the client fetches
// the discussion and hands that to the success block.
TEST_F(KWIMClientOperationsTest, AddedMembersAnswerWithTheFreshDiscussion) {
    std::shared_ptr<KWDiscussion> got;
    client_->addMemberToDiscussion(
        std::string("d1"), {"a", "b"}, [&](std::shared_ptr<KWDiscussion> d) { got = d; }, nullptr);
    // This acknowledges the add alone. The fetch is merely queued by it, which is why the engine
    // sees no discussion call until pump runs.
    engine_.answer(0);
    EXPECT_TRUE(engine_.callsOf("discussion").empty());  // fetched on the discussion queue
    pump();
    ASSERT_EQ(engine_.callsOf("discussion"), std::vector<std::string>{"discussion d1"});
    CDiscussionRecord r;
    r.discussionId.Assign("d1");
    // Member ids are stored in one string separated by newlines, so this record holds three.
    r.memberIds.Assign("a\nb\nc");
    engine_.discussions[0]->OnDiscussionInfo(&r, 1);
    engine_.discussions.clear();
    ASSERT_TRUE(got);
    // Three members come back although two were added, which shows that the answer is built from
    // the fetched record and not from the arguments.
    EXPECT_EQ(got->memberIdList.size(), 3u);
}

TEST_F(KWIMClientOperationsTest, NotificationStatusAsksTheServerWhenNothingIsStored) {
    // The start value -1 is neither on nor off, so the 0 checked at the end can come only from the
    // block.
    int on = -1;
    client_->getConversationNotificationStatus(
        1, std::string("t1"), [&](int v) { on = v; }, nullptr);
    ASSERT_EQ(engine_.bizAcks.size(), 1u);  // nothing stored: the server is asked
    // The first argument is the result, 0 for success, and the second the status. A status of 100
    // means blocked and becomes 0 for the caller.
    engine_.bizAcks[0]->OnBizAck(0, 100);
    engine_.bizAcks.clear();
    EXPECT_EQ(on, 0);  // blocked
}

TEST_F(KWIMClientOperationsTest, NotificationStatusIsAnsweredFromTheStoreWhenItKnows) {
    openStore();
    // The stored values are the ones the server uses: 100 for blocked and 1 for open. The number
    // before them is the conversation type, and a status is looked up by type and target together.
    storetest::AsOwner(CMessageStore::GetInstance(), &CStoreWriter::SetBlockPush, "blocked", 1, 100);
    storetest::AsOwner(CMessageStore::GetInstance(), &CStoreWriter::SetBlockPush, "open", 1, 1);
    storetest::AsOwner(CMessageStore::GetInstance(), &CStoreWriter::SetBlockPush, "d1", 2, 100);
    const struct {
        uint32_t type;
        const char* target;
        int on;
    } cases[] = {{1, "blocked", 0}, {1, "open", 1}, {2, "d1", 0}};
    for (auto& c : cases) {
        int on = -1;
        client_->getConversationNotificationStatus(
            c.type, std::string(c.target), [&](int v) { on = v; }, nullptr);
        EXPECT_EQ(on, c.on) << c.target;  // before returning
    }
    // A stored answer leaves the engine alone: no request was recorded and no listener is waiting.
    EXPECT_TRUE(engine_.callsOf("notification status").empty());
    EXPECT_TRUE(engine_.bizAcks.empty());
}

TEST_F(KWIMClientOperationsTest, FollowedPublicServicesComeFromTheStore) {
    EXPECT_FALSE(client_->getPublicServiceList());  // no store open
    openStore();
    auto& store = CMessageStore::GetInstance();
    storetest::AsOwner(store, &CStoreWriter::SavePublicService, "ps1", 7, 1, "http://p/1.png", "园所公告",
                       R"({"introduction":"每日通知","follow":true})");
    // Neither the missing portrait nor the unreadable extra text may cost the row: ps2 still
    // counts in the list and its name is still found below.
    storetest::AsOwner(store, &CStoreWriter::SavePublicService, "ps2", 8, 1, nullptr, "育儿", "not json");
    auto list = client_->getPublicServiceList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    // The order of the list is not part of the contract, so ps1 is looked up by its id.
    auto ps1 = (*list)[0]->publicServiceId == "ps1" ? (*list)[0] : (*list)[1];
    EXPECT_EQ(ps1->name, "园所公告");
    EXPECT_EQ(ps1->portraitUrl, "http://p/1.png");
    EXPECT_EQ(ps1->publicServiceType, 7u);
    EXPECT_EQ(ps1->introduction, "每日通知");
    EXPECT_TRUE(ps1->followed);

    std::vector<std::string> answers;
    // Profiles are answered from the store before the call returns, so no pump is needed. A
    // service that is not stored, such as ps9, gives error 0, and its absent success block is not
    // touched.
    client_->getPublicServiceProfile(
        std::string("ps2"), 8, [&](std::shared_ptr<KWPublicServiceProfile> p) { answers.push_back(*p->name); },
        [&](int code) { answers.push_back("error " + std::to_string(code)); });
    client_->getPublicServiceProfile(std::string("ps9"), 8, nullptr,
                                     [&](int code) { answers.push_back("error " + std::to_string(code)); });
    EXPECT_EQ(answers, (std::vector<std::string>{"育儿", "error 0"}));

    // The web page comes from the layer that installed its factory.
    EXPECT_FALSE(client_->getPublicServiceWebViewController("http://p/page"));
    std::string asked;
    KWIMClient::setPublicServiceWebViewFactory([&](const std::string& url) {
        asked = url;
        return std::make_shared<ui::ViewController>();
    });
    EXPECT_TRUE(client_->getPublicServiceWebViewController("http://p/page"));
    EXPECT_EQ(asked, "http://p/page");
    // The factory belongs to the class, not to this client, and the one installed here refers to
    // the local variable asked. Left in place, it would outlive that variable and reach into later
    // tests.
    KWIMClient::setPublicServiceWebViewFactory(nullptr);
}

// A search hands the engine a listener that owns the caller's blocks; without an
// engine nobody would answer or free it, so nothing is handed over and the blocks go.
TEST_F(KWIMClientOperationsTest, APublicServiceSearchWithoutAnEngineKeepsNothingWaiting) {
    // The round with an engine comes first and leaves its listener waiting, so the second round
    // must add nothing to it.
    for (bool made : {true, false}) {
        engine_.engineMade = made;
        auto owned = std::make_shared<int>(0);
        // Both blocks hold a copy of owned. Once the test drops its own, this weak pointer expires
        // exactly when no one keeps either block.
        std::weak_ptr<int> blocks = owned;
        client_->searchPublicServiceByType(
            8, 1, std::string("阳光"), [owned](auto) {}, [owned](int) {});
        owned.reset();
        // The size is 1 in both rounds: the first search put its listener there, and the second
        // handed none over.
        EXPECT_EQ(engine_.searches.size(), 1u) << made;
        EXPECT_EQ(blocks.expired(), !made) << made;
    }
    // One search was recorded for two calls. The type 8 the caller passed is not in it, since the
    // client translates its types into the engine's own.
    EXPECT_EQ(engine_.callsOf("search"), std::vector<std::string>{"search 阳光 2 1"});
}

// A success block of any form that keeps `owned` alive while something holds it.
struct Kept {
    std::shared_ptr<int> owned;
    void operator()(const auto&...) const {}
};

// The engine's entry points answer nothing without an engine, so every call that needs
// one answers 33001 itself (a send from its send queue) and keeps no blocks waiting.
TEST_F(KWIMClientOperationsTest, WithoutAnEngineServerCallsAnswerNoEngineAtOnce) {
    using Call = std::function<void(KWIMClient&, Kept, KWIMClient::ErrorBlock)>;
    const std::string id = "id1";
    const auto picture = gfx::Image::colorImage(gfx::Color(1, 0, 0, 1), {20, 10}, 1.0);
    // Each entry supplies the arguments and leaves both blocks to the loop below. The ids are
    // filled in and the member lists have an entry, because empty ones are turned away earlier and
    // would not get as far as the missing engine.
    const std::vector<std::pair<const char*, Call>> calls = {
        {"getUserInfo", [&](auto& c, auto k, auto e) { c.getUserInfo(id, k, e); }},
        {"setDiscussionName", [&](auto& c, auto k, auto e) { c.setDiscussionName(id, id, k, e); }},
        {"createDiscussion", [&](auto& c, auto k, auto e) { c.createDiscussion(id, {id}, k, e); }},
        {"addMemberToDiscussion", [&](auto& c, auto k, auto e) { c.addMemberToDiscussion(id, {id}, k, e); }},
        {"removeMemberFromDiscussion", [&](auto& c, auto k, auto e) { c.removeMemberFromDiscussion(id, id, k, e); }},
        {"quitDiscussion", [&](auto& c, auto k, auto e) { c.quitDiscussion(id, k, e); }},
        {"setDiscussionInviteStatus", [&](auto& c, auto k, auto e) { c.setDiscussionInviteStatus(id, true, k, e); }},
        {"getDiscussion", [&](auto& c, auto k, auto e) { c.getDiscussion(id, k, e); }},
        {"getConversationNotificationStatus",
         [&](auto& c, auto k, auto e) { c.getConversationNotificationStatus(1, id, k, e); }},
        {"setConversationNotificationStatus",
         [&](auto& c, auto k, auto e) { c.setConversationNotificationStatus(1, id, true, k, e); }},
        {"syncGroups", [&](auto& c, auto k, auto e) { c.syncGroups(std::vector<KWGroup>(1), k, e); }},
        {"joinGroup", [&](auto& c, auto k, auto e) { c.joinGroup(id, id, k, e); }},
        {"quitGroup", [&](auto& c, auto k, auto e) { c.quitGroup(id, k, e); }},
        {"joinChatRoom", [&](auto& c, auto k, auto e) { c.joinChatRoom(id, 10, k, e); }},
        {"quitChatRoom", [&](auto& c, auto k, auto e) { c.quitChatRoom(me_, id, k, e); }},
        {"addToBlacklist", [&](auto& c, auto k, auto e) { c.addToBlacklist(id, k, e); }},
        {"removeFromBlacklist", [&](auto& c, auto k, auto e) { c.removeFromBlacklist(id, k, e); }},
        {"getBlacklistStatus", [&](auto& c, auto k, auto e) { c.getBlacklistStatus(id, k, e); }},
        {"getBlacklist", [&](auto& c, auto k, auto e) { c.getBlacklist(k, e); }},
        {"searchPublicServiceByType", [&](auto& c, auto k, auto e) { c.searchPublicServiceByType(8, 1, id, k, e); }},
        {"getUserData", [&](auto& c, auto k, auto e) { c.getUserData(k, e); }},
        {"syncUserData", [&](auto& c, auto k, auto e) { c.syncUserData(KWUserData(), k, e); }},
        {"uploadUserInfoWithName",
         [&](auto& c, auto k, auto e) { c.uploadUserInfoWithName(id, id, k, [e](int code, auto&) { e(code); }); }},
        {"downloadMediaFile", [&](auto& c, auto k, auto e) { c.downloadMediaFile(1, id, 1, id, nullptr, k, e); }},
        {"sendMessage",
         [&](auto& c, auto k, auto e) {
             // A send's error block also carries the message id. The wrapper drops it and keeps a
             // copy of e, so a block left waiting still shows up through owned.
             c.sendMessage(me_, 1, id, KWTextMessage::messageWithContent("hi"), std::nullopt, std::nullopt, k,
                           [e](int code, int64_t) { e(code); });
         }},
        {"sendImageMessage",
         [&](auto& c, auto k, auto e) {
             c.sendImageMessage(me_, 1, id, KWImageMessage::messageWithImage(picture), std::nullopt, std::nullopt,
                                nullptr, k, [e](int code, int64_t) { e(code); });
         }},
    };
    engine_.engineMade = false;
    // Calls recorded during the setup do not count, so the total is compared with the one taken
    // here.
    const size_t before = engine_.calls.size();
    for (const auto& [name, call] : calls) {
        auto owned = std::make_shared<int>(0);
        std::weak_ptr<int> blocks = owned;
        std::vector<int> errors;
        // The success and the error block share owned, so either of them being kept is enough to
        // fail the check below.
        call(*client_, Kept{owned}, [&errors, owned](int code) { errors.push_back(code); });
        pump();  // sends go out on the send queue
        // The test's own reference has to go before the check, or the weak pointer could not
        // expire whatever the client did.
        owned.reset();
        // Comparing the whole list catches a call that reports its error twice as well as one that
        // stays silent.
        EXPECT_EQ(errors, std::vector<int>{33001}) << name;
        EXPECT_TRUE(blocks.expired()) << name << ": blocks kept by a listener nobody answers";
    }
    EXPECT_EQ(engine_.calls.size(), before);
}

TEST_F(KWIMClientOperationsTest, StatisticsArePassedOnAndOnlySystemNotificationsCountAsOpened) {
    auto& stats = device::StatisticsClient::shared();
    EXPECT_EQ(stats.appKey(), "key");  // started by init
    // The shared client may hold events from its start, and the list below is compared as a whole.
    stats.reset();
    client_->recordEvent("open", 2);
    client_->recordEvent("pay", base::Json{{"k", "v"}}, 1, 3.5);
    client_->recordLocation(39.9, 116.4);
    client_->recordUserDetails(base::Json{{"name", "x"}});
    // The cType decides whether an opening is counted: SYS and PH are, PR is not. Of n1 to n4,
    // therefore, n2 alone is missing from the list.
    client_->recordRemoteNotificationEvent(*base::parseJson(R"({"kw":{"cType":"SYS","id":"n1"}})"));
    client_->recordRemoteNotificationEvent(*base::parseJson(R"({"kw":{"cType":"PR","id":"n2"}})"));
    // Launch options carry the same payload one level down, under remoteNotification. Without that
    // key, as in the next call, no event is recorded.
    client_->recordLaunchOptionsEvent(*base::parseJson(R"({"remoteNotification":{"kw":{"cType":"PH","id":"n3"}}})"));
    client_->recordLaunchOptionsEvent(base::Json::object());
    ui::LocalNotification local;
    local.userInfo = *base::parseJson(R"({"kw":{"cType":"SYS","id":"n4"}})");
    client_->recordLocalNotificationEvent(local);
    std::vector<std::string> seen;
    for (auto& e : stats.events()) seen.push_back(e.kind + " " + e.key + " " + std::to_string(e.count));
    // Location and user details have neither key nor count, hence the two spaces and the 0.
    EXPECT_EQ(seen, (std::vector<std::string>{"event open 2", "event pay 1", "location  0", "userDetails  0",
                                              "openedNotification n1 1", "openedNotification n3 1",
                                              "openedNotification n4 1"}));
    EXPECT_EQ(stats.events()[1].sum, 3.5);
    EXPECT_EQ(stats.events()[1].detail["k"], "v");
    // The statistics client is shared by the whole process, so its events are cleared for the
    // tests that follow.
    stats.reset();
}

// Every event reaches the watch delegate, on the thread that raised it.
class WatchRecorder : public KWWatchKitStatusDelegate {
public:
    void notifyWatchKitConnectionStatusChanged(int status) override { add("status " + std::to_string(status)); }
    void notifyWatchKitSendMessage(std::shared_ptr<KWMessage> m) override { add("send " + *m->targetId); }
    void notifyWatchKitSendMessageCompletion(int64_t, int status) override { add("sent " + std::to_string(status)); }
    void notifyWatchKitUploadFileProgress(int progress, int64_t) override {
        add("progress " + std::to_string(progress));
    }
    void notifyWatchKitReceivedMessage(std::shared_ptr<KWMessage> m) override { add("received " + *m->objectName); }
    void notifyWatchKitDeleteMessages(const base::Json& ids) override { add("delete " + ids.dump()); }
    void notifyWatchKitClearMessages(uint32_t type, const std::string& t) override {
        add("clear " + std::to_string(type) + " " + t);
    }
    void notifyWatchKitClearUnReadStatus(uint32_t type, const std::string& t) override {
        add("unread " + std::to_string(type) + " " + t);
    }
    void notifyWatchKitClearConversations(const base::Json& types) override { add("conversations " + types.dump()); }
    void notifyWatchKitAddMemberToDiscussion(const std::string& id, const std::vector<std::string>& users) override {
        add("add " + id + " " + std::to_string(users.size()));
    }
    void notifyWatchKitQuitDiscussion(const std::string& id) override { add("quit " + id); }
    void notifyWatchKitDiscussionOperationCompletion(int operation, int status) override {
        add("operation " + std::to_string(operation) + " " + std::to_string(status));
    }
    void add(const std::string& what) {
        std::lock_guard lock(m);
        events.push_back(what);
    }
    // Hands over the events since the last call and leaves the list empty under the same lock, so
    // an event raised meanwhile lands either in this result or in the next and is not lost.
    std::vector<std::string> take() {
        std::lock_guard lock(m);
        return std::exchange(events, {});
    }
    // Guards events, since the delegate may be called from several threads.
    std::mutex m;
    std::vector<std::string> events;
};

TEST_F(KWIMClientOperationsTest, TheWatchDelegateHearsEveryEvent) {
    auto watch = std::make_shared<WatchRecorder>();
    client_->setWatchKitStatusDelegate(watch);
    connected("u1");
    // A lost link, 30011, reaches the watch as status -1, after the 0 of the successful connect.
    // The status of a connect still under way is not among the events.
    engine_.exceptionListener->OnException(30011, "socket disconnect.");
    pump();
    EXPECT_EQ(watch->take(), (std::vector<std::string>{"status 0", "status -1"}));

    client_->sendMessage(me_, 1, std::string("t1"), KWTextMessage::messageWithContent("hi"), std::nullopt, std::nullopt,
                         nullptr, nullptr);
    pump();
    // The engine's code 405 is passed on to the watch as it is.
    engine_.sends[0]->OnPublishAck(405);
    engine_.sends.clear();
    std::shared_ptr<KWUploadImageStatusListener> upload;
    // The status listener is handed out during the call itself, so upload is set when it returns.
    // The test then plays the uploader and reports 30 percent. The upload is not finished, so no
    // "sent" event follows "send t2".
    client_->sendImageMessage(
        me_, 1, std::string("t2"), KWImageMessage::messageWithImage(nullptr), std::nullopt, std::nullopt,
        [&](auto s) { upload = s; }, nullptr, nullptr, nullptr);
    upload->updateBlock(30);
    deliver("KW:TxtMsg", R"({"content":"x"})");
    EXPECT_EQ(watch->take(),
              (std::vector<std::string>{"send t1", "sent 405", "send t2", "progress 30", "received KW:TxtMsg"}));

    client_->deleteMessages(me_, base::Json::array({1}));
    client_->clearMessages(me_, 1, std::string("t1"));
    client_->clearMessagesUnreadStatus(me_, 1, std::string("t1"));
    client_->clearConversations(me_, base::Json::array({1, 2}));
    client_->addMemberToDiscussion(std::string("d1"), {"a", "b"}, nullptr, nullptr);
    // The add is reported even though the engine refuses it. The outcome comes as a second event
    // that carries the refusal code, 21406.
    engine_.answer(21406);
    EXPECT_EQ(watch->take(), (std::vector<std::string>{"delete [1]", "clear 1 t1", "unread 1 t1", "conversations [1,2]",
                                                       "add d1 2", "operation 100 21406"}));
    // The test still owns the recorder and can ask it after the client has let go. The same
    // clearMessages call gave "clear 1 t1" above and now gives nothing.
    client_->setWatchKitStatusDelegate(nullptr);
    client_->clearMessages(me_, 1, std::string("t1"));
    EXPECT_TRUE(watch->take().empty());
}

// These functions are static and work on the payload alone, so the test needs neither client nor
// engine.
TEST(KWIMClientPush, OnlySystemAndPhPayloadsGiveTheirExtension) {
    // Two things must hold: cType is SYS or PH, and ext is an object. The fourth case has the
    // right type but a string for ext, and the last has no kw part at all.
    const struct {
        const char* payload;
        bool found;
    } cases[] = {
        {R"({"kw":{"cType":"SYS","ext":{"a":1}}})", true},
        {R"({"kw":{"cType":"PH","ext":{"a":1}}})", true},
        {R"({"kw":{"cType":"PR","ext":{"a":1}}})", false},
        {R"({"kw":{"cType":"SYS","ext":"x"}})", false},
        {R"({"aps":{}})", false},
    };
    for (auto& c : cases) {
        auto ext = KWIMClient::getPushExtraFromRemoteNotification(*base::parseJson(c.payload));
        EXPECT_EQ(ext.has_value(), c.found) << c.payload;
        if (ext) {
            EXPECT_EQ((*ext)["a"], 1);
        }
        // The same payload wrapped as launch options must give the same verdict, so both entry
        // points are held to one table.
        auto launched =
            KWIMClient::getPushExtraFromLaunchOptions(base::Json{{"remoteNotification", *base::parseJson(c.payload)}});
        EXPECT_EQ(launched.has_value(), c.found) << c.payload;
    }
    // An ordinary launch has no notification in its options and gives no extension.
    EXPECT_FALSE(KWIMClient::getPushExtraFromLaunchOptions(base::Json::object()));
}

}  // namespace
