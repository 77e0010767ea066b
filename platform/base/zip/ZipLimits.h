// The bounds that extraction of an outside package keeps to, and the rule for entry
// names. Value types and free functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

struct ZipLimits {
    // The declared and the written size of one entry.
    uint64_t maxEntrySize = 256ull << 20;
    // All entries together.
    uint64_t maxTotalSize = 1ull << 30;
    uint64_t maxEntries = 20000;
    // Uncompressed over compressed size, of each entry and of the entries so far.
    // Deflate reaches about 1000:1 on zeros, so a bomb shows itself here long before
    // the size caps; small entries (and packages) are exempt because a few hundred
    // bytes of blanks compress just as well.
    double maxRatio = 200;
    uint64_t ratioExemptBelow = 1ull << 20;
};

// An entry name as a relative path below the extraction folder: "\" read as "/",
// one leading "/" dropped (our own answer packages write names that way), a
// trailing "/" marking a folder. nullopt when the name is unsafe: empty, NUL, an
// absolute name (two leading slashes), an empty, "." or ".." component.
struct ZipEntryPath {
    std::string path;  // without a trailing "/"
    bool isFolder = false;
};
std::optional<ZipEntryPath> zipEntryPath(std::string_view rawName);

}  // namespace base
