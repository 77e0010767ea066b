// TreasuryViewController: the 知识库 screen as the home screen opens it (plain init, pushed);
// a placeholder until its own subsystem provides the screen. Main thread only.
#pragma once

#include "app/views/PlaceholderScreen.h"

namespace app {

class TreasuryViewController : public PlaceholderScreen {
public:
    TreasuryViewController() : PlaceholderScreen("知识库") {}
    std::string className() const override { return "TreasuryViewController"; }
};

}  // namespace app
