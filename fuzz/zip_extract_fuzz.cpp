// Opens arbitrary bytes as a zip package and extracts it, as the homework package
// download does with what the server sends. Besides crashes, it checks that nothing
// lands outside the target folder and that no link is ever made.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/zip/ZipReader.h"

namespace fs = std::filesystem;

static const fs::path& sandbox() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "zipfuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        return fs::path(tmpl);
    }();
    return dir;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path out = sandbox() / "out";
    auto reader = base::ZipReader::openBytes(std::string(reinterpret_cast<const char*>(data), size));
    if (reader) {
        for (const auto& e : (*reader)->entries()) (void)(*reader)->read(e.name, 1 << 16);
        base::ZipLimits limits;
        limits.maxEntrySize = 1 << 20;
        limits.maxTotalSize = 4 << 20;
        limits.ratioExemptBelow = 64 << 10;
        (void)(*reader)->extractTo(out, limits);
    }
    for (const auto& entry : fs::directory_iterator(sandbox()))
        if (entry.path() != out) std::abort();
    std::error_code ec;
    if (fs::exists(out)) {
        for (auto it = fs::recursive_directory_iterator(out, ec); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_symlink()) std::abort();
    }
    fs::remove_all(out, ec);
    return 0;
}
