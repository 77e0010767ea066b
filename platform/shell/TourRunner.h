// TourRunner: walks a TourScript through the application's windows with the test
// driver: waits for texts, taps, types, swipes, moves the clock and saves
// screenshots. With a manual clock installed, waiting and advancing move that
// clock; otherwise they pump the main run loop for real time (the demo against
// the stand-in servers). A request for the application's end (EndRequest.h) stops
// the tour where it is, as a success. Main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/shell/TourScript.h"
#include "platform/ui/TestDriver.h"

namespace shell {

struct TourResult {
    bool ok = true;
    int failedLine = 0;
    std::string message;
    std::vector<std::filesystem::path> screenshots;
};

class TourRunner {
public:
    explicit TourRunner(std::filesystem::path shotsDir) : shotsDir_(std::move(shotsDir)) {}
    TourResult run(const TourScript& script);
    // One step; false (with the reason in *why) when it could not be done.
    bool runStep(const TourStep& step, std::string* why, std::vector<std::filesystem::path>* shots);

    // Saves the composed screen (every window) as a PNG at the screen's scale.
    static bool saveScreen(const std::filesystem::path& path);

private:
    // The swipe step: 150 points in its direction, from its point or through its text.
    bool swipe(const TourStep& step, std::string* why);
    // The other steps by what they do; each false with the reason in *why.
    bool waitStep(const TourStep& step, std::string* why);  // wait, gone
    bool tapStep(const TourStep& step, std::string* why);
    bool pressStep(const TourStep& step, std::string* why);
    bool holdStep(const TourStep& step, std::string* why);     // hold, release
    bool inputStep(const TourStep& step, std::string* why);    // type, key
    bool gestureStep(const TourStep& step, std::string* why);  // pinch, wheel
    bool screenshotStep(const TourStep& step, std::string* why, std::vector<std::filesystem::path>* shots);
    std::filesystem::path shotsDir_;
    ui::TestDriver driver_;
    std::optional<ui::TestDriver::HeldTouch> held_;  // a finger kept down across steps
};

}  // namespace shell
