/*
 * Tests the store's free functions against the process-wide CMessageStore, on a temporary folder,
 * a clock moved by hand and a fake engine. The fixture leaves the store closed, so a test that
 * needs it open calls OpenStore() first. Results are checked through the return values, through
 * the functions that read, and through raw SQL on the open file. The store outlives each test, so
 * the engine, the open file and the clock have to be put back afterwards.
 */
#include "messaging/store/KWStore.h"
#include "messaging/store/KWStoreSends.h"

#include <gtest/gtest.h>

#include <memory>

#include "messaging/store/CMessageStore.h"
#include "messaging/store/testing/StoreTestSupport.h"
#include "messaging/store/testing/StoreWrites.h"
#include "platform/base/Clock.h"
#include "messaging/store/testing/StoreTestAccess.h"

namespace {

// Stands in for the engine: the store's questions are answered from plain fields a test sets, and
// each StartRelation call is kept as "target/type", such as "peer2/1", so a test can count the
// calls as well as see their arguments.
class FakeEngine : public StoreEngineAccess {
public:
    bool IsConnected() override { return connected; }
    int64_t ClockOffset() override { return offset; }
    void StartRelation(const char* targetId, int32_t type) override {
        relations.push_back(std::string(targetId) + "/" + std::to_string(type));
    }
    bool connected = false;
    int64_t offset = 0;
    std::vector<std::string> relations;
};

class KWStoreTest : public ::testing::Test {
protected:
    // Leaves the store closed on purpose: the test of the failure values before any connect
    // depends on it.
    void SetUp() override {
        CMessageStore::GetInstance().SetClock(clock_);
        std::filesystem::create_directories(dir_.path() / "me");
    }
    // engine_ and clock_ end with the fixture while the store lives on, so it must let go of both
    // here. Otherwise the next test would start with this one's engine, file or clock.
    void TearDown() override {
        KWStoreSetEngineAccess(nullptr);
        CMessageStore::GetInstance().Close();
        CMessageStore::GetInstance().SetClock(base::systemClock());
    }
    // A failed ASSERT returns from this helper only; the calling test goes on and fails at its
    // later checks.
    void OpenStore() { ASSERT_EQ(CMessageStore::GetInstance().Open(dir_.str().c_str(), "me"), 1); }
    // A raw read of the file; a read through the store first has what was handed to it
    // written (the next holder of its mutex writes it).
    int64_t Int(const std::string& sql) {
        CMessageStore::GetInstance().TableExists("KWT_MESSAGE");
        return storetest::QueryInt(StoreTestAccess::RawHandle(CMessageStore::GetInstance()), sql);
    }

    // Counted in seconds, while stored times are in milliseconds: this start reads as
    // 1'700'000'000'000 there.
    base::ManualClock clock_{1'700'000'000.0};
    storetest::TempDir dir_;
    FakeEngine engine_;
    // Bound to the same user OpenStore() opens; a writer bound to anyone else has its writes
    // refused.
    const CBoundWriter me_ = StoreTestAccess::WriterFor("me");
};

TEST_F(KWStoreTest, BeforeAnyConnectEveryEntryPointAnswersWithItsFailureValue) {
    int32_t types[] = {1};
    int64_t ids[] = {1};
    CMessageRecord* messages = nullptr;
    CConversationRecord* conversations = nullptr;
    CConversationRecord conversation;
    CReceiptRecord* receipts = nullptr;
    CUserRecord* services = nullptr;
    CProfileRecord profile;
    CDiscussionRecord discussion;
    CDataBuffer draft;
    int count = 0;
    int value = 0;
    EXPECT_EQ(KWStoreGetTotalUnreadCount(), -1);
    EXPECT_EQ(KWStoreGetUnreadCount("peer", 1), -1);
    // By types the failure value is 0, which a caller cannot tell from "nothing unread"; the two
    // counts above answer -1.
    EXPECT_EQ(KWStoreGetUnreadCountByTypes(types, 1), 0);
    EXPECT_EQ(KWStoreSaveMessage("peer", 1, "KW:TxtMsg", "me", "{}", nullptr, nullptr, me_), -1);
    EXPECT_EQ(KWStoreGetHistoryMessages("peer", 1, -1, 20, &messages, &count), 0);
    EXPECT_EQ(KWStoreDeleteMessages(ids, 1, me_), 0);
    EXPECT_EQ(KWStoreClearMessages("peer", 1, me_), 0);
    EXPECT_EQ(KWStoreSetMessageExtra(1, "x", me_), 0);
    EXPECT_EQ(KWStoreSetReceivedStatus(1, 1, me_), 0);
    EXPECT_EQ(KWStoreSetSentStatus(1, 30, me_), 0);
    EXPECT_EQ(KWStoreSetMessageContent(1, "{}", me_), 0);
    EXPECT_EQ(KWStoreGetMessageSendTime(1), 0);
    EXPECT_EQ(KWStoreGetConversationList(types, 1, &conversations, &count), 0);
    EXPECT_EQ(KWStoreGetConversation("peer", 1, &conversation), 0);
    EXPECT_EQ(KWStoreRemoveConversation("peer", 1, me_), 0);
    EXPECT_EQ(KWStoreClearConversations(types, 1, me_), 0);
    EXPECT_EQ(KWStoreSetConversationTop("peer", 1, 1, me_), 0);
    EXPECT_EQ(KWStoreClearUnreadStatus("peer", 1, me_), 0);
    EXPECT_EQ(KWStoreGetDraft("peer", 1, &draft), 0);
    EXPECT_EQ(KWStoreSaveDraft("peer", 1, "", me_), 0);
    EXPECT_EQ(KWStoreGetDiscussion("d", 2, &discussion), 0);
    EXPECT_EQ(KWStoreRemoveDiscussionMembers("d", "u", me_), 0);
    EXPECT_EQ(KWStoreRenameDiscussion("d", "n", me_), 0);
    EXPECT_EQ(KWStoreGetBlockPush("peer", 1, &value), 0);
    EXPECT_EQ(KWStoreGetPublicServiceProfile("mp", 7, &profile), 0);
    EXPECT_EQ(KWStoreGetPublicServiceList(&services, &count), 0);
    EXPECT_EQ(KWStoreSaveReadReceipt("peer", 1, 5, "1", me_), 0);
    EXPECT_EQ(KWStoreGetPendingReceipts(&receipts, &count), 0);
    EXPECT_EQ(KWStoreMarkReceiptRead("peer", 1, 5, me_), 0);
}

TEST_F(KWStoreTest, MissingArgumentsStopTheCallOnAnOpenStore) {
    OpenStore();
    int32_t types[] = {1};
    int64_t ids[] = {1};
    CMessageRecord* messages = nullptr;
    CConversationRecord* conversations = nullptr;
    CProfileRecord profile;
    int count = 0;
    EXPECT_EQ(KWStoreSaveMessage(nullptr, 1, "KW:TxtMsg", "me", "{}", nullptr, nullptr, me_), -1);
    EXPECT_EQ(KWStoreGetHistoryMessages(nullptr, 1, -1, 20, &messages, &count), 0);
    EXPECT_EQ(KWStoreDeleteMessages(nullptr, 1, me_), 0);
    // The array is valid here and only its count is 0, so either one missing is enough to stop the
    // call.
    EXPECT_EQ(KWStoreDeleteMessages(ids, 0, me_), 0);
    EXPECT_EQ(KWStoreSetMessageExtra(0, "x", me_), 0);
    EXPECT_EQ(KWStoreSetSentStatus(-1, 30, me_), 0);
    EXPECT_EQ(KWStoreGetConversationList(nullptr, 1, &conversations, &count), 0);
    EXPECT_EQ(KWStoreGetConversationList(types, 0, &conversations, &count), 0);
    EXPECT_EQ(KWStoreClearConversations(types, 0, me_), 0);
    EXPECT_EQ(KWStoreGetUnreadCount(nullptr, 1), -1);
    EXPECT_EQ(KWStoreGetUnreadCountByTypes(types, 0), 0);
    EXPECT_EQ(KWStoreRemoveDiscussionMembers("d", nullptr, me_), 0);
    EXPECT_EQ(KWStoreRenameDiscussion("d", nullptr, me_), 0);
    for (int32_t type : {0, 9}) EXPECT_EQ(KWStoreGetPublicServiceProfile("mp", type, &profile), 0) << type;
    // The upper end of the accepted types, next to the refused 9. It answers 1 although the test
    // stored no profile, so 1 does not mean that one was found.
    EXPECT_EQ(KWStoreGetPublicServiceProfile("mp", 8, &profile), 1);
    // 0 and not -1 shows the store is open, so the failures above come from the arguments alone.
    EXPECT_EQ(KWStoreGetTotalUnreadCount(), 0);
}

TEST_F(KWStoreTest, SavedMessagesTakeTheirStatusAndClockFromTheEngine) {
    OpenStore();
    // Without an engine: failed, current time.
    int64_t alone = KWStoreSaveMessage("peer", 1, "KW:TxtMsg", "spoofed", "{\"n\":0}", "push", "data", me_);
    ASSERT_GT(alone, 0);
    EXPECT_EQ(Int("SELECT send_status FROM KWT_MESSAGE WHERE id = " + std::to_string(alone)), 20);

    KWStoreSetEngineAccess(&engine_);
    int64_t offline = KWStoreSaveMessage("peer2", 1, "KW:TxtMsg", "spoofed", "{\"n\":1}", nullptr, nullptr, me_);
    EXPECT_EQ(Int("SELECT send_status FROM KWT_MESSAGE WHERE id = " + std::to_string(offline)), 20);
    // Only the conversation first saved to with the engine set is reported; "peer" was saved to
    // before that and is absent.
    EXPECT_EQ(engine_.relations, (std::vector<std::string>{"peer2/1"}));

    engine_.connected = true;
    engine_.offset = 2500;
    clock_.advance(5);
    int64_t online = KWStoreSaveMessage("peer2", 1, "KW:TxtMsg", "spoofed", "{\"n\":2}", nullptr, nullptr, me_);
    EXPECT_EQ(Int("SELECT send_status FROM KWT_MESSAGE WHERE id = " + std::to_string(online)), 10);
    // The offset is taken off the local clock: 1'700'000'005'000 - 2500 gives 1'700'000'002'500.
    EXPECT_EQ(KWStoreGetMessageSendTime(online), 1'700'000'005'000LL - 2500);
    // All three saves passed "spoofed" as the sender, yet the rows carry the store's own user.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE sender_id = 'me'"), 3);
    EXPECT_EQ(engine_.relations.size(), 1u);  // the conversation existed already

    // The same content within one millisecond is a duplicate.
    EXPECT_EQ(KWStoreSaveMessage("peer2", 1, "KW:TxtMsg", "me", "{\"n\":2}", nullptr, nullptr, me_), -1);
}

TEST_F(KWStoreTest, ReadReceiptsAreSavedOnlyWhileConnected) {
    OpenStore();
    // The conversation exists before the refused call, so the count of 0 below comes from the
    // refusal and not from a missing row.
    WritesOf(CMessageStore::GetInstance()).CreateConversation("peer", 1);
    KWStoreSetEngineAccess(&engine_);
    EXPECT_EQ(KWStoreSaveReadReceipt("peer", 1, 99, "1", me_), 0);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_CONVERSATION WHERE extra_column4 = '1'"), 0);
    engine_.connected = true;
    EXPECT_EQ(KWStoreSaveReadReceipt("peer", 1, 99, "1", me_), 1);
    CReceiptRecord* receipts = nullptr;
    int count = 0;
    ASSERT_EQ(KWStoreGetPendingReceipts(&receipts, &count), 1);
    EXPECT_EQ(count, 1);
    // The array is allocated by the call and belongs to the caller.
    delete[] receipts;
}

TEST_F(KWStoreTest, DiscussionEntryPointsTakeOneMemberAndRenameTheConversationOfTheirOwnersFileOnly) {
    OpenStore();
    CDiscussionRecord d;
    d.name.Assign("Old");
    // Member ids are one text, split by newlines, and given out of order here: they read back
    // sorted.
    d.memberIds.Assign("b\na\nc");
    storetest::AsOwner(CMessageStore::GetInstance(), &CStoreWriter::SaveDiscussion, "D", d, 3);
    // A notice that came for the user before changes nothing in this user's file.
    EXPECT_EQ(KWStoreRemoveDiscussionMembers("D", "b", StoreTestAccess::WriterFor("before")), 0);
    EXPECT_EQ(KWStoreRenameDiscussion("D", "Theirs", StoreTestAccess::WriterFor("before")), 0);
    EXPECT_EQ(KWStoreRemoveDiscussionMembers("D", "c", me_), 1);
    EXPECT_EQ(KWStoreRenameDiscussion("D", "New", me_), 1);
    CDiscussionRecord read;
    ASSERT_EQ(KWStoreGetDiscussion("D", 3, &read), 1);
    // "b" is still listed, so the refused removal left the file alone, while "c" went with the
    // owner's call.
    EXPECT_STREQ(read.memberIds.GetData(), "a\nb");
    EXPECT_STREQ(read.name.GetData(), "New");
    CConversationRecord conversation;
    // Nothing in this test creates the conversation directly; it comes from the discussion calls,
    // and its title follows the rename.
    ASSERT_EQ(KWStoreGetConversation("D", 2, &conversation), 1);
    EXPECT_STREQ(conversation.title.GetData(), "New");
}

}  // namespace
