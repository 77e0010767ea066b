// File helpers over std::filesystem that report failure as values, and the one
// place where paths are built from outside input (ids, names, file names, zip
// entries): confinedJoin. Free functions; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

namespace fs = std::filesystem;

// folder/component when `component` is one safe path component: not empty, not
// "." or "..", without '/', '\\' or NUL, and the result stays inside `folder`.
std::optional<fs::path> confinedJoin(const fs::path& folder, std::string_view component);
// Several components separated by '/', each checked as above (so no absolute
// path, no empty component, no "..").
std::optional<fs::path> confinedJoinRelative(const fs::path& folder, std::string_view relativePath);
// True when `component` would be accepted by confinedJoin.
bool isSafeComponent(std::string_view component);

// Qualify calls (base::exists): std::filesystem::exists is found by argument lookup.
bool exists(const fs::path& path);
bool isDirectory(const fs::path& path);
// Makes the folder and its parents; true when it exists afterwards.
bool makeFolders(const fs::path& path);
// Removes a file or a folder with everything in it; a missing path is fine.
void removeAll(const fs::path& path);
// Names of the entries of a folder, sorted; empty when it cannot be read.
std::vector<std::string> listFolder(const fs::path& path);
// Writes to a temporary file beside the target and renames it onto the target, so
// readers see the old or the new content, never a part. Makes missing parents.
// `mode` is the new file's permission bits (0600 for private files).
bool writeFileAtomic(const fs::path& path, std::string_view bytes, unsigned mode = 0644);
std::optional<std::string> readFile(const fs::path& path);
// Seconds since the Unix epoch of the last change; nullopt when missing.
std::optional<double> modificationDate(const fs::path& path);
std::optional<uint64_t> fileSize(const fs::path& path);
// Copies a file, replacing the target.
bool copyFile(const fs::path& from, const fs::path& to);
bool moveFile(const fs::path& from, const fs::path& to);

}  // namespace base
