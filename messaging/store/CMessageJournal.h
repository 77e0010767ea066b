// CMessageJournal: the stored messages that wait in the store's open transaction, one
// record each appended to a file beside the store ("<store file>-pending"). The file
// is mapped into memory, so a record is written by copying it into the mapping, with
// no call to the system: the mapped pages belong to the system's file cache, so a
// record written is safe from a killed process at a fraction of a commit's cost, and a
// message may leave (its PUBLISH, its acknowledgement) once its record is written.
// The file is never synced: a power cut may take any of its records, which the store's
// promise allows for (the open commit window is what a power cut may lose).
// The file's blocks are reserved when it is opened, so writing the pages back cannot
// fail for want of space. The store empties the journal after each commit (but for
// the records appended since the commit's rows were taken, ClearBefore); after a lost
// transaction, or at the next open after a killed process, it stores again the
// records whose rows the file lacks.
//
// A record: its payload's length (4 bytes) and checksum (8 bytes), then the payload
// (the message's id, numbers and texts); a zero header follows the last one. A record
// that is short or does not match its checksum (the record being written when the
// process died, a damaged byte) is passed over, and reading goes on at the next
// record whose header and checksum hold. A record that does not fit in the file is
// not written (the store then commits the message instead).
//
// Beside the messages it holds marks: writes made after them in the same transaction
// (a send's result, a read mark, a conversation's setting) that the store has to replay
// over them. It holds them only while commits fail (a full disk), so that they survive
// the process until a commit finds room; emptying a journal that held marks zeroes all
// it held and syncs that, so no mark of a committed transaction is replayed after a
// power cut. A mark's payload starts with eight 0xff bytes, never a message's id.
//
// The file is locked for one store at a time: a second store on the same file neither
// reads nor writes it (it commits each message instead). A lock another process holds
// is waited for up to two seconds (that of a process just ended may outlive it a
// moment). Not thread-safe: the store's transaction engine (CStoreTransactions) owns
// it and calls it under the journal's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

class CMessageJournal {
public:
    // A stored message as written: its id and the insert's arguments, with its times
    // already stamped (a text the insert had as null is absent).
    struct Record {
        int64_t id = 0;
        int32_t conversationType = 0;
        bool direction = false;
        int32_t unreadFlag = 0;
        int32_t sendStatus = 0;
        int64_t receiveTime = 0;
        int64_t sendTime = 0;
        std::optional<std::string> targetId, objectName, senderId, content, pushText, pushData;
    };
    // A write replayed over the restored messages; what its kind and fields mean is the
    // store's (CMessageStore).
    struct Mark {
        uint8_t kind = 0;
        int32_t conversationType = 0;
        int64_t id = 0;
        int64_t value = 0;
        std::optional<std::string> targetId, text;
    };

    CMessageJournal() = default;
    ~CMessageJournal();
    CMessageJournal(const CMessageJournal&) = delete;
    CMessageJournal& operator=(const CMessageJournal&) = delete;

    // Opens (or makes) the file and takes its lock; false when it cannot, and the
    // journal then stays closed.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The whole message records in the file, in the order written; `marks` (when given)
    // takes the marks, in theirs.
    std::vector<Record> Read(std::vector<Mark>* marks = nullptr) const;
    // The same of a journal file, read without its lock (for checks by tests and tools
    // while its store writes it).
    static std::vector<Record> ReadFile(const std::string& path, std::vector<Mark>* marks = nullptr);
    // Appends one record; false (the journal as it was) when it does not fit.
    bool Append(const Record& record);
    bool Append(const Mark& mark);
    // The same for a record already encoded (Encode).
    bool Append(std::string_view encoded);
    // Whether an encoded record of that size fits behind the records written.
    bool HasRoomFor(size_t encodedSize) const;
    // True when records were appended since the file was last emptied.
    bool HasRecords() const { return end_ > 0; }
    // Empties the journal (zeroed over all it held and synced when it held marks).
    void Clear();
    // Where the next record goes: the records from here on are those appended later.
    size_t End() const { return end_; }
    // Empties the journal of the records before `from` (an End() taken earlier), keeping
    // those appended since: they are copied to its start when they end before `from`,
    // else the journal is left whole (its earlier records then repeat committed
    // messages, which a restore passes over). A process killed during the copy leaves
    // them where they were too, read after the torn copy; a copy read twice stores its
    // messages once (a restore passes over ids the file holds). Returns where the kept
    // records start now. Marks are never kept so: a journal holding them is emptied
    // whole or not at all.
    size_t ClearBefore(size_t from);

    // The record's bytes as they are written (exposed for tests that cut them).
    static std::string Encode(const Record& record);
    static std::string Encode(const Mark& mark);
    // The file's size: the room for records.
    static constexpr size_t kCapacity = 1u << 20;

private:
    int fd_ = -1;
    std::pair<dev_t, ino_t> file_{};
    char* map_ = nullptr;
    size_t end_ = 0;
    // Marks were written (or found) since the file was last emptied.
    bool holdsMarks_ = false;
};
