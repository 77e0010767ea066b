// WXViewController: the 班级圈 screen as the home screen opens it (plain init, pushed);
// a placeholder until its own subsystem provides the screen. Main thread only.
#pragma once

#include "app/views/PlaceholderScreen.h"

namespace app {

class WXViewController : public PlaceholderScreen {
public:
    WXViewController() : PlaceholderScreen("班级圈") {}
    std::string className() const override { return "WXViewController"; }
};

}  // namespace app
