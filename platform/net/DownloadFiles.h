// The files a download writes, shared by every HTTP client of the process: the private
// part file a download fills before it is renamed into place, and the rule that one
// file has at most one appending download at a time.
// Thread-safe: each call takes the process-wide lock of its table.
#pragma once
#include <filesystem>
#include <string>

namespace net {

// Claims `target` for an appending download; false while another download of the
// process appends to it. A claimed target is given back with releaseAppendTarget.
bool claimAppendTarget(const std::filesystem::path& target);
void releaseAppendTarget(const std::filesystem::path& target);

// Makes the private file of a download into `target` (".<name>.part-XXXXXX" beside it,
// owner-only) and returns its descriptor, or -1 with errno set; `path` receives its
// name. Part files in that folder which no running download writes (left by a killed
// or cut download) are removed first.
int makePartFile(const std::filesystem::path& target, std::string& path);

// The part file at `path` is gone (renamed into place or removed).
void forgetPartFile(const std::string& path);

}  // namespace net
