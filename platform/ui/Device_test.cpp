/*
 * Checks that turning the device resizes the main screen before observers hear of it: the observer
 * records the width it reads at each notification. Both singletons are reset first, so the test
 * starts in portrait whatever ran before.
 */
#include "platform/ui/Device.h"

#include <gtest/gtest.h>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Screen.h"

namespace ui {
namespace {

TEST(DeviceTest, TurningPostsOnceTheScreenHasItsNewSize) {
    Screen::main().reset();
    Device::current().reset();
    std::vector<double> widthsSeen;
    auto token = base::NotificationCenter::shared().observe(
        kDeviceOrientationDidChangeNotification, nullptr,
        [&](const base::Notification&) { widthsSeen.push_back(Screen::main().bounds().size.width); });

    Device::current().setOrientation(DeviceOrientation::LandscapeLeft);
    Device::current().setOrientation(DeviceOrientation::LandscapeLeft);  // no change
    Device::current().setOrientation(DeviceOrientation::FaceUp);         // keeps landscape
    Device::current().setOrientation(DeviceOrientation::Portrait);
    // Four calls give three widths: the repeated LandscapeLeft posts nothing, and FaceUp posts but
    // leaves the screen 568 wide.
    EXPECT_EQ(widthsSeen, (std::vector<double>{568, 568, 320}));
    EXPECT_EQ(Screen::main().bounds().size.height, 568);

    Device::current().setOrientation(DeviceOrientation::LandscapeRight);
    Device::current().reset();
    EXPECT_EQ(Screen::main().bounds().size.width, 320);
    Screen::main().reset();
}

}  // namespace
}  // namespace ui
