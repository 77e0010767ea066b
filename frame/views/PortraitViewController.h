// PortraitViewController: a navigation controller whose back-swipe is allowed
// only when there is a screen to go back to. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"

namespace frame {

class PortraitViewController : public ui::NavigationController, public ui::GestureRecognizerDelegate {
public:
    using ui::NavigationController::NavigationController;
    std::string className() const override { return "PortraitViewController"; }
    void viewDidLoad() override;
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
};

}  // namespace frame
