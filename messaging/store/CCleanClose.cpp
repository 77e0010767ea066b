#include "messaging/store/CCleanClose.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "platform/base/Files.h"

namespace {

// The file as the mark names it.
std::string Describe(const struct stat& st) {
    char text[128];
    std::snprintf(text, sizeof text, "clean %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 " %" PRId64 "\n",
                  uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), int64_t(st.st_mtim.tv_sec),
                  int64_t(st.st_mtim.tv_nsec));
    return text;
}

// No log beside the file, or an empty one: every commit is in the file itself.
bool NoLog(const std::string& path) {
    struct stat st {};
    const std::string log = path + "-wal";
    if (::stat(log.c_str(), &st) != 0) return errno == ENOENT;
    return st.st_size == 0;
}

}  // namespace

void CCleanClose::Mark(const std::string& path) {
    if (!NoLog(path)) return;
    // A time no later write can give the file: writes stamp it with the clock's time
    // at the write, which the kernel reads coarsely, at most a tick behind.
    struct timespec now {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {now.tv_sec - 1, now.tv_nsec}};
    struct stat st {};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 || ::stat(path.c_str(), &st) != 0) return;
    // Not synced: a mark lost or cut short by a power cut reads as no mark, and only
    // costs a check.
    const std::string text = Describe(st);
    const int fd = ::open(MarkPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, base::kPrivateFileMode);
    if (fd < 0) return;
    const bool written = ::fchmod(fd, base::kPrivateFileMode) == 0 &&
                         ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) ::unlink(MarkPath(path).c_str());
}

bool CCleanClose::Take(const std::string& path) {
    const std::string mark = MarkPath(path);
    const auto text = base::readFile(mark);
    if (!text) return false;
    if (::unlink(mark.c_str()) != 0) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && *text == Describe(st) && NoLog(path);
}
