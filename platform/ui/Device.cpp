/*
 * Keeps one shared Device that turns orientation changes into a portrait or landscape screen size
 * and announces them.
 */
#include "platform/ui/Device.h"

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Screen.h"

namespace ui {

Device& Device::current() {
    static Device d;
    return d;
}

void Device::setOrientation(DeviceOrientation orientation) {
    if (orientation == orientation_) return;
    orientation_ = orientation;
    // Face up and down keep whatever the screen showed before.
    const bool wantLandscape =
        isLandscape(orientation) ||
        (landscapeScreen_ && (orientation == DeviceOrientation::FaceUp || orientation == DeviceOrientation::FaceDown ||
                              orientation == DeviceOrientation::Unknown));
    // Swapping width and height is its own undo, so it may run only when landscapeScreen_ really
    // changes.
    if (wantLandscape != landscapeScreen_) {
        const gfx::Size s = Screen::main().bounds().size;
        Screen::main().setSize({s.height, s.width});
        landscapeScreen_ = wantLandscape;
    }
    // Posted after the resize, so observers read the new screen size, and also for changes that
    // leave the size alone.
    base::NotificationCenter::shared().post(kDeviceOrientationDidChangeNotification);
}

// Restores portrait without posting the orientation notification itself.
void Device::reset() {
    if (landscapeScreen_) {
        const gfx::Size s = Screen::main().bounds().size;
        Screen::main().setSize({s.height, s.width});
    }
    landscapeScreen_ = false;
    orientation_ = DeviceOrientation::Portrait;
}

}  // namespace ui
