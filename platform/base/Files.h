// File helpers over std::filesystem that report failure as values, and the one
// place where paths are built from outside input (ids, names, file names, zip
// entries): confinedJoin. Free functions; safe from any thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"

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

// The folder of the running program (/proc/self/exe's), and a folder found from it:
// `relative` beside it when that folder is there ("../share/cubby" from an installed
// program's bin), else nullopt. What the program reads of its own is found so, never
// through a path of the tree it was built in, once it is installed.
fs::path programFolder();
std::optional<fs::path> besideProgram(const fs::path& relative);

// The helpers below report a failure with its reason (the path and the system's
// words for what went wrong).
//
// What a parent's use leaves is hers alone (stores, settings, downloads, answers,
// posts, caches, copies): so every folder and file these helpers make is its owner's
// only, folders 0700 and files 0600, whatever the process's umask. A caller that
// means a file for others says so with a mode.
inline constexpr unsigned kPrivateFolderMode = 0700;
inline constexpr unsigned kPrivateFileMode = 0600;

// Makes the folder and its missing parents, each 0700; fine when it exists already
// (a folder that is there keeps its mode).
Status makeFolders(const fs::path& path);
// Makes the folder and its missing parents private; the folder itself is set to 0700
// when it exists with another mode (parents that exist already are left as they are).
Status makePrivateFolders(const fs::path& path);
// Makes an empty private file unless one is there, which is then made private; its
// folder must exist. For files that a library creates with the default mode, so that
// it finds them made (SQLite gives its log files the mode of the database file).
Status makePrivateFile(const fs::path& path);
// Makes a file that is there private; fine when there is none.
Status keepPrivate(const fs::path& path);
// Opens a file to be written as a stream, emptied or (with `append`) added to, made
// private before a byte goes in; nullptr, with errno set, when it cannot be opened.
std::FILE* openPrivateStream(const fs::path& path, bool append = false);
// Removes a file or a folder with everything in it; a missing path is fine.
Status removeAll(const fs::path& path);
// Names of the entries of a folder, sorted.
Result<std::vector<std::string>> listFolder(const fs::path& path);
// Writes to a temporary file beside the target and renames it onto the target, so
// readers see the old or the new content, never a part. Makes missing parents.
// `mode` is the new file's permission bits.
Status writeFileAtomic(const fs::path& path, std::string_view bytes, unsigned mode = kPrivateFileMode);
Result<std::string> readFile(const fs::path& path);
// As readFile, for a file of outside shape: one that holds more than `limit` bytes is
// refused (`tooLarge` set, when given) once that much is read, never read whole.
Result<std::string> readFile(const fs::path& path, size_t limit, bool* tooLarge = nullptr);
// Seconds since the Unix epoch of the last change.
Result<double> modificationDate(const fs::path& path);
Result<uint64_t> fileSize(const fs::path& path);
// Copies a file, replacing the target; the copy is private (0600).
Status copyFile(const fs::path& from, const fs::path& to);
Status moveFile(const fs::path& from, const fs::path& to);
// Moves a file that cannot be read out of the way, keeping it for inspection: to
// "<file>.corrupt", or, when an earlier bad copy is there already, to ".corrupt.2",
// ".3" and so on, never over an earlier one. Its companions (journals named by a
// suffix, "-wal") follow it under the new name. Gives where it went.
Result<fs::path> setAside(const fs::path& file, std::initializer_list<std::string_view> companions = {});

}  // namespace base
