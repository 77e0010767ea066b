/*
 * Fills the card screen with an existing card and offers two ways on: confirming sends the edited
 * number and role, while unbinding asks first and sends only from the alert's answer. The card
 * number must be set before the view loads, because viewDidLoad copies it into the field once.
 */
#include "account/UserUpdateCardViewController.h"

#include "frame/views/Common.h"
#include "platform/base/Json.h"
#include "platform/ui/ProgressHUD.h"

namespace account {

void UserUpdateCardViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setUpScreen("绑定卡修改");
    roleLabel_->setText(frame::Common::getRoleStringByRole(currentRole_.value_or("")));
    cardIdTF_->setText(currentCardId_);
    addButton("确定", 230, kOkButtonTag, [this] { okAction(); });
    addButton("解除绑定", 290, kUnbindButtonTag, [this] { unbindAction(); });
}

void UserUpdateCardViewController::userBindCard(const std::string& cardId, const std::string& role) {
    sendAndLeave("userUpdateCard", cardId, role, "绑定成功");
}

void UserUpdateCardViewController::unbindAction() {
    // Both checks come before the question, so she is not asked to confirm an unbind that lacks a
    // role or a number.
    if (oldRole_.value_or("").empty()) return ui::ProgressHUD::showErrorWithStatus("请选择角色");
    if (cardIdTF_->text().empty()) return ui::ProgressHUD::showErrorWithStatus("请填写卡号");
    std::make_shared<ui::AlertView>("提示", "您确定要解除绑定吗？",
                                    std::static_pointer_cast<UserUpdateCardViewController>(shared_from_this()),
                                    std::string("取消"), std::vector<std::string>{"确定"})
        ->show();
}

void UserUpdateCardViewController::alertViewClickedButtonAtIndex(ui::AlertView&, long index) {
    // The card is unbound under the role it had, whatever was picked since.
    if (index == 1) sendAndLeave("userUnbindCard", cardIdTF_->text(), oldRole_.value_or(""), "解绑成功");
}

}  // namespace account
