// CardScreen: what the bind and the change screens of a pick-up card share: the
// back button, the card number field, the role shown by name with a button that
// opens the role picker, the confirm button and its checks ("请选择角色" before
// "请填写卡号"), and the ending of a successful request (overlay, then back to the
// list). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "account/ChooseRoleView.h"
#include "frame/Session.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace account {

class CardScreen : public ui::ViewController, public ChooseRoleViewDelegate, public ui::TextFieldDelegate {
public:
    static constexpr int kRoleButtonTag = 961;
    static constexpr int kOkButtonTag = 962;

    void keyboardHide();
    void chooseRoleAction();
    void chooseRole(const std::string& role) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void okAction();
    void BackToPre();

    const std::optional<std::string>& currentRole() const { return currentRole_; }
    void setCurrentRole(std::optional<std::string> role) { currentRole_ = std::move(role); }
    const std::shared_ptr<ui::Label>& roleLabel() const { return roleLabel_; }
    const std::shared_ptr<ui::TextField>& cardIdTF() const { return cardIdTF_; }

protected:
    void setUpScreen(const std::string& title);
    // Sends the bind or the change; the checks have passed.
    virtual void userBindCard(const std::string& cardId, const std::string& role) = 0;
    // Sends a card command that ends the screen with `successText`.
    void sendAndLeave(const std::string& command, const std::string& cardId, const std::string& role,
                      const std::string& successText);
    std::shared_ptr<ui::Button> addButton(const std::string& title, double y, int tag, std::function<void()> action);

    std::optional<std::string> currentRole_;
    std::shared_ptr<ui::Label> roleLabel_;
    std::shared_ptr<ui::TextField> cardIdTF_;
    frame::HeldSession session_{frame::Session::current()};  // the session it was made in; its work goes there
};

}  // namespace account
