// FeatureScreens: makers of the feature screens the home screen opens but that
// live in other libraries (the notices page, the homework list, the cameras). A
// library registers its maker under the screen's class name at start-up; until
// then make() gives a placeholder titled for the feature. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace frame {

class FeatureScreens {
public:
    using Maker = std::function<std::shared_ptr<ui::ViewController>()>;
    static void registerMaker(const std::string& className, Maker maker);
    // The registered screen, or a placeholder with `title`.
    static std::shared_ptr<ui::ViewController> make(const std::string& className, const std::string& title);
};

}  // namespace frame
