// ZipReader: an opened zip archive (a file or bytes in memory) whose entries can be
// listed, read and extracted below a folder. The archive is found from its end, so
// bytes in front of it (an append-mode download left over) do not stop reading.
//
// Extraction treats every archive as outside input: entry names go through
// zipEntryPath (no "..", no absolute names, "\" read as "/"), links are never made
// or followed, encrypted entries and unknown methods are refused, and the sizes and
// ratios of ZipLimits are kept while writing, whatever the archive declares.
// A refused or failed entry is skipped and the others are still written; the result
// is then an error naming how many entries were not written and the first reason.
// What was written stays.
//
// Owned by its caller; one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/base/zip/ZipLimits.h"

namespace base {

struct ZipEntryInfo {
    std::string name;   // as stored
    uint64_t size = 0;  // declared uncompressed size
    uint64_t compressedSize = 0;
    bool isFolder = false;
    bool isLink = false;
    bool isEncrypted = false;
    int method = 0;               // 0 stored, 8 deflate
    double modificationDate = 0;  // seconds since 1970, from the DOS time in local time
};

struct ZipExtractProgress {
    size_t entriesDone = 0;  // written or refused so far
    size_t entriesTotal = 0;
    uint64_t bytesWritten = 0;
};

struct ZipExtractSummary {
    size_t filesWritten = 0;
    size_t foldersMade = 0;
    uint64_t bytesWritten = 0;
};

class ZipReader {
public:
    using Progress = std::function<void(const ZipExtractProgress&)>;

    // Error codes of extract().
    enum : int { kUnsafeName = 1, kLink, kTooLarge, kRatio, kCorrupt, kWrite, kUnsupported, kTooMany };

    static Result<std::unique_ptr<ZipReader>> open(const std::filesystem::path& path);
    static Result<std::unique_ptr<ZipReader>> openBytes(std::string bytes);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<ZipEntryInfo>& entries() const { return entries_; }

    // The content of the entry stored under `name`, at most `maxSize` bytes (more
    // is an error, as is a checksum that does not match).
    Result<std::string> read(const std::string& name, uint64_t maxSize = 64ull << 20);

    // Writes every entry below `folder` (made when missing), creating folders and
    // replacing existing files. `progress`, when given, is called after each entry.
    Result<ZipExtractSummary> extractTo(const std::filesystem::path& folder, const ZipLimits& limits = {},
                                        const Progress& progress = {});

private:
    struct Source;
    ZipReader();
    Status load();
    Status gotoEntry(size_t index);
    // Streams the current entry into `sink`, stopping with an error past `maxSize`
    // bytes or `ratio` limits.
    Status streamCurrent(const ZipEntryInfo& info, uint64_t maxSize, const ZipLimits* limits,
                         const std::function<bool(const char*, size_t)>& sink);
    // extractTo's steps: one entry, and one file's content.
    struct Extraction;
    Status extractEntry(size_t index, Extraction& extraction);
    Status writeFile(const ZipEntryInfo& info, const std::filesystem::path& target, uint64_t maxSize,
                     Extraction& extraction);

    std::unique_ptr<Source> source_;
    void* unz_ = nullptr;
    std::vector<ZipEntryInfo> entries_;
    std::vector<uint64_t> offsets_;  // central-directory position of each entry
};

}  // namespace base
