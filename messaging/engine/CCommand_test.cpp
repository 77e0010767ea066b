// The command base and the argument holders without a network: server-time parsing,
// the result path (OnData, OnResult, OnResponse, OnComplete), Attach, the message
// topic table, the group order, and the small code tables of the commands.
#include "messaging/engine/CCommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "messaging/engine/AccountCommands.h"
#include "messaging/engine/CommandArgs.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/engine/testing/CommandTestHarness.h"
#include "messaging/engine/GroupCommands.h"
#include "messaging/engine/MessageCommands.h"

namespace {

// Records which steps ran; never deletes itself (it lives on the test's stack).
class ProbeCommand : public CCommand {
public:
    void Execute() override {}
    void OnResponse() override { steps.push_back("response"); }
    void OnComplete() override { steps.push_back("complete " + std::to_string(status_)); }
    void SetArgs(CCommandArgs* args) override { delete args; }
    std::string Kept() const {
        return PayloadData() ? std::string(reinterpret_cast<const char*>(PayloadData()), PayloadLength()) : "";
    }
    // The buffer holds one byte more than the length counts, and that byte is zero: after "ab" the
    // length is 2 and the size 3.
    bool NulAfter() const { return payload_.size() == payloadLength_ + 1 && payload_.back() == 0; }
    ChannelHandle ChannelCopy() const { return channel_; }
    std::vector<std::string> steps;
};

// Ten digits are multiplied by 1000, while one digit more leaves 17000000001 as it is. Text that
// is no number gives 0, which the result path takes as no time.
TEST(CommandServerTime, TextOfTenDigitsIsSecondsLongerIsMilliseconds) {
    struct Case {
        const char* text;
        int64_t ms;
    };
    const Case cases[] = {
        {"1700000000", 1700000000000},     // 10 digits: seconds
        {"1700000000123", 1700000000123},  // 13 digits: milliseconds
        {"17000000001", 17000000001},      // 11 digits: already milliseconds
        {"0", 0},
        {"", 0},
        {"abc", 0},
        {"99999999999999999999999", INT64_MAX},  // too long for 64 bits: saturates, no overflow
    };
    for (const Case& c : cases) EXPECT_EQ(CCommand::ParseServerTime(c.text), c.ms) << c.text;
    EXPECT_EQ(CCommand::ParseServerTime(nullptr), 0);
}

TEST(CommandResult, SuccessDecodesAndSetsTheClockOffsetFailureSkipsTheResponse) {
    TestCommandEngine engine;
    // The clock counts seconds, so local time is 1700000005000 ms. The offset is local minus
    // server time: less the 1700000000123 delivered below, that leaves 4877.
    engine.clock.set(1'700'000'005.0);
    {
        ProbeCommand command;
        command.Attach(&engine);
        command.OnResult(0, "1700000000123");
        EXPECT_EQ(command.steps, (std::vector<std::string>{"response", "complete 0"}));
        EXPECT_EQ(command.ServerTime(), 1'700'000'000'123);
        EXPECT_TRUE(engine.offsetSet);
        EXPECT_EQ(engine.clockOffset, 4877);
    }
    engine.offsetSet = false;
    // The cast gives both elements one type; a bare nullptr beside "0" would leave the list's type
    // undeducible.
    for (const char* text : {static_cast<const char*>(nullptr), "0"}) {
        ProbeCommand command;  // no time, or time 0: the offset stays
        command.Attach(&engine);
        command.OnResult(0, text);
        EXPECT_EQ(command.steps, (std::vector<std::string>{"response", "complete 0"}));
        EXPECT_FALSE(engine.offsetSet);
    }
    // The text is a valid time, so it is the non-zero code alone that keeps ServerTime at 0 and
    // the offset unset.
    for (int code : {1, ResultCode::kResponseTimeout, ResultCode::kNotInDiscussion}) {
        ProbeCommand command;
        command.Attach(&engine);
        command.OnResult(code, "1700000000");
        EXPECT_EQ(command.steps, (std::vector<std::string>{"complete " + std::to_string(code)}));
        EXPECT_EQ(command.ServerTime(), 0);
        EXPECT_FALSE(engine.offsetSet);
    }
}

// A reply in whole seconds (a query's) tells the server's time only to the second: the
// offset held stands while it agrees, so messages stamped around it keep their order.
TEST(CommandServerTime, AReplyInWholeSecondsLeavesAnOffsetThatAgreesWithIt) {
    // An offset is local minus server time. For "1700000005" the server stood between 5000 and
    // 5999 in the last four digits, so offsets from -399 to 600 agree and are kept; -500 and 2000
    // do not, and become 5600 - 5000 = 600. For "1700000004" the range is 601 to 1600, so 0
    // becomes 1600. A time in ms leaves no range: 5600 - 5300 = 300.
    const int64_t now = 1'700'000'005'600;  // local time, ms
    struct Case {
        int64_t held;
        const char* text;
        int64_t offset;
    } cases[] = {
        {0, "1700000005", 0},       // the server was within 1700000005.000-.999: 0 agrees
        {600, "1700000005", 600},   // so does 600
        {-500, "1700000005", 600},  // not -500: taken from the start of the second
        {2000, "1700000005", 600},
        {0, "1700000004", 1600},
        {0, "1700000005300", 300},  // a time in ms sets it
        {5000, "1700000005300", 300},
        {700, nullptr, 700},  // no time: held
        {700, "0", 700},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCommand::OffsetAfterReply(c.held, now, c.text), c.offset)
            << c.held << " " << (c.text ? c.text : "-");
}

TEST(CommandResult, LaterPayloadReplacesTheFirstAndEmptyOnesAreIgnored) {
    ProbeCommand command;
    EXPECT_EQ(command.Kept(), "");
    const unsigned char first[] = {1, 2, 3};
    // Shorter than the first payload, so an append or a byte left over from it would show in Kept.
    const unsigned char second[] = {'a', 'b'};
    command.OnData(first, sizeof first);
    command.OnData(second, sizeof second);
    EXPECT_EQ(command.Kept(), "ab");
    EXPECT_TRUE(command.NulAfter());
    // A null pointer or a zero length is enough by itself: the first call has a length without
    // bytes, the second bytes without a length.
    command.OnData(nullptr, 5);
    command.OnData(first, 0);
    EXPECT_EQ(command.Kept(), "ab");
}

TEST(CommandAttach, CopiesUserAndChannelAndANullEngineLeavesItUnbound) {
    TestCommandEngine engine;
    engine.userId = "u1";
    engine.channel = ChannelHandle(16);
    ProbeCommand command;
    command.Attach(nullptr);
    EXPECT_EQ(command.Engine(), nullptr);
    command.Attach(&engine);
    EXPECT_EQ(command.UserIdCopy(), "u1");
    EXPECT_EQ(command.ChannelCopy(), engine.channel);
    engine.channel = nullptr;  // an engine without a channel leaves the copy as it was
    command.Attach(&engine);
    EXPECT_EQ(command.ChannelCopy(), ChannelHandle(16));
}

TEST(CommandTables, MessageTopicSuffixAndQos) {
    struct Case {
        int type, transfer;
        const char* topic;
        int qos;
    };
    // The type picks the stem and the transfer the ending: 1 gives S with qos 0, 2 gives N and 3
    // gives P, both with qos 1. Transfer 9 is taken as 3, types 0 and 9 as type 1. Type 4 keeps
    // one topic and qos 1 for both transfers, and types 7 and 8 end in N even for transfers 1 and
    // 3.
    const Case cases[] = {
        {1, 3, "ppMsgP", 1},  {1, 1, "ppMsgS", 0},  {1, 2, "ppMsgN", 1}, {1, 9, "ppMsgP", 1},
        {2, 1, "pdMsgS", 0},  {3, 1, "pgMsgS", 0},  {3, 3, "pgMsgP", 1}, {4, 1, "chatMsg", 1},
        {4, 3, "chatMsg", 1}, {5, 2, "pcMsgN", 1},  {6, 2, "ppMsgN", 1}, {6, 1, "ppMsgS", 0},
        {7, 1, "pmcMsgN", 1}, {8, 3, "pmpMsgN", 1}, {0, 3, "ppMsgP", 1}, {9, 1, "ppMsgS", 0},
    };
    for (const Case& c : cases) {
        MessageTopic t = MessageTopicFor(c.type, c.transfer);
        EXPECT_EQ(t.topic, c.topic) << c.type << "/" << c.transfer;
        EXPECT_EQ(t.qos, c.qos) << c.type << "/" << c.transfer;
    }
    // The holder derives topic and qos from type 3 and transfer 1 as the table does, and turns
    // null texts into empty ones.
    CMessageArgs args("t", 3, 1, nullptr, "{}", nullptr, nullptr, 5, 3, nullptr);
    EXPECT_EQ(args.topic, "pgMsgS");
    EXPECT_EQ(args.qos, 0);
    EXPECT_EQ(args.objectName, "");
    EXPECT_EQ(args.pushText, "");
}

TEST(CommandTables, GroupsAreHeldInByteOrderOfTheirIds) {
    CGroupRecord records[4];
    records[0].Set("g2", "two");
    records[1].Set("g10", "ten");
    records[2].Set("g1", "one");
    // Compared as signed chars, 0xC3 would be negative and this id would come first.
    records[3].Set("\xC3\xA9", "accent");  // a byte above 0x7F sorts last
    CGroupArgs args(records, 4, nullptr);
    std::vector<std::string> ids;
    for (const auto& g : args.groups) ids.push_back(g.groupId);
    // The order is by bytes, not by number: "g10" precedes "g2" because '1' is below '2'.
    EXPECT_EQ(ids, (std::vector<std::string>{"g1", "g10", "g2", "\xC3\xA9"}));
    EXPECT_STREQ(args.groups[0].groupName, "one");
}

TEST(CommandTables, BlockPushSearchSubscribeAndHistoryCodes) {
    // conversation type -> (set blocked, set not blocked, query)
    struct Block {
        int type, blocked, unblocked, query;
    };
    // Types 1 and 5 to 8 share the codes 0, 1 and 4, types 2 to 4 share 2, 3 and 5, and types 0
    // and 9 give -1.
    for (const Block& b :
         {Block{1, 0, 1, 4}, Block{5, 0, 1, 4}, Block{6, 0, 1, 4}, Block{7, 0, 1, 4}, Block{8, 0, 1, 4},
          Block{2, 2, 3, 5}, Block{3, 2, 3, 5}, Block{4, 2, 3, 5}, Block{0, -1, -1, -1}, Block{9, -1, -1, -1}}) {
        EXPECT_EQ(CBlockPushArgs::OperationFor(b.type, true, true), b.blocked) << b.type;
        EXPECT_EQ(CBlockPushArgs::OperationFor(b.type, true, false), b.unblocked) << b.type;
        EXPECT_EQ(CBlockPushArgs::OperationFor(b.type, false, false), b.query) << b.type;
    }
    // The index is the operation code checked above: type 2 blocked gives 2, so "blkDPush". Code 6
    // is past the table and gives an empty topic, not null.
    const char* topics[] = {"blkPPush", "unblkPPush", "blkDPush", "unblkDPush", "qryPPush", "qryDPush"};
    for (int op = 0; op < 6; ++op) EXPECT_STREQ(CBlockPushCommand::TopicFor(op), topics[op]);
    EXPECT_STREQ(CBlockPushCommand::TopicFor(6), "");

    struct Search {
        int kind, type, code;
    };
    for (const Search& s : {Search{0, 0, 15}, Search{0, 1, 51}, Search{1, 0, 9}, Search{1, 2, 33}, Search{2, 0, 6},
                            Search{2, 1, 18}, Search{5, 0, 6}})
        EXPECT_EQ(CSearchAccountCommand::SearchCode(s.kind, s.type), s.code) << s.kind << "/" << s.type;

    EXPECT_EQ(CSubscribeArgs::TopicFor(7, true), "mcFollow");
    EXPECT_EQ(CSubscribeArgs::TopicFor(7, false), "mcUnFollow");
    EXPECT_EQ(CSubscribeArgs::TopicFor(8, true), "mpFollow");
    EXPECT_EQ(CSubscribeArgs::TopicFor(8, false), "mpUnFollow");

    // Indexed by type. Type 4, which has a message topic of its own, shares its history topic with
    // type 1, as do 0, 7, 8 and 9.
    const char* history[] = {"qryPMsg", "qryPMsg", "qryDMsg", "qryGMsg", "qryPMsg",
                             "qryCMsg", "qrySMsg", "qryPMsg", "qryPMsg", "qryPMsg"};
    for (int type = 0; type <= 9; ++type) EXPECT_STREQ(CHistoryCommand::TopicFor(type), history[type]) << type;
}

// The ids are joined without a separator and the names do not count, so "a" and "bc" give the
// digest of "abc"; no groups give that of empty input.
TEST(CommandTables, GroupHashIsTheMd5OfTheConcatenatedIds) {
    EXPECT_EQ(CSyncGroupCommand::GroupHash({}), "d41d8cd98f00b204e9800998ecf8427e");
    CGroupRecord records[2];
    records[0].Set("a", "A");
    records[1].Set("bc", "B");
    EXPECT_EQ(CSyncGroupCommand::GroupHash({records[0], records[1]}), "900150983cd24fb0d6963f7d28e17f72");  // "abc"
}

TEST(CommandReply, APayloadThatDoesNotDecodeReadsAsAnEmptyReply) {
    TestCommandEngine engine;
    const unsigned char garbage[] = {0xFF, 0xFF, 0xFF, 0x0A};
    CommandRecorder rec;
    // SetArgs comes before the reply because the args carry the listener that OnResult leads to.
    // The command deletes itself, so it must be a heap object.
    auto deliver = [&](CCommand* command, CCommandArgs* args) {
        command->Attach(&engine);
        command->SetArgs(args);
        command->OnData(garbage, sizeof garbage);
        command->OnResult(0, "1700000000");  // deletes the command
    };
    auto* blacklist = new CBlacklistInfoArgs;
    blacklist->listener = &rec;
    deliver(new CBlacklistInfoCommand, blacklist);
    auto* quiet = new CQueryPushSettingArgs;
    quiet->listener = &rec;
    deliver(new CQueryPushSettingCommand, quiet);
    auto* history = new CHistoryArgs;
    history->listener = &rec;
    deliver(new CHistoryCommand, history);
    auto* data = new CDownloadUserDataArgs;
    data->listener = &rec;
    deliver(new CDownloadUserDataCommand, data);
    // The result code 0 stands although nothing decoded, so each listener hears one ordinary
    // answer, in the order of delivery.
    EXPECT_EQ(rec.Calls(), (std::vector<std::string>{"blacklist null", "quiet  0", "history 0", "success "}));
}

}  // namespace
