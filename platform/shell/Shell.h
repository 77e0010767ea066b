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
// --log FILE (where the log lines go). Without --log, a process whose standard error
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
#include <memory>
#include <optional>
#include <string>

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
};

// The file the log goes to: --log, else "cubby.log" in the home folder when standard
// error is a terminal, else none (standard error).
std::optional<std::string> logFileFor(const ShellOptions& options, bool stderrIsTerminal);

// Fails with the reason on an unknown option or a missing value.
base::Result<ShellOptions> parseShellOptions(int argc, const char* const* argv);

using DelegateFactory = std::function<std::shared_ptr<ui::ApplicationDelegate>()>;

// The file in the home whose lock (flock) the running application holds.
inline constexpr const char* kLockFile = "cubby.lock";

// Returns the process's exit status: 0 (also when a signal asked for the end), 1 when
// the tour failed, or another process runs the application for the same home, or the
// home cannot be locked (said in one line, nothing else touched), 2 on bad options.
int runApplication(int argc, const char* const* argv, DelegateFactory makeDelegate);

}  // namespace shell
