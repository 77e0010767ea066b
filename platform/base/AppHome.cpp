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

std::filesystem::path folder(const char* relative) {
    std::filesystem::path p = AppHome::root() / relative;
    // Made again if something removed it (clearing the caches, say).
    if (!isDirectory(p)) (void)makeFolders(p);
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
