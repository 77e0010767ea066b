#include "messaging/store/CMessageJournal.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "messaging/store/testing/StoreTestSupport.h"
#include "platform/base/Files.h"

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

// A commit empties the journal of the records before those appended since it began:
// they are kept, copied to the start when they end before the offset, else left where
// they are with the committed ones before them. Whichever, they read in order, appends
// go after them, and the file on disk reads the same; a copy cut at any byte (a killed
// process) still reads every kept record. A journal holding marks is not cut in part.
TEST(MessageJournalTest, ClearingBeforeAnOffsetKeepsTheRecordsAppendedSince) {
    storetest::TempDir dir;
    const std::string path = (dir.path() / "storage-pending").string();
    const std::string torn = (dir.path() / "torn-pending").string();
    struct Case {
        const char* what;
        int before, after;
        size_t pad;  // extra bytes in each record before the offset
        bool copied;
    };
    // Encoded with the same short texts, the records differ only in `pad`; 12 bytes of
    // it make room for the zero header that ends a copy.
    const Case cases[] = {
        {"a few kept behind many", 4, 2, 0, true},
        {"more kept than cleared", 1, 3, 0, false},
        {"the copy and its end fit exactly", 1, 1, 12, true},
        {"a byte short of that", 1, 1, 11, false},
        {"nothing appended since", 3, 0, 0, false},
        {"nothing before", 0, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        CMessageJournal journal;
        ASSERT_TRUE(journal.Open(path));
        std::vector<CMessageJournal::Record> all, kept;
        for (int i = 0; i < c.before + c.after; ++i) {
            all.push_back(Message(i + 1, "{}" + std::string(i < c.before ? c.pad : 0, ' ')));
            if (i >= c.before) kept.push_back(all.back());
        }
        size_t from = 0;
        for (int i = 0; i < c.before + c.after; ++i) {
            if (i == c.before) from = journal.End();
            ASSERT_TRUE(journal.Append(all[size_t(i)]));
        }
        if (c.after == 0) from = journal.End();
        const size_t end = journal.End();
        const std::string bytes = base::readFile(path)->substr(0, end + 12);

        // The offset returned is where the kept records start: the next commit, their
        // rows still not taken, clears before it and keeps them again, with one more.
        const size_t at = journal.ClearBefore(from);
        EXPECT_EQ(at, c.copied || c.after == 0 ? 0u : from);
        auto expectRead = [&](const std::vector<CMessageJournal::Record>& records,
                              const std::vector<CMessageJournal::Record>& tail, bool exactly) {
            ASSERT_GE(records.size(), tail.size());
            if (exactly) {
                ASSERT_EQ(records.size(), tail.size());
            }
            const size_t skip = records.size() - tail.size();
            for (size_t i = 0; i < tail.size(); ++i) ExpectSame(records[skip + i], tail[i]);
        };
        expectRead(journal.Read(), kept, c.copied || c.before == 0 || c.after == 0);
        expectRead(CMessageJournal::ReadFile(path), kept, c.copied || c.before == 0 || c.after == 0);
        EXPECT_EQ(journal.HasRecords(), c.after > 0);
        kept.push_back(Message(9, "{\"next\":1}"));
        ASSERT_TRUE(journal.Append(kept.back()));
        journal.ClearBefore(at);
        expectRead(journal.Read(), kept, c.copied || c.before == 0 || c.after == 0);
        expectRead(CMessageJournal::ReadFile(path), kept, c.copied || c.before == 0 || c.after == 0);
        kept.pop_back();
        journal.ClearBefore(journal.End());
        EXPECT_FALSE(journal.HasRecords());
        EXPECT_TRUE(CMessageJournal::ReadFile(path).empty());
        if (!c.copied) continue;

        // The copy cut after any of its bytes, then its zero header cut after any of its.
        const std::string copy = bytes.substr(from, end - from);
        for (size_t cut = 0; cut <= copy.size() + 12; ++cut) {
            std::string left = bytes;
            left.replace(0, std::min(cut, copy.size()), copy.substr(0, cut));
            if (cut > copy.size()) left.replace(copy.size(), cut - copy.size(), std::string(cut - copy.size(), '\0'));
            WriteBytes(torn, left);
            const std::vector<CMessageJournal::Record> read = CMessageJournal::ReadFile(torn);
            for (const CMessageJournal::Record& r : kept)
                EXPECT_TRUE(std::any_of(read.begin(), read.end(), [&](const auto& x) { return x.id == r.id; }))
                    << "record " << r.id << " lost with the copy cut at " << cut;
            for (const CMessageJournal::Record& r : read) {
                ASSERT_TRUE(r.id >= 1 && r.id <= int64_t(all.size())) << "cut at " << cut;
                ExpectSame(r, all[size_t(r.id - 1)]);
            }
            if (cut == copy.size() + 12) expectRead(read, kept, true);
        }
    }

    // Marks among the records: the journal is left whole, marks and all, until it can
    // be emptied whole.
    std::filesystem::remove(path);
    CMessageJournal journal;
    ASSERT_TRUE(journal.Open(path));
    for (int i = 1; i <= 4; ++i) ASSERT_TRUE(journal.Append(Message(i, "{}")));
    CMessageJournal::Mark mark;
    mark.kind = 1;
    mark.id = 2;
    ASSERT_TRUE(journal.Append(mark));
    const size_t from = journal.End();
    ASSERT_TRUE(journal.Append(Message(5, "{}")));
    EXPECT_EQ(journal.ClearBefore(from), from);
    std::vector<CMessageJournal::Mark> marks;
    EXPECT_EQ(CMessageJournal::ReadFile(path, &marks).size(), 5u);
    EXPECT_EQ(marks.size(), 1u);
    EXPECT_EQ(journal.ClearBefore(journal.End()), 0u);
    marks.clear();
    EXPECT_TRUE(CMessageJournal::ReadFile(path, &marks).empty());
    EXPECT_TRUE(marks.empty());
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
