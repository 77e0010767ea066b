/*
 * Registers a maker under a name, so that a caller knowing just the name gets a new
 * SettingViewController from each call of the maker.
 */
#include "account/AccountScreens.h"

#include "account/SettingViewController.h"
#include "frame/views/FeatureScreens.h"

namespace account {

void registerAccountScreens() {
    frame::FeatureScreens::registerMaker("SettingViewController",
                                         [] { return std::make_shared<SettingViewController>(); });
}

}  // namespace account
