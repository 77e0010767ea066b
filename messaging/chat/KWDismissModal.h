// KWDismissModal: how the kit's modal screens close themselves: through the navigation
// controller they sit in (which is what was presented), else the screen itself. Main
// thread only.
#pragma once

#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

inline void KWDismissModal(ui::ViewController& screen) {
    if (auto nav = screen.navigationController())
        nav->dismissViewController(true);
    else
        screen.dismissViewController(true);
}
