// ZipWriter: writes a new zip archive: deflate at the default level, no password,
// no extra fields or comments, each entry dated with a DOS date and time in local
// time. The archive is built in a private file beside the target and renamed onto
// it only by a successful close(), so a failed or abandoned archive never replaces
// an older one and never passes for a complete package.
//
// Entry names must be ones zipEntryPath accepts (a leading "/" is allowed and kept,
// as our answer packages write them); anything else is refused, so we never write
// what our own reader would refuse.
//
// Owned by its caller; one thread at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Result.h"

namespace base {

class ZipWriter {
public:
    static Result<std::unique_ptr<ZipWriter>> create(const std::filesystem::path& path);
    // Abandons an archive that was not closed: the private file is removed.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // The file's bytes, dated with its modification time.
    Status addFile(const std::filesystem::path& source, std::string_view entryName);
    Status addBytes(std::string_view entryName, std::string_view bytes, double modificationDate);
    // Finishes the archive and puts it in place. After a failed add, close() fails
    // too: a package missing an entry is not a package.
    Status close();

private:
    ZipWriter() = default;
    std::filesystem::path path_;
    std::filesystem::path temp_;
    void* zip_ = nullptr;
    bool failed_ = false;
    bool closed_ = false;
};

}  // namespace base
