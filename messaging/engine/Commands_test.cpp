// Every command against the stand-in messaging service over loopback, through the
// real channel: the request each one sends (topic, target, QoS, payload fields), how
// it reads the reply, what it writes into the store and what reaches its listener,
// and the server's verdicts on failure.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "messaging/engine/AccountCommands.h"
#include "messaging/engine/CommandArgs.h"
#include "messaging/engine/EngineCommands.h"
#include "messaging/store/testing/StoreWrites.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/engine/EngineUtilities.h"
#include "messaging/engine/testing/CommandTestHarness.h"
#include "messaging/store/testing/StoreTestSupport.h"
#include "messaging/engine/GroupCommands.h"
#include "messaging/wire/KmtpProtocol.h"
#include "messaging/wire/Md5.h"
#include "messaging/engine/MessageCommands.h"
#include "platform/base/testing/TestDir.h"
#include "messaging/store/testing/StoreTestAccess.h"

namespace {

using Calls = std::vector<std::string>;
using standin::MessagingService;

// Pushes the channel hands to the engine (plain function hook, so process-wide).
struct PushLog {
    // Taken by the hook for each append and by WaitForPush for each look, because pushes arrive
    // while a test is polling the log.
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> pushes;  // topic, target
} pushLog;

// A plain function has no object to write into, which is why the log is a global. It keeps the
// topic and the target and drops the rest, since the tests ask just whether a push on some topic
// came.
void RecordCommandPush(ChannelHandle, const std::string& topic, const std::string& target, int, int,
                       const unsigned char*, size_t, Kestwin::ICallback*) {
    std::lock_guard<std::mutex> guard(pushLog.lock);
    pushLog.pushes.emplace_back(topic, target);
}

// A test fills an argument holder, launches a command through the loopback and then waits: on a
// CommandRecorder when the command has a listener, otherwise on an engine counter or on the
// requests the service recorded. Commands finish asynchronously, so an expectation placed before
// its wait would race with the answer.
class CommandsTest : public ::testing::Test {
protected:
    static constexpr const char* kUser = "parent-1";

    // processStore: the engine's store is the process's (TestCommandEngine).
    explicit CommandsTest(bool processStore = false) : loop_(processStore) {}

    void SetUp() override {
        {
            // The log outlives a single test. An "s_ntf" left by an earlier one would satisfy
            // WaitForPush at once, so it is emptied before the channel starts.
            std::lock_guard<std::mutex> guard(pushLog.lock);
            pushLog.pushes.clear();
        }
        // A fixed server time lets tests compare exact values, such as the send time written into
        // the store after an acknowledgement. It is set before Start, so that nothing is stamped
        // with another time.
        loop_.messaging.SetTimeSource([] { return int64_t{1'700'000'000'042}; });
        ASSERT_TRUE(loop_.Start(dir_.path(), kUser));
        ChannelSetPublishHook(&RecordCommandPush);
        loop_.service.AddProfile(kUser, "Mum", "");
    }
    // GoogleTest runs this even when the assertion in SetUp failed, so Stop may follow a Start
    // that did not succeed.
    void TearDown() override { loop_.Stop(); }

    TestCommandEngine& Engine() { return loop_.engine; }
    CMessageStore& Store() { return loop_.engine.store; }
    // The holder must come from `new` and must not be touched after the launch. Null is passed for
    // the commands that take no arguments, such as the message pull and the public service pull.
    template <typename C>
    void Launch(CCommandArgs* args) {
        LaunchCommand<C>(loop_.engine, args);
    }
    std::vector<standin::ReceivedFrame> Requests(const std::string& topic) { return loop_.Requests(topic); }
    // The last request on a topic decoded as type.
    Kestwin::PbcReadMessage LastRequest(const std::string& topic, const std::string& type) {
        auto frames = Requests(topic);
        // With no request on the topic an empty payload is decoded, so a test fails on the field
        // it expected instead of calling back() on an empty vector.
        return CommandLoopback::Decode(type, frames.empty() ? std::string() : frames.back().payload);
    }
    bool WaitForPush(const std::string& topic) {
        // Searches the whole log on each poll, so a push that came before this call counts too.
        // The lock is released between polls, or the hook could not add the push being waited for.
        return WaitUntil([&] {
            std::lock_guard<std::mutex> guard(pushLog.lock);
            for (auto& p : pushLog.pushes)
                if (p.first == topic) return true;
            return false;
        });
    }
    // Has the service hold `count` counted texts of teacher-2 for the user ("m0" on, sent
    // at ...100 on); the last of them.
    MessagingService::Message DeliverFromTeacher(int count) {
        MessagingService::Message m;
        m.fromUserId = "teacher-2";
        m.type = 1;
        m.classname = "KW:TxtMsg";
        // The two bits together make a text that is stored and counted as unread. The pull test
        // sends one with 16 alone, which is stored and leaves the unread count at 0.
        m.status = 16 | 32;
        for (int i = 0; i < count; ++i) {
            m.content = "{\"content\":\"m" + std::to_string(i) + "\"}";
            // Times rise by one with each message: a count of 3 gives ...100, ...101 and ...102,
            // so the pull marker ends at ...102.
            m.dataTime = 1'700'000'000'100 + i;
            loop_.service.Deliver(kUser, m);
        }
        // The last message is returned whole, so that a caller can deliver the very same one again
        // as a duplicate or change a few fields and send another.
        return m;
    }
    // Puts the row in the store directly, as it stands before a send, and returns its id. That id
    // goes into CMessageArgs, which is how the command finds the row to update when the verdict
    // arrives.
    int64_t SaveOutgoing(const char* target, int32_t type, const char* content) {
        bool created = false;
        return WritesOf(Store()).InsertMessage(target, type, "KW:TxtMsg", kUser, content, nullptr, nullptr, false, 0,
                                               10, 0, 0, 0, &created);
    }
    // Gives -1 when the conversation holds no message. Callers have one message in the
    // conversation at that point, so it does not matter which record comes first. The tests expect
    // 30 after an acknowledgement and 20 after a refusal.
    int SentStatusOf(const char* target, int32_t type) {
        CMessageRecord* records = nullptr;
        int n = 0;
        Store().GetHistoryMessages(target, type, -1, 10, &records, &n);
        int status = n > 0 ? records[0].sendStatus : -1;
        // The store hands over an array the caller has to free, also when the status has already
        // been read from it.
        delete[] records;
        return status;
    }
    // Answers come back in order on the one connection: once a later request is
    // answered, every earlier one has been handled.
    void Barrier() {
        // The user data download is a good marker because it writes nothing into the store. Any
        // outcome will do, success or error, so just the number of calls is checked. A failed
        // ASSERT here leaves this helper alone; the calling test is marked failed but runs on.
        CommandRecorder rec;
        auto* a = new CDownloadUserDataArgs;
        a->listener = &rec;
        Launch<CDownloadUserDataCommand>(a);
        ASSERT_EQ(rec.Wait().size(), 1u);
    }
    // Copies the ids out before the array is freed, so the result stays valid whatever the store
    // does next.
    std::vector<std::string> ServiceIds() {
        CUserRecord* records = nullptr;
        int n = 0;
        Store().GetPublicServiceList(&records, &n);
        std::vector<std::string> ids;
        for (int i = 0; i < n; ++i) ids.push_back(records[i].id.ToString());
        delete[] records;
        return ids;
    }

    // The owner-switch table (below).
    void EveryCommandWriteLeavesTheNextUsersFileAlone();

    // Members are destroyed in reverse order, so the directory has to be declared before the
    // loopback: it then outlives the engine whose store files lie in it.
    base::TestDir dir_;
    CommandLoopback loop_;
};

// The same tests on an engine whose store is the process's: a writer a command made
// there for whoever is signed in (as the chat session's maker makes them) would write
// into the next user's file, where one bound to the harness's own store would not.
class CommandsOnTheProcessStoreTest : public CommandsTest {
protected:
    CommandsOnTheProcessStoreTest() : CommandsTest(true) {}
};

// ---- messages ----

TEST_F(CommandsTest, SendPublishesTheMessageMarksItSentAndTheTeacherAnswers) {
    int64_t id = SaveOutgoing(CommandLoopback::kTeacherId, 1, "{\"content\":\"hi\"}");
    // The command needs a real row to mark; with id 0 the checks of send time and status below
    // would have nothing to look at.
    ASSERT_GT(id, 0);
    CommandRecorder rec;
    Launch<CMessageCommand>(new CMessageArgs(CommandLoopback::kTeacherId, 1, 3, "KW:TxtMsg", "{\"content\":\"hi\"}",
                                             "new message", nullptr, id, 3, &rec));
    EXPECT_EQ(rec.Wait(), Calls{"ack 0"});

    // The topic is the private base with "P" added, because transfer type 3 is neither 1 nor 2.
    // The same choice leaves QoS at 1.
    auto sends = Requests("ppMsgP");
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].type, Kestwin::KMTP_PUBLISH);
    EXPECT_EQ(sends[0].targetId, CommandLoopback::kTeacherId);
    EXPECT_EQ(sends[0].qos, 1);
    auto up = CommandLoopback::Decode("UpStreamMessage", sends[0].payload);
    EXPECT_EQ(up.String("classname"), "KW:TxtMsg");
    EXPECT_EQ(up.Integer("sessionId"), 3);
    EXPECT_EQ(up.String("content"), "{\"content\":\"hi\"}");
    EXPECT_EQ(up.String("pushText"), "new message");
    EXPECT_EQ(up.Size("appData"), 0);  // empty push data is left out

    // Sent at the server's time; the clock offset follows it.
    EXPECT_EQ(Store().GetMessageSendTime(id), 1'700'000'000'042);
    EXPECT_EQ(SentStatusOf(CommandLoopback::kTeacherId, 1), 30);
    EXPECT_TRUE(Engine().offsetSet);
    // The offset is the local clock minus the server's time, so subtracting it from a local time
    // gives the server's.
    EXPECT_EQ(Engine().clockOffset, Kestwin::NowMs(loop_.engine.clock) - 1'700'000'000'042);

    // The teacher's answer is announced, then pulled, stored and delivered.
    ASSERT_TRUE(WaitForPush("s_ntf"));
    Launch<CSyncMessageCommand>(nullptr);
    // The drain comes at the end of a pull, so once it is counted the delivered list and the
    // marker are complete and can be read.
    ASSERT_TRUE(WaitUntil([&] { return Engine().drains.load() == 1; }));
    auto delivered = Engine().Delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].senderId.View(), CommandLoopback::kTeacherId);
    EXPECT_EQ(delivered[0].content.View(), MessagingService::kTeacherReply);
    EXPECT_GT(delivered[0].messageId, 0);
    // The number beside each delivered record tells how many of the batch are still to come; a
    // lone message gets 0.
    EXPECT_EQ(Engine().DeliveredLeft(), std::vector<int>{0});
    EXPECT_FALSE(Engine().syncRunning.load());
    auto pull = LastRequest("pullMsg", "SyncRequestMsg");
    // Nothing has been pulled before, so the request starts from 0. Once the batch is stored, the
    // marker takes the time of the message just delivered, and the next pull would start there.
    EXPECT_EQ(pull.Integer("syncTime"), 0);
    // Checks that the field is present once, not what it holds.
    EXPECT_EQ(pull.Size("ispolling"), 1);
    int64_t syncTime = 0;
    Store().GetSyncTime(&syncTime);
    EXPECT_EQ(syncTime, delivered[0].sendTime);
}

TEST_F(CommandsTest, ServerVerdictsOnASendReachTheListenerAndFailTheMessage) {
    // The discussion's conversation is made up front so that there is a row to carry the refusal
    // flag.
    WritesOf(Store()).CreateConversation("d1", 2);
    struct Case {
        const char* target;
        int32_t type;
        uint16_t verdict;
        int flag;  // the conversation's flag column afterwards
    };
    // All six refusals fail the message with status 20, but kNotInDiscussion alone leaves its code
    // on the conversation. The other rows check that an ordinary refusal leaves the flag at 0.
    const Case cases[] = {
        {"u405", 1, 405, 0},     {"d1", 2, ResultCode::kNotInDiscussion, ResultCode::kNotInDiscussion},
        {"u21406", 1, 21406, 0}, {"g22406", 3, 22406, 0},
        {"g22408", 3, 22408, 0}, {"r23406", 4, 23406, 0},
    };
    for (const Case& c : cases) {
        // Verdicts are kept by target and each row has its own target, so one row's refusal cannot
        // decide another's.
        loop_.service.SetSendVerdict(c.target, c.verdict);
        int64_t id = SaveOutgoing(c.target, c.type, "{\"content\":\"x\"}");
        CommandRecorder rec;
        Launch<CMessageCommand>(
            new CMessageArgs(c.target, c.type, 3, "KW:TxtMsg", "{\"content\":\"x\"}", nullptr, nullptr, id, 3, &rec));
        EXPECT_EQ(rec.Wait(), Calls{"ack " + std::to_string(c.verdict)}) << c.target;
        EXPECT_EQ(SentStatusOf(c.target, c.type), 20) << c.target;
        CConversationRecord conversation;
        // The flag is compared only where a conversation row exists; the listener's code and the
        // message status are checked for every row.
        if (Store().GetConversation(c.target, c.type, &conversation)) {
            EXPECT_EQ(conversation.refusalStatus, c.flag) << c.target;
        }
    }
    // A verdict of the service itself: the recipient has blacklisted the sender.
    CommandRecorder rec;
    Launch<CMessageCommand>(new CMessageArgs("nobody-group", 3, 1, "KW:TxtMsg", "{}", nullptr, nullptr, 0, 3, &rec));
    EXPECT_EQ(rec.Wait(), Calls{"ack 22406"});
    EXPECT_EQ(Requests("pgMsgS").back().qos, 0);
}

TEST_F(CommandsTest, PullDeliversNewRecordsOnceWithRemainingCounts) {
    MessagingService::Message m = DeliverFromTeacher(3);
    loop_.service.Deliver(kUser, m);  // the same message again: the store refuses it
    m.fromUserId = "teacher-3";       // stored, but not counted
    m.status = 16;
    m.content = "{\"content\":\"quiet\"}";
    // Older than the three texts before it. The marker must still end at ...102, the newest time
    // in the batch, or the next pull would fetch those texts again.
    m.dataTime = 1'700'000'000'050;
    loop_.service.Deliver(kUser, m);
    Launch<CSyncMessageCommand>(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Engine().drains.load() == 1; }));
    // Five messages were delivered to the service and four are new: three from teacher-2 and one
    // from teacher-3. The counts run from 3 to 0, so the refused duplicate is left out of them as
    // well.
    EXPECT_EQ(Engine().DeliveredLeft(), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(Store().GetUnreadCount("teacher-2", 1), 3);
    EXPECT_EQ(Store().GetUnreadCount("teacher-3", 1), 0);
    int64_t syncTime = 0;
    Store().GetSyncTime(&syncTime);
    EXPECT_EQ(syncTime, 1'700'000'000'102);

    // Nothing new: the request carries the stored time and nothing is delivered.
    Launch<CSyncMessageCommand>(nullptr);
    // An empty batch drains the queue too, which makes the drain counter a usable end signal for
    // each pull in this test.
    ASSERT_TRUE(WaitUntil([&] { return Engine().drains.load() == 2; }));
    EXPECT_EQ(LastRequest("pullMsg", "SyncRequestMsg").Integer("syncTime"), 1'700'000'000'102);
    EXPECT_EQ(Engine().Delivered().size(), 4u);

    // A failed pull delivers nothing, still drains the queue, and keeps sync running.
    loop_.service.SetQueryVerdict("pullMsg", 30);
    // Set by hand so that the check below means something: still true afterwards shows that the
    // failed pull left the flag alone, where a pull that read its answer clears it.
    Engine().syncRunning = true;
    Launch<CSyncMessageCommand>(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Engine().drains.load() == 3; }));
    EXPECT_TRUE(Engine().syncRunning.load());
}

// A pull is answered for the user whose connection asked. Answered once the next
// user's store has opened, its batch is stored in neither user's file, moves neither
// marker and reaches nobody; the first user pulls the same messages again.
TEST_F(CommandsTest, APullAnsweredAfterTheNextUsersStoreOpenedIsStoredNowhereAndPulledAgain) {
    DeliverFromTeacher(2);
    // Reads whichever user's file is open at the time of the call, so the same lambda serves for
    // both users below.
    auto storedAndMarker = [&] {
        int64_t marker = 0;  // none stored: never moved
        Store().GetSyncTime(&marker);
        return std::make_pair(Store().GetUnreadCount("teacher-2", 1), marker);
    };
    // Holding starts before the launch. Otherwise the answer could arrive while the first user's
    // store is still open and the case would not be tested.
    loop_.messaging.HoldAnswers(true);
    Launch<CSyncMessageCommand>(nullptr);
    // The request must have reached the service before the store is switched; only then is it
    // certain that it was asked for the first user.
    ASSERT_TRUE(WaitUntil([&] { return Requests("pullMsg").size() == 1; }));
    std::filesystem::create_directories(dir_.path() / "parent-2");
    ASSERT_EQ(Store().Open(dir_.path().c_str(), "parent-2"), 1);
    loop_.messaging.HoldAnswers(false);
    loop_.messaging.ReleaseHeldAnswers();
    // The batch is dropped, yet the pull still ends with its drain. Without that there would be no
    // moment at which to check that nothing had happened.
    ASSERT_TRUE(WaitUntil([&] { return Engine().drains.load() == 1; }));
    EXPECT_EQ(storedAndMarker(), std::make_pair(0, int64_t{0}));
    EXPECT_TRUE(Engine().Delivered().empty());

    // Opening the first user's file again shows that the batch was not written there behind the
    // switch either. The marker is still 0, so the second pull asks for the same messages.
    ASSERT_EQ(Store().Open(dir_.path().c_str(), kUser), 1);
    EXPECT_EQ(storedAndMarker(), std::make_pair(0, int64_t{0}));
    Launch<CSyncMessageCommand>(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Engine().drains.load() == 2; }));
    // Two texts sent at ...100 and ...101, so two unread and the later time as marker.
    EXPECT_EQ(storedAndMarker(), std::make_pair(2, int64_t{1'700'000'000'101}));
    EXPECT_EQ(Engine().Delivered().size(), 2u);
}

// Every row of every table of the open file, as text: what any write would change.
std::string FileContents(CMessageStore& store) {
    sqlite3* db = StoreTestAccess::RawHandle(store);
    std::vector<std::string> tables;
    // Tables are taken by name and rows by rowid, so two dumps of unchanged data are the same text
    // and can be compared as strings. A nonzero return from a callback would stop sqlite3_exec
    // early, hence the 0.
    sqlite3_exec(
        db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
        [](void* out, int, char** values, char**) {
            static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
            return 0;
        },
        &tables, nullptr);
    std::string out;
    for (const std::string& table : tables) {
        out += table + ":\n";
        sqlite3_exec(
            db, ("SELECT * FROM " + table + " ORDER BY rowid").c_str(),
            [](void* text, int n, char** values, char**) {
                auto& t = *static_cast<std::string*>(text);
                // SQLite passes a NULL column as a null pointer, which std::string must not be
                // built from; it is written as the word "null" instead.
                for (int i = 0; i < n; ++i) t += std::string(values[i] ? values[i] : "null") + "|";
                t += "\n";
                return 0;
            },
            &out, nullptr);
    }
    return out;
}

// Each store write of the commands, made for a user whose answer comes once the next
// user's store is open (the chat room's join, which writes before it asks, launched
// then): nothing is written into her file, and a listener that hears the outcome after
// the write hears 30011, the answer of a request whose user has gone, never a success.
// Run on the harness's own store and on the process's.
void CommandsTest::EveryCommandWriteLeavesTheNextUsersFileAlone() {
    // The service is prepared so that the first user's requests succeed: the service to follow
    // exists, he is in the discussion and in the room. A refused request might write nothing
    // anyway and would prove little about the store.
    loop_.service.AddPublicService({"mp1", "Canteen menu", "mp", 200, "", ""});
    loop_.service.AddDiscussion("diz-1", {"Class A", kUser, {kUser, "U1", "U2"}});
    loop_.service.AddChatRoomMember("R1", kUser);
    CGroupRecord group;
    group.Set("g5", "Five");

    // Her file holds what his writes would change: services, a discussion, a group, a
    // chat room with a message, a conversation, a pull marker. Laid out again before
    // each case, so that each finds what it would change.
    const std::string her = "parent-2";
    std::filesystem::create_directories(dir_.path() / her);
    // Leaves her file open. Assertions in a lambda return from the lambda only, so after a failure
    // here the case goes on and the test is reported as failed.
    auto openHerFile = [&] {
        ASSERT_EQ(Store().Open(dir_.path().c_str(), her.c_str()), 1);
        // Two services for two kinds of loss: an unfollow would remove "mp1", and taking over the
        // server's list would remove "old", which the server does not know.
        for (const char* id : {"mp1", "old"}) {
            storetest::AsOwner(Store(), &CStoreWriter::SavePublicService, id, 8, 50, "", id, "");
            WritesOf(Store()).CreateConversation(id, 8);
        }
        CDiscussionRecord discussion;
        discussion.name.Assign("Hers");
        discussion.memberIds.Assign("parent-2\nU1");
        storetest::AsOwner(Store(), &CStoreWriter::SaveDiscussion, "diz-1", discussion, 2);
        WritesOf(Store()).CreateConversation("diz-1", 2);
        // A private conversation for the row in which a send to "u9" is refused; the refusal would
        // be marked on it.
        WritesOf(Store()).CreateConversation("u9", 1);
        storetest::AsOwner(Store(), &CStoreWriter::SaveGroups, &group, 1);
        bool created = false;
        // Both joining and leaving the room clear its conversation, so there has to be a message
        // in it that could be lost.
        WritesOf(Store()).InsertMessage("R1", 4, "KW:TxtMsg", "other", "{\"content\":\"room\"}", nullptr, nullptr, true,
                                        0, 30, 5, 5, 0, &created);
        // A marker other than 0, so that a pull which moved or reset it would show in the
        // comparison.
        storetest::AsOwner(Store(), &CStoreWriter::SetSyncTime, int64_t{5});
        ASSERT_EQ(Store().Flush(), 1);
    };
    // "g6" is not in her file, so a join written there would add a row. The sync and quit rows use
    // "g5", which she has.
    CGroupRecord another;
    another.Set("g6", "Six");

    auto ack = [](CommandRecorder& rec) { return static_cast<PublishAckListener*>(&rec); };
    // The loop below reads a row in one of three ways. Without `launch` the row is just the
    // statement that the command writes nothing, and it is skipped. With a topic the answer is
    // held over the switch of users. With `launch` and no topic the command starts after the
    // switch.
    struct Case {
        const char* command;
        const char* write;
        const char* topic;  // the request whose answer is held; null: launched once her file is open
        std::function<void(CommandRecorder&)> launch;
        Calls heard;  // once the write is refused; empty: heard before the write, or nothing to hear
    };
    const Case cases[] = {
        // ---- account ----
        {"CUserInfoCommand",
         "a profile",
         "userInf",
         [&](CommandRecorder& rec) {
             auto* a = new CUserInfoArgs;
             a->userId = CommandLoopback::kTeacherId;
             a->listener = &rec;
             Launch<CUserInfoCommand>(a);
         },
         {"error 30011"}},
        {"CBlockPushCommand",
         "a push state",
         "blkDPush",
         [&](CommandRecorder& rec) {
             auto* a = new CBlockPushArgs;
             // A discussion that is set blocked gives operation 2, which goes out on "blkDPush",
             // the topic this row waits for.
             a->operation = CBlockPushArgs::OperationFor(2, true, true);
             a->targetId = "diz-1";
             a->conversationType = 2;
             a->listener = &rec;
             Launch<CBlockPushCommand>(a);
         },
         {"biz 30011 0"}},
        {"CSubscribeCommand",
         "an unfollow",
         "mpUnFollow",
         [&](CommandRecorder& rec) {
             auto* a = new CSubscribeArgs;
             a->serviceId = "mp1";
             a->conversationType = 8;
             // The holder does not derive its topic, so it is set here and has to match the row's
             // topic: type 8 without follow gives "mpUnFollow". With another topic the loop would
             // wait for a request that never comes.
             a->topic = CSubscribeArgs::TopicFor(8, false);
             a->listener = ack(rec);
             Launch<CSubscribeCommand>(a);
         },
         {"ack 30011"}},
        {"CSubscribeCommand",
         "a follow",
         "mpFollow",
         [&](CommandRecorder& rec) {
             auto* a = new CSubscribeArgs;
             a->serviceId = "mp1";
             a->conversationType = 8;
             // The flag and the topic are separate fields, so both must say "follow".
             a->follow = true;
             a->topic = CSubscribeArgs::TopicFor(8, true);
             a->listener = ack(rec);
             Launch<CSubscribeCommand>(a);
         },
         {"ack 30011"}},
        {"CAccountCommand",
         "the followed services",
         "pullMp",
         [&](CommandRecorder&) { Launch<CAccountCommand>(nullptr); },
         {}},
        // ---- discussions ----
        {"CDiscussionInfoCommand",
         "a discussion's record",
         "dizInf",
         [&](CommandRecorder& rec) {
             auto* a = new CDiscussionInfoArgs;
             a->discussionId = "diz-1";
             // The recorder is attached, but the row expects no particular words, because this
             // listener may be called before the write. What counts here is the file.
             a->listener = &rec;
             Launch<CDiscussionInfoCommand>(a);
         },
         {}},
        {"CCreateInviteDiscussionCommand",
         "a discussion made",
         "crDiz",
         [&](CommandRecorder& rec) {
             auto* a = new CCreateInviteDiscussionArgs;
             a->name = "Class B";
             a->userIds = {"U1"};
             a->listener = &rec;
             Launch<CCreateInviteDiscussionCommand>(a);
         },
         {"error 30011"}},
        {"CInviteMemberDiscussionCommand",
         "members invited",
         "invtDiz",
         [&](CommandRecorder& rec) {
             auto* a = new CInviteMemberDiscussionArgs;
             a->discussionId = "diz-1";
             // "U3" is not yet a member in her record, so a write that slipped through would
             // change the member list.
             a->userIds = {"U3"};
             a->listener = ack(rec);
             Launch<CInviteMemberDiscussionCommand>(a);
         },
         {"ack 30011"}},
        {"CRenameDiscussionCommand",
         "a discussion renamed",
         "rename",
         [&](CommandRecorder& rec) {
             auto* a = new CRenameDiscussionArgs;
             a->discussionId = "diz-1";
             a->name = "Class C";
             a->listener = ack(rec);
             Launch<CRenameDiscussionCommand>(a);
         },
         {"ack 30011"}},
        {"CRemoveMemberDiscussionCommand",
         "a member removed",
         "evctDiz",
         [&](CommandRecorder& rec) {
             auto* a = new CRemoveMemberDiscussionArgs;
             a->discussionId = "diz-1";
             // "U1" is in her record of the discussion as well, so a removal applied to the wrong
             // file would be seen.
             a->userId = "U1";
             a->listener = ack(rec);
             Launch<CRemoveMemberDiscussionCommand>(a);
         },
         {"ack 30011"}},
        {"CInviteStatusDiscussionCommand",
         "an invite status",
         "pdOpen",
         [&](CommandRecorder& rec) {
             auto* a = new CInviteStatusDiscussionArgs;
             a->discussionId = "diz-1";
             a->status = 1;
             a->listener = ack(rec);
             Launch<CInviteStatusDiscussionCommand>(a);
         },
         {"ack 30011"}},
        {"CDiscussionInfoCommand",
         "a discussion's refusal",
         "dizInf",
         [&](CommandRecorder& rec) {
             // The verdict stays set for the rest of the table. The row that needs a good answer
             // on "dizInf" therefore has to come before this one, and a new row using that topic
             // must not be added after it.
             loop_.service.SetQueryVerdict("dizInf", ResultCode::kNotInDiscussion);
             auto* a = new CDiscussionInfoArgs;
             a->discussionId = "diz-1";
             a->listener = &rec;
             Launch<CDiscussionInfoCommand>(a);
         },
         {}},
        {"CQuitDiscussionCommand",
         "a discussion left",
         "quitDiz",
         [&](CommandRecorder& rec) {
             // Last of the discussion rows, because on the service the user is no longer a member
             // afterwards and later requests about "diz-1" would be refused for that reason.
             auto* a = new CQuitDiscussionArgs;
             a->discussionId = "diz-1";
             a->listener = ack(rec);
             Launch<CQuitDiscussionCommand>(a);
         },
         {"ack 30011"}},
        // ---- groups and the chat room ----
        {"CSyncGroupCommand",
         "the groups synchronised",
         "uGcmpr",
         [&](CommandRecorder& rec) { Launch<CSyncGroupCommand>(new CGroupArgs(&group, 1, &rec)); },
         {"ack 30011"}},
        {"CJoinGroupCommand",
         "a group joined",
         "joinGrp",
         [&](CommandRecorder& rec) { Launch<CJoinGroupCommand>(new CGroupArgs(&another, 1, &rec)); },
         {"ack 30011"}},
        {"CQuitGroupCommand",
         "a group left",
         "exitGrp",
         [&](CommandRecorder& rec) { Launch<CQuitGroupCommand>(new CGroupArgs(&group, 1, &rec)); },
         {"ack 30011"}},
        {"CJoinChatRoomCommand",
         "the chat room joined",
         nullptr,
         [&](CommandRecorder& rec) {
             // Joining clears the room's stored conversation before anything is sent, so there is
             // no answer to hold. The command is launched with her file already open, and her
             // message in "R1" must survive.
             auto* a = new CChatRoomArgs;
             a->roomId = "R1";
             a->listener = &rec;
             Launch<CJoinChatRoomCommand>(a);
         },
         {"ack 30011"}},
        {"CQuitChatRoomCommand",
         "the chat room left",
         "exitChrm",
         [&](CommandRecorder& rec) {
             // Sets the current room directly, so that this row does not depend on what the join
             // row before it left in the engine.
             Engine().SetChatRoomId("R1");
             auto* a = new CChatRoomArgs;
             a->roomId = "R1";
             a->listener = &rec;
             Launch<CQuitChatRoomCommand>(a);
         },
         {"ack 30011"}},
        // ---- messages ----
        {"CMessageCommand",
         "a send's refusal",
         "ppMsgP",
         [&](CommandRecorder& rec) {
             // The listener hears the server's own code here, not 30011: the refusal is the true
             // outcome of the send, and only the mark on the conversation is withheld. Message id
             // 0 leaves no message row to update, so that mark is the write under test.
             loop_.service.SetSendVerdict("u9", ResultCode::kNotInDiscussion);
             Launch<CMessageCommand>(
                 new CMessageArgs("u9", 1, 3, "KW:TxtMsg", "{\"content\":\"x\"}", nullptr, nullptr, 0, 3, &rec));
         },
         {"ack 20406"}},
        {"CSyncMessageCommand",
         "the pull marker",
         "pullMsg",
         [&](CommandRecorder&) { Launch<CSyncMessageCommand>(nullptr); },
         {}},
        {"CChatMessageCommand",
         "the chat room's messages",
         "chrmPull",
         [&](CommandRecorder&) {
             // CChatMessageArgs has no room field; the pull takes its room from the engine, so one
             // has to be set first.
             Engine().SetChatRoomId("R1");
             auto* a = new CChatMessageArgs;
             a->count = 10;
             Launch<CChatMessageCommand>(a);
         },
         {}},
        // ---- the commands that write nothing into the store ----
        {"CAddBlacklistCommand", nullptr, nullptr, nullptr, {}},
        {"CRemoveBlacklistCommand", nullptr, nullptr, nullptr, {}},
        {"CBlacklistStatusCommand", nullptr, nullptr, nullptr, {}},
        {"CBlacklistInfoCommand", nullptr, nullptr, nullptr, {}},
        {"CAddPushSettingCommand", nullptr, nullptr, nullptr, {}},
        {"CRemovePushSettingCommand", nullptr, nullptr, nullptr, {}},
        {"CQueryPushSettingCommand", nullptr, nullptr, nullptr, {}},
        {"CSearchAccountCommand", nullptr, nullptr, nullptr, {}},
        {"CUploadUserDataCommand", nullptr, nullptr, nullptr, {}},
        {"CDownloadUserDataCommand", nullptr, nullptr, nullptr, {}},
        {"CUploadUserInfoCommand", nullptr, nullptr, nullptr, {}},
        {"CSendFileCommand", nullptr, nullptr, nullptr, {}},
        {"CDownFileCommand", nullptr, nullptr, nullptr, {}},
        {"CHistoryCommand", nullptr, nullptr, nullptr, {}},
        {"CAddRelationCommand", nullptr, nullptr, nullptr, {}},
    };
    // The rows follow the list the engine launches its commands from: each command
    // has its row, a write or the word that it writes nothing.
#define CUBBY_COMMAND_NAME(Command) #Command,
    // The macro turns the engine's list into string literals, so a command added there without a
    // row fails here by name. Holding the name as std::string makes the comparison one of text and
    // not of pointers.
    for (const std::string command : {CUBBY_ENGINE_COMMANDS(CUBBY_COMMAND_NAME)}) {
        EXPECT_TRUE(
            std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) { return c.command == command; }))
            << command << " has no row";
    }
#undef CUBBY_COMMAND_NAME
    for (const Case& c : cases) {
        if (!c.launch) continue;
        SCOPED_TRACE(c.write);
        // The case before ended with her file open. Each case has to start with the first user
        // signed in, or the command would belong to her and its write would be rightful.
        ASSERT_EQ(Store().Open(dir_.path().c_str(), kUser), 1);
        CommandRecorder rec;
        std::string before;
        if (c.topic) {
            loop_.messaging.HoldAnswers(true);
            // Topics such as "dizInf" are used by more than one row, so the wait looks for one
            // request more than before and not for a fixed number.
            const size_t asked = Requests(c.topic).size();
            c.launch(rec);
            ASSERT_TRUE(loop_.messaging.WaitFor([&] { return Requests(c.topic).size() == asked + 1; }));
            openHerFile();
            // The snapshot is taken after her file is laid out and before the answers are let go,
            // so any difference found later comes from the command.
            before = FileContents(Store());
            // Holding ends before the release so that later answers pass freely; the barrier below
            // needs its own answer to return.
            loop_.messaging.HoldAnswers(false);
            loop_.messaging.ReleaseHeldAnswers();
        } else {
            openHerFile();
            before = FileContents(Store());
            // Started after the snapshot, because this command may write as soon as it is
            // launched.
            c.launch(rec);
        }
        if (!c.heard.empty()) {
            // Skipped for rows without expected words, since Wait would have nothing to wait for
            // on a command that has no listener.
            EXPECT_EQ(rec.Wait(), c.heard);
        }
        Barrier();  // every answer before it has been handled
        EXPECT_EQ(FileContents(Store()), before);
    }
}

TEST_F(CommandsTest, EveryCommandWriteAnsweredAfterTheNextUsersStoreOpenedLeavesHerFileAlone) {
    EveryCommandWriteLeavesTheNextUsersFileAlone();
}

TEST_F(CommandsOnTheProcessStoreTest, EveryCommandWriteAnsweredAfterTheNextUsersStoreOpenedLeavesHerFileAlone) {
    EveryCommandWriteLeavesTheNextUsersFileAlone();
}

TEST_F(CommandsTest, HistoryBuildsUnstoredRecordsForBothDirections) {
    // One message each way between the user and the teacher.
    int64_t id = SaveOutgoing(CommandLoopback::kTeacherId, 1, "{\"content\":\"q\"}");
    CommandRecorder sent;
    Launch<CMessageCommand>(new CMessageArgs(CommandLoopback::kTeacherId, 1, 3, "KW:TxtMsg", "{\"content\":\"q\"}",
                                             nullptr, nullptr, id, 3, &sent));
    ASSERT_EQ(sent.Wait(), Calls{"ack 0"});

    CommandRecorder rec;
    auto* args = new CHistoryArgs;
    args->targetId = CommandLoopback::kTeacherId;
    args->conversationType = 1;
    args->count = 20;
    args->currentUserId = kUser;
    args->listener = &rec;
    Launch<CHistoryCommand>(args);
    ASSERT_EQ(rec.Wait(), Calls{"history 2"});
    auto frames = Requests("qryPMsg");
    ASSERT_EQ(frames.size(), 1u);
    // The conversation asked about travels in the payload, so the frame's own target stays empty.
    EXPECT_EQ(frames[0].targetId, "");
    EXPECT_EQ(frames[0].qos, 1);
    auto in = CommandLoopback::Decode("HistoryMessageInput", frames[0].payload);
    EXPECT_EQ(in.String("targetId"), CommandLoopback::kTeacherId);
    EXPECT_EQ(in.Integer("size"), 20);
    for (const CMessageRecord& r : rec.History()) {
        // The target is the other party for both messages, also for the one the user received. The
        // id is 0 because the records were never stored.
        EXPECT_EQ(r.targetId.View(), CommandLoopback::kTeacherId);
        EXPECT_EQ(r.messageId, 0);
        EXPECT_EQ(r.sendStatus, 30);
        EXPECT_EQ(r.readStatus, 1);
        // Direction is 1 for a received message and 0 for the user's own: the question "q" has 0,
        // the teacher's answer 1.
        EXPECT_EQ(r.direction, r.senderId.View() != kUser);
    }

    // A failed query reports no history; the listener is only handed back.
    loop_.service.SetQueryVerdict("qryGMsg", 22406);
    CommandRecorder failed;
    auto* group = new CHistoryArgs;
    group->targetId = "g1";
    group->conversationType = 3;
    group->listener = &failed;
    Launch<CHistoryCommand>(group);
    ASSERT_EQ(failed.Wait(), Calls{"dropped"});
    // A group's history has a topic of its own, so the verdict set on "qryGMsg" could not have
    // touched the private query above.
    EXPECT_EQ(Requests("qryGMsg").size(), 1u);
}

TEST_F(CommandsTest, RelationTellsTheServerTheConversationType) {
    auto* args = new CAddRelationArgs;
    args->targetId = "t9";
    args->conversationType = 3;
    Launch<CAddRelationCommand>(args);
    // The stand-in records a request once its handler has run, so waiting for the
    // record also waits for the relation; the other way round leaves a window.
    ASSERT_TRUE(loop_.messaging.WaitFor([&] { return Requests("addRelation").size() == 1; }));
    // Sent at QoS 0 and without a listener, so what the service recorded is all there is to check.
    EXPECT_EQ(Requests("addRelation")[0].qos, 0);
    EXPECT_EQ(loop_.service.Relations(), (std::vector<std::pair<std::string, int>>{{"t9", 3}}));
}

// ---- discussions ----

TEST_F(CommandsTest, DiscussionLifeCycleKeepsTheStoreInStep) {
    CommandRecorder create;
    auto* c = new CCreateInviteDiscussionArgs;
    c->name = "Class A";
    c->userIds = {"U1", "U2"};
    c->listener = &create;
    Launch<CCreateInviteDiscussionCommand>(c);
    // Success is reported after two requests: "crDiz" returns the new id, and "invtDiz" is then
    // sent to that id with the members.
    ASSERT_EQ(create.Wait(), Calls{"success diz-1"});
    // The name travels in the "startTime" field: several requests reuse this payload type to carry
    // a single text, here and in the eviction and push block checks.
    EXPECT_EQ(LastRequest("crDiz", "AddUnpushPeriodInput").String("startTime"), "Class A");
    ASSERT_EQ(Requests("invtDiz").size(), 1u);
    EXPECT_EQ(Requests("invtDiz")[0].targetId, "diz-1");
    CDiscussionRecord stored;
    ASSERT_TRUE(Store().GetDiscussion("diz-1", &stored));
    // Member ids are kept as one text with a line break between them. The creator was not in the
    // list passed in, yet stands first.
    EXPECT_EQ(stored.memberIds.View(), "parent-1\nU1\nU2");
    EXPECT_EQ(stored.adminId.View(), kUser);
    EXPECT_EQ(stored.name.View(), "Class A");

    // Invite, rename, open and evict, in turn; each is acknowledged with 0.
    CommandRecorder changes[4], info;
    // Each step gets its own recorder, so an acknowledgement cannot be taken for that of another
    // step.
    const std::function<void(CommandRecorder&)> launches[] = {
        [&](CommandRecorder& done) {
            auto* args = new CInviteMemberDiscussionArgs;
            args->discussionId = "diz-1";
            args->userIds = {"U3"};
            args->listener = &done;
            Launch<CInviteMemberDiscussionCommand>(args);
        },
        [&](CommandRecorder& done) {
            auto* args = new CRenameDiscussionArgs;
            args->discussionId = "diz-1";
            args->name = "Class B";
            args->listener = &done;
            Launch<CRenameDiscussionCommand>(args);
        },
        [&](CommandRecorder& done) {
            auto* args = new CInviteStatusDiscussionArgs;
            args->discussionId = "diz-1";
            args->status = 1;
            args->listener = &done;
            Launch<CInviteStatusDiscussionCommand>(args);
        },
        [&](CommandRecorder& done) {
            auto* args = new CRemoveMemberDiscussionArgs;
            args->discussionId = "diz-1";
            args->userId = "U1";
            args->listener = &done;
            Launch<CRemoveMemberDiscussionCommand>(args);
        },
    };
    for (size_t n = 0; n < std::size(launches); ++n) {
        launches[n](changes[n]);
        // Waiting inside the loop fixes the order on the server and in the store, and lets the
        // checks after the loop see all four changes.
        ASSERT_EQ(changes[n].Wait(), Calls{"ack 0"}) << n;
    }
    EXPECT_EQ(Requests("rename")[0].qos, 1);
    EXPECT_EQ(Requests("pdOpen")[0].qos, 1);
    // The status is carried in the "page" field, so the 1 set in the arguments is expected there.
    EXPECT_EQ(LastRequest("pdOpen", "ChannelInfosInput").Integer("page"), 1);
    EXPECT_EQ(LastRequest("evctDiz", "AddUnpushPeriodInput").String("startTime"), "U1");
    ASSERT_TRUE(Store().GetDiscussion("diz-1", &stored));
    EXPECT_EQ(stored.name.View(), "Class B");
    EXPECT_EQ(stored.inviteStatus, 1);
    // A plain text search would also find a longer id that contains "U1"; with the ids used here
    // there is none.
    EXPECT_EQ(stored.memberIds.View().find("U1"), std::string::npos);
    EXPECT_NE(stored.memberIds.View().find("U3"), std::string::npos);

    auto* d = new CDiscussionInfoArgs;
    d->discussionId = "diz-1";
    d->listener = &info;
    Launch<CDiscussionInfoCommand>(d);
    // The answer comes from the server and shows all four changes: the new name, "U3" added, "U1"
    // gone and inviting opened.
    ASSERT_EQ(info.Wait(), Calls{"discussion diz-1|Class B|parent-1|parent-1\nU2\nU3|2|1 1"});
    EXPECT_EQ(loop_.service.Discussions()["diz-1"].members, (std::vector<std::string>{"parent-1", "U2", "U3"}));

    // Made so that there is a conversation for the quit to remove; without it the check below
    // would pass on its own.
    WritesOf(Store()).CreateConversation("diz-1", 2);
    CommandRecorder quit;
    auto* q = new CQuitDiscussionArgs;
    q->discussionId = "diz-1";
    q->listener = &quit;
    Launch<CQuitDiscussionCommand>(q);
    ASSERT_EQ(quit.Wait(), Calls{"ack 0"});
    EXPECT_FALSE(Store().ConversationExists("diz-1", 2, 1));

    // No longer a member: the information request fails, and the refusal also marks
    // the discussion's conversation.
    WritesOf(Store()).CreateConversation("diz-1", 2);
    CommandRecorder denied;
    auto* d2 = new CDiscussionInfoArgs;
    d2->discussionId = "diz-1";
    d2->listener = &denied;
    Launch<CDiscussionInfoCommand>(d2);
    ASSERT_EQ(denied.Wait(), Calls{"error " + std::to_string(ResultCode::kNotInDiscussion)});
    // (the flag is written after the listener call)
    EXPECT_TRUE(WaitUntil([&] {
        CConversationRecord conversation;
        return Store().GetConversation("diz-1", 2, &conversation) &&
               conversation.refusalStatus == ResultCode::kNotInDiscussion;
    }));
}

TEST_F(CommandsTest, CreateWhoseFirstRequestFailsNeverInvites) {
    loop_.service.SetQueryVerdict("crDiz", 30);
    CommandRecorder rec;
    auto* c = new CCreateInviteDiscussionArgs;
    c->name = "x";
    c->userIds = {"U1"};
    c->listener = &rec;
    Launch<CCreateInviteDiscussionCommand>(c);
    EXPECT_EQ(rec.Wait(), Calls{"error 30"});
    // The invitation needs the id from the first answer, so when that request fails there is
    // nobody to address it to. The listener hears the first request's code, once.
    EXPECT_TRUE(Requests("invtDiz").empty());
}

// ---- groups and chat rooms ----

TEST_F(CommandsTest, GroupSyncUploadsOnlyWhenTheHashDiffers) {
    CommandRecorder empty;
    Launch<CSyncGroupCommand>(new CGroupArgs(nullptr, 0, &empty));
    ASSERT_EQ(empty.Wait(), Calls{"ack 0"});  // the server holds no groups either
    // The comparison borrows a payload type as well: the user goes into "userId" and the hash into
    // "userName".
    auto compare = LastRequest("uGcmpr", "GetUserInfoOutput");
    EXPECT_EQ(compare.String("userId"), kUser);
    EXPECT_EQ(compare.String("userName"), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_TRUE(Requests("pGrps").empty());

    CGroupRecord stale;
    // Known to the store but absent from the list to be synchronised. It must be gone afterwards,
    // which shows that a sync replaces the stored groups and does not merge them.
    stale.Set("g9", "old");
    storetest::AsOwner(Store(), &CStoreWriter::SaveGroups, &stale, 1);
    CGroupRecord groups[2];
    // Passed as "g2", "g1" on purpose. CGroupArgs sorts by id, so the upload carries "g1" first,
    // and entry 1 is "g2" with the name "Two". A fixed order keeps the hash the same for the same
    // groups, whatever order the caller has them in.
    groups[0].Set("g2", "Two");
    groups[1].Set("g1", "One");
    CommandRecorder sync;
    Launch<CSyncGroupCommand>(new CGroupArgs(groups, 2, &sync));
    ASSERT_EQ(sync.Wait(), Calls{"ack 0"});
    ASSERT_EQ(Requests("pGrps").size(), 1u);
    auto upload = LastRequest("pGrps", "GroupInput");
    ASSERT_EQ(upload.Size("groupInfo"), 2);
    EXPECT_EQ(upload.Message("groupInfo", 0).String("userId"), "g1");
    EXPECT_EQ(upload.Message("groupInfo", 1).String("userName"), "Two");
    EXPECT_EQ(loop_.service.Groups(kUser), (std::vector<std::string>{"g1", "g2"}));
    EXPECT_TRUE(Store().GroupExists("g1", 3, 1));
    EXPECT_FALSE(Store().GroupExists("g9", 3, 1));

    CommandRecorder again;
    Launch<CSyncGroupCommand>(new CGroupArgs(groups, 2, &again));
    ASSERT_EQ(again.Wait(), Calls{"ack 0"});
    // The number of uploads is still 1: the same groups were compared, found equal and
    // acknowledged without being sent again.
    EXPECT_EQ(Requests("pGrps").size(), 1u);

    loop_.service.SetQueryVerdict("uGcmpr", 30);
    CommandRecorder failed;
    Launch<CSyncGroupCommand>(new CGroupArgs(nullptr, 0, &failed));
    ASSERT_EQ(failed.Wait(), Calls{"ack 30"});
    // A failed comparison does not fall back to an upload; its code goes straight to the listener.
    EXPECT_EQ(Requests("pGrps").size(), 1u);
}

TEST_F(CommandsTest, JoinAndQuitGroupGoToTheLastGroupAndUpdateTheStore) {
    CGroupRecord g;
    g.Set("g5", "Five");
    CommandRecorder join, quit;
    Launch<CJoinGroupCommand>(new CGroupArgs(&g, 1, &join));
    // The store is read right after the acknowledgement, without a further wait, so the command
    // has to write the group before it calls the listener. The quit below relies on the same
    // order.
    ASSERT_EQ(join.Wait(), Calls{"ack 0"});
    EXPECT_EQ(Requests("joinGrp")[0].targetId, "g5");
    EXPECT_TRUE(Store().GroupExists("g5", 3, 1));
    EXPECT_EQ(loop_.service.Groups(kUser), std::vector<std::string>{"g5"});
    Launch<CQuitGroupCommand>(new CGroupArgs(&g, 1, &quit));
    ASSERT_EQ(quit.Wait(), Calls{"ack 0"});
    EXPECT_EQ(Requests("exitGrp")[0].targetId, "g5");
    EXPECT_FALSE(Store().GroupExists("g5", 3, 1));
    EXPECT_TRUE(loop_.service.Groups(kUser).empty());
}

TEST_F(CommandsTest, ChatRoomJoinPullsQuitClearsAndCancelledPullsDeliverNothing) {
    // The room already holds a message of another member.
    loop_.service.AddChatRoomMember("R1", "other");
    // Gives the join a conversation to clear.
    WritesOf(Store()).CreateConversation("R1", 4);
    MessagingService::Message m;
    m.fromUserId = "other";
    m.type = 4;
    m.groupId = "R1";
    m.classname = "KW:TxtMsg";
    m.content = "{\"content\":\"hello room\"}";
    m.status = 16;

    CommandRecorder join;
    auto* j = new CChatRoomArgs;
    j->roomId = "R1";
    j->count = 5;
    j->listener = &join;
    Launch<CJoinChatRoomCommand>(j);
    ASSERT_EQ(join.Wait(), Calls{"ack 0"});
    EXPECT_FALSE(Store().ConversationExists("R1", 4, 1));  // cleared before the request
    EXPECT_EQ(Engine().ChatRoomId(), "R1");
    // The join starts a pull of its own and passes on the count from its arguments, so one
    // "chrmPull" is expected that the test did not launch.
    ASSERT_TRUE(loop_.messaging.WaitFor([&] { return Requests("chrmPull").size() == 1; }));
    auto pull = Requests("chrmPull")[0];
    EXPECT_EQ(pull.targetId, "R1");
    EXPECT_EQ(CommandLoopback::Decode("ChrmPullMsg", pull.payload).Integer("count"), 5);
    // The join's own pull must be finished here, or it would blur the delivered and running counts
    // that are checked next.
    ASSERT_TRUE(WaitUntil([&] { return Engine().PullCount() == 0; }));

    // A message sent to the room is pulled after the notification.
    CommandRecorder sent;
    Launch<CMessageCommand>(
        new CMessageArgs("R1", 4, 3, "KW:TxtMsg", "{\"content\":\"me\"}", nullptr, nullptr, 0, 3, &sent));
    ASSERT_EQ(sent.Wait(), Calls{"ack 0"});
    // A chat room's topic takes no suffix: transfer type 3 would add "P" elsewhere, but for a room
    // MessageTopicFor returns before it looks at it.
    EXPECT_EQ(Requests("chatMsg").size(), 1u);
    auto* p = new CChatMessageArgs;
    Launch<CChatMessageCommand>(p);
    // The pull delivers before it completes; only a completed pull is out of the way
    // of the cancel below.
    ASSERT_TRUE(WaitUntil([&] { return Engine().Delivered().size() == 1 && Engine().PullCount() == 0; }));

    // A pull cancelled while its answer is on the way drops it.
    loop_.messaging.HoldAnswers(true);
    Launch<CChatMessageCommand>(new CChatMessageArgs);
    // The third pull of the room, after the join's and the one above. Cancelling before it has
    // reached the service would not test an answer on its way.
    ASSERT_TRUE(loop_.messaging.WaitFor([&] { return Requests("chrmPull").size() == 3; }));
    Engine().CancelChatRoomPulls();
    loop_.messaging.HoldAnswers(false);
    loop_.messaging.ReleaseHeldAnswers();
    // A cancelled pull still runs to its end and leaves the running count, so both numbers have to
    // be right before the delivered list is read.
    ASSERT_TRUE(WaitUntil([&] { return Engine().PullCount() == 0 && Engine().cancelled == 1; }));
    EXPECT_EQ(Engine().Delivered().size(), 1u);

    // Made so that the quit has a conversation to clear.
    WritesOf(Store()).CreateConversation("R1", 4);
    CommandRecorder quit;
    auto* q = new CChatRoomArgs;
    q->roomId = "R1";
    q->listener = &quit;
    Launch<CQuitChatRoomCommand>(q);
    ASSERT_EQ(quit.Wait(), Calls{"ack 0"});
    EXPECT_EQ(Engine().ChatRoomId(), "");
    EXPECT_FALSE(Store().ConversationExists("R1", 4, 1));
    // Leaving takes out this user alone; the other member stays in the room.
    EXPECT_TRUE(loop_.service.ChatRoomMembers("R1").count("other"));
    EXPECT_FALSE(loop_.service.ChatRoomMembers("R1").count(kUser));
}

// ---- account ----

TEST_F(CommandsTest, UserInfoOfAnEmptyIdAsksForTheCurrentUserAndSavesTheProfile) {
    CommandRecorder own, teacher, missing;
    // The user id is left empty, and the command puts the current user in its place: the frame's
    // target below is "parent-1".
    auto* a = new CUserInfoArgs;
    a->listener = &own;
    Launch<CUserInfoCommand>(a);
    ASSERT_EQ(own.Wait(), Calls{"user parent-1|Mum|"});
    EXPECT_EQ(Requests("userInf")[0].targetId, kUser);
    EXPECT_EQ(LastRequest("userInf", "ChannelInfosInput").Integer("page"), 1);

    auto* t = new CUserInfoArgs;
    t->userId = CommandLoopback::kTeacherId;
    t->listener = &teacher;
    Launch<CUserInfoCommand>(t);
    ASSERT_EQ(teacher.Wait().size(), 1u);
    CProfileRecord profile;
    // Looked up under 1, the default category of the arguments. The profile can be read straight
    // after the wait because it is saved before the listener is called.
    ASSERT_TRUE(Store().GetUserProfile(CommandLoopback::kTeacherId, 1, &profile));
    EXPECT_EQ(profile.name.View(), CommandLoopback::kTeacherName);

    auto* m = new CUserInfoArgs;
    m->userId = "nobody";
    m->listener = &missing;
    Launch<CUserInfoCommand>(m);
    EXPECT_EQ(missing.Wait(), Calls{"error 404"});
}

TEST_F(CommandsTest, BlacklistAddStatusListAndRemove) {
    auto add = [&](const char* id) {
        // The recorder lives on this lambda's stack, so the lambda has to wait for the answer
        // before it returns; the command would otherwise call a listener that is gone.
        CommandRecorder rec;
        auto* a = new CBlacklistArgs;
        a->userId = id;
        a->listener = &rec;
        Launch<CAddBlacklistCommand>(a);
        return rec.Wait();
    };
    auto status = [&](const char* id) {
        CommandRecorder rec;
        auto* a = new CBlacklistArgsEx;
        a->userId = id;
        a->listener = &rec;
        Launch<CBlacklistStatusCommand>(a);
        return rec.Wait();
    };
    auto list = [&] {
        CommandRecorder rec;
        auto* a = new CBlacklistInfoArgs;
        a->listener = &rec;
        Launch<CBlacklistInfoCommand>(a);
        return rec.Wait();
    };
    // An empty blacklist reaches the listener as a null text, not as an empty one.
    EXPECT_EQ(list(), Calls{"blacklist null"});
    EXPECT_EQ(add("A"), Calls{"ack 0"});
    EXPECT_EQ(add("B"), Calls{"ack 0"});
    auto frame = Requests("addBlack")[0];
    // The frame is addressed to the user whose list is changed; the id to be blocked is not the
    // target.
    EXPECT_EQ(frame.targetId, kUser);
    EXPECT_EQ(frame.qos, 1);
    EXPECT_EQ(list(), Calls{"blacklist A\nB"});
    // 101 is the answer for a blocked user and 0 for one who is not. A failed status request also
    // gives 0 as its value, so a listener has to look at the code first: "biz 30 0" says nothing
    // about "B".
    EXPECT_EQ(status("A"), Calls{"biz 0 101"});
    CommandRecorder removed;
    auto* r = new CBlacklistArgs;
    r->userId = "A";
    r->listener = &removed;
    Launch<CRemoveBlacklistCommand>(r);
    ASSERT_EQ(removed.Wait(), Calls{"ack 0"});
    EXPECT_EQ(status("A"), Calls{"biz 0 0"});
    loop_.service.SetQueryVerdict("blackStat", 30);
    EXPECT_EQ(status("B"), Calls{"biz 30 0"});
    loop_.service.SetQueryVerdict("getBlack", 30);
    EXPECT_EQ(list(), Calls{"error 30"});
}

// Each kind of request takes an answer up to its bound and no longer: a longer one is
// dropped as it arrives and the request fails with 33011; the connection goes on. A
// pull of messages takes an answer far beyond a list's bound.
TEST_F(CommandsTest, EachKindOfRequestTakesAnAnswerUpToItsBound) {
    // One row for each size class of reply. The bounds come from CCommand itself, so the test
    // follows them when they change.
    struct Kind {
        const char* name;
        const char* topic;
        uint32_t bound;  // of the acknowledgement's body
        std::function<std::string(CommandRecorder&)> launch;
        std::string tooLong;  // what the listener hears of a longer answer
    };
    // Answers of megabytes take seconds under a sanitizer on busy cores: every wait
    // below ends at the request's end, and its bound only keeps a lost one from hanging.
    constexpr int kEndBoundMs = 120'000;
    auto launchStatus = [&](CommandRecorder& rec) {
        auto* a = new CBlacklistArgsEx;
        a->userId = "A";
        a->listener = &rec;
        Launch<CBlacklistStatusCommand>(a);
        // With no call recorded, at() throws and the test fails cleanly, where an index would read
        // past the end.
        return rec.Wait(1, kEndBoundMs).at(0);
    };
    auto launchRecord = [&](CommandRecorder& rec) {
        auto* a = new CDownloadUserDataArgs;
        a->listener = &rec;
        Launch<CDownloadUserDataCommand>(a);
        return rec.Wait(1, kEndBoundMs).at(0);
    };
    auto launchList = [&](CommandRecorder& rec) {
        auto* a = new CBlacklistInfoArgs;
        a->listener = &rec;
        Launch<CBlacklistInfoCommand>(a);
        return rec.Wait(1, kEndBoundMs).at(0);
    };
    auto launchPull = [&](CommandRecorder&) {
        // This command has no listener, so its result is read from engine state. The flag is
        // raised first: cleared at the end means "read", still raised means "failed".
        Engine().syncRunning = true;
        const int drainsBefore = Engine().drains;
        Launch<CSyncMessageCommand>(nullptr);
        // The pull drains the notification queue as it ends, answered or failed; it
        // clears the flag only when it had an answer to read.
        if (!WaitUntil([&] { return Engine().drains > drainsBefore; }, kEndBoundMs)) return std::string("no end");
        return Engine().syncRunning ? std::string("failed") : std::string("read");
    };
    const Kind kinds[] = {
        {"status", "blackStat", CCommand::kStatusReply, launchStatus, "biz 33011 0"},
        {"record", "GuExtend", CCommand::kRecordReply, launchRecord, "error 33011"},
        {"list", "getBlack", CCommand::kListReply, launchList, "error 33011"},
    };
    // The bound covers the whole acknowledgement, these eight bytes included. A payload of bound
    // minus 8 fills it exactly and must pass; one byte more must be dropped.
    constexpr uint32_t kAckFields = 8;  // id, date and status before the payload
    auto answerWith = [&](const char* topic, size_t payload) {
        // The size is captured by value because the handler runs long after this call has
        // returned. The topic is registered twice for each kind, the second time with the longer
        // answer.
        loop_.messaging.RegisterQueryHandler(topic, [payload](const standin::Session&, const standin::Request&) {
            standin::QueryReply reply;
            reply.payload = std::string(payload, 'x');
            return reply;
        });
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        answerWith(kind.topic, kind.bound - kAckFields);
        CommandRecorder whole;
        // A run of 'x' need not decode as a proper reply, so no particular success is expected. It
        // is enough that the listener does not hear what it hears of an answer over the bound.
        EXPECT_NE(kind.launch(whole), kind.tooLong);
        answerWith(kind.topic, kind.bound - kAckFields + 1);
        CommandRecorder over;
        EXPECT_EQ(kind.launch(over), kind.tooLong);
    }
    // One byte over a list's bound before the eight bytes of fields are even added, so a list
    // request would refuse it while the pull must read it.
    answerWith("pullMsg", CCommand::kListReply + 1);
    CommandRecorder unused;
    EXPECT_EQ(launchPull(unused), "read");
    Barrier();  // the connection still answers
}

TEST_F(CommandsTest, BlockPushSetsQueriesAndStoresTheState) {
    // The operation is passed in and not derived from the type, so a case can also hand over a raw
    // code.
    auto run = [&](const char* target, int32_t type, int op) {
        CommandRecorder rec;
        auto* a = new CBlockPushArgs;
        a->operation = op;
        a->targetId = target;
        a->conversationType = type;
        a->listener = &rec;
        Launch<CBlockPushCommand>(a);
        return rec.Wait();
    };
    int value = 0;
    // Type 2 set blocked gives operation 2. The listener hears 100 for "blocked", and the store
    // returns the same number.
    EXPECT_EQ(run("d1", 2, CBlockPushArgs::OperationFor(2, true, true)), Calls{"biz 0 100"});
    auto frame = Requests("blkDPush")[0];
    EXPECT_EQ(frame.targetId, kUser);
    EXPECT_EQ(CommandLoopback::Decode("AddUnpushPeriodInput", frame.payload).String("startTime"), "d1");
    ASSERT_TRUE(Store().GetBlockPush("d1", 2, &value));
    EXPECT_EQ(value, 100);
    EXPECT_TRUE(loop_.service.PushBlocked(kUser, "D", "d1"));
    // A query, operation 5 for a discussion: it reports the state and leaves it as it was, so 100
    // comes back again.
    EXPECT_EQ(run("d1", 2, CBlockPushArgs::OperationFor(2, false, false)), Calls{"biz 0 100"});

    EXPECT_EQ(run("d1", 2, CBlockPushArgs::OperationFor(2, true, false)), Calls{"biz 0 0"});
    ASSERT_TRUE(Store().GetBlockPush("d1", 2, &value));
    EXPECT_EQ(value, 0);  // stored as 1, read back as "not blocked"

    // A query that fails reads as "not blocked" and stores so.
    EXPECT_EQ(run("u1", 1, CBlockPushArgs::OperationFor(1, true, true)), Calls{"biz 0 100"});
    loop_.service.SetQueryVerdict("qryPPush", 30003);
    EXPECT_EQ(run("u1", 1, CBlockPushArgs::OperationFor(1, false, false)), Calls{"biz 0 0"});
    ASSERT_TRUE(Store().GetBlockPush("u1", 1, &value));
    EXPECT_EQ(value, 0);
    // A block that fails reports the code and stores nothing.
    loop_.service.SetQueryVerdict("blkPPush", 30);
    // Operation 0 is what OperationFor gives for a private chat that is set blocked.
    EXPECT_EQ(run("u2", 1, 0), Calls{"biz 30 0"});
    // One the server took but the store could not keep is not reported done: the
    // conversation would read "not blocked" again from the store.
    loop_.service.SetQueryVerdict("blkPPush", 0);
    ASSERT_EQ(StoreTestAccess::Exec(
                  Store(), "CREATE TRIGGER refuse BEFORE INSERT ON KWT_USER BEGIN SELECT RAISE(ABORT, 'no'); END", 1),
              1);
    EXPECT_EQ(run("u3", 1, 0), Calls{"biz 33010 0"});
    // Dropped again so that the last case is decided by its type alone, not by a store that
    // refuses writes.
    ASSERT_EQ(StoreTestAccess::Exec(Store(), "DROP TRIGGER refuse", 1), 1);
    // A type without an operation never reaches the server.
    EXPECT_EQ(run("x", 9, CBlockPushArgs::OperationFor(9, true, true)), Calls{"biz 33003 0"});
}

TEST_F(CommandsTest, QuietHoursSetQueryAndRemove) {
    auto query = [&] {
        CommandRecorder rec;
        auto* a = new CQueryPushSettingArgs;
        a->listener = &rec;
        Launch<CQueryPushSettingCommand>(a);
        return rec.Wait();
    };
    // Nothing is set, so the start time is empty, which leaves two spaces in the recorded text,
    // and the span is 0.
    EXPECT_EQ(query(), Calls{"quiet  0"});
    CommandRecorder set;
    auto* s = new CAddPushSettingArgs;
    s->startTime = "22:00:00";
    s->spanMinutes = 480;
    s->listener = &set;
    Launch<CAddPushSettingCommand>(s);
    ASSERT_EQ(set.Wait(), Calls{"ack 0"});
    auto add = LastRequest("addUnpush", "AddUnpushPeriodInput");
    EXPECT_EQ(add.String("startTime"), "22:00:00");
    EXPECT_EQ(add.Integer("period"), 480);
    // The frame has no target; the period belongs to the user whose connection asks.
    EXPECT_EQ(Requests("addUnpush")[0].targetId, "");
    EXPECT_EQ(query(), Calls{"quiet 22:00:00 480"});
    CommandRecorder removed;
    auto* r = new CRemovePushSettingArgs;
    r->listener = &removed;
    Launch<CRemovePushSettingCommand>(r);
    ASSERT_EQ(removed.Wait(), Calls{"ack 0"});
    // The removal needs no details, so the check is just that its one field is present.
    EXPECT_EQ(LastRequest("delUnpush", "QueryUnpushPeriodOutput").Size("isUnpush"), 1);
    EXPECT_EQ(query(), Calls{"quiet  0"});
    loop_.service.SetQueryVerdict("qryUnpush", 30);
    // A failure is reported as an error, so it cannot be mistaken for "no quiet hours".
    EXPECT_EQ(query(), Calls{"error 30"});
}

TEST_F(CommandsTest, PublicServicesFollowPullSearchAndUnfollow) {
    // One service of each kind, with different stamps, so that type, hash and stamp checks cannot
    // pass by mixing them up.
    loop_.service.AddPublicService({"mc1", "School office", "mc", 100, "http://p/1.png", "{\"a\":1}"});
    loop_.service.AddPublicService({"mp1", "Canteen menu", "mp", 200, "", ""});
    auto follow = [&](const char* id, int32_t type, bool on) {
        CommandRecorder rec;
        auto* a = new CSubscribeArgs;
        a->serviceId = id;
        a->conversationType = type;
        a->follow = on;
        // Topic and flag are built from the same `on`, which keeps the request sent and the
        // store's change in step.
        a->topic = CSubscribeArgs::TopicFor(type, on);
        a->listener = &rec;
        Launch<CSubscribeCommand>(a);
        return rec.Wait();
    };
    EXPECT_EQ(follow("mc1", 7, true), Calls{"ack 0"});
    EXPECT_EQ(LastRequest("mcFollow", "AddUnpushPeriodInput").String("startTime"), "mc1");
    CProfileRecord profile;
    ASSERT_TRUE(Store().GetUserProfile("mc1", 7, &profile));
    // Name and portrait were not in the arguments; they come from the server's answer and are
    // stored under type 7.
    EXPECT_EQ(profile.name.View(), "School office");
    EXPECT_EQ(profile.portrait.View(), "http://p/1.png");

    // The stored list matches the server's: status 0, nothing changes.
    Launch<CAccountCommand>(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Engine().publicServicesPulled.load() == 1; }));
    auto stamps = LastRequest("pullMp", "GetQNupTokenOutput");
    // With one followed service the hash is taken over its id alone, and the stamp is that
    // service's 100. The server compares the pair with its own list and sends the list only when
    // they differ.
    EXPECT_EQ(stamps.String("token"), Kestwin::Md5Hex("mc1"));
    EXPECT_EQ(stamps.Integer("deadline"), 100);

    // A service the server does not know: the server's list replaces the stored one.
    storetest::AsOwner(Store(), &CStoreWriter::SavePublicService, "old", 8, 50, "", "Old", "");
    WritesOf(Store()).CreateConversation("old", 8);
    // The pull before left a 1 here. Without the reset the wait below would end before the new
    // pull had been answered.
    Engine().publicServicesPulled = -1;
    Launch<CAccountCommand>(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Engine().publicServicesPulled.load() == 1; }));
    EXPECT_EQ(ServiceIds(), std::vector<std::string>{"mc1"});
    EXPECT_FALSE(Store().ConversationExists("old", 8, 1));

    loop_.service.SetQueryVerdict("pullMp", 30);
    Launch<CAccountCommand>(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Engine().publicServicesPulled.load() == 0; }));
    // Lifts the refusal, so that "pullMp" answers normally again.
    loop_.service.SetQueryVerdict("pullMp", 0);

    CommandRecorder search;
    auto* s = new CSearchAccountArgs;
    // Kind 2 with search type 1 goes out as the number 18 and finds "mp1" alone, with no search
    // text given.
    s->kind = 2;
    s->searchType = 1;
    s->listener = &search;
    Launch<CSearchAccountCommand>(s);
    // Portrait and content are empty for this service, which is why the recorded entry ends in two
    // slashes.
    ASSERT_EQ(search.Wait(), Calls{"accounts 1 mp1/Canteen menu/8//"});
    EXPECT_EQ(LastRequest("schMp", "DownUserExtendOutput").Integer("nothing"), 18);
    CommandRecorder all;
    auto* s2 = new CSearchAccountArgs;
    // Kind and search type keep their default of 0 here, so the text does the choosing: it occurs
    // in the name of "mc1" and not in that of "mp1".
    s2->text = "School";
    s2->listener = &all;
    Launch<CSearchAccountCommand>(s2);
    // The account's content carries the asking user's follow state.
    ASSERT_EQ(all.Wait(), Calls{"accounts 1 mc1/School office/7/http://p/1.png/{\"a\":1,\"follow\":true}"});
    // A failed search is answered with its code, once.
    loop_.service.SetQueryVerdict("schMp", 30);
    CommandRecorder failed;
    auto* s3 = new CSearchAccountArgs;
    s3->listener = &failed;
    Launch<CSearchAccountCommand>(s3);
    ASSERT_EQ(failed.Wait(), Calls{"error 30"});
    // A second call to the listener or a repeated request would have come in by the time the
    // barrier returns, so the counts after it are final.
    Barrier();
    EXPECT_EQ(Requests("schMp").size(), 3u);
    EXPECT_EQ(failed.Calls(), Calls{"error 30"});

    // Gives the unfollow a conversation to remove together with the stored service.
    WritesOf(Store()).CreateConversation("mc1", 7);
    EXPECT_EQ(follow("mc1", 7, false), Calls{"ack 0"});
    EXPECT_EQ(Requests("mcUnFollow").size(), 1u);
    EXPECT_TRUE(ServiceIds().empty());
    EXPECT_FALSE(Store().ConversationExists("mc1", 7, 1));
    EXPECT_EQ(follow("nope", 8, true), Calls{"ack 404"});
}

TEST_F(CommandsTest, UserDataAndUserInfoUpload) {
    CommandRecorder empty;
    auto* g = new CDownloadUserDataArgs;
    g->listener = &empty;
    Launch<CDownloadUserDataCommand>(g);
    // A user without stored data gets a success with an empty text, not an error.
    EXPECT_EQ(empty.Wait(), Calls{"success "});

    CommandRecorder up;
    auto* u = new CUploadUserDataArgs;
    u->data = "{\"k\":1}";
    u->listener = &up;
    Launch<CUploadUserDataCommand>(u);
    ASSERT_EQ(up.Wait(), Calls{"ack 0"});
    // The text is kept by the service unchanged and comes back in the same form from the download
    // below.
    EXPECT_EQ(loop_.service.UserData(kUser), "{\"k\":1}");
    CommandRecorder down;
    auto* g2 = new CDownloadUserDataArgs;
    g2->listener = &down;
    Launch<CDownloadUserDataCommand>(g2);
    EXPECT_EQ(down.Wait(), Calls{"success {\"k\":1}"});

    struct Case {
        int mode;
        const char* topic;
        const char* reply;
    };
    for (const Case& c : {Case{1, "upUExt", "token 0 upUExt:Mum"}, Case{0, "ssoToken", "token 0 ssoToken:Mum"}}) {
        CommandRecorder rec;
        auto* a = new CUploadUserInfoArgs;
        a->first = "Mum";
        a->second = "data";
        a->mode = c.mode;
        a->listener = &rec;
        Launch<CUploadUserInfoCommand>(a);
        EXPECT_EQ(rec.Wait(), Calls{c.reply});
        EXPECT_EQ(Requests(c.topic).size(), 1u);
    }
    EXPECT_EQ(loop_.service.LastUserInfoUpload(), "Mum");
    loop_.service.SetQueryVerdict("upUExt", 30);
    CommandRecorder failed;
    auto* f = new CUploadUserInfoArgs;
    f->mode = 1;
    f->listener = &failed;
    Launch<CUploadUserInfoCommand>(f);
    // The failure code comes with an empty token, hence the space at the end of the recorded text.
    EXPECT_EQ(failed.Wait(), Calls{"token 30 "});
}

}  // namespace
