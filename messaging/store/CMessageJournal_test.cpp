#include "messaging/store/CMessageJournal.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "messaging/store/testing/StoreTestSupport.h"

namespace {

CMessageJournal::Record Message(int64_t id, std::string content) {
    CMessageJournal::Record r;
    r.id = id;
    r.conversationType = 3;
    r.direction = id % 2 == 0;
    r.unreadFlag = 1;
    r.sendStatus = 10;
    r.receiveTime = 1'700'000'000'000 + id;
    r.sendTime = -5;
    r.targetId = "group-" + std::to_string(id);
    r.objectName = "KW:TxtMsg";
    r.content = std::move(content);  // sender, push text and data stay absent
    r.pushData = "";
    return r;
}

void ExpectSame(const CMessageJournal::Record& a, const CMessageJournal::Record& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.conversationType, b.conversationType);
    EXPECT_EQ(a.direction, b.direction);
    EXPECT_EQ(a.unreadFlag, b.unreadFlag);
    EXPECT_EQ(a.sendStatus, b.sendStatus);
    EXPECT_EQ(a.receiveTime, b.receiveTime);
    EXPECT_EQ(a.sendTime, b.sendTime);
    EXPECT_EQ(a.targetId, b.targetId);
    EXPECT_EQ(a.objectName, b.objectName);
    EXPECT_EQ(a.senderId, b.senderId);
    EXPECT_EQ(a.content, b.content);
    EXPECT_EQ(a.pushText, b.pushText);
    EXPECT_EQ(a.pushData, b.pushData);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file cut at any byte (a process killed inside a write) reads as the records before
// the cut, and a journal opened on it appends after them, never after the torn bytes.
// A mark among the messages reads apart from them, whole or not at all.
TEST(MessageJournalTest, AFileCutAtAnyByteReadsAsTheWholeRecordsBeforeTheCut) {
    storetest::TempDir dir;
    const std::string path = (dir.path() / "storage-pending").string();
    const std::vector<CMessageJournal::Record> written = {
        Message(7, "{\"t\":\"a\"}"), Message(8, "{\"t\":\"\xe4\xbd\xa0\"}"), Message(9, std::string("a\0b", 3))};
    CMessageJournal::Mark mark;
    mark.kind = 4;
    mark.conversationType = 1;
    mark.id = 8;
    mark.value = -3;
    mark.targetId = "\xe8\x80\x81\xe5\xb8\x88";  // the text stays absent
    // The second message, then the mark, then the third.
    std::string bytes;
    std::vector<size_t> ends;
    for (const auto& r : written) {
        bytes += CMessageJournal::Encode(r);
        ends.push_back(bytes.size());
        if (r.id == 8) {
            bytes += CMessageJournal::Encode(mark);
            ends.push_back(bytes.size());
        }
    }
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        // The journal's file is of a fixed size, zeros past what was written: a record
        // whose missing bytes are zeros is whole.
        const std::string read = bytes.substr(0, cut) + std::string(bytes.size() - cut, '\0');
        size_t whole = 0;
        while (whole < ends.size() && read.compare(0, ends[whole], bytes, 0, ends[whole]) == 0) ++whole;
        const size_t messages = whole > 2 ? whole - 1 : whole;
        WriteBytes(path, bytes.substr(0, cut));
        CMessageJournal journal;
        ASSERT_TRUE(journal.Open(path));
        std::vector<CMessageJournal::Mark> marks;
        std::vector<CMessageJournal::Record> records = journal.Read(&marks);
        ASSERT_EQ(records.size(), messages) << "cut at " << cut;
        for (size_t i = 0; i < messages; ++i) ExpectSame(records[i], written[i]);
        ASSERT_EQ(marks.size(), whole > 2 ? 1u : 0u) << "cut at " << cut;
        if (!marks.empty()) {
            EXPECT_EQ(marks[0].kind, mark.kind);
            EXPECT_EQ(marks[0].conversationType, mark.conversationType);
            EXPECT_EQ(marks[0].id, mark.id);
            EXPECT_EQ(marks[0].value, mark.value);
            EXPECT_EQ(marks[0].targetId, mark.targetId);
            EXPECT_EQ(marks[0].text, std::nullopt);
        }
        ASSERT_TRUE(journal.Append(Message(100, "after")));
        records = CMessageJournal::ReadFile(path);
        ASSERT_EQ(records.size(), messages + 1) << "cut at " << cut;
        EXPECT_EQ(records.back().content, "after");
    }
}

// A damaged byte costs only the record that holds it: reading goes on at the next
// record whose header and checksum hold, in a short file and in a long one, wherever
// the byte is. A record too large for the file is refused, emptying the journal
// leaves nothing to read, and a second journal on the same file is refused.
TEST(MessageJournalTest, ADamagedByteCostsOnlyItsRecordAndTheFileHasOneJournal) {
    storetest::TempDir dir;
    const std::string path = (dir.path() / "storage-pending").string();
    const std::string first = CMessageJournal::Encode(Message(1, "one"));
    const std::string second = CMessageJournal::Encode(Message(2, "two"));
    const std::string third = CMessageJournal::Encode(Message(3, "three"));
    for (size_t at = 0; at < second.size(); ++at) {
        std::string damaged = first + second + third;
        damaged[first.size() + at] ^= 0x5a;
        WriteBytes(path, damaged);
        const std::vector<CMessageJournal::Record> records = CMessageJournal::ReadFile(path);
        ASSERT_EQ(records.size(), 2u) << "byte " << at;
        EXPECT_EQ(records[0].id, 1);
        EXPECT_EQ(records[1].id, 3);
    }

    constexpr int kRecords = 3000;
    std::string bytes;
    std::vector<size_t> starts;
    for (int i = 1; i <= kRecords; ++i) {
        starts.push_back(bytes.size());
        bytes += CMessageJournal::Encode(Message(i, "{\"n\":" + std::to_string(i) + "}"));
    }
    ASSERT_LT(bytes.size(), CMessageJournal::kCapacity);
    // A byte of the first record's length, of a middle one's checksum and payload, and
    // the last record's last byte.
    for (const auto& [record, offset] : std::vector<std::pair<int, size_t>>{{0, 0}, {1499, 7}, {1499, 40}, {2999, 0}}) {
        std::string damaged = bytes;
        const size_t at = record == kRecords - 1 ? damaged.size() - 1 : starts[size_t(record)] + offset;
        damaged[at] ^= 0x01;
        WriteBytes(path, damaged);
        CMessageJournal journal;
        ASSERT_TRUE(journal.Open(path));
        const std::vector<CMessageJournal::Record> records = journal.Read();
        ASSERT_EQ(records.size(), size_t(kRecords - 1)) << "record " << record;
        int64_t expected = 1;
        for (const CMessageJournal::Record& r : records) {
            if (expected == record + 1) ++expected;
            ASSERT_EQ(r.id, expected++);
        }
        // Appends go after the last whole record.
        ASSERT_TRUE(journal.Append(Message(kRecords + 1, "after")));
        EXPECT_EQ(CMessageJournal::ReadFile(path).back().content, "after");
    }
    WriteBytes(path, first);

    CMessageJournal journal;
    ASSERT_TRUE(journal.Open(path));
    EXPECT_TRUE(journal.HasRecords());
    CMessageJournal other;
    EXPECT_FALSE(other.Open(path));
    EXPECT_FALSE(journal.Append(Message(3, std::string(CMessageJournal::kCapacity, 'x'))));  // does not fit
    EXPECT_EQ(journal.Read().size(), 1u);
    journal.Clear();
    EXPECT_FALSE(journal.HasRecords());
    EXPECT_TRUE(journal.Read().empty());
    EXPECT_TRUE(CMessageJournal::ReadFile(path).empty());
    journal.Close();
    EXPECT_TRUE(other.Open(path));
}

}  // namespace

// The application started again at once after it was killed: the ended process's
// lock on the journal may outlive it a moment. The new open waits for it rather than
// leave the journal's messages unread.
TEST(MessageJournalTest, ALockAProcessJustEndedStillHoldsIsWaitedFor) {
    storetest::TempDir dir;
    const std::string path = (dir.path() / "storage-pending").string();
    WriteBytes(path, CMessageJournal::Encode(Message(7, "left by the killed process")));
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(go[1]);
        const int fd = ::open(path.c_str(), O_RDWR);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(2);
        while (read(go[0], &byte, 1) > 0) {
        }
        _exit(0);  // the lock goes with the process
    }
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(go[1]);  // the child ends now, as the journal is opened
    CMessageJournal journal;
    EXPECT_TRUE(journal.Open(path));
    const std::vector<CMessageJournal::Record> records = journal.Read();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, 7);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);
}
