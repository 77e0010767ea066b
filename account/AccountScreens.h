// registerAccountScreens: makes the personal centre reachable from the screens
// below this library (the base screen's settings button asks FeatureScreens for
// "SettingViewController"). Called once at start-up, on the main thread.
#pragma once

namespace account {

void registerAccountScreens();

}  // namespace account
