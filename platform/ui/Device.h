// Device: the device's physical orientation and its change notification. Turning
// the device between portrait and landscape swaps the main screen's width and
// height, as the phone does, and posts kDeviceOrientationDidChangeNotification (no
// object) after the screen has its new size, so observers lay out with it.
// There is no sensor: tests and the desktop shell turn the device with
// setOrientation(). Process-wide; main thread.
#pragma once

namespace ui {

inline constexpr const char* kDeviceOrientationDidChangeNotification = "DeviceOrientationDidChange";

enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };

class Device {
public:
    static Device& current();

    DeviceOrientation orientation() const { return orientation_; }
    static bool isLandscape(DeviceOrientation o) {
        return o == DeviceOrientation::LandscapeLeft || o == DeviceOrientation::LandscapeRight;
    }
    // Posts only when the orientation changes.
    void setOrientation(DeviceOrientation orientation);
    // Back to portrait without a notification (tests).
    void reset();

private:
    Device() = default;
    DeviceOrientation orientation_ = DeviceOrientation::Portrait;
    bool landscapeScreen_ = false;  // the screen's sides are swapped
};

}  // namespace ui
