/*
 * Makes the controller the delegate of its own back-swipe recogniser and refuses that swipe while
 * the stack holds fewer than two screens; other recognisers may begin.
 */
#include "frame/views/PortraitViewController.h"

namespace frame {

void PortraitViewController::viewDidLoad() {
    ui::NavigationController::viewDidLoad();
    interactivePopGestureRecognizer()->setDelegate(
        std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(shared_from_this()));
}

bool PortraitViewController::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
    if (&recognizer != interactivePopGestureRecognizer().get()) return true;
    return viewControllers().size() >= 2;
}

}  // namespace frame
