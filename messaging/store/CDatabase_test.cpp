/*
 * Runs CDatabase over store files in a temporary directory and checks what it leaves on disk. The
 * store files are either built from SQL fixtures or made by CMessageStore, and the calls under
 * test then upgrade or search them. Results are read back through a separate Db handle, after
 * Close where the test opened the file itself, so the checks see what reached the file and not the
 * state of the upgrading handle. The fixed clock shared by CDatabase and CMessageStore makes the
 * written times exact, so a time also tells whether a row was rewritten or kept.
 */
#include "messaging/store/CDatabase.h"

#include <gtest/gtest.h>

#include <memory>

#include "messaging/store/CMessageStore.h"
#include "messaging/store/testing/StoreTestSupport.h"
#include "messaging/store/testing/StoreWrites.h"
#include "platform/base/testing/InstantSleepClock.h"
#include "messaging/store/testing/StoreTestAccess.h"

namespace fs = std::filesystem;
using storetest::BuildFixture;
using storetest::Db;

namespace {

constexpr int64_t kUpgradeMs = 1'700'000'000'000LL;  // the clock below, in whole seconds

class DatabaseTest : public ::testing::Test {
protected:
    // Same layout as UpgradeAll and CMessageStore use: a directory per user with the store in a
    // file named "storage".
    fs::path StoreFile(const std::string& user) { return dir_.path() / user / "storage"; }
    // The extra half second shows that written times are cut to whole seconds: 1,700,000,000.5 s
    // must give 1,700,000,000,000 ms, not one ending in 500.
    base::InstantSleepClock clock_{1'700'000'000.5};
    storetest::TempDir dir_;
};

// Only what depends on the starting schema is listed here; the other expectations in the test hold
// for all the fixtures alike.
struct UpgradeCase {
    const char* fixture;
    bool sessionKept;          // session rows survive only from "1.1000" on
    // Either the clock's time, stamped by the upgrade, or the fixture's own 1400000000500 carried
    // over.
    int64_t conversationTime;  // last_time after the upgrade
};

class UpgradeTest : public DatabaseTest, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(UpgradeTest, CarriesTheFileToTheNewestSchemaKeepingItsRows) {
    const UpgradeCase& c = GetParam();
    fs::path file = StoreFile("me");
    ASSERT_TRUE(BuildFixture(file, c.fixture));

    CDatabase database(clock_);
    ASSERT_EQ(database.Open(file.string()), 1);
    ASSERT_EQ(database.Upgrade("1.2000"), 1);
    EXPECT_EQ(database.ReadVersion(), "1.2000");
    database.Close();

    Db db(file);
    EXPECT_EQ(db.Text("SELECT database_version || '/' || sdk_version || '/' || create_time FROM KWT_VERSION"),
              "1.2000/2000/" + std::to_string(kUpgradeMs));
    // The new version has to replace the old row; a second row would leave the file's version
    // ambiguous.
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM KWT_VERSION"), 1);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'kwt_mi'"), 1);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%_back'"), 0);

    // Ids 5 and 9 must survive with their gap, not be renumbered. IFNULL is needed because joining
    // a NULL with || gives NULL, which group_concat skips, so message 9 would vanish from the
    // result.
    EXPECT_EQ(db.Text("SELECT group_concat(id || ':' || clazz_name || ':' || sender_id || ':' || content || ':' || "
                      "IFNULL(extra_content, '-'), '|') FROM (SELECT * FROM KWT_MESSAGE ORDER BY id)"),
              "5:KW:TxtMsg:peer:{\"content\":\"hello\"}:x5|9:KW:TxtMsg:me:{\"content\":\"back\"}:-");
    EXPECT_EQ(
        db.Text("SELECT user_name || '/' || category_id || '/' || portrait_url FROM KWT_USER WHERE user_id = 'peer'"),
        "Peer/1/http://p/peer.png");
    EXPECT_EQ(db.Text("SELECT group_name || '/' || category_id || '/' || member_count || '/' || member_ids "
                      "FROM KWT_GROUP WHERE group_id = 'g1'"),
              "Group One/3/2/me\npeer");
    EXPECT_EQ(db.Text("SELECT conversation_title || '/' || draft_message || '/' || is_top || '/' || last_time "
                      "FROM KWT_CONVERSATION WHERE target_id = 'peer' AND category_id = 1"),
              "Peer/half a sentence/1/" + std::to_string(c.conversationTime));
    EXPECT_EQ(db.Int("SELECT sync_time FROM KWT_SYNC WHERE user_id = 'me'"), 1400000000800);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM KWT_MEMBER"), 1);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM KWT_SESSION"), c.sessionKept ? 1 : 0);

    // The upgraded file serves the live store: ids continue after the kept ones.
    CMessageStore store(clock_);
    ASSERT_EQ(store.Open(dir_.str().c_str(), "me"), 1);
    // The highest kept id is 9, so the next one is 10.
    EXPECT_EQ(WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "peer", "{}", nullptr, nullptr, true, 0, 30, 0, 1,
                                            0, nullptr),
              10);
    int32_t types[] = {1};
    CConversationRecord* rows = nullptr;
    int count = 0;
    ASSERT_EQ(store.GetConversationList(types, 1, &rows, &count), 1);
    // The insert has to join the upgraded conversation with "peer", not start a second one.
    EXPECT_EQ(count, 1);
    // Its counts were made from its messages when the store opened it.
    EXPECT_EQ(rows[0].latestMessage.messageId, 10);
    // The expected count is taken from the message rows themselves, so it holds whichever schema
    // the file started from.
    EXPECT_EQ(rows[0].unreadCount, storetest::QueryInt(StoreTestAccess::RawHandle(store),
                                                       "SELECT COUNT(*) FROM KWT_MESSAGE WHERE target_id = 'peer' "
                                                       "AND category_id = 1 AND extra_column1 = 0"));
    // The list is handed over as an array that the caller frees.
    delete[] rows;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, UpgradeTest,
                         ::testing::Values(UpgradeCase{"store_pre_version.sql", false, kUpgradeMs},
                                           UpgradeCase{"store_1_0100.sql", false, kUpgradeMs},
                                           UpgradeCase{"store_1_0200.sql", false, kUpgradeMs},
                                           UpgradeCase{"store_1_0300.sql", false, 1400000000500},
                                           UpgradeCase{"store_1_1000.sql", true, 1400000000500},
                                           UpgradeCase{"store_interrupted.sql", false, kUpgradeMs}),
                         [](const auto& info) {
                             std::string name = info.param.fixture;
                             // Drops the 6 characters of "store_" and the 4 of ".sql":
                             // "store_1_0100.sql" has 16, so 6 are kept, "1_0100". GoogleTest
                             // takes only letters, digits and underscores in these names.
                             name = name.substr(6, name.size() - 10);
                             for (char& ch : name)
                                 if (ch == '.') ch = '_';
                             return name;
                         });

TEST_F(DatabaseTest, AFailedStepLeavesTheFileAtItsLastGoodVersion) {
    fs::path file = StoreFile("me");
    ASSERT_TRUE(BuildFixture(file, "store_1_0200.sql"));
    {
        // The inner scope closes this handle before CDatabase opens the same file.
        Db db(file);
        db.Int("DROP TABLE KWT_USER");  // the step to "1.0300" cannot rename it
    }
    CDatabase database(clock_);
    ASSERT_EQ(database.Open(file.string()), 1);
    EXPECT_EQ(database.Upgrade("1.2000"), 0);
    database.Close();

    Db db(file);
    EXPECT_EQ(db.Text("SELECT database_version FROM KWT_VERSION"), "1.0200");
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%_back'"), 0);
    // A completed upgrade of this fixture stamps the clock's time here, so the old value shows
    // that the conversation rows were left untouched too.
    EXPECT_EQ(db.Int("SELECT last_time FROM KWT_CONVERSATION"), 1400000000500);
}

TEST_F(DatabaseTest, AFileAtTheTargetIsLeftAlone) {
    {
        fs::create_directories(dir_.path() / "me");
        CMessageStore store(clock_);
        ASSERT_EQ(store.Open(dir_.str().c_str(), "me"), 1);
    }
    // Moved on after the store was made, so a version row written again would carry a later
    // create_time than the one checked below.
    clock_.set(1'800'000'000.0);
    CDatabase database(clock_);
    ASSERT_EQ(database.Open(StoreFile("me").string()), 1);
    EXPECT_EQ(database.Upgrade("1.2000"), 1);
    database.Close();
    Db db(StoreFile("me"));
    EXPECT_EQ(db.Int("SELECT create_time FROM KWT_VERSION"), kUpgradeMs);
}

TEST_F(DatabaseTest, UpgradeAllAndFindUserBySessionVisitOnlyUserFoldersWithAStore) {
    ASSERT_TRUE(BuildFixture(StoreFile("alice"), "store_pre_version.sql"));
    ASSERT_TRUE(BuildFixture(StoreFile("bob"), "store_1_0300.sql"));
    fs::create_directories(dir_.path() / "carol");                   // no store file
    fs::create_directories(dir_.path() / "dave" / "storage" / "x");  // "storage" is a folder

    CDatabase database(clock_);
    database.UpgradeAll(dir_.str(), "1.2000");
    for (const char* user : {"alice", "bob"}) {
        Db db(StoreFile(user));
        EXPECT_EQ(db.Text("SELECT database_version FROM KWT_VERSION"), "1.2000") << user;
    }
    // Looking for carol's store must not create one.
    EXPECT_FALSE(fs::exists(dir_.path() / "carol" / "storage"));

    {
        CMessageStore store(clock_);
        ASSERT_EQ(store.Open(dir_.str().c_str(), "bob"), 1);
        ASSERT_EQ(WritesOf(store).SaveSession("digest-of-bob"), 1);
        // Opening the same object for another user moves it from bob's file to alice's. The scope
        // then ends the store before CDatabase reads the files.
        ASSERT_EQ(store.Open(dir_.str().c_str(), "alice"), 1);
        ASSERT_EQ(WritesOf(store).SaveSession("digest-of-alice"), 1);
    }
    EXPECT_EQ(database.FindUserBySession(dir_.str(), "digest-of-bob"), "bob");
    EXPECT_EQ(database.FindUserBySession(dir_.str(), "digest-of-alice"), "alice");
    EXPECT_EQ(database.FindUserBySession(dir_.str(), "digest-of-nobody"), "");
    // The id has to be compared as a plain value: pasted into the SQL text, its quotes would make
    // the condition true for any row and return a user.
    EXPECT_EQ(database.FindUserBySession(dir_.str(), "' OR '1'='1"), "");
    // A folder that does not exist gives the same empty answer as an unknown id.
    EXPECT_EQ(database.FindUserBySession((dir_.path() / "missing").string(), "digest-of-bob"), "");
}

}  // namespace
