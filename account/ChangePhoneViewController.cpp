/*
 * Builds the controls once in viewDidLoad, hands them out by table row, and runs the check of the
 * old number from them. The typed code reaches code_ through several text field callbacks, but
 * SendNext reads the field again and relies on that reading alone. OldPhone has to be called
 * before the view loads, since the number field is filled just once.
 */
#include "account/ChangePhoneViewController.h"

#include "account/BandPhoneViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace account {

void ChangePhoneViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setUpScreen("更换手机");
    phoneField_ = makeField(phone_.value_or(""), "Pic_pac.png");
    phoneField_->setEnabled(false);
    codeField_ = makeCodeField();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The screen holds the button and the button holds this callback, so a strong reference here
    // would keep the screen alive.
    next_ = makeButton("下一步", [weak] {
        if (auto self = std::static_pointer_cast<ChangePhoneViewController>(weak.lock())) self->SendNext();
    });
    // Made last, so that the fields and the button exist when the table asks for its rows.
    table_ = makeTable();
}

std::optional<double> ChangePhoneViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    // The button's row is taller: in a view 600 high it gets 72, the others 49.8.
    return view()->bounds().height() * (path.section == 1 && path.row == 2 ? 0.12 : 0.083);
}

std::shared_ptr<ui::TableViewCell> ChangePhoneViewController::cellForRowAtIndexPath(ui::TableView&,
                                                                                    const ui::IndexPath& path) {
    if (path.section == 0) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "Inf");
        cell->textLabel()->setText("更换手机号，需要向原手机验证");
        cell->textLabel()->setFont(gfx::Font::systemFont(ui::Screen::main().isPad() ? 21 : 14));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return cell;
    }
    // Array order is row order, and its length must match the row count reported for section 1.
    const std::shared_ptr<ui::View> controls[] = {phoneField_, codeField_, next_};
    return cellHolding(controls[path.row]);
}

// Typing 4 after 123 stores 123 here, so code_ runs one edit behind until editing ends.
bool ChangePhoneViewController::shouldChangeCharacters(ui::TextField& field, ui::TextRange, const std::string&) {
    if (&field == codeField_.get()) code_ = field.text();  // the text from before the change
    return true;
}

bool ChangePhoneViewController::textFieldShouldReturn(ui::TextField& field) {
    if (&field == codeField_.get()) {
        code_ = field.text();
        field.resignFirstResponder();
    }
    return true;
}

void ChangePhoneViewController::textFieldDidEndEditing(ui::TextField& field) {
    if (&field == codeField_.get()) code_ = field.text();
}

void ChangePhoneViewController::keyBordHide() { codeField_->resignFirstResponder(); }

void ChangePhoneViewController::getVerifyCode() {
    requestCode("sendUnbindCellPhoneCheckCode", phone_.value_or(""), false);
}

void ChangePhoneViewController::SendNext() {
    code_ = codeField_->text();
    codeField_->resignFirstResponder();
    if (code_->empty()) return inputAlert("验证码不能为空");
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // If the screen was closed before the check is answered, nav is null and nothing is pushed.
    sendCommand(
        "checkUnbindCellPhoneCheckCode", phone_.value_or(""), *code_,
        [weak] {
            auto self = weak.lock();
            if (auto nav = self ? self->navigationController() : nullptr)
                nav->pushViewController(std::make_shared<BandPhoneViewController>(), true);
        },
        "验证通过");
}

void ChangePhoneViewController::BackToPre() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

}  // namespace account
