/*
 * Finds a screen's maker by class name in one shared map, with a placeholder as the fallback.
 */
#include "frame/views/FeatureScreens.h"

#include <map>

#include "frame/views/PlaceholderScreen.h"

namespace frame {

namespace {
std::map<std::string, FeatureScreens::Maker>& makers() {
    static std::map<std::string, FeatureScreens::Maker> m;
    return m;
}
}  // namespace

void FeatureScreens::registerMaker(const std::string& className, Maker maker) {
    // A second registration under the same name replaces the first.
    makers()[className] = std::move(maker);
}

std::shared_ptr<ui::ViewController> FeatureScreens::make(const std::string& className, const std::string& title) {
    auto it = makers().find(className);
    // An empty maker counts as unregistered.
    if (it != makers().end() && it->second) return it->second();
    return std::make_shared<PlaceholderScreen>(title);
}

}  // namespace frame
