/*
 * Finds the resource folder once, on first use, and loads string tables from it on demand, keeping
 * each by name. One mutex guards both the folder and the tables, so the two slot functions must be
 * called with it held. Changing the folder drops the kept tables.
 */
#include "platform/graphics/Resources.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace gfx {

namespace {

// The tables live for the whole process (never destroyed): messaging threads may look
// a string up while the process exits.
std::mutex& folderMutex() {
    static auto* m = new std::mutex();
    return *m;
}

std::filesystem::path& folderSlot() {
    static auto* folder = [] {
        // An empty variable counts as unset; a set one wins over the folders beside the program,
        // and the compiled-in path comes last.
        const char* env = std::getenv("CUBBY_RESOURCES");
        if (env && *env) return new std::filesystem::path(env);
        // Installed: <prefix>/share/cubby beside <prefix>/bin; in the build tree,
        // build/resources beside build/bin.
        for (const char* beside : {"../share/cubby", "../resources"})
            if (auto found = base::besideProgram(beside)) return new std::filesystem::path(*found);
        return new std::filesystem::path(CUBBY_DEFAULT_RESOURCES);
    }();
    return *folder;
}

// The transparent std::less<> lets find() take a string_view without building a string.
std::map<std::string, std::shared_ptr<const base::StringsTable>, std::less<>>& tablesSlot() {
    static auto* tables = new std::map<std::string, std::shared_ptr<const base::StringsTable>, std::less<>>();
    return *tables;
}

}  // namespace

std::filesystem::path Resources::folder() {
    std::lock_guard lock(folderMutex());
    return folderSlot();
}

void Resources::setFolder(std::filesystem::path folder) {
    std::lock_guard lock(folderMutex());
    folderSlot() = std::move(folder);
    // Tables already handed out stay valid through their shared_ptr, but keep the old folder's
    // strings.
    tablesSlot().clear();
}

std::filesystem::path Resources::imagesFolder() { return folder() / "images"; }

std::shared_ptr<const base::StringsTable> Resources::stringsTable(std::string_view name) {
    std::lock_guard lock(folderMutex());
    auto& tables = tablesSlot();
    if (auto it = tables.find(name); it != tables.end()) return it->second;
    // Uses folderSlot() because folder() would lock the non-recursive mutex again.
    const std::filesystem::path path = folderSlot() / "strings" / (std::string(name) + ".strings");
    auto table = base::StringsTable::load(path);
    if (!table) LOG_WARN("strings table missing or malformed: " + std::string(name));
    // A failed load is kept as an empty table, so it is neither retried nor logged again until
    // setFolder().
    auto shared = std::make_shared<const base::StringsTable>(table ? std::move(*table) : base::StringsTable());
    tables.emplace(std::string(name), shared);
    return shared;
}

std::string Resources::localizedString(std::string_view key, std::string_view name) {
    return stringsTable(name)->localizedString(key);
}

}  // namespace gfx
