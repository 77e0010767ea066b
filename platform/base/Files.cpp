/*
 * Builds paths from outside names by text alone, and makes, reads, writes, copies and moves files
 * through POSIX calls and std::filesystem. In the helpers that return a Status or Result, a
 * failure they cannot get past becomes a message with its reason. Whatever creates a file sets the
 * mode on the open descriptor before any content goes in, because the mode given to open counts
 * only for new files and passes through the umask. The only state kept between calls is the
 * counter behind the temporary names.
 */
#include "platform/base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>

namespace base {

// Only the exact names "." and ".." are refused as steps, so "..." and "a..b" pass. NUL is refused
// because system calls take C strings: a name with NUL after its first letter would reach them as
// that letter alone.
bool isSafeComponent(std::string_view c) {
    if (c.empty() || c == "." || c == "..") return false;
    for (char ch : c) {
        if (ch == '/' || ch == '\\' || ch == '\0') return false;
    }
    return true;
}

namespace {
// True when `inner`, taken lexically, lies inside `outer` (and is not `outer`).
bool staysInside(const fs::path& outer, const fs::path& inner) {
    // Comparing components, not strings, keeps siblings out: "/data/TaskBook2/x" begins with the
    // text "/data/TaskBook", but "TaskBook2" differs from "TaskBook". Normalising first folds
    // steps up, so "/data/TaskBook/../x" is compared as "/data/x".
    fs::path o = outer.lexically_normal();
    fs::path i = inner.lexically_normal();
    auto oi = o.begin(), ii = i.begin();
    for (; oi != o.end(); ++oi, ++ii) {
        if (oi->empty()) continue;  // trailing "/" of the folder
        if (ii == i.end() || *oi != *ii) return false;
    }
    // `outer` is used up here; `inner` must have a component left, or both are the same folder.
    return ii != i.end();
}
}  // namespace

std::optional<fs::path> confinedJoin(const fs::path& folder, std::string_view component) {
    if (!isSafeComponent(component)) return std::nullopt;
    fs::path result = folder / fs::path(std::string(component));
    if (!staysInside(folder, result)) return std::nullopt;
    return result;
}

// Cuts at each '/' and joins part by part; one refused part refuses the whole path. "12/q1/a.png"
// gives "12", "q1" and "a.png", with `start` at 0, 3 and 6. A leading, doubled or trailing '/'
// yields an empty part, which confinedJoin refuses.
std::optional<fs::path> confinedJoinRelative(const fs::path& folder, std::string_view relativePath) {
    if (relativePath.empty()) return std::nullopt;
    fs::path result = folder;
    size_t start = 0;
    for (;;) {
        size_t slash = relativePath.find('/', start);
        std::string_view part =
            relativePath.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        auto next = confinedJoin(result, part);
        if (!next) return std::nullopt;
        result = std::move(*next);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // The joins in the loop compared each step with the folder just before it; this compares the
    // end result with the folder the caller gave.
    if (!staysInside(folder, result)) return std::nullopt;
    return result;
}

fs::path programFolder() {
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : program.parent_path();
}

std::optional<fs::path> besideProgram(const fs::path& relative) {
    const fs::path folder = programFolder();
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    // Resolves links and ".." as far as the path exists: "/usr/bin" with "../share/cubby" becomes
    // "/usr/share/cubby". A missing folder need not be an error here; the directory test below
    // turns it into nullopt.
    fs::path found = fs::weakly_canonical(folder / relative, ec);
    if (ec || !fs::is_directory(found, ec)) return std::nullopt;
    return found;
}

// Looks at the entry itself, not through a link, so a link whose target is gone still counts as
// there.
bool exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

namespace {
// "cannot <what> <path>: <reason>"
Error failure(std::string_view what, const fs::path& path, const std::error_code& ec) {
    return fail("cannot " + std::string(what) + " " + path.string() + ": " + ec.message());
}
// Takes the errno value as an argument, so it is read before building the message can change it.
Error failure(std::string_view what, const fs::path& path, int err) {
    return failure(what, path, std::error_code(err, std::generic_category()));
}
}  // namespace

namespace {
// Sets the mode to `mode` when it differs.
Status setMode(const fs::path& path, unsigned mode) {
    // Compares only the permission bits and leaves a path alone when they match already, so chmod,
    // which needs ownership, is called only for a real change.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return failure("look at", path, errno);
    if ((st.st_mode & 0777) != mode && ::chmod(path.c_str(), mode) != 0) return failure("restrict", path, errno);
    return {};
}
}  // namespace

Status makeFolders(const fs::path& path) {
    if (path.empty()) return fail("cannot make a folder without a name");
    // Each missing folder is made private from the start, never open for a moment.
    fs::path prefix;
    // Tries mkdir on every prefix, for "/data/a" on "/", "/data" and "/data/a", instead of looking
    // first, so another process making the same folder meanwhile does no harm. Other errors are
    // passed over when the folder is there, as with an existing parent on a read-only file system.
    for (const fs::path& part : path) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST && !isDirectory(prefix))
            return failure("make the folder", prefix, errno);
    }
    // EEXIST also comes back when a plain file holds the name, so the loop alone does not prove
    // that the last component is a folder.
    if (!isDirectory(path)) return failure("make the folder", path, ENOTDIR);
    return {};
}

Status makePrivateFolders(const fs::path& path) {
    if (Status made = makeFolders(path); !made) return made;
    return setMode(path, kPrivateFolderMode);
}

Status makePrivateFile(const fs::path& path) {
    // Without O_TRUNC an existing file keeps its content; with O_NOFOLLOW a link under this name
    // makes the open fail instead of creating or changing its target.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
    if (fd < 0) return failure("create", path, errno);
    // An existing file keeps its bytes and loses what others could do with it.
    const bool ok = ::fchmod(fd, kPrivateFileMode) == 0;
    // Saved before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (!ok) return failure("restrict", path, err);
    return {};
}

Status keepPrivate(const fs::path& path) {
    if (!base::exists(path)) return {};
    return setMode(path, kPrivateFileMode);
}

std::FILE* openPrivateStream(const fs::path& path, bool append) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, kPrivateFileMode);
    if (fd < 0) return nullptr;
    // On success the stream owns the descriptor and fclose closes it. If fchmod or fdopen fails,
    // the descriptor is still ours and is closed below.
    std::FILE* stream = ::fchmod(fd, kPrivateFileMode) == 0 ? ::fdopen(fd, append ? "ab" : "wb") : nullptr;
    if (!stream) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return stream;
}

Status removeAll(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return failure("remove", path, ec);
    return {};
}

Result<std::vector<std::string>> listFolder(const fs::path& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error while opening or stepping sets `ec` and ends the loop; the names gathered so far
    // are then dropped, so a caller never gets a partial list.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    if (ec) return failure("list", path, ec);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {
// The process id keeps processes apart, the counter keeps calls within one process apart, and the
// clock helps against names left by an earlier process with the same id.
std::string uniqueSuffix() {
    static std::atomic<uint64_t> counter{0};
    std::ostringstream s;
    s << ".tmp-" << ::getpid() << "-" << counter.fetch_add(1) << "-"
      << std::chrono::steady_clock::now().time_since_epoch().count();
    return s.str();
}

// write may take fewer bytes than offered: if 60 of 100 go out, `p` moves on by 60 and the loop
// offers the other 40. On false, errno is still that of the failed write, which the callers
// report.
bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

// The order matters: content is flushed with fsync before the rename, so the target's name does
// not move to data still waiting to be written. The temporary file lies in the target's folder
// because rename cannot cross file systems.
Status writeFileAtomic(const fs::path& path, std::string_view bytes, unsigned mode) {
    if (path.has_parent_path()) {
        if (Status made = makeFolders(path.parent_path()); !made) return made;
    }
    fs::path tmp = path;
    tmp += uniqueSuffix();
    // O_EXCL makes the open fail if the name is taken, so no existing file is ever written into.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return failure("create", tmp, errno);
    // The umask must not widen or narrow what the caller asked for.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    // The chain above stops at its first failure, so errno belongs to that call.
    int err = ok ? 0 : errno;
    // Some file systems report a write error only at close; it counts unless an earlier error is
    // already held.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return failure("write", tmp, err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
        return failure("replace", path, err);
    }
    return {};
}

Result<std::string> readFile(const fs::path& path) { return readFile(path, SIZE_MAX); }

Result<std::string> readFile(const fs::path& path, size_t limit, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure("read", path, errno);
    // Read straight into the string, sized from the file: going through a string
    // stream copied each byte three times, which a 1 MB journal read felt.
    std::string out;
    struct stat st {};
    // The extra byte lets the loop meet the end, or pass the limit, without growing the string. A
    // 7-byte file gets 8 bytes: one read brings 7, the next has room for 1 and returns 0. With a
    // limit of 10, a 50-byte file gets 11 bytes, and filling them proves it too large.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        out.resize(static_cast<size_t>(std::min<uint64_t>(st.st_size, limit)) + 1);
    size_t used = 0;
    for (;;) {
        // Exactly `limit` bytes are accepted. With SIZE_MAX, as the one-argument form passes, this
        // never holds.
        if (used > limit) {
            ::close(fd);
            if (tooLarge) *tooLarge = true;
            return failure("read", path, EFBIG);
        }
        // Read on past the stated size: a file may grow meanwhile, and some state none.
        if (used == out.size()) out.resize(std::max<size_t>(out.size() * 2, 64 * 1024));
        // There is always room for at least one byte here, so a result of 0 can only mean the end
        // of the file.
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return failure("read", path, err);
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(used);
    return out;
}

Result<double> modificationDate(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return failure("read the date of", path, errno);
    return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
}

Result<uint64_t> fileSize(const fs::path& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) return failure("read the size of", path, ec);
    return static_cast<uint64_t>(size);
}

Status copyFile(const fs::path& from, const fs::path& to) {
    // Becomes part of the message, so it names both paths: "cannot copy a to b: reason".
    const std::string what = "copy " + from.string() + " to";
    // The source is opened first, so a missing one leaves the target untouched, neither created
    // nor emptied.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failure(what, to, errno);
    // The copy is private from its first byte, whatever the source's mode.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return failure(what, to, err);
    }
    // A target that was there already keeps its old mode through open, so it is set here, before
    // the first write.
    bool ok = ::fchmod(out, kPrivateFileMode) == 0;
    std::vector<char> buffer(64 * 1024);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = writeAll(out, std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
    const int err = ok ? 0 : errno;
    ::close(in);
    // A failed close is reported only when the copy itself went well; otherwise the earlier error,
    // saved above, is the one given.
    if (::close(out) != 0 && ok) return failure(what, to, errno);
    if (!ok) return failure(what, to, err);
    return {};
}

// A rename, so it replaces a file already at `to`, and it fails between file systems rather than
// copying.
Status moveFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return failure("move " + from.string() + " to", to, ec);
    return {};
}

Result<fs::path> setAside(const fs::path& file, std::initializer_list<std::string_view> companions) {
    for (int n = 1;; ++n) {
        fs::path aside = file;
        aside += ".corrupt";
        if (n > 1) aside += "." + std::to_string(n);
        // Renamed only onto a free name, in one step: a copy set aside before stays.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) continue;
            // Any other error, such as a missing `file`, ends the search; trying further numbers
            // would not help.
            if (errno != EINVAL && errno != ENOSYS) return failure("set aside " + file.string() + " as", aside, errno);
            // A file system without the flag: what is set aside lies in a folder of the
            // owner's alone, so a look first does.
            std::error_code ec;
            if (fs::exists(aside, ec)) continue;
            if (ec) return failure("look at", aside, ec);
            if (Status moved = moveFile(file, aside); !moved) return moved.error();
        }
        // The suffix goes after the whole new name: "store.db-wal" becomes
        // "store.db.corrupt.2-wal" when the store became "store.db.corrupt.2". A companion that is
        // absent or cannot be moved does not fail the call, since the main file has moved by then.
        for (std::string_view suffix : companions) {
            fs::path from = file, to = aside;
            from += std::string(suffix);
            to += std::string(suffix);
            std::error_code ec;
            if (fs::exists(from, ec)) (void)moveFile(from, to);
        }
        return aside;
    }
}

}  // namespace base
