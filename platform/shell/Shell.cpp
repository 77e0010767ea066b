#include "platform/shell/Shell.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/base/AppHome.h"
#include "platform/base/Config.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/shell/DesktopShell.h"
#include "platform/shell/FreedesktopNotifications.h"
#include "platform/shell/TourRunner.h"
#include "platform/shell/WindowScale.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"

namespace shell {

base::Result<ShellOptions> parseShellOptions(int argc, const char* const* argv) {
    ShellOptions options;
    auto fail = [](std::string message) { return base::fail(std::move(message)); };
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--tour") {
            if (!value(v)) return fail("--tour needs a file");
            options.tour = v;
        } else if (arg == "--shots") {
            if (!value(v)) return fail("--shots needs a folder");
            options.shots = v;
        } else if (arg == "--home") {
            if (!value(v)) return fail("--home needs a folder");
            options.home = v;
        } else if (arg == "--log") {
            if (!value(v)) return fail("--log needs a file");
            options.log = v;
        } else if (arg == "--scale") {
            if (!value(v)) return fail("--scale needs a number");
            auto scale = window_scale::parse(v);
            if (!scale) return fail("--scale: " + scale.error().message);
            options.scale = *scale;
        } else {
            return fail("unknown option " + std::string(arg));
        }
    }
    return options;
}

std::optional<std::string> logFileFor(const ShellOptions& options, bool stderrIsTerminal) {
    if (options.log) return options.log;
    if (!stderrIsTerminal) return std::nullopt;
    return (base::AppHome::root() / "cubby.log").string();
}

namespace {

// Sends the log's lines to a file of the parent's own, one line each as written.
bool logToFile(const std::string& path) {
    auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) (void)base::makeFolders(folder);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::FILE* file = ::fdopen(fd, "a");
    if (!file) {
        ::close(fd);
        return false;
    }
    // The sink lives as long as the process; log lines may come from any thread until it ends.
    auto shared = std::shared_ptr<std::FILE>(file, [](std::FILE* f) { std::fclose(f); });
    base::setLogSink(
        [shared](base::LogLevel level, const std::string& line) { base::writeLogLine(shared.get(), level, line); });
    return true;
}

// The home's lock, held while the application runs: one process per home, since two
// would write one store and one set of settings. The kernel lets go of it when the
// process ends, however it ends, so a crash never leaves the home locked.
class HomeLock {
public:
    static std::optional<HomeLock> take(const std::filesystem::path& home) {
        const int fd = ::open((home / kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return HomeLock(-1);  // a home that cannot hold the lock is not refused for it
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return std::nullopt;
        }
        return HomeLock(fd);
    }
    HomeLock(HomeLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    HomeLock& operator=(HomeLock&&) = delete;
    ~HomeLock() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    explicit HomeLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace

int runApplication(int argc, const char* const* argv, DelegateFactory makeDelegate) {
    auto options = parseShellOptions(argc, argv);
    auto scale =
        options ? window_scale::requested(options->scale) : base::Result<std::optional<double>>(options.error());
    if (!options || !scale) {
        std::fprintf(stderr,
                     "%s\nusage: %s [--headless] [--tour FILE] [--shots DIR] [--home DIR] [--scale N] [--log FILE]\n",
                     scale.error().message.c_str(), argc > 0 ? argv[0] : "app");
        return 2;
    }
    if (options->home) {
        (void)base::makeFolders(*options->home);
        base::AppHome::setRoot(*options->home);
    }
    const std::filesystem::path home = base::AppHome::root();
    (void)base::makePrivateFolders(home);
    auto lock = HomeLock::take(home);
    if (!lock) {
        std::fprintf(stderr, "cubby: the application is already running for the home %s\n", home.c_str());
        return 1;
    }
    if (auto file = logFileFor(*options, ::isatty(STDERR_FILENO) == 1)) {
        if (logToFile(*file)) {
            if (!options->log) std::fprintf(stderr, "cubby: the log goes to %s\n", file->c_str());
        } else {
            std::fprintf(stderr, "cubby: cannot write the log file %s; logging here\n", file->c_str());
        }
    }
    // The on-screen keyboard's keys stay even while a desktop keyboard types, when asked.
    ui::Keyboard::shared().setPinned(base::Config::shared().get("onScreenKeyboard") == "pinned");
    auto& app = ui::Application::shared();
    app.setDelegate(makeDelegate ? makeDelegate() : nullptr);
    app.launch();
    app.becomeActive();
    base::RunLoop::main().runUntilIdle();

    if (!options->headless && !options->tour) {
        auto desktop = DesktopShell::open("Cubby", *scale);
        if (desktop) {
            // What comes while the window is in the background reaches the parent
            // through the desktop's notifications.
            app.setNotificationPresenter(std::make_shared<FreedesktopNotifications>("Cubby"));
            (*desktop)->run();
            app.enterBackground();
            app.terminate();
            app.setNotificationPresenter(nullptr);
            net::HttpClient::stopShared();
            return 0;
        }
        LOG_WARN("shell: no desktop window (" << desktop.error().message << "); running headless");
    }

    TourRunner runner(options->shots);
    int status = 0;
    if (options->tour) {
        auto script = TourScript::load(*options->tour);
        auto result = runner.run(script);
        if (!result.ok) {
            std::fprintf(stderr, "tour failed at line %d: %s\n", result.failedLine, result.message.c_str());
            status = 1;
        }
    } else {
        // No tour: show what the application starts with.
        (void)base::makeFolders(options->shots);
        if (auto path = base::confinedJoin(options->shots, "launch.png")) TourRunner::saveScreen(*path);
    }
    app.terminate();
    // Nothing may run on another thread once the process starts to take itself down.
    net::HttpClient::stopShared();
    return status;
}

}  // namespace shell
