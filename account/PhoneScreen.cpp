/*
 * Builds the controls of a phone screen and carries its two requests, one asking for a code and
 * one sending phone and code together. A derived screen calls setUpScreen, makes its fields and
 * buttons, and places them in the table through cellHolding. Two members tie the steps together:
 * textFrame_, stored when a field begins editing and read by the keyboard shift, and countdown_,
 * made by makeCodeField and started by requestCode, so the code field must exist before a code is
 * requested. Both replies pass through handleCommon before their own codes are looked at.
 */
#include "account/PhoneScreen.h"

#include "account/ScreenChrome.h"

#include "frame/Helper.h"
#include "frame/views/Common.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "frame/views/Palette.h"

namespace account {
namespace {

double phoneFontSize() { return ui::Screen::main().isPad() ? 24 : 18; }

}  // namespace

void PhoneScreen::setUpScreen(const std::string& title) {
    setTitle(title);
    view()->setBackgroundColor(gfx::Color::white());
    setBackButton(*this, [this] { BackToPre(); });
    // The member pointer names a pure virtual, so the call lands in the derived screen's
    // keyBordHide.
    addViewTap<PhoneScreen>(*this, &PhoneScreen::keyBordHide);
    // The lambda reads textFrame_ when the shift asks, not now, so one shift serves whichever
    // field began editing last.
    shift_ = std::make_unique<KeyboardShift>(view(), [this] { return textFrame_.maxY(); });
}

namespace {

// A spinner left by the screen before goes; a verdict the parent has yet to read
// ("验证通过" over the bind screen it opens) stays its moment and goes by itself.
void dismissProgress() {
    if (ui::ProgressHUD::isVisible() && ui::ProgressHUD::kind() == ui::ProgressHUD::Kind::Progress)
        ui::ProgressHUD::dismiss();
}

}  // namespace

void PhoneScreen::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    dismissProgress();
}

void PhoneScreen::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Run a second time, because a spinner can still be put up between viewWillAppear and the end
    // of the transition.
    dismissProgress();
}

// Needs a screen already owned by a shared_ptr, since self() goes through shared_from_this;
// calling it from a constructor would throw.
std::shared_ptr<ui::TextField> PhoneScreen::makeField(const std::string& placeholder, const char* icon) {
    const double W = view()->bounds().width(), F = fieldHeight();
    auto field = std::make_shared<ui::TextField>(gfx::Rect{0, 0, W, F});
    field->setPlaceholder(placeholder);
    field->setTextAlignment(gfx::TextAlignment::Left);
    field->setFont(gfx::Font::named("Times New Roman", phoneFontSize()));
    // Tapping back into a filled field empties it, so a number or code is typed again as a whole.
    field->setClearsOnBeginEditing(true);
    auto left = std::make_shared<ui::View>(gfx::Rect{0, 0, F, F});
    // The icon sits centred in a square of side F: F/6 margin, 2F/3 picture, F/6 margin. In a view
    // 600 high F is 49.8, the margin 8.3 and the picture 33.2.
    auto image = std::make_shared<ui::ImageView>(gfx::Rect{F / 6, F / 6, F * 2 / 3, F * 2 / 3});
    image->setImage(gfx::Image::named(icon));
    left->addSubview(image);
    field->setLeftView(left);
    field->setLeftViewMode(ui::TextFieldViewMode::Always);
    field->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self<PhoneScreen>()));
    return field;
}

std::shared_ptr<ui::TextField> PhoneScreen::makeCodeField() {
    auto field = makeField("验证码", "Pic_phone.png");
    // The screen owns countdown_, which keeps this callback. A strong pointer in it would close a
    // circle and the screen would never be freed.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    countdown_ = CodeCountdown::make(*session_, view()->bounds().width() * 0.36, fieldHeight(), [weak] {
        if (auto self = std::static_pointer_cast<PhoneScreen>(weak.lock())) self->getVerifyCode();
    });
    field->setRightView(countdown_->container());
    field->setRightViewMode(ui::TextFieldViewMode::Always);
    return field;
}

std::shared_ptr<ui::Button> PhoneScreen::makeButton(const std::string& title, std::function<void()> action) {
    const double W = view()->bounds().width(), H = view()->bounds().height();
    // The side margins are equal, 0.08 + 0.84 + 0.08 = 1. In a view of 320 by 600 the button
    // starts at x 25.6 and y 11.52 and measures 268.8 by 48.96.
    auto button =
        std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{W * 0.08, H * 0.0192, W * 0.84, H * 0.0816});
    button->setBackgroundColor(frame::palette::actionOrange());
    button->setCornerRadius(4);
    button->setClipsToBounds(true);
    auto label = std::make_shared<ui::Label>(button->bounds());
    label->setText(title);
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setTextColor(gfx::Color::white());
    label->setFont(gfx::Font::systemFont(phoneFontSize()));
    button->addSubview(label);
    button->addTarget(this, ui::ControlEventTouchUpInside, [action](ui::Control&) { action(); });
    return button;
}

std::shared_ptr<ui::TableView> PhoneScreen::makeTable() {
    auto table = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    // This class has no row methods of its own; the derived screen's overrides answer the table.
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self<PhoneScreen>()));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self<PhoneScreen>()));
    table->setScrollEnabled(false);
    insetBelowBars(*table);
    view()->addSubview(table);
    return table;
}

std::shared_ptr<ui::TableViewCell> PhoneScreen::cellHolding(const std::shared_ptr<ui::View>& control) {
    // A new cell on each call, not one from the reuse queue, so a cell never brings along the
    // control of another row.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "Inf");
    // Goes through a copy of the list, because removeFromSuperview changes the original while the
    // loop runs.
    for (const auto& child : std::vector(cell->contentView()->subviews())) child->removeFromSuperview();
    auto container = std::make_shared<ui::View>(cell->contentView()->bounds());
    container->addSubview(control);
    cell->contentView()->addSubview(container);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

void PhoneScreen::inputAlert(const std::string& title) {
    // There is no delegate, so closing the alert calls nothing back.
    std::make_shared<ui::AlertView>(title, "", std::weak_ptr<ui::AlertViewDelegate>(), std::string("确定"))->show();
}

void PhoneScreen::requestCode(const std::string& command, const std::string& phone, bool refusesBoundPhone) {
    sendAccountRequest(
        *session_, frame::AppServerRequest{.action = "Common.action", .command = command, .query = {{"phone", phone}}},
        *this, [refusesBoundPhone](PhoneScreen& self, const AccountReply& reply) {
            // True means the reply has been dealt with there, so nothing more may be shown for it.
            if (reply.handleCommon(*self.session_)) return;
            if (reply.ok()) {
                ui::ProgressHUD::showSuccessWithStatus("验证码已发送");
                // The countdown starts only once the server has accepted the request; after a
                // refusal the button is not held back.
                self.countdown_->start();
            } else if (reply.code == "10002") {
                ui::ProgressHUD::showErrorWithStatus("手机号格式校验失败");
            } else if (refusesBoundPhone && reply.code == "10009") {
                // Reported only for callers that pass refusesBoundPhone, for which a number
                // already in use is an error.
                ui::ProgressHUD::showErrorWithStatus("该手机已经被绑定");
            }
        });
}

void PhoneScreen::sendCommand(const std::string& command, const std::string& phone, const std::string& code,
                              std::function<void()> onSuccess, const std::string& successText) {
    // onSuccess and successText are copied into the callback, since the reply comes after this
    // method has returned.
    sendAccountRequest(
        *session_,
        frame::AppServerRequest{
            .action = "Common.action", .command = command, .query = {{"phone", phone}, {"checkCode", code}}},
        *this, [onSuccess, successText](PhoneScreen& self, const AccountReply& reply) {
            if (reply.handleCommon(*self.session_)) return;
            if (reply.ok()) {
                // The message comes before onSuccess, which may open another screen. That screen's
                // dismissProgress takes away spinners only, so the message stays readable over it.
                ui::ProgressHUD::showSuccessWithStatus(successText);
                onSuccess();
            } else if (reply.code == "10002") {
                ui::ProgressHUD::showErrorWithStatus("手机号格式校验失败");
            } else {
                // A wrong code, or a new number before the old one was confirmed: the
                // parent is told why, in the server's words where it gives any.
                const std::string why = base::stringOrEmpty(reply.body, "msg");
                // A reply without "msg", or with an empty one, falls back to "验证失败", so a refusal
                // is never shown as a blank message.
                ui::ProgressHUD::showErrorWithStatus(why.empty() ? "验证失败" : why);
            }
        });
}

}  // namespace account
