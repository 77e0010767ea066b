/*
 * Lays out the form shared by the card screens and carries it from input to request. A derived
 * screen calls setUpScreen() first, as the other methods use the field and label made there.
 * Picking a role comes back through chooseRole(), okAction() checks the input and hands it to the
 * derived userBindCard(), and sendAndLeave() sends a command and closes the screen on success.
 */
#include "account/CardScreen.h"

#include "account/ScreenChrome.h"

#include "account/CardRequest.h"
#include "frame/views/Common.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "frame/views/Palette.h"

namespace account {

void CardScreen::setUpScreen(const std::string& title) {
    setTitle(title);
    view()->setBackgroundColor(frame::palette::panelGrey());
    setBackButton(*this, [this] { BackToPre(); });
    addViewTap<CardScreen>(*this, &CardScreen::keyboardHide, false);

    const double W = view()->bounds().width();
    auto cardLabel = std::make_shared<ui::Label>(gfx::Rect{15, 90, 80, 44});
    cardLabel->setText("卡号:");
    cardLabel->setFont(gfx::Font::systemFont(18));
    view()->addSubview(cardLabel);
    // The right margin matches the left one: at a width of 320 the field is 210 wide and ends at
    // 305, 15 short of the edge.
    cardIdTF_ = std::make_shared<ui::TextField>(gfx::Rect{95, 90, W - 110, 44});
    cardIdTF_->setBackgroundColor(gfx::Color::white());
    cardIdTF_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    cardIdTF_->setPlaceholder("请输入卡号");
    cardIdTF_->setKeyboardType(ui::KeyboardType::ASCIICapable);
    // The cast goes down to CardScreen and then up to the delegate interface, because a static
    // cast can't cross between unrelated bases. It needs a screen already owned by a shared_ptr,
    // so this can't run from a constructor.
    cardIdTF_->setDelegate(
        std::static_pointer_cast<ui::TextFieldDelegate>(std::static_pointer_cast<CardScreen>(shared_from_this())));
    view()->addSubview(cardIdTF_);

    auto roleTitle = std::make_shared<ui::Label>(gfx::Rect{15, 150, 80, 44});
    roleTitle->setText("角色:");
    roleTitle->setFont(gfx::Font::systemFont(18));
    view()->addSubview(roleTitle);
    // Ends where the role button starts: at a width of 320, 95 + 130 = 225 = W - 95.
    roleLabel_ = std::make_shared<ui::Label>(gfx::Rect{95, 150, W - 190, 44});
    roleLabel_->setFont(gfx::Font::systemFont(18));
    view()->addSubview(roleLabel_);
    auto roleButton = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{W - 95, 157, 80, 30});
    roleButton->setTitle("选择角色");
    roleButton->setTitleColor(gfx::Color::white());
    roleButton->setBackgroundColor(frame::palette::mint());
    roleButton->setCornerRadius(4);
    roleButton->setTag(kRoleButtonTag);
    roleButton->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { chooseRoleAction(); });
    view()->addSubview(roleButton);
}

// The button is centred, with 8% of the width on either side of its 84%. The caller picks y and a
// tag by which the button can be told apart.
std::shared_ptr<ui::Button> CardScreen::addButton(const std::string& title, double y, int tag,
                                                  std::function<void()> action) {
    const double W = view()->bounds().width();
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{W * 0.08, y, W * 0.84, 44});
    button->setTitle(title);
    button->setTitleColor(gfx::Color::white());
    button->setBackgroundColor(frame::palette::actionOrange());
    button->setCornerRadius(4);
    button->setTag(tag);
    button->addTarget(this, ui::ControlEventTouchUpInside, [action](ui::Control&) { action(); });
    view()->addSubview(button);
    return button;
}

void CardScreen::keyboardHide() { cardIdTF_->resignFirstResponder(); }

bool CardScreen::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

// The picker gets this screen as its delegate and lists the codes, not the names. A cancelled
// picker leaves the current role as it was.
void CardScreen::chooseRoleAction() {
    view()->addSubview(ChooseRoleView::make(view()->frame(), std::static_pointer_cast<CardScreen>(shared_from_this()),
                                            {"1", "2", "3", "4", "5", "6", "7"}));
}

// The code is kept for the request and the name is only for display: "5" is stored while the label
// reads "外婆".
void CardScreen::chooseRole(const std::string& role) {
    currentRole_ = role;
    roleLabel_->setText(frame::Common::getRoleStringByRole(role));
}

void CardScreen::okAction() {
    // Covers both an unset and an empty role, so the dereference of currentRole_ below has a
    // value.
    if (currentRole_.value_or("").empty()) return ui::ProgressHUD::showErrorWithStatus("请选择角色");
    if (cardIdTF_->text().empty()) return ui::ProgressHUD::showErrorWithStatus("请填写卡号");
    userBindCard(cardIdTF_->text(), *currentRole_);
}

void CardScreen::sendAndLeave(const std::string& command, const std::string& cardId, const std::string& role,
                              const std::string& successText) {
    // The reply keeps the screen until it has run.
    auto self = std::static_pointer_cast<CardScreen>(shared_from_this());
    // The callback runs on success alone. After a refusal the screen stays open with its number
    // and role, ready for another try.
    CardRequest::send(*session_, command, cardId, role, [self, successText](const base::Json&) {
        ui::ProgressHUD::showSuccessWithStatus(successText);
        self->BackToPre();
    });
}

void CardScreen::BackToPre() {
    // Does nothing when the screen is not in a navigation stack.
    if (auto nav = navigationController()) nav->popViewController(true);
}

}  // namespace account
