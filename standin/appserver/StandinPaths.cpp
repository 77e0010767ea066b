/*
 * Picks the installed folder when besideProgram finds one, and otherwise the build's folder, which
 * comes from the caller or, for the web scripts, from the CUBBY_WEB_SCRIPTS_DIR macro.
 */
#include "standin/appserver/StandinPaths.h"

#include <string>

#include "platform/base/Files.h"

namespace standin {

std::filesystem::path standinFolder(const char* name, const std::filesystem::path& built) {
    if (auto installed = base::besideProgram(std::filesystem::path("../share/cubby-standin") / name)) return *installed;
    return built;
}

std::filesystem::path webScriptsFolder() {
    if (auto installed = base::besideProgram("../share/cubby/web")) return *installed;
    return CUBBY_WEB_SCRIPTS_DIR;
}

}  // namespace standin
