/*
 * Binds a phone in two steps: getVerifyCode requests a check code for the typed number, and
 * SendVerify sends number and code back, with BackToPre as the way out on success. The input lives
 * twice, in the fields and in phone_ and code_. The text field callbacks and keyBordHide copy
 * field to member, and viewWillAppear writes the number back into its field.
 */
#include "account/BandPhoneViewController.h"

#include "account/PersonalInfoViewController.h"
#include "frame/views/Common.h"
#include "platform/ui/NavigationController.h"

namespace account {

void BandPhoneViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setUpScreen("绑定新手机");
    phoneField_ = makeField("新手机号码", "Pic_pac.png");
    codeField_ = makeCodeField();
    // The screen owns ok_, so a strong capture in the button's handler would make the two keep
    // each other alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ok_ = makeButton("确定", [weak] {
        if (auto self = std::static_pointer_cast<BandPhoneViewController>(weak.lock())) self->SendVerify();
    });
    table_ = makeTable();
}

void BandPhoneViewController::viewWillAppear(bool animated) {
    PhoneScreen::viewWillAppear(animated);
    phoneField_->setText(phone_.value_or(""));
}

std::optional<double> BandPhoneViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    // Row 2 holds the button and is taller: in a view 600 high it gets 72, the two field rows 49.8
    // each.
    return view()->bounds().height() * (path.row == 2 ? 0.12 : 0.083);
}

std::shared_ptr<ui::TableViewCell> BandPhoneViewController::cellForRowAtIndexPath(ui::TableView&,
                                                                                  const ui::IndexPath& path) {
    // The order here is the row order. It must stay in step with numberOfRowsInSection, as a row
    // above 2 would read past the array.
    const std::shared_ptr<ui::View> controls[] = {phoneField_, codeField_, ok_};
    return cellHolding(controls[path.row]);
}

void BandPhoneViewController::store(ui::TextField& field, const std::string& text) {
    if (&field == phoneField_.get())
        phone_ = text;
    else if (&field == codeField_.get())
        code_ = text;
}

// Typing 9 after 13 stores 13; the 9 reaches the member with the next change, on return or when
// editing ends.
bool BandPhoneViewController::shouldChangeCharacters(ui::TextField& field, ui::TextRange, const std::string&) {
    store(field, field.text());  // the text from before the change
    return true;
}

bool BandPhoneViewController::textFieldShouldReturn(ui::TextField& field) {
    store(field, field.text());
    if (&field == codeField_.get()) field.resignFirstResponder();
    return true;
}

void BandPhoneViewController::textFieldDidEndEditing(ui::TextField& field) { store(field, field.text()); }

// The number is read before the fields give up focus and written back afterwards, so the field
// ends with the text it had at the start.
void BandPhoneViewController::keyBordHide() {
    phone_ = phoneField_->text();
    phoneField_->resignFirstResponder();
    codeField_->resignFirstResponder();
    phoneField_->setText(phone_.value_or(""));
}

// Takes the number straight from the field, so it does not depend on an earlier store. Emptiness
// is tested before the format to give an empty field its own message.
void BandPhoneViewController::getVerifyCode() {
    phone_ = phoneField_->text();
    phoneField_->becomeFirstResponder();
    phoneField_->setText(*phone_);
    if (phone_->empty()) return inputAlert("手机号码不能为空");
    if (!frame::Common::isMobileNumber(phone_)) return inputAlert("请输入正确的手机号");
    requestCode("sendBindCellPhoneCheckCode", *phone_, true);
}

void BandPhoneViewController::SendVerify() {
    // Works on phone_ as last stored, not on the field's text; a number not stored yet counts as
    // empty. Past this test phone_ holds a value, which the dereference below needs.
    if (phone_.value_or("").empty()) return inputAlert("手机号码不能为空");
    if (!frame::Common::isMobileNumber(phone_)) return inputAlert("请输入正确的手机号");
    code_ = codeField_->text();
    codeField_->resignFirstResponder();
    if (code_->empty()) return inputAlert("验证码不能为空");
    // A reply arriving after the screen has gone finds the pointer expired and navigates nowhere.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sendCommand(
        "bindCellPhoneCheckCode", *phone_, *code_,
        [weak] {
            if (auto self = std::static_pointer_cast<BandPhoneViewController>(weak.lock())) self->BackToPre();
        },
        "绑定成功");
}

void BandPhoneViewController::BackToPre() {
    auto nav = navigationController();
    if (!nav) return;
    // The personal centre may have been opened from any depth, so the information
    // screen is looked for rather than counted.
    const auto& stack = nav->viewControllers();
    // Searches from the top down, so the nearest information screen wins. With root, information,
    // change and bind on the stack, the pop removes the last two. Returning at once matters too,
    // as the pop may invalidate the iterator.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (dynamic_cast<PersonalInfoViewController*>(it->get())) {
            nav->popToViewController(it->get(), true);
            return;
        }
    }
    nav->popViewController(true);
}

}  // namespace account
