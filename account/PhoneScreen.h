// PhoneScreen: what the two phone screens (binding a new phone, confirming the old
// one before a change) share: the back button, the tap that hides the keyboard, the
// view's shift above the keyboard, fields with an icon at the left, the get-code
// button with its countdown, table cells that hold one control each, the input
// alerts and the code request's reply. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "account/AccountReply.h"
#include "account/CodeCountdown.h"
#include "account/KeyboardShift.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "frame/Session.h"

namespace account {

class PhoneScreen : public ui::ViewController,
                    public ui::TableViewDataSource,
                    public ui::TableViewDelegate,
                    public ui::TextFieldDelegate {
public:
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void textFieldDidBeginEditing(ui::TextField& field) override { textFrame_ = field.frame(); }

    virtual void getVerifyCode() = 0;
    virtual void keyBordHide() = 0;
    virtual void BackToPre() = 0;

    const std::shared_ptr<CodeCountdown>& countdown() const { return countdown_; }
    const std::optional<std::string>& PhoneNUM() const { return phone_; }
    const std::optional<std::string>& VerifyCode() const { return code_; }

protected:
    // Title, background, back button, the tap and the keyboard shift.
    void setUpScreen(const std::string& title);
    // F = the fields' height.
    double fieldHeight() { return view()->bounds().height() * 0.083; }
    std::shared_ptr<ui::TextField> makeField(const std::string& placeholder, const char* icon);
    // The code field, with the get-code button as its right view.
    std::shared_ptr<ui::TextField> makeCodeField();
    std::shared_ptr<ui::Button> makeButton(const std::string& title, std::function<void()> action);
    std::shared_ptr<ui::TableView> makeTable();
    std::shared_ptr<ui::TableViewCell> cellHolding(const std::shared_ptr<ui::View>& control);
    void inputAlert(const std::string& title);
    // Sends a code request; success starts the countdown.
    void requestCode(const std::string& command, const std::string& phone, bool refusesBoundPhone);
    void sendCommand(const std::string& command, const std::string& phone, const std::string& code,
                     std::function<void()> onSuccess, const std::string& successText);
    template <class Self>
    std::shared_ptr<Self> self() {
        return std::static_pointer_cast<Self>(shared_from_this());
    }

    std::optional<std::string> phone_;
    std::optional<std::string> code_;
    gfx::Rect textFrame_;
    std::shared_ptr<CodeCountdown> countdown_;

private:
    frame::HeldSession session_{frame::Session::current()};  // the session it was made in; its work goes there
    std::unique_ptr<KeyboardShift> shift_;
};

}  // namespace account
