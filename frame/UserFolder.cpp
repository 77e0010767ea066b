/*
 * Makes the signed-in parent's private folder and marks it with a note holding her raw user id.
 * The note decides ownership because the folder name alone cannot: the ids a/b and a_b both lead
 * to a_b. A folder with another id in its note, or with no readable note, is renamed aside with
 * its contents kept.
 */
#include "frame/UserFolder.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "frame/Helper.h"
#include "frame/StringHelper.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace frame {

namespace {

namespace fs = std::filesystem;

// The first free "<folder>.unclaimed", ".unclaimed.2", ... beside the folder.
fs::path asideName(const fs::path& folder) {
    fs::path aside = folder;
    aside += ".unclaimed";
    for (int n = 2; base::exists(aside); ++n) {
        aside = folder;
        aside += ".unclaimed." + std::to_string(n);
    }
    return aside;
}

}  // namespace

base::Status UserFolder::prepare(const Helper& parent) {
    const auto userId = parent.userId();
    if (!userId || userId->empty()) return base::fail("no user is signed in");
    const fs::path folder = StringHelper::getUserPath(parent);
    const fs::path note = folder / kOwnerNote;
    if (base::isDirectory(folder)) {
        const auto owner = base::readFile(note);
        if (owner && owner.value() == *userId) return base::makePrivateFolders(folder);
    }
    // Also catches a plain file of that name, which the directory test above passes over.
    if (base::exists(folder)) {
        const fs::path aside = asideName(folder);
        if (std::rename(folder.c_str(), aside.c_str()) != 0) return base::fail("cannot set aside " + folder.string());
        LOG_WARN("what lay where a parent's folder belongs was nobody's known; kept as " << aside.filename().string());
    }
    if (auto made = base::makePrivateFolders(folder); !made) return made;
    // Written last: if this fails, the folder has no matching note and the next call sets it
    // aside.
    return base::writeFileAtomic(note, *userId, base::kPrivateFileMode);
}

}  // namespace frame
