// UserUpdateCardViewController: changes or unbinds a pick-up card. A change sends
// the number now in the field with the role now chosen ("userUpdateCard"); an unbind,
// after "您确定要解除绑定吗？", sends the role the card had when the screen opened
// ("userUnbindCard"). Main thread only.
#pragma once

#include "account/CardScreen.h"
#include "platform/ui/AlertView.h"

namespace account {

class UserUpdateCardViewController : public CardScreen, public ui::AlertViewDelegate {
public:
    static constexpr int kUnbindButtonTag = 963;

    std::string className() const override { return "UserUpdateCardViewController"; }
    void viewDidLoad() override;

    void setCurrentCardId(std::string id) { currentCardId_ = std::move(id); }
    const std::string& currentCardId() const { return currentCardId_; }
    void setOldRole(std::optional<std::string> role) { oldRole_ = std::move(role); }
    const std::optional<std::string>& oldRole() const { return oldRole_; }

    void unbindAction();
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, long index) override;

protected:
    void userBindCard(const std::string& cardId, const std::string& role) override;

private:
    std::string currentCardId_;
    std::optional<std::string> oldRole_;
};

}  // namespace account
