/*
 * Lists, reads and unpacks zip archives through minizip, from a file or from bytes held in memory.
 * Both ways of opening end in load(), which walks the central directory once and fills entries_
 * and offsets_ in step. Later work on an entry goes through gotoEntry() and then streamCurrent(),
 * in that order, because minizip keeps a single current entry. streamCurrent() hands decompressed
 * blocks to a sink, a string for read() and a file for extraction. While unpacking, one Extraction
 * carries the totals from entry to entry.
 */
#include "platform/base/zip/ZipReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <unzip.h>

#include "platform/base/Files.h"

namespace base {

namespace fs = std::filesystem;

// Archive bytes kept in memory, read through minizip's I/O hooks.
struct ZipReader::Source {
    // Open streams point at this string, so it must stay in place and unchanged until minizip has
    // closed the archive.
    std::string bytes;
    struct Stream {
        const std::string* data;
        uint64_t pos = 0;
    };

    // The name is ignored, as there is only one thing to open. Write modes get nullptr, which
    // minizip takes as a failed open.
    static voidpf open(voidpf opaque, const void*, int mode) {
        if (mode & ZLIB_FILEFUNC_MODE_WRITE) return nullptr;
        return new Stream{&static_cast<Source*>(opaque)->bytes};
    }
    static uLong read(voidpf, voidpf stream, void* buf, uLong size) {
        auto* s = static_cast<Stream*>(stream);
        // The subtraction is made only inside the data, since unsigned values would wrap. With 10
        // bytes, pos 7 and size 8, left and n are 3 and pos becomes 10; the next read returns 0.
        uint64_t left = s->pos < s->data->size() ? s->data->size() - s->pos : 0;
        uLong n = static_cast<uLong>(std::min<uint64_t>(size, left));
        if (n) std::memcpy(buf, s->data->data() + s->pos, n);
        s->pos += n;
        return n;
    }
    static uLong write(voidpf, voidpf, const void*, uLong) { return 0; }
    static ZPOS64_T tell(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->pos; }
    static long seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
        auto* s = static_cast<Stream*>(stream);
        uint64_t base = 0;
        switch (origin) {
            case ZLIB_FILEFUNC_SEEK_SET:
                base = 0;
                break;
            case ZLIB_FILEFUNC_SEEK_CUR:
                base = s->pos;
                break;
            case ZLIB_FILEFUNC_SEEK_END:
                base = s->data->size();
                break;
            default:
                return -1;
        }
        // The offset is checked alone first, so that the sum cannot wrap: base never exceeds the
        // size. With 100 bytes and pos 60, a relative offset of 40 lands on the end and is
        // allowed, while 41 fails and leaves pos alone.
        if (offset > s->data->size() || base + offset > s->data->size()) return -1;
        s->pos = base + offset;
        return 0;
    }
    static int close(voidpf, voidpf stream) {
        delete static_cast<Stream*>(stream);
        return 0;
    }
    // Memory has no error state; reading past the end shows as a short count from read().
    static int error(voidpf, voidpf) { return 0; }
};

// Defined here, as is the destructor, because source_ can only be destroyed where Source is a
// complete type.
ZipReader::ZipReader() = default;

ZipReader::~ZipReader() {
    // The body runs before the members are destroyed, so the bytes in source_ are still there
    // while minizip closes its stream.
    if (unz_) unzClose(unz_);
}

Result<std::unique_ptr<ZipReader>> ZipReader::open(const fs::path& path) {
    // The constructor is private, which rules out make_unique. Each early return below destroys
    // the reader, and with it a handle already opened.
    std::unique_ptr<ZipReader> reader(new ZipReader());
    zlib_filefunc64_def io;
    fill_fopen64_filefunc(&io);
    reader->unz_ = unzOpen2_64(path.c_str(), &io);
    if (!reader->unz_) return fail("not a zip archive or cannot be opened", kCorrupt);
    if (Status s = reader->load(); !s) return s.error();
    return reader;
}

Result<std::unique_ptr<ZipReader>> ZipReader::openBytes(std::string bytes) {
    std::unique_ptr<ZipReader> reader(new ZipReader());
    reader->source_ = std::make_unique<Source>();
    // The bytes move into the heap object before its address goes into the hooks, so the address
    // stays valid wherever the reader's pointer is moved.
    reader->source_->bytes = std::move(bytes);
    zlib_filefunc64_def io{};
    io.zopen64_file = &Source::open;
    io.zread_file = &Source::read;
    io.zwrite_file = &Source::write;
    io.ztell64_file = &Source::tell;
    io.zseek64_file = &Source::seek;
    io.zclose_file = &Source::close;
    io.zerror_file = &Source::error;
    io.opaque = reader->source_.get();
    reader->unz_ = unzOpen2_64("", &io);
    if (!reader->unz_) return fail("not a zip archive", kCorrupt);
    if (Status s = reader->load(); !s) return s.error();
    return reader;
}

namespace {

// minizip gives the full year and months from 0, while std::tm counts years from 1900: 2020
// becomes 120 and the month is copied as it is.
double dosTimeToSeconds(const tm_unz& t) {
    std::tm tm{};
    tm.tm_year = static_cast<int>(t.tm_year) - 1900;
    tm.tm_mon = static_cast<int>(t.tm_mon);
    tm.tm_mday = static_cast<int>(t.tm_mday);
    tm.tm_hour = static_cast<int>(t.tm_hour);
    tm.tm_min = static_cast<int>(t.tm_min);
    tm.tm_sec = static_cast<int>(t.tm_sec);
    // DOS times carry no daylight saving mark; -1 lets mktime work it out for that date.
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

}  // namespace

Status ZipReader::load() {
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(unz_, &global) != UNZ_OK) return fail("unreadable central directory", kCorrupt);
    int rc = unzGoToFirstFile(unz_);
    // The count in the end record is outside input: list no more than it promises
    // and stop at the first unreadable record.
    while (rc == UNZ_OK) {
        unz_file_info64 fi{};
        char name[65536];
        if (unzGetCurrentFileInfo64(unz_, &fi, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            return fail("unreadable entry record", kCorrupt);
        ZipEntryInfo e;
        // The stored length is used instead of stopping at the first NUL, so a NUL inside a name
        // survives for zipEntryPath to refuse. The cap of 65535 is also the largest length the
        // format's 16-bit field can hold.
        e.name.assign(name, std::min<size_t>(fi.size_filename, sizeof name - 1));
        e.size = fi.uncompressed_size;
        e.compressedSize = fi.compressed_size;
        e.method = static_cast<int>(fi.compression_method);
        e.isEncrypted = (fi.flag & 1) != 0;
        e.modificationDate = dosTimeToSeconds(fi.tmu_date);
        // The high byte says which system made the entry, and 3 is Unix: 0x0314 >> 8 gives 3. Only
        // then are the upper 16 bits of the attributes read as a file mode, the source of the link
        // and folder marks below.
        const bool unixMade = (fi.version >> 8) == 3;
        const unsigned mode = static_cast<unsigned>(fi.external_fa >> 16);
        e.isLink = unixMade && (mode & S_IFMT) == S_IFLNK;
        // The empty check comes first because back() needs at least one character. A closing
        // backslash counts too, since zipEntryPath reads it as a slash.
        e.isFolder = !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
        if (unixMade && (mode & S_IFMT) == S_IFDIR) e.isFolder = true;
        entries_.push_back(std::move(e));
        // Taken before the move to the next record, so that offsets_[i] and entries_[i] describe
        // the same entry.
        offsets_.push_back(unzGetOffset64(unz_));
        rc = unzGoToNextFile(unz_);
    }
    // Only the proper end of the list counts as success; otherwise a listing cut short would pass
    // for the whole archive.
    if (rc != UNZ_END_OF_LIST_OF_FILE) return fail("unreadable entry record", kCorrupt);
    return {};
}

// The index must be below entries_.size(); callers take it from a loop over entries_.
Status ZipReader::gotoEntry(size_t index) {
    if (unzSetOffset64(unz_, offsets_[index]) != UNZ_OK) return fail("cannot seek to entry", kCorrupt);
    return {};
}

// Needs gotoEntry() first. Declared values are checked before the entry is opened and real counts
// while it is read. Null limits, as read() passes, turn the ratio checks off and leave only
// maxSize.
Status ZipReader::streamCurrent(const ZipEntryInfo& info, uint64_t maxSize, const ZipLimits* limits,
                                const std::function<bool(const char*, size_t)>& sink) {
    if (info.isEncrypted) return fail("encrypted entry", kUnsupported);
    if (info.method != 0 && info.method != Z_DEFLATED) return fail("unsupported compression method", kUnsupported);
    if (info.size > maxSize) return fail("entry too large", kTooLarge);
    // With the defaults, 8 MiB of zeros (8388608 bytes) would need at least 41944 compressed bytes
    // to pass 200:1. A size equal to the exemption is still exempt, and a compressed size of 0
    // counts as 1.
    if (limits && info.size > limits->ratioExemptBelow &&
        static_cast<double>(info.size) >
            limits->maxRatio * static_cast<double>(std::max<uint64_t>(info.compressedSize, 1)))
        return fail("compression ratio too high", kRatio);
    if (unzOpenCurrentFile(unz_) != UNZ_OK) return fail("cannot open entry", kCorrupt);
    char buf[1 << 16];
    uint64_t total = 0;
    Status result;
    for (;;) {
        int n = unzReadCurrentFile(unz_, buf, sizeof buf);
        if (n < 0) {
            result = fail("corrupt entry data", kCorrupt);
            break;
        }
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        // The declared size bounds what minizip hands out, but declared sizes are
        // outside input too: count what really arrives.
        if (total > maxSize) {
            result = fail("entry too large", kTooLarge);
            break;
        }
        if (limits && total > limits->ratioExemptBelow &&
            static_cast<double>(total) >
                limits->maxRatio * static_cast<double>(std::max<uint64_t>(info.compressedSize, 1))) {
            result = fail("compression ratio too high", kRatio);
            break;
        }
        // The sink sees a block only after the checks above, so it never gets more than maxSize
        // bytes in total. A false return is reported through errno, so a sink that stops for
        // another reason has to correct the error afterwards, as writeFile() does.
        if (!sink(buf, static_cast<size_t>(n))) {
            result = fail(std::string("cannot write: ") + std::strerror(errno), kWrite);
            break;
        }
    }
    // Closed on every path once opened. minizip compares the checksum here, and only for an entry
    // read to its end, so an earlier error is kept as the result.
    int closeRc = unzCloseCurrentFile(unz_);
    if (result.ok() && closeRc == UNZ_CRCERROR) return fail("checksum mismatch", kCorrupt);
    if (result.ok() && total != info.size) return fail("entry shorter than declared", kCorrupt);
    return result;
}

// Names are compared as stored, so "/q7/1.cmimg" needs its slash. When a name occurs twice, the
// first entry wins.
Result<std::string> ZipReader::read(const std::string& name, uint64_t maxSize) {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].name != name) continue;
        if (Status s = gotoEntry(i); !s) return s.error();
        std::string out;
        Status s = streamCurrent(entries_[i], maxSize, nullptr, [&](const char* p, size_t n) {
            out.append(p, n);
            return true;
        });
        if (!s) return s.error();
        return out;
    }
    return fail("no such entry");
}

namespace {

// Makes each folder of `relative` below `root`, refusing to pass through anything
// that is not a real folder (a link planted by an earlier entry or another program).
Status makeFoldersBelow(const fs::path& root, const fs::path& relative) {
    fs::path p = root;
    // For "q7/a" this visits root/q7 and then root/q7/a. An empty path, the parent of a top-level
    // file, makes nothing and succeeds.
    for (const auto& part : relative) {
        p /= part;
        struct stat st {};
        // lstat describes a link itself, not its target, so even a link to a real folder is
        // refused.
        if (::lstat(p.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            return fail("a non-folder is in the way", ZipReader::kWrite);
        }
        // EEXIST is let through because another program may have made the name since the lstat;
        // the second lstat decides whether it is a folder.
        if (::mkdir(p.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST)
            return fail(std::string("cannot make folder: ") + std::strerror(errno), ZipReader::kWrite);
        if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return fail("a non-folder is in the way", ZipReader::kWrite);
    }
    return {};
}

// Opens the file an entry is written to, replacing a link or an older file of that
// name; a folder or other non-file in the way is refused.
Status openTarget(const fs::path& target, int& fd) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        // Removes the link, not the file it points to. Should a link reappear before the open
        // below, O_NOFOLLOW makes that open fail.
        if (S_ISLNK(st.st_mode))
            ::unlink(target.c_str());
        else if (!S_ISREG(st.st_mode))
            return fail("a non-file is in the way", ZipReader::kWrite);
    }
    // What a package brings is the parent's: private from its first byte, like
    // everything the helpers make, whatever an older file of the name allowed.
    fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
    // The mode given to open counts only for a file it creates; this also narrows an older file
    // that was truncated.
    if (fd >= 0 && ::fchmod(fd, kPrivateFileMode) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) return fail(std::string("cannot create file: ") + std::strerror(errno), ZipReader::kWrite);
    return {};
}

// write() may take fewer bytes than asked: if 4 of 10 are taken, the loop goes on with the other
// 6. On failure errno is left for the caller's message.
bool writeAll(int fd, const char* p, size_t n, uint64_t& written) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        written += static_cast<uint64_t>(w);
    }
    return true;
}

}  // namespace

// One extraction's place, limits and totals so far.
struct ZipReader::Extraction {
    // References to extractTo's arguments, so an Extraction must not outlive that call.
    const fs::path& folder;
    const ZipLimits& limits;
    ZipExtractSummary summary;
    uint64_t compressedSoFar = 0;
    bool packageRatio = false;  // the package's ratio was passed: a bomb
};

Result<ZipExtractSummary> ZipReader::extractTo(const fs::path& folder, const ZipLimits& limits,
                                               const Progress& progress) {
    // Checked before the folder is made, so an archive refused here leaves nothing on disk.
    if (entries_.size() > limits.maxEntries) return fail("too many entries", kTooMany);
    if (!makeFolders(folder)) return fail("cannot make the target folder", kWrite);

    Extraction x{folder, limits, {}};
    ZipExtractProgress state;
    state.entriesTotal = entries_.size();
    size_t failures = 0;
    Error first;
    for (size_t i = 0; i < entries_.size(); ++i) {
        // Each failure raises the count, but only the first sets the message: if entries 2 and 5
        // fail, the count is 2 and the text names entry 2.
        if (Status s = extractEntry(i, x); !s && failures++ == 0)
            first = Error{"entry \"" + entries_[i].name + "\": " + s.error().message, s.error().code};
        ++state.entriesDone;
        state.bytesWritten = x.summary.bytesWritten;
        if (progress) progress(state);
        // A bomb: nothing after it is worth unpacking.
        if (x.packageRatio) break;
    }
    if (failures) {
        return fail(std::to_string(failures) + " of " + std::to_string(entries_.size()) +
                        " entries not written; first " + first.message,
                    first.code);
    }
    return x.summary;
}

Status ZipReader::extractEntry(size_t i, Extraction& x) {
    const ZipEntryInfo& e = entries_[i];
    std::optional<ZipEntryPath> rel = zipEntryPath(e.name);
    if (!rel) return fail("unsafe name", kUnsafeName);
    if (e.isLink) return fail("links are not extracted", kLink);
    fs::path relative(rel->path);
    // Either mark is enough: a Unix mode can name a folder without a trailing slash, and a slash
    // can do so without a mode.
    if (e.isFolder || rel->isFolder) {
        if (Status s = makeFoldersBelow(x.folder, relative); !s) return s;
        ++x.summary.foldersMade;
        return {};
    }
    if (Status s = makeFoldersBelow(x.folder, relative.parent_path()); !s) return s;
    // After three files of 1 MiB under a 3 MiB total, room is 0, so a fourth file with content is
    // refused while an empty one still passes.
    const uint64_t room =
        x.limits.maxTotalSize > x.summary.bytesWritten ? x.limits.maxTotalSize - x.summary.bytesWritten : 0;
    const uint64_t maxSize = std::min(x.limits.maxEntrySize, room);
    if (Status s = gotoEntry(i); !s) return s;
    // Checked before the file is touched, so a refused entry leaves an older file of
    // that name as it was.
    if (e.size > maxSize) return fail("entry too large", kTooLarge);
    return writeFile(e, x.folder / relative, maxSize, x);
}

Status ZipReader::writeFile(const ZipEntryInfo& e, const fs::path& target, uint64_t maxSize, Extraction& x) {
    int fd = -1;
    if (Status s = openTarget(target, fd); !s) return s;
    uint64_t written = 0;
    // The ratio holds for the package so far too: many entries just under the
    // exemption would otherwise fill the disk one "small" entry at a time.
    x.compressedSoFar += std::max<uint64_t>(e.compressedSize, 1);
    Status s = streamCurrent(e, maxSize, &x.limits, [&](const char* p, size_t n) {
        // Counts this block before it is written. With the defaults, a first entry of 1048575
        // zeros stays within the exemption; the second takes soFar over 1 MiB, while some 2 KB of
        // compressed data allow only about 400 KB, so it stops there.
        const uint64_t soFar = x.summary.bytesWritten + written + n;
        if (soFar > x.limits.ratioExemptBelow &&
            static_cast<double>(soFar) > x.limits.maxRatio * static_cast<double>(x.compressedSoFar)) {
            x.packageRatio = true;
            return false;
        }
        return writeAll(fd, p, n, written);
    });
    // Replaces the "cannot write" that streamCurrent() reports when the sink returns false.
    if (x.packageRatio) s = fail("compression ratio of the package too high", kRatio);
    // close() runs whatever s holds, and can itself report a late write error; an earlier error is
    // kept.
    if (::close(fd) != 0 && s) s = fail(std::string("cannot write: ") + std::strerror(errno), kWrite);
    if (!s) {
        // A partial file would pass for a complete one later.
        ::unlink(target.c_str());
        return s;
    }
    // Only a file that stayed is counted, so a removed one uses up none of the total size.
    ++x.summary.filesWritten;
    x.summary.bytesWritten += written;
    return {};
}

}  // namespace base
