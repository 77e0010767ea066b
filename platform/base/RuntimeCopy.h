// RuntimeCopy: where a file of the application's home is kept while the home's disk
// refuses it (a full disk): at the same path in a folder of this home's own in the
// desktop session's runtime folder ($XDG_RUNTIME_DIR: the user's alone, held in memory
// until the desktop session ends). A start in the same desktop session takes it in, and
// it goes home once the disk has room. Folders made there are 0700, files 0600, as in
// the home. Free functions; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// This home's folder in the session's runtime folder ("cubby-" and the digest of the
// home's path), made 0700 with `make`. None where $XDG_RUNTIME_DIR is unset or is not
// an absolute folder of this user's alone (0700), as the desktop session makes it.
std::optional<std::filesystem::path> runtimeFolder(bool make = false);
// The runtime copy's path of `file`, a file under AppHome::root(); none without a
// runtime folder, or for a file outside the home. Nothing is made.
std::optional<std::filesystem::path> runtimeCopyOf(const std::filesystem::path& file);

enum class KeptAt { File, RuntimeCopy, Nowhere };
// Writes `bytes` to `file` (atomically, 0600); where its disk refuses, to its runtime
// copy. Written to the file, a runtime copy left from before is removed: the file is
// the newer.
KeptAt writeKept(const std::filesystem::path& file, std::string_view bytes);
// What was kept last for `file`: its runtime copy where there is one (it is written only
// while the file is refused, so it is the newer), else the file; none when neither is
// there. `fromCopy`, when given, says whether it was the copy.
std::optional<std::string> readKept(const std::filesystem::path& file, bool* fromCopy = nullptr);
// As readKept, for a file of outside shape: one of more than `limit` bytes is refused
// (none, `tooLarge` set) without being read whole.
std::optional<std::string> readKept(const std::filesystem::path& file, size_t limit, bool* tooLarge);
// Removes the file and its runtime copy.
void forgetKept(const std::filesystem::path& file);

}  // namespace base
