#include "platform/shell/TourRunner.h"

#include <algorithm>
#include <chrono>

#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/shell/DesktopKeys.h"
#include "platform/shell/EndRequest.h"
#include "platform/shell/WheelScroll.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace shell {
namespace {

// A screen lays its windows out once a frame; without one, nothing would until the
// next tap or screenshot, so a table reloaded by a reply would ask for its rows'
// pictures only as its screenshot is taken, too late for them to be in it.
constexpr double kTourFrameInterval = 1.0 / 60;

void layOutShownWindows() {
    for (ui::Window* window : ui::Window::windows())
        if (!window->isHidden()) window->layoutIfNeeded();
}

// Lets time pass frame by frame: the manual clock moves, or the loop runs for real
// seconds (`realTime`, or when no manual clock is installed).
void pass(double seconds, bool realTime = false) {
    if (base::manualClock() && !realTime) {
        // Each frame moves the clock to a point measured from the start, so the last one
        // ends exactly `seconds` later and a timer due then fires.
        const double start = base::clock().now();
        const double target = start + std::max(0.0, seconds);
        for (long frame = 1; !endRequested(); ++frame) {
            const double until = std::min(target, start + frame * kTourFrameInterval);
            base::RunLoop::main().advance(until - base::clock().now());
            layOutShownWindows();
            if (until >= target) break;
        }
        return;
    }
    // Asleep until work is due or another thread posts some; the windows are laid out
    // after each piece of work. A signal's request for the end only sets a flag, read
    // at least every kEndCheck.
    constexpr double kEndCheck = 0.1;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(std::max(0.0, seconds)));
    for (auto now = std::chrono::steady_clock::now(); now < deadline && !endRequested();
         now = std::chrono::steady_clock::now()) {
        const double left = std::chrono::duration<double>(deadline - now).count();
        if (base::RunLoop::main().waitAndRun(std::min(left, kEndCheck)) > 0) layOutShownWindows();
    }
    layOutShownWindows();
}

// The test driver lays the shown windows out before it finds, taps or draws
// anything, so a table reloaded by a reply shows its new rows to the tour. A request
// for the application's end stops the wait (the tour then ends where it is).
bool waitFor(const std::function<bool()>& wanted, double seconds) {
    const auto done = [&wanted] { return endRequested() || wanted(); };
    if (done()) return true;
    if (!base::manualClock()) return base::RunLoop::main().runUntil(done, seconds);
    constexpr double kStep = 0.05;
    const auto started = std::chrono::steady_clock::now();
    for (double waited = 0; waited < seconds; waited += kStep) {
        base::RunLoop::main().advance(kStep);
        if (done()) return true;
        // Replies from the stand-ins take real time, which the manual clock does not.
        if (base::RunLoop::main().runUntil(done, 0.01)) return true;
    }
    // The steps give replies only a fifth of the time in real seconds; on a loaded
    // machine a reply may need all of it. The clock stays where the steps left it.
    const double realLeft = seconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return realLeft > 0 && base::RunLoop::main().runUntil(done, realLeft);
}

}  // namespace

bool TourRunner::saveScreen(const std::filesystem::path& path) {
    ui::TestDriver driver;
    return driver.screenshot(path, ui::Screen::main().scale());
}

bool TourRunner::swipe(const TourStep& step, std::string* why) {
    ui::TestDriver& driver = driver_;
    gfx::Rect screen = ui::Screen::main().bounds();
    gfx::Point from{step.x.value_or(screen.midX()), step.y.value_or(screen.midY())};
    constexpr double kDistance = 150;
    gfx::Point way;  // one point in the swipe's direction
    switch (step.direction) {
        case TourStep::Direction::Left:
            way = {-1, 0};
            break;
        case TourStep::Direction::Right:
            way = {1, 0};
            break;
        case TourStep::Direction::Up:
            way = {0, -1};
            break;
        case TourStep::Direction::Down:
            way = {0, 1};
            break;
    }
    if (!step.text.empty()) {
        // Through the text's middle: half the way before it, half after.
        const auto sight = driver.sightOfText(step.text);
        if (!sight.seen()) {
            *why = sight.describe(step.text) + ": nothing to swipe";
            return false;
        }
        from = {sight.point.x - way.x * kDistance / 2, sight.point.y - way.y * kDistance / 2};
    }
    const gfx::Point to{from.x + way.x * kDistance, from.y + way.y * kDistance};
    if (!driver.drag(from, to, 10, 0.2)) {
        *why = "nothing took the swipe";
        return false;
    }
    return true;
}

bool TourRunner::waitStep(const TourStep& step, std::string* why) {
    ui::TestDriver& driver = driver_;
    if (step.kind == TourStep::Kind::Wait) {
        // Met only by text a person could read on the screen.
        ui::TestDriver::Sight sight;
        if (!waitFor([&] { return (sight = driver.sightOfText(step.text)).seen(); }, step.seconds)) {
            *why = sight.describe(step.text);
            return false;
        }
        return true;
    }
    if (!waitFor([&] { return !driver.sightOfText(step.text).seen(); }, step.seconds)) {
        *why = "\"" + step.text + "\" did not go away";
        return false;
    }
    return true;
}

bool TourRunner::tapStep(const TourStep& step, std::string* why) {
    ui::TestDriver& driver = driver_;
    switch (step.kind) {
        case TourStep::Kind::TapText: {
            const auto sight = driver.sightOfText(step.text);
            if (!sight.seen()) {
                *why = sight.describe(step.text) + ": nothing to tap";
                return false;
            }
            if (!driver.tap(sight.view, sight.point)) {
                *why = "\"" + step.text + "\" did not take the tap";
                return false;
            }
            return true;
        }
        case TourStep::Kind::TapTag: {
            ui::View* view = driver.findByTag(static_cast<int>(step.tag));
            if (!view || !driver.tap(view)) {
                *why = "no visible view with tag " + std::to_string(step.tag) + " took the tap";
                return false;
            }
            return true;
        }
        default:
            if (!driver.tap(gfx::Point{*step.x, *step.y})) {
                *why = "nothing at the point took the tap";
                return false;
            }
            return true;
    }
}

bool TourRunner::pressStep(const TourStep& step, std::string* why) {
    ui::TestDriver& driver = driver_;
    if (step.kind == TourStep::Kind::PressTag) {
        ui::View* view = driver.findByTag(static_cast<int>(step.tag));
        if (!view || !driver.longPress(view, step.seconds)) {
            *why = "no visible view with tag " + std::to_string(step.tag) + " took the hold";
            return false;
        }
        return true;
    }
    const auto sight = driver.sightOfText(step.text);
    if (!sight.seen()) {
        *why = sight.describe(step.text) + ": nothing to press";
        return false;
    }
    if (!driver.longPress(sight.view, step.seconds, sight.point)) {
        *why = "\"" + step.text + "\" did not take the long press";
        return false;
    }
    return true;
}

bool TourRunner::holdStep(const TourStep& step, std::string* why) {
    ui::TestDriver& driver = driver_;
    if (step.kind == TourStep::Kind::Release) {
        if (!held_) {
            *why = "no finger is held";
            return false;
        }
        driver.touchUp(*held_);
        held_.reset();
        return true;
    }
    const auto sight = driver.sightOfText(step.text);
    if (held_) driver.touchUp(*held_);
    held_ = sight.seen() ? driver.touchDown(sight.view, sight.point) : std::nullopt;
    if (!held_) {
        *why = sight.describe(step.text) + ": nothing took the finger";
        return false;
    }
    return true;
}

bool TourRunner::inputStep(const TourStep& step, std::string* why) {
    if (step.kind == TourStep::Kind::Type) {
        if (!driver_.type(step.text)) {
            *why = "no text input is first responder";
            return false;
        }
        return true;
    }
    // A key of the desktop's keyboard, as the desktop window takes it.
    if (!DesktopKeys::press(*DesktopKeys::named(step.text))) {
        *why = "nothing took the key " + step.text;
        return false;
    }
    return true;
}

bool TourRunner::gestureStep(const TourStep& step, std::string* why) {
    gfx::Rect screen = ui::Screen::main().bounds();
    const gfx::Point at{step.x.value_or(screen.midX()), step.y.value_or(screen.midY())};
    if (step.kind == TourStep::Kind::Pinch) {
        if (!driver_.pinch(at, step.scale)) {
            *why = "nothing took the pinch";
            return false;
        }
        return true;
    }
    if (!wheelScroll(at, 0, step.notches)) {
        *why = "nothing took the wheel";
        return false;
    }
    return true;
}

bool TourRunner::screenshotStep(const TourStep& step, std::string* why, std::vector<std::filesystem::path>* shots) {
    auto path = base::confinedJoin(shotsDir_, step.text + ".png");
    if (!path || !saveScreen(*path)) {
        *why = "could not write the screenshot " + step.text;
        return false;
    }
    if (shots) shots->push_back(*path);
    return true;
}

bool TourRunner::runStep(const TourStep& step, std::string* why, std::vector<std::filesystem::path>* shots) {
    // One driver for the whole tour, so a finger held across steps keeps a touch id no
    // later tap reuses.
    driver_.settle();
    using Kind = TourStep::Kind;
    bool done = true;
    switch (step.kind) {
        case Kind::Wait:
        case Kind::Gone:
            return waitStep(step, why);
        case Kind::TapText:
        case Kind::TapTag:
        case Kind::TapPoint:
            done = tapStep(step, why);
            break;
        case Kind::PressText:
        case Kind::PressTag:
            done = pressStep(step, why);
            break;
        case Kind::HoldText:
        case Kind::Release:
            done = holdStep(step, why);
            break;
        case Kind::Type:
        case Kind::Key:
            done = inputStep(step, why);
            break;
        case Kind::Swipe:
            done = swipe(step, why);
            break;
        case Kind::Pinch:
        case Kind::Wheel:
            done = gestureStep(step, why);
            break;
        case Kind::Pause:
            pass(step.seconds, true);
            break;
        case Kind::Advance:
            pass(step.seconds);
            break;
        case Kind::ManualClock:
            // Work already sleeping on the system clock finishes in real time; every
            // later reading of the clock, timers included, takes the manual one.
            if (!base::manualClock()) base::setClock(std::make_shared<base::ManualClock>(base::clock().now()));
            break;
        case Kind::Screenshot:
            done = screenshotStep(step, why, shots);
            break;
    }
    if (!done) return false;
    driver_.settle();
    return true;
}

TourResult TourRunner::run(const TourScript& script) {
    TourResult result;
    if (!script.ok()) {
        result.ok = false;
        result.failedLine = script.error()->line;
        result.message = script.error()->message;
        return result;
    }
    (void)base::makeFolders(shotsDir_);
    for (const auto& step : script.steps()) {
        std::string why;
        const bool done = !endRequested() && runStep(step, &why, &result.screenshots);
        // Asked to end, the application ends as it is: the tour stops, not failed.
        if (endRequested()) {
            LOG_INFO("tour: the application ends at line " << step.line);
            return result;
        }
        if (!done) {
            result.ok = false;
            result.failedLine = step.line;
            result.message = why;
            LOG_ERROR("tour: line " << step.line << ": " << why);
            // What the screen showed when the step failed helps more than the message.
            if (auto path = base::confinedJoin(shotsDir_, "failed-line-" + std::to_string(step.line) + ".png"))
                saveScreen(*path);
            return result;
        }
    }
    return result;
}

}  // namespace shell
