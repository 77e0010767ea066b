// Readings of the engine's clock, the cut of a content after its JSON object and the
// conversation list order.
#include "messaging/store/StoreUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "messaging/store/CConversationRecord.h"
#include "platform/base/testing/InstantSleepClock.h"

using namespace Kestwin;

namespace {

TEST(StoreUtilities, ACutEndsAtTheLastClosingBrace) {
    EXPECT_EQ(CutAfterLastBrace("{\"a\":{}}garbage"), "{\"a\":{}}");
    EXPECT_EQ(CutAfterLastBrace("no brace"), "no brace");
    EXPECT_EQ(CutAfterLastBrace(""), "");
}

TEST(StoreUtilities, TimeComesFromTheClockGivenInWholeUnits) {
    base::InstantSleepClock clock(1.0);
    EXPECT_EQ(NowMs(clock), 1'000);
    SleepMs(clock, 2'500);
    EXPECT_EQ(NowMs(clock), 3'500);
    EXPECT_EQ(NowSeconds(clock), 3);

    // Time moved in tenths of a second reads exactly, though a tenth has no exact
    // binary form: a time-out of whole seconds is neither early nor late.
    clock.set(1'700'000'000.0);
    for (int i = 0; i < 1800; ++i) clock.advance(0.1);
    EXPECT_EQ(NowMs(clock), 1'700'000'180'000);
    EXPECT_EQ(NowSeconds(clock), 1'700'000'180);
}

TEST(StoreUtilities, ConversationOrderPinnedFirstThenLatest) {
    auto entry = [](const char* id, int top, int64_t lastTime, int64_t messageId, int64_t sendTime) {
        CConversationRecord e;
        InitConversationEntry(e);
        EXPECT_EQ(e.latestMessage.messageId, -1);
        e.targetId.Assign(id);
        e.isTop = top;
        e.lastTime = lastTime;
        e.latestMessage.messageId = messageId;
        e.latestMessage.sendTime = sendTime;
        return e;
    };
    std::vector<CConversationRecord> list = {
        entry("old-pinned", 1, 10, 1, 10),   entry("new", 0, 1, 2, 500),  // time from its latest message
        entry("empty", 0, 400, -1, 9999),                                 // no message: its last time counts
        entry("newest-pinned", 1, 0, 3, 20), entry("older", 0, 0, 4, 300),
    };
    std::sort(list.begin(), list.end(), ConversationEntryBefore);
    std::vector<std::string> order;
    for (const auto& e : list) order.push_back(e.targetId.ToString());
    EXPECT_EQ(order, (std::vector<std::string>{"newest-pinned", "old-pinned", "new", "empty", "older"}));

    CConversationRecord cleared = entry("x", 1, 5, 7, 8);
    InitConversationEntry(cleared);
    EXPECT_EQ(cleared.targetId.View(), "");
    EXPECT_EQ(cleared.isTop, 0);
    EXPECT_EQ(cleared.latestMessage.messageId, -1);
}

}  // namespace
