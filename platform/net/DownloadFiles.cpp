/*
 * Keeps two process-wide tables, one of append targets in use and one of live part files, each
 * under its own mutex. Creating a part file also sweeps its folder, sparing the names in the live
 * table.
 */
#include "platform/net/DownloadFiles.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>

namespace net {
namespace {

std::mutex gAppendMutex;
std::set<std::string> gAppendTargets;

// Makes the path absolute and folds dot segments, so "a/../b" and "b" share a key; symbolic links
// are not resolved.
std::string appendKey(const std::filesystem::path& target) {
    std::error_code ec;
    return std::filesystem::absolute(target, ec).lexically_normal().string();
}

// The private files of the downloads running now.
std::mutex gPartMutex;
std::set<std::string> gLiveParts;

// A private download file: ".<name>.part-" and the six characters mkstemp chose.
bool isPartFile(const std::string& name) {
    constexpr std::string_view kPart = ".part-";
    // The shortest match has 14 characters, such as ".a.part-Ab12Cd", so the name between the dot
    // and the suffix is never empty.
    return name.size() > 1 + kPart.size() + 6 && name[0] == '.' &&
           name.compare(name.size() - 6 - kPart.size(), kPart.size(), kPart) == 0;
}

}  // namespace

bool claimAppendTarget(const std::filesystem::path& target) {
    std::lock_guard<std::mutex> lock(gAppendMutex);
    return gAppendTargets.insert(appendKey(target)).second;
}

void releaseAppendTarget(const std::filesystem::path& target) {
    std::lock_guard<std::mutex> lock(gAppendMutex);
    gAppendTargets.erase(appendKey(target));
}

int makePartFile(const std::filesystem::path& target, std::string& path) {
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // Held from the sweep until the new name is registered; otherwise another thread's sweep could
    // delete the file just created.
    std::lock_guard<std::mutex> lock(gPartMutex);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isPartFile(it->path().filename().string()) || gLiveParts.count(it->path().string())) continue;
        std::error_code removed;
        std::filesystem::remove(it->path(), removed);
    }
    path = (folder / ("." + target.filename().string() + ".part-XXXXXX")).string();
    // mkstemp overwrites the X characters in place, so path already holds the real name when it is
    // registered.
    const int fd = mkstemp(path.data());
    if (fd >= 0) gLiveParts.insert(path);
    return fd;
}

void forgetPartFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(gPartMutex);
    gLiveParts.erase(path);
}

}  // namespace net
