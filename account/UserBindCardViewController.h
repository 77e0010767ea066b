// UserBindCardViewController: binds a new pick-up card: its number and its holder's
// role ("userBindCard"). Main thread only.
#pragma once

#include "account/CardScreen.h"

namespace account {

class UserBindCardViewController : public CardScreen {
public:
    std::string className() const override { return "UserBindCardViewController"; }
    void viewDidLoad() override;

protected:
    void userBindCard(const std::string& cardId, const std::string& role) override;
};

}  // namespace account
