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
// --scale N (the desktop window's pixels per point; CUBBY_SCALE sets it too).
// Main thread only.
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
};

// Fails with the reason on an unknown option or a missing value.
base::Result<ShellOptions> parseShellOptions(int argc, const char* const* argv);

using DelegateFactory = std::function<std::shared_ptr<ui::ApplicationDelegate>()>;

// Returns the process's exit status: 0, 1 when the tour failed, 2 on bad options.
int runApplication(int argc, const char* const* argv, DelegateFactory makeDelegate);

}  // namespace shell
