#include "app/SampleWorld.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/base/Config.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace fs = std::filesystem;

namespace app {

bool serverConfigured() {
    const auto& config = base::Config::shared();
    return !config.isBuiltIn("appServerBase") || !config.isBuiltIn("naviAddress");
}

namespace {

// The sample data the stand-in ships: installed beside the program, else (run from the
// build tree) the tree's own.
fs::path shippedData() {
    if (auto installed = base::besideProgram("../share/cubby-standin/data")) return *installed;
    return CUBBY_STANDIN_DATA_DIR;
}

// `data` as a copy of the shipped sample data, made once: a copy that is there is
// hers and stays as it is. Made beside it and renamed, so a start that ends halfway
// leaves no half copy taken for a whole one.
base::Status copyOnce(const fs::path& data) {
    if (base::isDirectory(data)) return {};
    const fs::path from = shippedData();
    if (!base::isDirectory(from)) return base::fail("no sample data at " + from.string());
    const fs::path made = data.string() + ".new";
    if (auto removed = base::removeAll(made); !removed) return removed;
    if (auto folder = base::makePrivateFolders(made); !folder) return folder;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path to = made / fs::relative(it->path(), from);
        if (it->is_directory()) {
            if (auto folder = base::makePrivateFolders(to); !folder) return folder;
        } else if (it->is_regular_file()) {
            if (auto copied = base::copyFile(it->path(), to); !copied) return copied;
        }
    }
    if (ec) return base::fail("the sample data " + from.string() + " cannot be read: " + ec.message());
    return base::moveFile(made, data);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads the stand-in's lines "<server> <address>" up to its "ready" (false when it
// ended first, or did not say it within `within` seconds, or `giveUp` said so).
bool readAddresses(int fd, double within, const std::function<bool()>& giveUp, std::string* server,
                   std::string* navigation) {
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    while (secondsSince(start) < within) {
        if (giveUp && giveUp()) return false;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 100);
        if (polled < 0 && errno != EINTR) return false;
        if (polled <= 0) continue;
        char chunk[512];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        text.append(chunk, static_cast<size_t>(got));
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string name, address;
            words >> name >> address;
            if (name == "appserver") *server = address;
            if (name == "navigation") *navigation = address;
            if (line == "ready") {
                const std::string mobile = "/pallido/mobile/";
                if (server->size() > mobile.size() && server->ends_with(mobile))
                    server->resize(server->size() - mobile.size());
                return !server->empty() && !navigation->empty();
            }
        }
    }
    return false;
}

// Waits up to `within` seconds for the child to end; true when it was reaped.
bool reapWithin(pid_t pid, double within) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd ended{pidfd, POLLIN, 0};
        int polled;
        do polled = ::poll(&ended, 1, static_cast<int>(within * 1000));
        while (polled < 0 && errno == EINTR);
        ::close(pidfd);
    }
    // Without a process descriptor (an old kernel) the wait is looked at in turns.
    const auto start = std::chrono::steady_clock::now();
    do {
        const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno == ECHILD)) return true;
        if (pidfd >= 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (secondsSince(start) < within);
    return false;
}

}  // namespace

base::Result<std::unique_ptr<SampleWorld>> SampleWorld::start(const fs::path& folder,
                                                              const std::function<bool()>& giveUp) {
    const fs::path data = folder / "data";
    if (auto folderMade = base::makePrivateFolders(folder); !folderMade) return folderMade.error();
    if (auto copied = copyOnce(data); !copied) return copied.error();
    const std::string program = (base::programFolder() / "cubby-standin").string();
    if (::access(program.c_str(), X_OK) != 0) return base::fail("no stand-in at " + program);
    const std::string log = (folder / "standin.log").string();
    const std::string dataArg = data.string();
    const char* const args[] = {program.c_str(), "--port", "0", "--data", dataArg.c_str(), "--end-with-input", nullptr};

    int out[2], life[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return base::fail(std::string("no pipe: ") + std::strerror(errno));
    if (::pipe2(life, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return base::fail(std::string("no pipe: ") + std::strerror(errno));
    }
    const int said = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child: only calls that are safe between fork and exec. It dies with the
        // program's main thread, which started it, and when that is gone already, at once.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        // A terminal's ctrl+C is the program's to take: it ends the world in its own end.
        ::setpgid(0, 0);
        ::dup2(life[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        if (said >= 0) ::dup2(said, STDERR_FILENO);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(program.c_str(), const_cast<char* const*>(args));
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(out[1]);
    ::close(life[0]);
    if (said >= 0) ::close(said);
    if (pid < 0) {
        ::close(out[0]);
        ::close(life[1]);
        return base::fail(std::string("the stand-in cannot be started: ") + std::strerror(forkError));
    }
    std::unique_ptr<SampleWorld> world(new SampleWorld());
    world->pid_ = pid;
    world->lifeline_ = life[1];
    const bool ready = readAddresses(out[0], kReadyWithin, giveUp, &world->server_, &world->navigation_);
    ::close(out[0]);
    if (!ready) return base::fail("the stand-in did not say its addresses (its words: " + log + ")");
    auto& config = base::Config::shared();
    config.set("appServerBase", world->server_);
    config.set("naviAddress", world->navigation_);
    return world;
}

SampleWorld::~SampleWorld() {
    if (pid_ <= 0) return;
    // Its input closing asks for its end as SIGTERM does; either is enough.
    if (lifeline_ >= 0) ::close(lifeline_);
    ::kill(pid_, SIGTERM);
    if (reapWithin(pid_, kEndWithin)) return;
    LOG_WARN("sample world: the stand-in did not end within " << kEndWithin << " s; it is killed");
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace app
