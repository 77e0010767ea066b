/*
 * Looks the folder up on every call; an empty variable counts as unset.
 */
#include "platform/base/testing/SourceDir.h"

#include <cstdlib>

namespace base {

std::filesystem::path sourceDir() {
    if (const char* source = std::getenv("CUBBY_SOURCE_DIR"); source && *source) return source;
    return CUBBY_CONFIGURED_SOURCE_DIR;
}

}  // namespace base
