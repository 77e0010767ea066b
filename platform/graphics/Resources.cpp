#include "platform/graphics/Resources.h"

#include <cstdlib>
#include <mutex>

namespace gfx {

namespace {

std::mutex& folderMutex() {
    static std::mutex m;
    return m;
}

std::filesystem::path& folderSlot() {
    static std::filesystem::path folder = [] {
        const char* env = std::getenv("CUBBY_RESOURCES");
        return std::filesystem::path(env && *env ? env : CUBBY_DEFAULT_RESOURCES);
    }();
    return folder;
}

}  // namespace

std::filesystem::path Resources::folder() {
    std::lock_guard lock(folderMutex());
    return folderSlot();
}

void Resources::setFolder(std::filesystem::path folder) {
    std::lock_guard lock(folderMutex());
    folderSlot() = std::move(folder);
}

std::filesystem::path Resources::imagesFolder() { return folder() / "images"; }

}  // namespace gfx
