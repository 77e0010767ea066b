/*
 * Sets up the card screen for a new card and sends the confirmed number and role through
 * sendAndLeave as "userBindCard".
 */
#include "account/UserBindCardViewController.h"

namespace account {

void UserBindCardViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setUpScreen("绑定新卡");
    addButton("确定", 230, kOkButtonTag, [this] { okAction(); });
}

void UserBindCardViewController::userBindCard(const std::string& cardId, const std::string& role) {
    sendAndLeave("userBindCard", cardId, role, "绑定成功");
}

}  // namespace account
