/*
 * Builds a zip archive with minizip in a temporary file and renames it onto the target at the end.
 * create() opens that file, addFile() reads a source whole and passes it to addBytes(), and
 * close() finishes the archive. An add that fails on an open archive sets failed_, which is never
 * cleared and makes close() discard everything. closed_ tells the destructor that the temporary
 * file is already dealt with.
 */
#include "platform/base/zip/ZipWriter.h"

#include <unistd.h>

#include <ctime>
#include <random>

#include <zip.h>

#include "platform/base/Files.h"
#include "platform/base/zip/ZipLimits.h"

namespace base {

namespace fs = std::filesystem;

Result<std::unique_ptr<ZipWriter>> ZipWriter::create(const fs::path& path) {
    std::unique_ptr<ZipWriter> w(new ZipWriter());
    w->path_ = path;
    std::random_device rd;
    w->temp_ = path;
    // The process id and a random number keep two writers of one target apart. Staying in the
    // target's folder lets the final rename replace it in one step.
    w->temp_ += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
    if (path.has_parent_path() && !fs::is_directory(path.parent_path()))
        return fail("the archive's folder does not exist");
    // The archive is made private before minizip opens it (it keeps the file's mode).
    if (!makePrivateFile(w->temp_)) return fail("cannot create the archive");
    w->zip_ = zipOpen64(w->temp_.c_str(), APPEND_STATUS_CREATE);
    if (!w->zip_) return fail("cannot create the archive");
    return w;
}

ZipWriter::~ZipWriter() {
    // close() clears zip_, so the handle is not closed twice.
    if (zip_) zipClose(zip_, nullptr);
    if (!closed_) {
        std::error_code ec;
        fs::remove(temp_, ec);
    }
}

Status ZipWriter::addFile(const fs::path& source, std::string_view entryName) {
    Result<std::string> bytes = readFile(source);
    if (!bytes) {
        failed_ = true;
        return fail("cannot read " + source.filename().string());
    }
    return addBytes(entryName, *bytes, modificationDate(source).value_or(0));
}

Status ZipWriter::addBytes(std::string_view entryName, std::string_view bytes, double modificationDate) {
    if (!zip_ || closed_) return fail("the archive is closed");
    // Only a check: the name is stored as given, leading slash included.
    if (!zipEntryPath(entryName)) {
        failed_ = true;
        return fail("unsafe entry name");
    }
    zip_fileinfo info{};
    std::time_t t = static_cast<std::time_t>(modificationDate);
    std::tm tm{};
    localtime_r(&t, &tm);
    // A date of 0 falls in 1970 or, west of Greenwich, 1969; both become midnight on 1 January
    // 1980.
    if (tm.tm_year < 80) {  // DOS dates start in 1980
        tm = std::tm{};
        tm.tm_year = 80;
        tm.tm_mday = 1;
    }
    info.tmz_date.tm_sec = static_cast<uInt>(tm.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(tm.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(tm.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(tm.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(tm.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(tm.tm_year + 1900);
    // A string_view need not end in NUL, which minizip's name argument requires.
    std::string name(entryName);
    int rc = zipOpenNewFileInZip3(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0);
    if (rc != ZIP_OK) {
        failed_ = true;
        return fail("cannot add entry");
    }
    size_t off = 0;
    while (rc == ZIP_OK && off < bytes.size()) {
        // Pieces of at most 1 MiB fit the unsigned length: 2.5 MiB goes as 1, 1 and 0.5. Empty
        // content skips the loop and still makes an entry.
        const size_t n = std::min<size_t>(bytes.size() - off, 1u << 20);
        rc = zipWriteInFileInZip(zip_, bytes.data() + off, static_cast<unsigned>(n));
        off += n;
    }
    int closeRc = zipCloseFileInZip(zip_);
    if (rc != ZIP_OK || closeRc != ZIP_OK) {
        failed_ = true;
        return fail("cannot write entry");
    }
    return {};
}

Status ZipWriter::close() {
    if (closed_ || !zip_) return fail("the archive is closed");
    int rc = zipClose(zip_, nullptr);
    // Cleared whatever zipClose returned, since the handle is gone either way.
    zip_ = nullptr;
    std::error_code ec;
    if (failed_) {
        fs::remove(temp_, ec);
        closed_ = true;
        return fail("an entry could not be added");
    }
    if (rc != ZIP_OK) {
        fs::remove(temp_, ec);
        closed_ = true;
        return fail("cannot finish the archive");
    }
    fs::rename(temp_, path_, ec);
    closed_ = true;
    if (ec) {
        fs::remove(temp_, ec);
        return fail("cannot put the archive in place");
    }
    return {};
}

}  // namespace base
