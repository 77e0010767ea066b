/*
 * Keeps a file of the home readable when its disk refuses a write, by falling back to a copy in
 * the session's runtime folder. writeKept() tries the home first and removes the copy once that
 * succeeds; reading prefers the copy. The two rest on each other: a copy that exists has to be
 * newer than the file.
 */
#include "platform/base/RuntimeCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/base/AppHome.h"
#include "platform/base/Digest.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace base {

namespace {

// What was kept last for `file`, up to `limit` bytes.
std::optional<std::string> readLatest(const std::filesystem::path& file, size_t limit, bool* tooLarge, bool* fromCopy) {
    if (fromCopy) *fromCopy = false;
    *tooLarge = false;
    if (const auto copy = runtimeCopyOf(file); copy && base::exists(*copy)) {
        if (auto text = readFile(*copy, limit, tooLarge)) {
            if (fromCopy) *fromCopy = true;
            return std::move(*text);
        }
        // An oversized copy is refused outright, as falling back would pass off the older file as
        // the latest.
        if (*tooLarge) return std::nullopt;
        LOG_WARN("a runtime copy of a file of the home could not be read; the home's file is read");
    }
    auto text = readFile(file, limit, tooLarge);
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace

std::optional<std::filesystem::path> runtimeFolder(bool make) {
    const char* session = std::getenv("XDG_RUNTIME_DIR");
    if (!session || *session != '/') return std::nullopt;
    struct stat info {};
    // No permission bit for group or others may be set: 0700 passes, while 0755 leaves 055 and is
    // refused.
    if (::stat(session, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
        return std::nullopt;
    const std::string home = AppHome::root().lexically_normal().string();
    // The digest gives each home its own folder, so two homes in one session do not mix their
    // copies.
    auto folder = std::filesystem::path(session) / ("cubby-" + md5Hex(home).substr(0, 16));
    if (make && !makePrivateFolders(folder)) return std::nullopt;
    return folder;
}

std::optional<std::filesystem::path> runtimeCopyOf(const std::filesystem::path& file) {
    const auto inHome = file.lexically_normal().lexically_relative(AppHome::root().lexically_normal());
    // With the home at /h, /h/a/b.json becomes a/b.json, while /x.json becomes ../x.json and is
    // refused.
    if (inHome.empty() || inHome.is_absolute() || *inHome.begin() == "..") return std::nullopt;
    auto folder = runtimeFolder();
    if (!folder) return std::nullopt;
    return *folder / inHome;
}

KeptAt writeKept(const std::filesystem::path& file, std::string_view bytes) {
    const auto copy = runtimeCopyOf(file);
    if (writeFileAtomic(file, bytes, kPrivateFileMode)) {
        // Left in place, the older copy would hide the bytes just written.
        if (copy) (void)removeAll(*copy);
        return KeptAt::File;
    }
    if (!copy || !runtimeFolder(true)) return KeptAt::Nowhere;
    (void)makePrivateFolders(copy->parent_path());
    return writeFileAtomic(*copy, bytes, kPrivateFileMode) ? KeptAt::RuntimeCopy : KeptAt::Nowhere;
}

std::optional<std::string> readKept(const std::filesystem::path& file, bool* fromCopy) {
    bool tooLarge = false;
    return readLatest(file, SIZE_MAX, &tooLarge, fromCopy);
}

std::optional<std::string> readKept(const std::filesystem::path& file, size_t limit, bool* tooLarge) {
    return readLatest(file, limit, tooLarge, nullptr);
}

void forgetKept(const std::filesystem::path& file) {
    (void)removeAll(file);
    // Removing the file alone would let readKept() bring the contents back from the copy.
    if (const auto copy = runtimeCopyOf(file)) (void)removeAll(*copy);
}

}  // namespace base
