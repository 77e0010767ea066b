#include "platform/base/AppHome.h"

#include <cstdlib>
#include <mutex>

#include "platform/base/Files.h"

namespace base {

namespace {
std::mutex gMutex;
std::filesystem::path gRoot;

std::filesystem::path defaultRoot() {
    if (const char* home = std::getenv("CUBBY_HOME"); home && *home) return home;
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share" / "cubby";
    }
    return std::filesystem::temp_directory_path() / "cubby";
}

// The home and everything in it are the owner's only: the root is made private once
// per root a process uses (a home made before that rule is tightened then).
void keepRootPrivate(const std::filesystem::path& root) {
    static std::mutex mutex;
    static auto* kept = new std::filesystem::path();
    std::lock_guard<std::mutex> lock(mutex);
    if (*kept == root) return;
    if (makePrivateFolders(root)) *kept = root;
}

std::filesystem::path folder(const char* relative) {
    const std::filesystem::path root = AppHome::root();
    keepRootPrivate(root);
    std::filesystem::path p = root / relative;
    // Made again if something removed it (clearing the caches, say).
    if (!isDirectory(p)) (void)makePrivateFolders(p);
    return p;
}
}  // namespace

std::filesystem::path AppHome::root() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gRoot.empty()) gRoot = defaultRoot();
    return gRoot;
}

void AppHome::setRoot(std::filesystem::path root) {
    std::lock_guard<std::mutex> lock(gMutex);
    gRoot = std::move(root);
}

std::filesystem::path AppHome::documents() { return folder("Documents"); }
std::filesystem::path AppHome::library() { return folder("Library"); }
std::filesystem::path AppHome::caches() { return folder("Library/Caches"); }
std::filesystem::path AppHome::preferences() { return folder("Library/Preferences"); }
std::filesystem::path AppHome::tmp() { return folder("tmp"); }

}  // namespace base
