/*
 * Shows three password fields and a submit button as the four rows of a fixed table, and sends the
 * change once the input passes its checks. Text flows from the fields through store() into three
 * optional strings, and SendOk() reads those strings, not the fields. The delegate callbacks and
 * keyBordHide() both feed store(), so a field left in any of these ways has its text taken.
 * changeReply() then turns the server's verdict into an overlay and, on success, closes the
 * screen.
 */
#include "account/ChangePasswordViewController.h"

#include "account/ScreenChrome.h"

#include "frame/Helper.h"
#include "frame/views/Common.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "frame/views/Palette.h"

namespace account {
namespace {

const gfx::Color kGrey = frame::palette::panelGrey();

}  // namespace

void ChangePasswordViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(kGrey);
    setTitle("修改密码");
    setBackButton(*this, [this] { BackToPre(); });
    addViewTap<ChangePasswordViewController>(*this, &ChangePasswordViewController::keyBordHide);
    shift_ = std::make_unique<KeyboardShift>(view(), [this] { return textFrame_.maxY(); });
    InitCPTableView();
}

void ChangePasswordViewController::InitCPTableView() {
    const double W = view()->bounds().width(), H = view()->bounds().height();
    const bool pad = ui::Screen::main().isPad();
    // Top gap and height add up to the row height given by heightForRowAtIndexPath: 0.02 + 0.08 =
    // 0.1 of the view's height on a phone, 0.014 + 0.056 = 0.07 on a pad. Change them together.
    const gfx::Rect fieldFrame{W * 0.046, H * (pad ? 0.014 : 0.02), W * 0.908, H * (pad ? 0.056 : 0.08)};
    auto self = std::static_pointer_cast<ChangePasswordViewController>(shared_from_this());
    auto makeField = [&](const char* placeholder) {
        auto field = std::make_shared<ui::TextField>(fieldFrame);
        field->setPlaceholder(placeholder);
        field->setSecureTextEntry(true);
        field->setTextAlignment(gfx::TextAlignment::Left);
        field->setFont(gfx::Font::named("Times New Roman", pad ? 24 : 18));
        // Going back into a field empties it, so a password is retyped whole and not edited in
        // place.
        field->setClearsOnBeginEditing(true);
        field->setBackgroundColor(gfx::Color::white());
        // An empty view a tenth of the field's height wide, which keeps the text off the left
        // edge.
        field->setLeftView(std::make_shared<ui::View>(gfx::Rect{0, 0, fieldFrame.height() * 0.1, fieldFrame.height()}));
        field->setLeftViewMode(ui::TextFieldViewMode::Always);
        field->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
        return field;
    };
    // The fields and the button must exist before the table gets its data source, since the cells
    // take them from these members.
    cur_ = makeField("当前密码");
    new_ = makeField("新密码");
    conf_ = makeField("确认新密码");

    ok_ = std::make_shared<ui::Button>(ui::ButtonType::Custom,
                                       gfx::Rect{W * 0.046, H * (pad ? 0.021 : 0.03), W * 0.908, H * 0.08});
    ok_->setBackgroundColor(frame::palette::actionOrange());
    ok_->setCornerRadius(4);
    ok_->setClipsToBounds(true);
    auto label = std::make_shared<ui::Label>(ok_->bounds());
    label->setText("确定提交");
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setTextColor(gfx::Color::white());
    label->setFont(gfx::Font::systemFont(pad ? 24 : 18));
    ok_->addSubview(label);
    ok_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { SendOk(); });

    table_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    table_->setBackgroundColor(kGrey);
    table_->setScrollEnabled(false);
    table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    insetBelowBars(*table_);
    view()->addSubview(table_);
}

std::optional<double> ChangePasswordViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    const double h = view()->bounds().height() * (ui::Screen::main().isPad() ? 0.07 : 0.1);
    // Row 3 holds the button, which needs a little more room: on a phone its 0.03 gap and 0.08
    // height make 0.11, which is 0.1 * 1.1.
    return path.row == 3 ? h * 1.1 : h;
}

std::shared_ptr<ui::TableViewCell> ChangePasswordViewController::cellForRowAtIndexPath(ui::TableView&,
                                                                                       const ui::IndexPath& path) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "Inf");
    // Walks a copy of the child list, because removing a child changes the list it came from.
    for (const auto& child : std::vector(cell->contentView()->subviews())) child->removeFromSuperview();
    auto container = std::make_shared<ui::View>(cell->contentView()->bounds());
    // The order here sets the order on screen and must stay in step with the four rows reported
    // and with the taller row 3. The controls are members, so building a cell anew keeps what was
    // typed.
    const std::shared_ptr<ui::View> controls[] = {cur_, new_, conf_, ok_};
    container->addSubview(controls[path.row]);
    cell->contentView()->addSubview(container);
    cell->setBackgroundColor(kGrey);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

// Fields are told apart by address, and a field that is none of the three is ignored. An emptied
// field stores an empty string, which SendOk() treats like one never filled.
void ChangePasswordViewController::store(ui::TextField& field) {
    if (&field == cur_.get())
        curText_ = field.text();
    else if (&field == new_.get())
        newText_ = field.text();
    else if (&field == conf_.get())
        confText_ = field.text();
}

void ChangePasswordViewController::textFieldDidBeginEditing(ui::TextField& field) {
    // Held weakly, so remembering the field being edited doesn't prolong its life.
    nowtext_ = std::static_pointer_cast<ui::TextField>(field.shared_from_this());
    textFrame_ = field.frame();
}

bool ChangePasswordViewController::textFieldShouldReturn(ui::TextField& field) {
    store(field);
    field.resignFirstResponder();
    return true;
}

void ChangePasswordViewController::textFieldDidEndEditing(ui::TextField& field) { store(field); }

// Takes the text of the last edited field and drops the keyboard. nowtext_ stays set after editing
// ends, so a later call stores the same text again, which changes nothing. Before the first edit
// it returns at once.
void ChangePasswordViewController::keyBordHide() {
    auto field = nowtext_.lock();
    if (!field || (field != cur_ && field != new_ && field != conf_)) return;
    store(*field);
    field->resignFirstResponder();
}

void ChangePasswordViewController::alert(const std::string& message) {
    // The alert has no delegate, so both of its buttons merely close it.
    std::make_shared<ui::AlertView>("提示", message, std::weak_ptr<ui::AlertViewDelegate>(), std::string("否"),
                                    std::vector<std::string>{"是"})
        ->show();
}

void ChangePasswordViewController::SendOk() {
    // Must come first: the button can be tapped while a field is still being edited, and its text
    // has to reach the stored strings before they are checked.
    keyBordHide();
    if (curText_.value_or("").empty()) return alert("当前密码不能为空");
    // Both strings are known to be set and non-empty after this line, which the dereferences below
    // rely on.
    if (newText_.value_or("").empty() || confText_.value_or("").empty()) return alert("密码不能为空");
    // An exact comparison, so "abc" against "abd" stops here and nothing is sent.
    if (*newText_ != *confText_) return alert("密码与设定密码不一致");
    // The passwords go in the body: an address may be logged on the way.
    sendAccountRequest(
        *session_,
        frame::AppServerRequest{.action = "Common.action",
                                .command = "changePwd",
                                .method = frame::AppServerRequest::Method::PostForm,
                                .form = {{"oldPwd", *curText_}, {"newPwd1", *newText_}, {"newPwd2", *confText_}}},
        *this, [](ChangePasswordViewController& self, const AccountReply& reply) { self.changeReply(reply); });
}

void ChangePasswordViewController::changeReply(const AccountReply& reply) {
    // Common handling gets the reply first. If it takes the reply, or the reply is not ok, the
    // verdict is not looked at.
    if (reply.handleCommon(*session_) || !reply.ok()) return;
    // Without a verdict the server has said nothing about the password.
    if (!base::member(reply.body, "changePwdResult")) return;
    switch (base::intValue(reply.body, "changePwdResult")) {
        case 0:
            ui::ProgressHUD::showSuccessWithStatus("修改成功");
            BackToPre();
            break;
        case 1:
            ui::ProgressHUD::showErrorWithStatus("原密码错误");
            break;
        case 2:
            ui::ProgressHUD::showErrorWithStatus("新密码不一致");
            break;
        // An unknown verdict, such as 7, leaves the screen open and shows no message.
        default:
            break;
    }
}

void ChangePasswordViewController::BackToPre() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

}  // namespace account
