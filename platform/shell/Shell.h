// Shell: the application's main entry. It sets the application's home folder,
// hands the application object its delegate, launches it and makes it active, then
// either shows it in a desktop window (when a display is there) or, without one or
// with --headless, walks a tour script and saves screenshots.
//
//   int main(int argc, char** argv) {
//     return shell::runApplication(argc, argv, [] { return std::make_shared<AppDelegate>(); });
//   }
//
// Options: --headless, --tour FILE, --shots DIR (default "shots"), --home DIR,
// --scale N (the desktop window's pixels per point; CUBBY_SCALE sets it too),
// --log FILE (where the log lines go), --help (-h) and --version, which print the
// usage (every option, the program's own first) or "NAME VERSION" and end with 0. Without --log, a process whose standard error
// is a terminal writes its log to "cubby.log" in the home folder and says so in one
// line, so a person who starts it by hand sees no SQL or debug lines; one whose
// standard error goes elsewhere (a script's log) writes there.
//
// The application ends one way, in runApplication, whoever asks: the window's close,
// the end of the headless run or its tour, or SIGTERM, SIGHUP and SIGINT, which only
// ask the main loop to leave (EndRequest.h). The end's steps, in order, are listed at
// endApplication in Shell.cpp. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Result.h"

namespace ui {
class ApplicationDelegate;
}

namespace shell {

struct ShellOptions {
    bool headless = false;
    std::optional<std::string> tour;
    std::string shots = "shots";
    std::optional<std::string> home;
    std::optional<double> scale;  // the desktop window's (WindowScale.h)
    std::optional<std::string> log;
    bool help = false;
    bool version = false;
};

// What the process tells of itself in its usage and version: its name, version and
// the options it takes before the shell's (shown first, each with its help line).
struct ProgramInfo {
    struct Option {
        std::string name, value, help;
    };
    std::string name = "app";
    std::string version;
    std::vector<Option> options;
};

// The usage: one line with every option, then one line of help for each.
std::string usageText(const ProgramInfo& program);
// Every option the shell takes ("-h" aside), in the usage's order.
std::vector<std::string> shellOptionNames();

// The file the log goes to: --log, else "cubby.log" in the home folder when standard
// error is a terminal, else none (standard error).
std::optional<std::string> logFileFor(const ShellOptions& options, bool stderrIsTerminal);

// Fails with the reason on an unknown option or a missing value.
base::Result<ShellOptions> parseShellOptions(int argc, const char* const* argv);

using DelegateFactory = std::function<std::shared_ptr<ui::ApplicationDelegate>()>;

// The file in the home whose lock (flock) the running application holds.
inline constexpr const char* kLockFile = "cubby.lock";

// One process runs the application for a home. With its window open it listens on the
// home's socket (InstanceSocket.h): a second start on that home that would open a
// window asks it to bring the window to the front, says so in one line and ends with 0,
// touching nothing there.
//
// Returns the process's exit status: 0 (also when a signal asked for the end, for
// --help and --version, and for a second start whose running one raised its window),
// 1 when the tour failed, or another process runs the application for the same home
// without a window or does not answer, or the home cannot be locked (said in one line,
// nothing else touched), 2 on bad options (said with the usage).
int runApplication(int argc, const char* const* argv, DelegateFactory makeDelegate, const ProgramInfo& program = {});

// The application's end as runApplication runs it once its window closed or its
// headless run ended (its steps, in order, at its definition). `threadsBefore`: the
// process's threads before the application started (base::processThreads), none of
// the others may outlive the end. Once per process: it stops the shared HTTP client
// for good.
void endApplication(const std::map<long, std::string>& threadsBefore);

}  // namespace shell
