#include "platform/base/zip/ZipLimits.h"

#include "platform/base/Files.h"

namespace base {

std::optional<ZipEntryPath> zipEntryPath(std::string_view rawName) {
    if (rawName.empty() || rawName.find('\0') != std::string_view::npos) return std::nullopt;
    std::string name(rawName);
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    ZipEntryPath out;
    size_t begin = name[0] == '/' ? 1 : 0;
    size_t end = name.size();
    if (end > begin && name[end - 1] == '/') {
        out.isFolder = true;
        --end;
    }
    if (end <= begin) return std::nullopt;
    out.path = name.substr(begin, end - begin);
    // Every component must be one safe name; this also refuses "//x" (absolute after
    // the one leading slash is dropped), "a//b", "." and "..".
    size_t start = 0;
    while (true) {
        size_t slash = out.path.find('/', start);
        std::string_view component =
            std::string_view(out.path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!isSafeComponent(component)) return std::nullopt;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

}  // namespace base
