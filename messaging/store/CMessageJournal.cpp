#include "messaging/store/CMessageJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/base/Files.h"

namespace {

constexpr size_t kHeaderSize = 4 + 8;

uint64_t Checksum(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

void PutNumber(std::string* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void PutText(std::string* out, const std::optional<std::string>& text) {
    if (!text) {
        out->push_back('\0');
        return;
    }
    out->push_back('\1');
    PutNumber(out, text->size(), 4);
    out->append(*text);
}

// Reads the payload's fields in the order Encode writes them; false at its end or on
// a field that overruns it.
class PayloadReader {
public:
    explicit PayloadReader(std::string_view bytes) : bytes_(bytes) {}
    bool Number(uint64_t* value, int bytes) {
        if (bytes_.size() < static_cast<size_t>(bytes)) return false;
        *value = 0;
        for (int i = 0; i < bytes; ++i) *value |= uint64_t(static_cast<unsigned char>(bytes_[i])) << (8 * i);
        bytes_.remove_prefix(bytes);
        return true;
    }
    bool Text(std::optional<std::string>* text) {
        uint64_t present = 0, size = 0;
        if (!Number(&present, 1)) return false;
        if (present == 0) {
            text->reset();
            return true;
        }
        if (present != 1 || !Number(&size, 4) || bytes_.size() < size) return false;
        text->emplace(bytes_.substr(0, size));
        bytes_.remove_prefix(size);
        return true;
    }
    bool AtEnd() const { return bytes_.empty(); }

private:
    std::string_view bytes_;
};

// A mark's payload opens with this where a message's has its id (never -1).
constexpr std::string_view kMarkTag("\xff\xff\xff\xff\xff\xff\xff\xff", 8);

bool DecodeMark(std::string_view payload, CMessageJournal::Mark* m) {
    PayloadReader in(payload.substr(kMarkTag.size()));
    uint64_t kind, type, id, value;
    if (!in.Number(&kind, 1) || !in.Number(&type, 4) || !in.Number(&id, 8) || !in.Number(&value, 8)) return false;
    m->kind = static_cast<uint8_t>(kind);
    m->conversationType = static_cast<int32_t>(type);
    m->id = static_cast<int64_t>(id);
    m->value = static_cast<int64_t>(value);
    return in.Text(&m->targetId) && in.Text(&m->text) && in.AtEnd();
}

bool Decode(std::string_view payload, CMessageJournal::Record* r) {
    PayloadReader in(payload);
    uint64_t id, type, direction, unread, status, receiveTime, sendTime;
    if (!in.Number(&id, 8) || !in.Number(&type, 4) || !in.Number(&direction, 1) || !in.Number(&unread, 4) ||
        !in.Number(&status, 4) || !in.Number(&receiveTime, 8) || !in.Number(&sendTime, 8))
        return false;
    r->id = static_cast<int64_t>(id);
    r->conversationType = static_cast<int32_t>(type);
    r->direction = direction != 0;
    r->unreadFlag = static_cast<int32_t>(unread);
    r->sendStatus = static_cast<int32_t>(status);
    r->receiveTime = static_cast<int64_t>(receiveTime);
    r->sendTime = static_cast<int64_t>(sendTime);
    for (auto* text : {&r->targetId, &r->objectName, &r->senderId, &r->content, &r->pushText, &r->pushData})
        if (!in.Text(text)) return false;
    return in.AtEnd();
}

// The smallest payload, a mark's: its tag and numbers, and a flag for each absent text.
constexpr size_t kMinPayload = 8 + 1 + 4 + 8 + 8 + 2;

// One record read: a message or a mark.
struct Read {
    bool isMark = false;
    CMessageJournal::Record record;
    CMessageJournal::Mark mark;
};

// Reads the record that starts at `at`; false when its header, length or checksum
// does not hold there.
bool RecordAt(std::string_view bytes, size_t at, Read* read, size_t* size) {
    if (bytes.size() - at < kHeaderSize) return false;
    uint64_t length = 0, sum = 0;
    PayloadReader header(bytes.substr(at, kHeaderSize));
    header.Number(&length, 4);
    header.Number(&sum, 8);
    if (length < kMinPayload || bytes.size() - at - kHeaderSize < length) return false;
    const std::string_view payload = bytes.substr(at + kHeaderSize, length);
    if (Checksum(payload) != sum) return false;
    read->isMark = payload.substr(0, kMarkTag.size()) == kMarkTag;
    if (read->isMark ? !DecodeMark(payload, &read->mark) : !Decode(payload, &read->record)) return false;
    *size = kHeaderSize + length;
    return true;
}

// Writes the header's length and checksum over the room left for it before the payload.
void FillHeader(std::string* record) {
    const std::string_view payload(record->data() + kHeaderSize, record->size() - kHeaderSize);
    std::string header;
    PutNumber(&header, payload.size(), 4);
    PutNumber(&header, Checksum(payload), 8);
    record->replace(0, kHeaderSize, header);
}

bool ZeroHeaderAt(std::string_view bytes, size_t at) {
    return bytes.substr(at, kHeaderSize).find_first_not_of('\0') == std::string_view::npos;
}

// Parses the records in `bytes`; `end` is set to the end of the last one read. A zero
// header ends them (Append writes one behind each record). A record that does not
// hold (a damaged byte, or the record a killed process was writing) is passed over:
// reading goes on at the next offset where a record whose length and checksum hold
// starts, so one bad byte costs one record, not all those behind it. Found that way,
// a record may also be one an earlier run of records left behind (emptying a journal
// without marks zeroes only its first header); its message was committed, and the
// store passes over ids the file has counted. `marks` (optional) takes the marks.
std::vector<CMessageJournal::Record> Parse(std::string_view bytes, size_t* end,
                                           std::vector<CMessageJournal::Mark>* marks) {
    std::vector<CMessageJournal::Record> records;
    *end = 0;
    size_t at = 0;
    while (bytes.size() - at >= kHeaderSize && !ZeroHeaderAt(bytes, at)) {
        Read read;
        size_t size = 0;
        while (!RecordAt(bytes, at, &read, &size)) {
            // A record's length is never zero and fits in its first three bytes, so one
            // starts at most two bytes before a nonzero byte: runs of zeros (the file's
            // unused end) are skipped whole.
            const size_t nonzero = bytes.find_first_not_of('\0', at + 1);
            if (nonzero == std::string_view::npos) return records;
            at = nonzero >= at + 3 ? nonzero - 2 : at + 1;
            if (bytes.size() - at < kHeaderSize) return records;
        }
        if (!read.isMark)
            records.push_back(std::move(read.record));
        else if (marks)
            marks->push_back(std::move(read.mark));
        at += size;
        *end = at;
    }
    return records;
}

// The journals this process holds open (device, inode): a second store of the process
// on the same file is refused at once, where another process's lock is waited for.
std::mutex openJournalsMutex;
std::set<std::pair<dev_t, ino_t>>& OpenJournals() {
    static auto* open = new std::set<std::pair<dev_t, ino_t>>();  // never destroyed
    return *open;
}

// Takes the file's lock. Held by another process, it is waited for a while: a process
// that ended a moment ago (killed, the application started again at once) may still
// hold it, as the system drops a dead process's last reference to the mapped file
// shortly after the process is gone, and a journal opened without it would leave the
// messages in it unread.
bool TakeLock(int fd) {
    constexpr auto kStep = std::chrono::milliseconds(10);
    constexpr int kSteps = 200;  // two seconds
    for (int step = 0;; ++step) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK || step == kSteps) return false;
        std::this_thread::sleep_for(kStep);
    }
}

}  // namespace

CMessageJournal::~CMessageJournal() { Close(); }

bool CMessageJournal::Open(const std::string& path) {
    Close();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return false;
    }
    const std::pair<dev_t, ino_t> file(info.st_dev, info.st_ino);
    {
        std::lock_guard<std::mutex> guard(openJournalsMutex);
        if (!OpenJournals().insert(file).second) {
            ::close(fd);
            return false;
        }
    }
    void* map = MAP_FAILED;
    if (TakeLock(fd) && (static_cast<size_t>(info.st_size) >= kCapacity || ::posix_fallocate(fd, 0, kCapacity) == 0))
        map = ::mmap(nullptr, kCapacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        std::lock_guard<std::mutex> guard(openJournalsMutex);
        OpenJournals().erase(file);
        return false;
    }
    fd_ = fd;
    file_ = file;
    map_ = static_cast<char*>(map);
    // Appends go after the last whole record, over a torn one.
    std::vector<Mark> marks;
    Parse(std::string_view(map_, kCapacity), &end_, &marks);
    holdsMarks_ = !marks.empty();
    return true;
}

void CMessageJournal::Close() {
    if (map_) ::munmap(map_, kCapacity);
    if (fd_ >= 0) {
        ::close(fd_);
        std::lock_guard<std::mutex> guard(openJournalsMutex);
        OpenJournals().erase(file_);
    }
    map_ = nullptr;
    fd_ = -1;
    end_ = 0;
    holdsMarks_ = false;
}

std::vector<CMessageJournal::Record> CMessageJournal::Read(std::vector<Mark>* marks) const {
    if (!map_ || end_ == 0) return {};
    size_t whole = 0;
    return Parse(std::string_view(map_, end_), &whole, marks);
}

std::vector<CMessageJournal::Record> CMessageJournal::ReadFile(const std::string& path, std::vector<Mark>* marks) {
    const auto bytes = base::readFile(path);
    if (!bytes) return {};
    size_t whole = 0;
    return Parse(*bytes, &whole, marks);
}

std::string CMessageJournal::Encode(const Record& r) {
    // The header's room first, filled in once the payload behind it is written.
    std::string out(kHeaderSize, '\0');
    out.reserve(kHeaderSize + 64 + (r.content ? r.content->size() : 0));
    PutNumber(&out, static_cast<uint64_t>(r.id), 8);
    PutNumber(&out, static_cast<uint32_t>(r.conversationType), 4);
    PutNumber(&out, r.direction ? 1 : 0, 1);
    PutNumber(&out, static_cast<uint32_t>(r.unreadFlag), 4);
    PutNumber(&out, static_cast<uint32_t>(r.sendStatus), 4);
    PutNumber(&out, static_cast<uint64_t>(r.receiveTime), 8);
    PutNumber(&out, static_cast<uint64_t>(r.sendTime), 8);
    for (const auto* text : {&r.targetId, &r.objectName, &r.senderId, &r.content, &r.pushText, &r.pushData})
        PutText(&out, *text);
    FillHeader(&out);
    return out;
}

std::string CMessageJournal::Encode(const Mark& m) {
    std::string out(kHeaderSize, '\0');
    out.append(kMarkTag);
    PutNumber(&out, m.kind, 1);
    PutNumber(&out, static_cast<uint32_t>(m.conversationType), 4);
    PutNumber(&out, static_cast<uint64_t>(m.id), 8);
    PutNumber(&out, static_cast<uint64_t>(m.value), 8);
    PutText(&out, m.targetId);
    PutText(&out, m.text);
    FillHeader(&out);
    return out;
}

bool CMessageJournal::Append(const Record& record) { return Append(Encode(record)); }

bool CMessageJournal::Append(const Mark& mark) {
    if (!Append(Encode(mark))) return false;
    holdsMarks_ = true;
    return true;
}

bool CMessageJournal::HasRoomFor(size_t encodedSize) const {
    // Room for the zero header behind the record too.
    return map_ && encodedSize + kHeaderSize <= kCapacity - end_;
}

bool CMessageJournal::Append(std::string_view bytes) {
    if (!HasRoomFor(bytes.size())) return false;
    // A zero header follows the last record, so reading ends there and not in what an
    // earlier, longer run of records left behind.
    std::memset(map_ + end_ + bytes.size(), 0, kHeaderSize);
    std::memcpy(map_ + end_, bytes.data(), bytes.size());
    end_ += bytes.size();
    return true;
}

void CMessageJournal::Clear() {
    if (!map_ || end_ == 0) return;
    if (!holdsMarks_) {
        std::memset(map_, 0, kHeaderSize);
        end_ = 0;
        return;
    }
    // A mark replayed over a later commit would undo it (a setting changed since), and
    // the reading after a damaged record finds what an earlier run left behind: every
    // byte the marks' run held goes, on the disk too. This happens once a full disk
    // has room again, not at every commit.
    const size_t used = std::min(end_ + kHeaderSize, kCapacity);
    std::memset(map_, 0, used);
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    ::msync(map_, (used + page - 1) / page * page, MS_SYNC);
    end_ = 0;
    holdsMarks_ = false;
}

size_t CMessageJournal::ClearBefore(size_t from) {
    if (from >= end_) {
        Clear();
        return 0;
    }
    const size_t kept = end_ - from;
    if (from == 0 || holdsMarks_ || kept + kHeaderSize > from) return from;
    // The copy ends before the records it copies start, and the zero header that ends
    // it is written last: until then reading goes on past the copy to the records.
    std::memcpy(map_, map_ + from, kept);
    std::memset(map_ + kept, 0, kHeaderSize);
    end_ = kept;
    return 0;
}
