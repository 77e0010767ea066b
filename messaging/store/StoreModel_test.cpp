// A model-based test of the message store: thousands of seeded random operations run
// against the store and against a plain in-memory model, compared as they go, with the
// file reopened at intervals.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <random>
#include <set>
#include <tuple>

#include "messaging/store/CMessageStore.h"
#include "messaging/store/testing/StoreTestSupport.h"
#include "messaging/store/testing/StoreWrites.h"
#include "platform/base/Clock.h"
#include "messaging/store/testing/StoreTestAccess.h"

namespace {

// One row as the model expects it. readStatus and unreadFlag are separate on purpose:
// SetReceivedStatus changes the first and leaves the second, so a message can have readStatus 1
// and still count as unread. For unreadFlag, 0 means unread and 1 means counted as read.
struct ModelMessage {
    std::string target;
    int32_t type = 0;
    bool direction = false;
    std::string sender;
    std::string content;
    int64_t sendTime = 0;
    int readStatus = 0;
    int sendStatus = 0;
    int unreadFlag = 0;  // extra_column1
};

using ConversationKey = std::pair<std::string, int32_t>;

// Predicts what the store should hold after the same operations. Messages are keyed by the ids the
// store handed out, so the model never invents an id, and conversations are kept apart from
// messages because either can outlive the other.
class Model {
public:
    std::map<int64_t, ModelMessage> messages;
    std::set<ConversationKey> conversations;

    // Six fields make up a message's identity; statuses and the unread flag play no part.
    // SetSendResult can change sendTime, which changes what later inserts collide with, and
    // deleting a message frees its identity for storing again.
    bool IsDuplicate(const ModelMessage& m) const {
        for (const auto& [id, other] : messages)
            if (other.target == m.target && other.type == m.type && other.direction == m.direction &&
                other.sender == m.sender && other.content == m.content && other.sendTime == m.sendTime)
                return true;
        return false;
    }
    void Stored(int64_t id, const ModelMessage& m) {
        messages[id] = m;
        conversations.insert({m.target, m.type});
        // A group message (type 3) also brings up the shared group-list conversation.
        // RemoveConversation on one group leaves that shared entry in place.
        if (m.type == 3) conversations.insert({CMessageStore::kGroupListTargetId, 3});
    }
    // The two fields are tested independently, so a message with readStatus 2 and unreadFlag 0
    // keeps its 2 but stops being unread. RemoveConversation below and the ClearUnreadStatus
    // branch of the test follow different rules; do not merge the three.
    void MarkRead(const std::string& target, int32_t type) {
        for (auto& [id, m] : messages)
            if (m.target == target && m.type == type) {
                if (m.unreadFlag == 0) m.unreadFlag = 1;
                if (m.readStatus == 0) m.readStatus = 1;
            }
    }
    // Drops the conversation entry but keeps its messages. Here readStatus 0 is the condition for
    // both changes, so a message with readStatus 1 and unreadFlag 0 stays unread after the
    // removal.
    void RemoveConversation(const std::string& target, int32_t type) {
        conversations.erase({target, type});
        for (auto& [id, m] : messages)
            if (m.target == target && m.type == type && m.readStatus == 0) {
                m.unreadFlag = 1;
                m.readStatus = 1;
            }
    }
    int TotalUnread() const {
        int n = 0;
        // Types 4 and 5 are left out of the total, while Unread below counts whatever type it is
        // asked for.
        for (const auto& [id, m] : messages) n += m.unreadFlag == 0 && m.type != 4 && m.type != 5;
        return n;
    }
    int Unread(const std::string& target, int32_t type) const {
        int n = 0;
        for (const auto& [id, m] : messages) n += m.unreadFlag == 0 && m.target == target && m.type == type;
        return n;
    }
    // A conversation's messages newest first, as history pages list them.
    std::vector<int64_t> History(const std::string& target, int32_t type) const {
        std::vector<std::pair<int64_t, int64_t>> keyed;
        for (const auto& [id, m] : messages)
            if (m.target == target && m.type == type) keyed.push_back({m.sendTime, id});
        // Sorting through reverse iterators gives descending order by time, then by id. For (time,
        // id) pairs (1005, 7), (1005, 9) and (1003, 12) the result is 9, 7, 12, so messages
        // sharing a millisecond still have one fixed order.
        std::sort(keyed.rbegin(), keyed.rend());
        std::vector<int64_t> ids;
        for (const auto& k : keyed) ids.push_back(k.second);
        return ids;
    }
};

class StoreModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.path() / "me");
        ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
    }
    void TearDown() override { store_.Close(); }

    // Compares the raw message and conversation tables with the model, then the total unread count
    // through the store's own call. Its ASSERT macros return from this function alone, so callers
    // wrap it in ASSERT_NO_FATAL_FAILURE to stop the test.
    void CompareEverything(int step) {
        // The settings handed to the store are written by the next holder of its mutex;
        // a read through the store takes it before the raw reads below.
        store_.TableExists("KWT_MESSAGE");
        sqlite3* db = StoreTestAccess::RawHandle(store_);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT id, read_status, send_status, extra_column1, send_time, target_id, "
                                     "content FROM KWT_MESSAGE ORDER BY id",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        using Row = std::tuple<int, int, int, int64_t, std::string, std::string>;
        // Captures st by reference and so reads the current row. std::string needs a non-null
        // pointer here: target_id is NOT NULL in the schema, and the test gives every message some
        // content.
        auto text = [&](int column) {
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, column)));
        };
        std::map<int64_t, Row> stored;
        while (sqlite3_step(st) == SQLITE_ROW)
            stored[sqlite3_column_int64(st, 0)] = {sqlite3_column_int(st, 1),
                                                   sqlite3_column_int(st, 2),
                                                   sqlite3_column_int(st, 3),
                                                   sqlite3_column_int64(st, 4),
                                                   text(5),
                                                   text(6)};
        sqlite3_finalize(st);
        std::map<int64_t, Row> expected;
        // The field order must match the SELECT above. The first three are all ints, so swapping
        // two of them would still compile.
        for (const auto& [id, m] : model_.messages)
            expected[id] = {m.readStatus, m.sendStatus, m.unreadFlag, m.sendTime, m.target, m.content};
        ASSERT_EQ(stored, expected) << "after step " << step;

        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT target_id, category_id FROM KWT_CONVERSATION", -1, &st, nullptr),
                  SQLITE_OK);
        std::set<ConversationKey> conversations;
        while (sqlite3_step(st) == SQLITE_ROW)
            conversations.insert(
                {reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_int(st, 1)});
        sqlite3_finalize(st);
        ASSERT_EQ(conversations, model_.conversations) << "after step " << step;
        ASSERT_EQ(store_.GetTotalUnreadCount(), model_.TotalUnread()) << "after step " << step;
    }

    storetest::TempDir dir_;
    // Members are built in this order and destroyed in reverse: the clock has to exist before the
    // store that takes it, and the directory outlasts the store whose files lie in it.
    base::ManualClock clock_{1'700'000'000.0};
    CMessageStore store_{clock_};
    Model model_;
};

TEST_F(StoreModelTest, RandomOperationsMatchTheModel) {
    // The fixed seed makes each run draw the same sequence, so a failing step number can be
    // reproduced. Adding, removing or reordering a pick call changes everything drawn after it.
    std::mt19937 rng(20261214);
    // Gives 0 to n - 1. n must be above zero, since a remainder by zero is undefined; this is why
    // anyId tests for an empty model before drawing an index.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::vector<std::string> targets{"t0", "t1", "t2", "t3", "t4"};
    const std::vector<int32_t> types{1, 2, 3, 4};
    const std::vector<std::string> contents{"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"};

    auto anyId = [&]() -> int64_t {
        if (model_.messages.empty() || pick(10) == 0) return 100000 + pick(10);  // an id that does not exist
        auto it = model_.messages.begin();
        std::advance(it, pick(static_cast<int>(model_.messages.size())));
        return it->first;
    };

    // Starts above the 1000 to 1039 range used for single messages, so batch messages drawn from
    // here sort after those in history.
    int64_t laterTime = 2000;  // the next batch's send times start here
    const int kSteps = 4000;
    for (int step = 0; step < kSteps; ++step) {
        std::string target = targets[pick(static_cast<int>(targets.size()))];
        int32_t type = types[pick(static_cast<int>(types.size()))];
        int op = pick(100);
        // A received or an own message, sent at `sendTime`.
        auto newMessage = [&](const std::string& to, int32_t toType, int64_t sendTime) {
            ModelMessage m;
            m.target = to;
            m.type = toType;
            m.direction = pick(3) != 0;
            m.sender = m.direction ? "peer" + std::to_string(pick(2)) : "me";
            m.content = contents[pick(static_cast<int>(contents.size()))];
            m.sendTime = sendTime;
            m.sendStatus = m.direction ? 30 : (pick(2) ? 10 : 30);
            // The store is not passed this flag; it is the model's prediction of what the store
            // sets itself. Own messages and type 4 messages start as read, other received ones as
            // unread. readStatus stays 0 in either case.
            m.unreadFlag = (!m.direction || toType == 4) ? 1 : 0;
            return m;
        };
        // The highest id still held, as the map is ordered by id. If the newest messages were
        // deleted this falls back to an older id, so the checks using it set a lower bound for a
        // new id, not its exact value.
        auto newestId = [&] { return model_.messages.empty() ? int64_t{0} : model_.messages.rbegin()->first; };
        if (op < 34) {  // store a message
            // Narrow times: many shared milliseconds and duplicates.
            const ModelMessage m = newMessage(target, type, 1000 + pick(40));
            // Must be asked before Stored, or the message would match itself. A refused duplicate
            // leaves the model alone, so a store that revived a removed conversation for one would
            // fail the next full comparison.
            bool duplicate = model_.IsDuplicate(m);
            int64_t id = WritesOf(store_).InsertMessage(target.c_str(), type, "KW:TxtMsg", m.sender.c_str(),
                                                        m.content.c_str(), nullptr, nullptr, m.direction, 0,
                                                        m.sendStatus, 0, m.sendTime, 0, nullptr);
            if (duplicate) {
                ASSERT_EQ(id, -1) << "step " << step;
            } else {
                ASSERT_GT(id, newestId()) << "step " << step;
                model_.Stored(id, m);
            }
        } else if (op < 40) {  // store a pulled batch
            // Runs of messages to a few conversations, mostly sent after what their
            // conversations hold (sharing milliseconds among themselves), some among
            // the stored messages' times.
            std::vector<ModelMessage> batch(1 + size_t(pick(150)));
            std::string runTarget = target;
            int32_t runType = type;
            for (ModelMessage& m : batch) {
                // A new target and type are drawn about once in eight messages, which gives runs
                // averaging eight messages to one conversation.
                if (pick(8) == 0) {
                    runTarget = targets[pick(static_cast<int>(targets.size()))];
                    runType = types[pick(static_cast<int>(types.size()))];
                }
                m = newMessage(runTarget, runType, pick(4) ? laterTime + pick(30) : 1000 + pick(40));
            }
            // Equals the width of pick(30), so the windows of successive batches do not overlap:
            // 2000 to 2029, then 2030 to 2059.
            laterTime += 30;
            // The entries hold pointers into the strings of batch, which must therefore stay
            // unchanged until InsertMessages returns.
            std::vector<CMessageStore::NewMessage> insert(batch.size());
            for (size_t i = 0; i < batch.size(); ++i) {
                insert[i].targetId = batch[i].target.c_str();
                insert[i].conversationType = batch[i].type;
                insert[i].objectName = "KW:TxtMsg";
                insert[i].senderId = batch[i].sender.c_str();
                insert[i].content = batch[i].content.c_str();
                insert[i].direction = batch[i].direction;
                insert[i].sendStatus = batch[i].sendStatus;
                insert[i].sendTime = batch[i].sendTime;
            }
            std::vector<int64_t> ids;
            ASSERT_EQ(WritesAs(store_, "me").InsertMessages(insert, &ids, nullptr), 1) << "step " << step;
            // Replays the batch in order, updating the model as it goes, so duplicates inside the
            // batch are caught too: of two equal new messages the first must get an id and the
            // second -1. It also requires the new ids to rise along the batch.
            for (size_t i = 0; i < batch.size(); ++i) {
                if (model_.IsDuplicate(batch[i])) {
                    ASSERT_EQ(ids[i], -1) << "message " << i << " of the batch at step " << step;
                } else {
                    ASSERT_GT(ids[i], newestId()) << "message " << i << " of the batch at step " << step;
                    model_.Stored(ids[i], batch[i]);
                }
            }
        } else if (op < 55) {  // status changes
            // The id may be absent from the store. The calls below must still return 1, and the
            // model then stays unchanged.
            int64_t id = anyId();
            int status = std::vector<int>{10, 20, 30, 50}[pick(4)];
            auto it = model_.messages.find(id);
            switch (pick(3)) {
                case 0:
                    ASSERT_EQ(WritesOf(store_).SetSentStatus(id, status), 1);
                    if (it != model_.messages.end()) it->second.sendStatus = status;
                    break;
                case 1: {
                    int received = pick(3);
                    ASSERT_EQ(WritesOf(store_).SetReceivedStatus(id, received), 1);
                    if (it != model_.messages.end()) it->second.readStatus = received;
                    break;
                }
                default: {
                    int64_t time = pick(2) ? 0 : 1000 + pick(40);
                    ASSERT_EQ(WritesOf(store_).SetSendResult(id, time), 1);
                    if (it != model_.messages.end()) {
                        // Time 0 stands for a failed send: status 20 with the old send time kept.
                        // Another value gives status 30 and replaces the send time, which can move
                        // the message within its history.
                        it->second.sendStatus = time ? 30 : 20;
                        if (time) it->second.sendTime = time;
                    }
                    break;
                }
            }
        } else if (op < 65) {  // delete a few messages
            std::vector<int64_t> ids;
            // The list may contain the same id twice or an unknown one, and the call must still
            // return 1. Conversations stay in the model even when their last message goes.
            for (int i = 0, n = 1 + pick(3); i < n; ++i) ids.push_back(anyId());
            ASSERT_EQ(WritesOf(store_).DeleteMessages(ids.data(), static_cast<int>(ids.size())), 1);
            for (int64_t id : ids) model_.messages.erase(id);
        } else if (op < 80) {  // read marking through the history, checking pages
            std::vector<int64_t> expected = model_.History(target, type);
            int pageSize = 1 + pick(6);
            std::vector<int64_t> seen;
            int64_t oldest = -1;
            // The bound ends the loop if full pages keep coming. With a page size of 1 it admits
            // histories of up to 1000 messages, which matters when raising kSteps.
            for (int guard = 0; guard < 1000; ++guard) {
                CMessageRecord* page = nullptr;
                int count = 0;
                ASSERT_EQ(store_.GetHistoryMessages(target.c_str(), type, oldest, pageSize, &page, &count), 1);
                for (int i = 0; i < count; ++i) seen.push_back(page[i].messageId);
                // The last id on a page is the cursor for the next, older page; -1 asks for the
                // newest. It has to be read before the array is freed.
                if (count) oldest = page[count - 1].messageId;
                delete[] page;
                if (oldest == -1) {
                    model_.MarkRead(target, type);
                    break;
                }
                // The first page request marks the whole conversation read, including messages on
                // pages not yet fetched.
                if (guard == 0) model_.MarkRead(target, type);
                // A short page is the last one. Six messages at page size 3 take three requests,
                // returning 3, 3 and 0.
                if (count < pageSize) break;
            }
            ASSERT_EQ(seen, expected) << "history of " << target << "/" << type << " at step " << step;
        } else if (op < 85) {
            ASSERT_EQ(WritesOf(store_).ClearUnreadStatus(target.c_str(), type), 1);
            for (auto& [id, m] : model_.messages)
                if (m.target == target && m.type == type) {
                    // This test must come before readStatus is raised to 1, or messages that had 0
                    // would be missed. Those already at 1 keep their unreadFlag, so one with flag
                    // 0 remains unread.
                    if (m.readStatus > 1 || m.readStatus == 0) m.unreadFlag = 1;
                    if (m.readStatus == 0) m.readStatus = 1;
                }
        } else if (op < 93) {  // conversation removal
            ASSERT_EQ(WritesOf(store_).RemoveConversation(target.c_str(), type), 1);
            model_.RemoveConversation(target, type);
        } else {
            ASSERT_EQ(store_.GetUnreadCount(target.c_str(), type), model_.Unread(target, type)) << "step " << step;
        }

        // Runs before the comparison below, so steps such as 999 and 1999, where both are due,
        // check the tables straight after a reopen.
        if (step % 500 == 499) {  // reopen: messages still sending become failed
            ASSERT_EQ(store_.Close(), 1);
            ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
            for (auto& [id, m] : model_.messages)
                if (m.sendStatus == 10) m.sendStatus = 20;
        }
        if (step % 200 == 199) {
            ASSERT_NO_FATAL_FAILURE(CompareEverything(step));
        }
    }
    // Covers any steps after the last periodic comparison if kSteps stops being a multiple of 200.
    ASSERT_NO_FATAL_FAILURE(CompareEverything(kSteps));
    EXPECT_GT(model_.messages.size(), 50u);  // the run kept a sizeable store
}

}  // namespace
