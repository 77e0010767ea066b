// LocalCopy: where a library resource's downloaded copy lives: "<md5>.<suffix>" in
// the parent's Treasury folder. Both parts come from the server, so each must be one
// safe file-name component (base::isSafeComponent); a resource whose parts fail
// has no local copy, whatever is on disk. Static functions; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "frame/Helper.h"

namespace library {

struct TCateLibMode;

class LocalCopy {
public:
    // The copy's path under `folder`, or nullopt when a name part is unsafe.
    static std::optional<std::filesystem::path> path(const std::filesystem::path& folder, std::string_view fileMd5,
                                                     std::string_view fileSuffix);
    // The same in the Treasury folder of the parent whose record is given.
    static std::optional<std::filesystem::path> path(const frame::Helper& parent, const TCateLibMode& resource);

    // True exactly when the copy's path is valid and a regular file is there.
    static bool exists(const std::filesystem::path& folder, std::string_view fileMd5, std::string_view fileSuffix);
    static bool exists(const frame::Helper& parent, const TCateLibMode& resource);
};

}  // namespace library
