#include "messaging/store/CDataBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "messaging/store/CConversationRecord.h"
#include "messaging/store/CGroupRecord.h"

TEST(CDataBuffer, NewBufferIsEmptyWithoutAllocation) {
    CDataBuffer b;
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetLength(), 0u);
    EXPECT_EQ(b.View(), "");
}

TEST(CDataBuffer, NullTextKeepsOldValueEmptyTextAllocatesTheNul) {
    CDataBuffer b;
    b.Assign("abc");
    b.Assign(static_cast<const char*>(nullptr));
    EXPECT_STREQ(b.GetData(), "abc");
    EXPECT_EQ(b.GetLength(), 3u);

    b.Assign("");
    ASSERT_NE(b.GetData(), nullptr);
    EXPECT_EQ(b.GetData()[0], '\0');
    EXPECT_EQ(b.GetLength(), 0u);
}

TEST(CDataBuffer, BytesWithEmbeddedNulAreKeptWithTerminator) {
    CDataBuffer b;
    b.Assign("a\0b", 3);
    EXPECT_EQ(b.GetLength(), 3u);
    EXPECT_EQ(std::memcmp(b.GetData(), "a\0b\0", 4), 0);
}

TEST(CDataBuffer, AssignFromItsOwnDataIsSafe) {
    CDataBuffer b;
    b.Assign("hello world");
    b.Assign(b.GetData() + 6, 5);
    EXPECT_STREQ(b.GetData(), "world");
    b.Assign(b.GetData());
    EXPECT_STREQ(b.GetData(), "world");
}

TEST(CDataBuffer, CopiesNeverShareAndMovesLeaveSourceEmpty) {
    CDataBuffer a;
    a.Assign("x");
    CDataBuffer b = a;
    EXPECT_NE(a.GetData(), b.GetData());
    EXPECT_STREQ(b.GetData(), "x");

    CDataBuffer empty;
    b = empty;  // copying an empty buffer empties the target
    EXPECT_EQ(b.GetData(), nullptr);

    CDataBuffer c = std::move(a);
    EXPECT_STREQ(c.GetData(), "x");
    EXPECT_EQ(a.GetData(), nullptr);
    c = c;  // self-assignment keeps the value
    EXPECT_STREQ(c.GetData(), "x");

    c.Release();
    EXPECT_EQ(c.GetData(), nullptr);
    EXPECT_EQ(c.GetLength(), 0u);
}

TEST(CDataBuffer, RecordArraysCopyDeeply) {
    auto* rows = new CConversationRecord[2];
    rows[0].latestMessage.content.Assign("{}");
    rows[1] = rows[0];
    EXPECT_NE(rows[0].latestMessage.content.GetData(), rows[1].latestMessage.content.GetData());
    delete[] rows;
}

TEST(CGroupRecord, LongTextsAreCutWithTheNulKept) {
    CGroupRecord g;
    g.Set(std::string(100, 'i'), "name");
    EXPECT_EQ(std::strlen(g.groupId), 63u);
    EXPECT_STREQ(g.groupName, "name");
}
