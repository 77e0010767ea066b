// TourScript: a parsed headless tour, the steps the shell walks when there is no
// display (or with --headless). Plain value type; any thread may parse, the runner
// uses it on the main thread.
//
// One step per line; '#' starts a comment outside quotes; blank lines are skipped.
//   wait "text" [seconds]       until a visible view shows the text (default 10 s)
//   gone "text" [seconds]       until no visible view shows the text (default 10 s)
//   tap "text"                  taps the visible view showing the text
//   tap #12                     taps the visible view with tag 12
//   tap 40 120                  taps the point (40, 120) of the screen
//   press "text" [seconds]      long-presses the visible view showing the text (1 s)
//   press #12 [seconds]         holds the visible view with tag 12 (1 s)
//   hold "text"                 puts a finger down on the view showing the text and
//                               keeps it there through the next steps
//   release                     lifts the held finger
//   type "text"                 types into the first responder
//   key NAME                    presses a key of the desktop's keyboard (Escape,
//                               Return, Tab, BackSpace, Delete, Left, Right, Up,
//                               Down, Home, End, ctrl+a, ctrl+c, ctrl+x, ctrl+v), as DesktopKeys
//                               acts on it; fails when nothing takes it
//   swipe left|right|up|down [x y]   a swipe across the screen (from its centre, or x y)
//   swipe left|right|up|down "text"  the same swipe across the text where it is seen
//                               (through its middle), as a row is dragged aside
//   pinch 2.5 [x y]             two fingers around the screen's centre (or x y) going
//                               from 100 points apart to 100 x 2.5 (below 1 closes)
//   wheel -2 [x y]              turns the mouse wheel 2 notches towards the person
//                               (positive: away) over the screen's centre (or x y), as
//                               the desktop window takes it (WheelScroll)
//   advance 1.5                 moves the clock on, firing timers and animations
//   pause 2                     lets 2 s of real time pass while the main loop runs
//   clock manual                from here on a manual clock, starting at the current
//                               time, moves only by the steps (advance, waits), so a
//                               tour reaches a minute's timers without waiting one
//   screenshot NAME             saves NAME.png into the shots folder
// Texts may be bare words or double-quoted with \" and \\ escapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct TourStep {
    enum class Kind {
        Wait,
        TapText,
        TapTag,
        PressText,
        Type,
        Swipe,
        Advance,
        Screenshot,
        TapPoint,
        Pause,
        PressTag,
        HoldText,
        Release,
        Gone,
        Pinch,
        ManualClock,
        Key,
        Wheel
    };
    enum class Direction { Left, Right, Up, Down };

    Kind kind = Kind::Wait;
    std::string text;    // Wait, Gone, TapText, PressText, HoldText, Type, Swipe (its text); the file name
                         // for Screenshot; the key's name for Key
    long tag = 0;        // TapTag, PressTag
    double seconds = 0;  // Wait and Gone (time-out), Advance, Pause, PressText and PressTag (the hold)
    Direction direction = Direction::Left;
    double scale = 1;            // Pinch: the fingers' last distance over their first
    double notches = 0;          // Wheel: positive away from the person
    std::optional<double> x, y;  // Swipe start, Pinch and Wheel centre (absent = the screen's centre); TapPoint
    int line = 0;                // where it came from, for messages
};

struct TourParseError {
    int line = 0;
    std::string message;
};

class TourScript {
public:
    // Parses the whole text; the first bad line makes the whole script fail, so a
    // typo never silently shortens a tour.
    static TourScript parse(std::string_view text);
    static TourScript load(const std::string& path);

    bool ok() const { return !error_; }
    const std::optional<TourParseError>& error() const { return error_; }
    const std::vector<TourStep>& steps() const { return steps_; }

    static constexpr double kDefaultWaitSeconds = 10;

private:
    std::vector<TourStep> steps_;
    std::optional<TourParseError> error_;
};

}  // namespace shell
