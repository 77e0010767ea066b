/*
 * Turns a record's two name parts into a file path and asks the disk whether that file is there.
 * The overloads that take a parent and a record only look up the folder and parts.
 */
#include "library/LocalCopy.h"

#include <string>
#include <system_error>

#include "frame/StringHelper.h"
#include "library/TCateLibMode.h"
#include "platform/base/Files.h"

namespace library {

std::optional<std::filesystem::path> LocalCopy::path(const std::filesystem::path& folder, std::string_view fileMd5,
                                                     std::string_view fileSuffix) {
    // Checked before joining: "sub/file" with "mp3" stops here, while "abc" with "mp3" becomes
    // "abc.mp3".
    if (!base::isSafeComponent(fileMd5) || !base::isSafeComponent(fileSuffix)) return std::nullopt;
    std::string name(fileMd5);
    name += '.';
    name += fileSuffix;
    return base::confinedJoin(folder, name);
}

std::optional<std::filesystem::path> LocalCopy::path(const frame::Helper& parent, const TCateLibMode& resource) {
    // An absent part becomes "", which the check refuses.
    return path(frame::StringHelper::GetTreasuryPath(parent), resource.fileMd5.value_or(""),
                resource.fileSuffix.value_or(""));
}

bool LocalCopy::exists(const std::filesystem::path& folder, std::string_view fileMd5, std::string_view fileSuffix) {
    auto p = path(folder, fileMd5, fileSuffix);
    std::error_code ec;
    // The error_code overload makes a failed lookup false instead of an exception.
    return p && std::filesystem::is_regular_file(*p, ec);
}

bool LocalCopy::exists(const frame::Helper& parent, const TCateLibMode& resource) {
    auto p = path(parent, resource);
    std::error_code ec;
    return p && std::filesystem::is_regular_file(*p, ec);
}

}  // namespace library
