// The facade's server operations: the bounds on what reaches the engine, group sync in
// batches, discussions answered with their fresh state, notification states not stored
// asked of the server, and push payloads.
#include "messaging/client/ClientTestSupport.h"

#include "messaging/engine/CDiscussionRecord.h"

namespace {

class KWIMClientOperationsTest : public ClientFixture {};

TEST_F(KWIMClientOperationsTest, GroupsSyncThreeHundredAtATime) {
    std::vector<KWGroup> groups(650);
    for (size_t i = 0; i < groups.size(); ++i) groups[i].groupId = "g" + std::to_string(i);
    int done = 0;
    client_->syncGroups(groups, [&] { ++done; }, [&](int code) { ADD_FAILURE() << code; });
    EXPECT_EQ(engine_.callsOf("syncGroups"), std::vector<std::string>{"syncGroups 300"});
    engine_.answer(0);
    engine_.answer(0);
    EXPECT_EQ(done, 0);
    engine_.answer(0);
    EXPECT_EQ(engine_.callsOf("syncGroups"), (std::vector<std::string>{"syncGroups 300", "syncGroups 300", "syncGroups 50"}));
    EXPECT_EQ(done, 1);

    int code = 0;
    client_->syncGroupsWithMaxCount(300, std::vector<KWGroup>(301), nullptr, [&](int c) { code = c; });
    EXPECT_EQ(code, -1);
    KWGroup longId;
    longId.groupId = std::string(64, 'x');
    client_->syncGroupsWithMaxCount(300, {longId}, nullptr, [&](int c) { code = c - 1; });
    EXPECT_EQ(code, -2);
    client_->syncGroups({}, [&] { ++done; }, nullptr);
    EXPECT_EQ(done, 2);
}

TEST_F(KWIMClientOperationsTest, ArgumentsAreBoundedBeforeTheEngine) {
    client_->joinChatRoom(std::string("room"), 80, nullptr, nullptr);
    client_->joinChatRoom(std::string("room"), -5, nullptr, nullptr);
    EXPECT_EQ(engine_.callsOf("joinChatRoom"),
              (std::vector<std::string>{"joinChatRoom room 4 50", "joinChatRoom room 4 -1"}));
    // Forty characters, cut between characters, never inside one.
    std::string name;
    for (int i = 0; i < 41; ++i) name += "班";
    client_->setDiscussionName(std::string("d1"), name, nullptr, nullptr);
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "班";
    EXPECT_EQ(engine_.callsOf("rename"), std::vector<std::string>{"rename d1 " + forty});
    client_->setDiscussionInviteStatus(std::string("d1"), true, nullptr, nullptr);
    EXPECT_EQ(engine_.callsOf("invite status"), std::vector<std::string>{"invite status d1 0"});
    client_->setDiscussionName(std::string(""), std::string("x"), nullptr, nullptr);
    client_->addMemberToDiscussion(std::string("d1"), {}, nullptr, nullptr);
    EXPECT_EQ(engine_.callsOf("rename").size(), 1u);
    EXPECT_TRUE(engine_.callsOf("invite d1").empty());
}

TEST_F(KWIMClientOperationsTest, AddedMembersAnswerWithTheFreshDiscussion) {
    std::shared_ptr<KWDiscussion> got;
    client_->addMemberToDiscussion(std::string("d1"), {"a", "b"}, [&](std::shared_ptr<KWDiscussion> d) { got = d; },
                                   nullptr);
    engine_.answer(0);
    EXPECT_TRUE(engine_.callsOf("discussion").empty());  // fetched on the discussion queue
    pump();
    ASSERT_EQ(engine_.callsOf("discussion"), std::vector<std::string>{"discussion d1"});
    CDiscussionRecord r;
    r.discussionId.Assign("d1");
    r.memberIds.Assign("a\nb\nc");
    engine_.discussions[0]->OnDiscussionInfo(&r, 1);
    engine_.discussions.clear();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->memberIdList.size(), 3u);
}

TEST_F(KWIMClientOperationsTest, NotificationStatusAsksTheServerWhenNothingIsStored) {
    int on = -1;
    client_->getConversationNotificationStatus(1, std::string("t1"), [&](int v) { on = v; }, nullptr);
    ASSERT_EQ(engine_.bizAcks.size(), 1u);  // nothing stored: the server is asked
    engine_.bizAcks[0]->OnBizAck(0, 100);
    engine_.bizAcks.clear();
    EXPECT_EQ(on, 0);  // blocked
}

TEST(KWIMClientPush, OnlySystemAndPhPayloadsGiveTheirExtension) {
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
        if (ext) EXPECT_EQ((*ext)["a"], 1);
    }
}

}  // namespace
