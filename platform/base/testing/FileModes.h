// What a test sees of files' permission bits: the bits of one path, and whatever
// below a folder is not its owner's alone (kPrivateFolderMode, kPrivateFileMode).
// For tests only; any thread.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/Files.h"

namespace base {

// The permission bits of a file or folder (not followed when a link); -1 when none.
inline int fileModeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The folder itself and everything below it that others could open, as "path 0755":
// a folder that is not 0700, a file that is not 0600. Empty when all is private.
inline std::vector<std::string> notPrivateBelow(const std::filesystem::path& root) {
    std::vector<std::string> open;
    auto check = [&open](const std::filesystem::path& path, bool folder) {
        const int mode = fileModeOf(path);
        if (mode != int(folder ? kPrivateFolderMode : kPrivateFileMode)) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "%04o", unsigned(mode));
            open.push_back(path.string() + " " + octal);
        }
    };
    check(root, true);
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        check(it->path(), it->is_directory(ec));
    return open;
}

}  // namespace base
