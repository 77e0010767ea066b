#include "platform/shell/Shell.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/AppHome.h"
#include "platform/base/Config.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/ProcessThreads.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Resources.h"
#include "platform/net/HttpClient.h"
#include "platform/shell/DesktopShell.h"
#include "platform/shell/EndRequest.h"
#include "platform/shell/FreedesktopNotifications.h"
#include "platform/shell/InstanceSocket.h"
#include "platform/shell/TourRunner.h"
#include "platform/shell/WindowScale.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"

namespace shell {

namespace {

// The shell's options, in the order the usage lists them. `value` names the value an
// option takes ("" for none); `set` stores it.
using OptionSetter = std::function<std::optional<std::string>(ShellOptions&, const std::string&)>;

struct ShellOptionSpec {
    const char* name;
    const char* value;
    const char* help;
    OptionSetter set;
};

// The value as it stands into `member` (a string or an optional one).
template <typename Member>
OptionSetter storeValue(Member ShellOptions::*member) {
    return [member](ShellOptions& o, const std::string& v) {
        o.*member = v;
        return std::optional<std::string>();
    };
}

OptionSetter setFlag(bool ShellOptions::*flag) {
    return [flag](ShellOptions& o, const std::string&) {
        o.*flag = true;
        return std::optional<std::string>();
    };
}

const std::vector<ShellOptionSpec>& shellOptionSpecs() {
    static const auto* specs = new std::vector<ShellOptionSpec>{
        {"--home", "DIR",
         "the home folder: the store, settings and log (default $CUBBY_HOME, else ~/.local/share/cubby)",
         storeValue(&ShellOptions::home)},
        {"--scale", "N",
         "window pixels per point: 1, 1.25, 1.5 or 2 (default: the largest that fits; also CUBBY_SCALE)",
         [](ShellOptions& o, const std::string& v) -> std::optional<std::string> {
             auto scale = window_scale::parse(v);
             if (!scale) return "--scale: " + scale.error().message;
             o.scale = *scale;
             return std::nullopt;
         }},
        {"--log", "FILE", "where the log goes (default: cubby.log in the home when started in a terminal)",
         storeValue(&ShellOptions::log)},
        {"--headless", "", "no window: walk the tour (or save the first screen) and end",
         setFlag(&ShellOptions::headless)},
        {"--tour", "FILE", "the tour to walk without a window", storeValue(&ShellOptions::tour)},
        {"--shots", "DIR", "where a headless run saves its screenshots (default: shots)",
         storeValue(&ShellOptions::shots)},
        {"--help", "", "print this help and end (also -h)", setFlag(&ShellOptions::help)},
        {"--version", "", "print the version and end", setFlag(&ShellOptions::version)},
    };
    return *specs;
}

// "--name VALUE" as the usage shows an option.
std::string optionForm(std::string_view name, std::string_view value) {
    return value.empty() ? std::string(name) : std::string(name) + " " + std::string(value);
}

}  // namespace

std::vector<std::string> shellOptionNames() {
    std::vector<std::string> names;
    for (const auto& spec : shellOptionSpecs()) names.emplace_back(spec.name);
    return names;
}

std::string usageText(const ProgramInfo& program) {
    std::string line = "usage: " + program.name;
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& option : program.options) rows.emplace_back(optionForm(option.name, option.value), option.help);
    for (const auto& spec : shellOptionSpecs()) rows.emplace_back(optionForm(spec.name, spec.value), spec.help);
    for (const auto& [form, help] : rows) line += " [" + form + "]";
    std::string text = line + "\n";
    size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    for (const auto& [form, help] : rows) text += "  " + form + std::string(width - form.size() + 2, ' ') + help + "\n";
    return text;
}

base::Result<ShellOptions> parseShellOptions(int argc, const char* const* argv) {
    ShellOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "-h") arg = "--help";
        const auto& specs = shellOptionSpecs();
        auto spec = std::find_if(specs.begin(), specs.end(), [&](const auto& s) { return arg == s.name; });
        if (spec == specs.end()) return base::fail("unknown option " + std::string(arg));
        std::string value;
        if (*spec->value) {
            if (i + 1 >= argc) return base::fail(std::string(spec->name) + " needs a value (" + spec->value + ")");
            value = argv[++i];
        }
        if (auto wrong = spec->set(options, value)) return base::fail(*wrong);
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
// would write one store and one set of settings. It is held on the home folder's own
// descriptor, which needs no file, and on the lock file in it too where that opens
// (the lock an earlier version holds). The kernel lets go of both when the process
// ends, however it ends, so a crash never leaves the home locked.
class HomeLock {
public:
    enum class Outcome { Held, InUse, Failed };
    static Outcome take(const std::filesystem::path& home, std::optional<HomeLock>* lock, std::string* why) {
        HomeLock taken;
        taken.folder_ = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (taken.folder_ >= 0 && ::flock(taken.folder_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) return Outcome::InUse;
            *why = std::string("the home folder cannot be locked: ") + std::strerror(errno);
            return Outcome::Failed;
        }
        const bool folderLocked = taken.folder_ >= 0;
        if (!folderLocked) *why = std::string("the home folder cannot be opened: ") + std::strerror(errno);
        taken.file_ = ::open((home / kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (taken.file_ >= 0 && ::flock(taken.file_, LOCK_EX | LOCK_NB) != 0) return Outcome::InUse;
        // Without either lock, only a home that cannot be written runs unlocked: a
        // second start on it can change nothing there either.
        if (!folderLocked && taken.file_ < 0 && ::access(home.c_str(), W_OK) == 0) return Outcome::Failed;
        lock->emplace(std::move(taken));
        return Outcome::Held;
    }
    HomeLock() = default;
    HomeLock(HomeLock&& other) noexcept
        : folder_(std::exchange(other.folder_, -1)), file_(std::exchange(other.file_, -1)) {}
    HomeLock& operator=(HomeLock&&) = delete;
    ~HomeLock() {
        if (folder_ >= 0) ::close(folder_);
        if (file_ >= 0) ::close(file_);
    }

private:
    int folder_ = -1;
    int file_ = -1;
};

// The desktop entry the installed application is known by (resources/desktop).
constexpr const char* kDesktopEntry = "org.cubby.Cubby";

// The application's icon file, for the desktop's notifications.
std::string notificationIcon() {
    std::error_code ec;
    const auto icon = std::filesystem::absolute(gfx::Resources::imagesFolder() / "AppIcon@2x.png", ec);
    return ec ? std::string() : icon.string();
}

// How long a second start waits for the running one's answer (it answers between two
// turns of its window's loop; a stopped or hung one does not).
constexpr double kFrontAnswerWithin = 2;

// Waits for the engine's, the queues' and the HTTP client's threads: as long as the
// engine's own waits at most.
constexpr double kThreadsEndWithin = 10;

// Takes the home for this process. Where another holds it, a start that would open a
// window has the running one bring its own to the front, and has then done what it
// was asked (0); a headless one (a tour) has not (1). nullopt: the home is this run's.
std::optional<int> takeHome(const ShellOptions& options, const std::filesystem::path& home,
                            std::optional<HomeLock>* lock) {
    std::string why;
    switch (HomeLock::take(home, lock, &why)) {
        case HomeLock::Outcome::Held:
            return std::nullopt;
        case HomeLock::Outcome::InUse:
            if (!options.headless && !options.tour &&
                InstanceSocket::askToFront(home, kFrontAnswerWithin) == InstanceSocket::Answer::Raised) {
                std::fprintf(stderr,
                             "cubby: the application is already running for the home %s; its window is brought to "
                             "the front\n",
                             home.c_str());
                return 0;
            }
            std::fprintf(stderr, "cubby: the application is already running for the home %s\n", home.c_str());
            return 1;
        case HomeLock::Outcome::Failed:
            std::fprintf(stderr, "cubby: the home %s cannot be locked for this process (%s)\n", home.c_str(),
                         why.c_str());
            return 1;
    }
    return 1;
}

void openLog(const ShellOptions& options) {
    if (auto file = logFileFor(options, ::isatty(STDERR_FILENO) == 1)) {
        if (logToFile(*file)) {
            if (!options.log) std::fprintf(stderr, "cubby: the log goes to %s\n", file->c_str());
        } else {
            std::fprintf(stderr, "cubby: cannot write the log file %s; logging here\n", file->c_str());
        }
    }
}

// The desktop window, turned until it closes or the end is asked; false when no window
// could be opened.
bool runInWindow(std::optional<double> scale, const std::filesystem::path& home) {
    auto desktop = DesktopShell::open("Cubby", scale);
    if (!desktop) {
        LOG_WARN("shell: no desktop window (" << desktop.error().message << "); running headless");
        return false;
    }
    DesktopShell& shell = **desktop;
    auto& app = ui::Application::shared();
    // What comes while the window is in the background reaches the parent through the
    // desktop's notifications, with the application's icon; a click on one brings the
    // window to the front and hands the notification to the application, which opens
    // what it announced.
    auto notifications =
        std::make_shared<FreedesktopNotifications>("Cubby", std::nullopt, notificationIcon(), kDesktopEntry);
    notifications->setActivationHandler(shell.notificationClick());
    app.setNotificationPresenter(notifications);
    // A second start on this home asks for the window through the home's socket.
    auto door = InstanceSocket::listen(home);
    shell.redraw();
    while (shell.turn())
        if (door)
            door->answerWaiting([&shell] {
                shell.window().raise();
                return true;
            });
    return true;
}

// Without a window: the tour asked for, or a picture of what the application starts
// with. The run's status.
int runHeadless(const ShellOptions& options) {
    TourRunner runner(options.shots);
    if (!options.tour) {
        (void)base::makeFolders(options.shots);
        if (auto path = base::confinedJoin(options.shots, "launch.png")) TourRunner::saveScreen(*path);
        return 0;
    }
    auto script = TourScript::load(*options.tour);
    auto result = runner.run(script);
    if (result.ok) return 0;
    std::fprintf(stderr, "tour failed at line %d: %s\n", result.failedLine, result.message.c_str());
    return 1;
}

}  // namespace

// The application's end, whoever asks for it: the window's close, the end of a
// headless run or its tour, SIGTERM, SIGHUP or SIGINT (which only ask the main loop to
// leave). It runs once, on the main thread, in this order:
//  1. The application goes to the background, as on a phone: the screens stop what
//     runs for the parent (a voice recording is discarded as its cancel does, a voice
//     message stops playing, a video is interrupted).
//  2. terminate(): the delegate's willTerminate ends the application's own parts (the
//     open chat stores its draft, the messaging engine ends with its threads joined
//     and its store closed, the parent's session ends: its requests cut, its timers
//     stopped, what it shows taken down; the push client's thread is joined), then
//     ApplicationWillTerminate is posted.
//  3. The desktop's notification presenter goes.
//  4. The shared HTTP client stops; its threads are joined.
//  5. Every dispatch queue ends: queued work finishes and every worker is joined
//     (the global pool, and serial queues that statics and singletons hold).
//  6. The main loop drops what is queued on it and invalidates every timer, so no
//     screen's timer, player or animation fires afterwards. Nothing turns the loop
//     again: no destructor does.
//  7. The check: no thread started since the application started is alive.
// A thread that will not end (step 2 or 5) leaves no safe way down but _Exit: the exit
// handlers would destroy what it reads.
void endApplication(const std::map<long, std::string>& threadsBefore) {
    auto& app = ui::Application::shared();
    app.enterBackground();
    app.terminate();
    app.setNotificationPresenter(nullptr);
    (void)net::HttpClient::stopShared(kThreadsEndWithin);
    if (!base::DispatchQueue::endAll(kThreadsEndWithin)) {
        LOG_ERROR("shell: a dispatch queue's work did not end; the application ends at once");
        std::fflush(nullptr);
        std::_Exit(1);
    }
    base::RunLoop::main().reset();
    // A thread whose work has returned (a detached engine thread the engine waited for)
    // may take a moment more to leave.
    std::string alive;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    do {
        alive.clear();
        for (const auto& [id, name] : base::processThreads())
            if (!threadsBefore.count(id)) alive += " " + std::to_string(id) + " (" + name + ")";
        if (!alive.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (!alive.empty() && std::chrono::steady_clock::now() < deadline);
    if (!alive.empty()) {
        const size_t lookUps = net::HttpClient::lookUpsLeft();
        LOG_ERROR("shell: threads did not end with the application:"
                  << alive
                  << (lookUps ? " (" + std::to_string(lookUps) +
                                    " name look-ups of HTTP requests were left to end by themselves)"
                              : std::string()));
    }
}

int runApplication(int argc, const char* const* argv, DelegateFactory makeDelegate, const ProgramInfo& program) {
    auto options = parseShellOptions(argc, argv);
    if (options && options->help) {
        std::fputs(usageText(program).c_str(), stdout);
        return 0;
    }
    if (options && options->version) {
        std::printf("%s %s\n", program.name.c_str(), program.version.c_str());
        return 0;
    }
    auto scale =
        options ? window_scale::requested(options->scale) : base::Result<std::optional<double>>(options.error());
    if (!options || !scale) {
        std::fprintf(stderr, "%s: %s\n%s", program.name.c_str(), scale.error().message.c_str(),
                     usageText(program).c_str());
        return 2;
    }
    if (options->home) {
        (void)base::makeFolders(*options->home);
        base::AppHome::setRoot(*options->home);
    }
    const std::filesystem::path home = base::AppHome::root();
    (void)base::makePrivateFolders(home);
    std::optional<HomeLock> lock;
    if (auto ended = takeHome(*options, home, &lock)) return *ended;
    const auto threadsBefore = base::processThreads();
    // A signal noted since the process started is kept: it ends this run as soon as it
    // may. (The end of the run forgets it, for the next run in the same process.)
    catchEndSignals();
    openLog(*options);
    // Where the images, strings and sounds come from: beside the program, installed or built.
    LOG_INFO("shell: resources from " << gfx::Resources::folder().string());
    // The on-screen keyboard's keys stay even while a desktop keyboard types, when asked.
    ui::Keyboard::shared().setPinned(base::Config::shared().get("onScreenKeyboard") == "pinned");
    // A window shows her own pictures; a headless run or a tour, whose screenshots
    // must not depend on the machine, the generated sample album unless told otherwise.
    if ((options->headless || options->tour) && base::Config::shared().get("photoLibrary").empty())
        base::Config::shared().set("photoLibrary", "sample");
    // Likewise the window reads the machine's camera, the others the synthetic one.
    if (!options->headless && !options->tour && base::Config::shared().get("camera").empty())
        base::Config::shared().set("camera", "device");
    // A headless run has no one to hear its sounds: they play on the clock unless the
    // configuration names the device. Opening the device holds the main loop (where no
    // sound server runs, SDL probes ALSA's configuration for seconds on a busy machine),
    // and with it the end a signal asks for meanwhile.
    if (options->headless && base::Config::shared().isBuiltIn("soundOutput"))
        base::Config::shared().set("soundOutput", "clock");
    auto& app = ui::Application::shared();
    app.setDelegate(makeDelegate ? makeDelegate() : nullptr);
    app.launch();
    app.becomeActive();
    base::RunLoop::main().runUntilIdle();

    int status = 0;
    const bool shown = !options->headless && !options->tour && !endRequested() && runInWindow(*scale, home);
    if (!shown && !endRequested()) status = runHeadless(*options);
    if (const int signal = endSignal()) LOG_INFO("shell: signal " << signal << " asked for the end");
    endApplication(threadsBefore);
    clearEndRequest();
    return status;
}

}  // namespace shell
