/*
 * Keeps the edited values in items_ and uses one number as the index there, the table row and the
 * tag of the row's text field. The text field callbacks and the date pop-up both lead to
 * applyText, which stores a changed text and marks its item. SaveInf ends the running edit, checks
 * the marked items, builds one request from them and blocks touches meanwhile. InitInf normally
 * runs before the view loads; otherwise viewDidLoad fills the rows.
 */
#include "account/EditInfViewController.h"

#include "account/ScreenChrome.h"

#include <cmath>

#include "account/StuInTableViewCell.h"
#include "frame/Helper.h"
#include "frame/views/Common.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "frame/views/Palette.h"

namespace account {
namespace {

// Position of the birthday in the list InitInf builds; if that item moves, this must change with
// it.
constexpr long kBirthdayRow = 1;

}  // namespace

// Replaces the whole list, so edits and marks made before the call are lost. Without a person the
// nine rows still exist, filled from a default PersonInfMode.
void EditInfViewController::InitInf(const std::optional<PersonInfMode>& person) {
    person_ = person;
    const PersonInfMode p = person.value_or(PersonInfMode{});
    // The order here is the row order. The second text is the item's key in the save request,
    // which acceptable also compares.
    items_ = {StuInfMode::InitItem("主号码:", "mainPhone", p.mainPhone, false, "数字"),
              StuInfMode::InitItem("生日:", "birthDay", p.birthDay, false, "日期"),
              StuInfMode::InitItem("爸爸:", "fatherPhone", p.fatherPhone, false, "数字"),
              StuInfMode::InitItem("妈妈:", "motherPhone", p.motherPhone, false, "数字"),
              StuInfMode::InitItem("爷爷:", "fFatherPhone", p.fFatherPhone, false, "数字"),
              StuInfMode::InitItem("奶奶:", "fMotherPhone", p.fMotherPhone, false, "数字"),
              StuInfMode::InitItem("外公:", "mFatherPhone", p.mFatherPhone, false, "数字"),
              StuInfMode::InitItem("外婆:", "mMotherPhone", p.mMotherPhone, false, "数字"),
              StuInfMode::InitItem("其他:", "other", p.other, false, "数字")};
}

void EditInfViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("编辑信息");
    view()->setBackgroundColor(gfx::Color::white());
    setBackButton(*this, [this] { BackToPre(); });
    addViewTap<EditInfViewController>(*this, &EditInfViewController::keyBordHide);
    // The rows above the edited one and three rows of bars stay visible.
    shift_ = std::make_unique<KeyboardShift>(view(), [this] {
        auto field = current_.lock();
        const double n = (field ? field->tag() : 0) + 3;
        // Row 4 in a view 600 high gives 7 x 49.8 = 348.6, cut to 348. With no current field the
        // row counts as 0.
        return std::trunc(n * 0.083 * view()->frame().height());
    });

    auto save = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{0, 6, 67, 23});
    auto label = std::make_shared<ui::Label>(gfx::Rect{0, 0, 65, 22});
    label->setText("保存");
    label->setTextAlignment(gfx::TextAlignment::Right);
    label->setTextColor(frame::palette::barYellow());
    label->setFont(gfx::Font::systemFont(ui::Screen::main().isPad() ? 24 : 18));
    save->addSubview(label);
    save->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { SaveInf(); });
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(save));

    // The list is never empty after InitInf, so this leaves rows that were already set up alone.
    if (items_.empty()) InitInf(person_);
    table_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    table_->setScrollEnabled(false);
    auto self = std::static_pointer_cast<EditInfViewController>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    insetBelowBars(*table_);
    view()->addSubview(table_);
}

void EditInfViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    ui::ProgressHUD::dismiss();
}

void EditInfViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Repeated for a status put up while the screen was still coming in.
    ui::ProgressHUD::dismiss();
}

std::optional<double> EditInfViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return view()->bounds().height() * 0.083;
}

std::shared_ptr<ui::TableViewCell> EditInfViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                const ui::IndexPath& path) {
    // The cast gives null when no cell is waiting and also when the cell is of another type;
    // either way a new one is made.
    auto cell = std::dynamic_pointer_cast<StuInTableViewCell>(table.dequeueReusableCell("PersonalInf"));
    if (!cell) {
        const gfx::Rect frame{0, 0, view()->bounds().width(), view()->bounds().height() * 0.083};
        cell = std::make_shared<StuInTableViewCell>(
            "PersonalInf", frame, std::static_pointer_cast<EditInfViewController>(shared_from_this()));
    }
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->SetMVCellWithName(*items_.at(static_cast<size_t>(path.row)), path.row);
    return cell;
}

// The birthday is picked, not typed: returning false keeps the field from starting to edit, and
// the pop-up answers through PickDate.
bool EditInfViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    if (field.tag() != kBirthdayRow) return true;
    field.resignFirstResponder();
    view()->addSubview(std::make_shared<DatePickerView>(
        view()->bounds(), std::static_pointer_cast<EditInfViewController>(shared_from_this())));
    return false;
}

void EditInfViewController::textFieldDidBeginEditing(ui::TextField& field) {
    // Held weakly, so a field that was freed simply counts as no field.
    current_ = std::static_pointer_cast<ui::TextField>(field.shared_from_this());
}

bool EditInfViewController::textFieldShouldReturn(ui::TextField& field) {
    // When editing ends, textFieldDidEndEditing applies the same text again, which then compares
    // equal and changes nothing.
    applyText(field.tag(), field.text());
    return true;
}

void EditInfViewController::textFieldDidEndEditing(ui::TextField& field) {
    field.resignFirstResponder();
    applyText(field.tag(), field.text());
    // Puts the view back at the origin, undoing a shift made for the keyboard.
    const gfx::Rect f = view()->frame();
    view()->setFrame({0, 0, f.width(), f.height()});
}

void EditInfViewController::PickDate(const std::string& date) {
    applyText(kBirthdayRow, date);
    // The date went into the item and not into the field, so the table has to be read again to
    // show it.
    table_->reloadData();
}

void EditInfViewController::applyText(long row, const std::string& text) {
    // Ignores a tag that matches no row.
    if (row < 0 || row >= static_cast<long>(items_.size())) return;
    auto& item = *items_[static_cast<size_t>(row)];
    // An item the server did not send reads as empty, so leaving its empty field
    // untouched is no change.
    if (text == item.Content.value_or("")) return;
    // The comparison is with the last stored text, not the first: storing 12 over 1 and then 1
    // again leaves the item marked.
    item.Content = text;
    item.Important = true;
}

void EditInfViewController::keyBordHide() {
    if (auto field = current_.lock()) field->resignFirstResponder();
}

void EditInfViewController::SaveInf() {
    // A row still being edited ends first, as its 完成 ends it: its text is saved too.
    // Should the save stop at an alert, the keyboard goes back to that row after it.
    auto editing = current_.lock();
    // current_ still names the last field after its editing ended; only a field that has the focus
    // now should get the keyboard back.
    if (editing && !editing->isFirstResponder()) editing.reset();
    keyBordHide();
    // Stops a second tap from saving again. From here on, each way out has to turn touches back
    // on, or the screen would stay locked.
    view()->setUserInteractionEnabled(false);
    const frame::Helper& helper = session_->parent();
    frame::AppServerRequest request{
        .action = "TeacherCommon.action",
        .command = "saveUserInfo",
        .query = {{"userId", helper.userId().value_or("")}, {"userName", helper.userName().value_or("")}}};
    bool any = false;
    for (const auto& item : items_) {
        if (!item->Important) continue;
        // The first refused item ends the save before anything is sent, so no partial request goes
        // out.
        if (!acceptable(*item)) {
            auto alert = std::make_shared<ui::AlertView>("请输入正确的手机号", "",
                                                         std::weak_ptr<ui::AlertViewDelegate>(), std::string("确定"));
            // The pointer is empty if no row was being edited, and then the keyboard stays closed.
            alert->setHandler([back = std::weak_ptr<ui::TextField>(editing)](ui::AlertView&, long) {
                if (auto field = back.lock()) field->becomeFirstResponder();
            });
            alert->show();
            view()->setUserInteractionEnabled(true);
            return;
        }
        request.query.emplace_back(item->ItemVariable, item->Content.value_or(""));
        any = true;
    }
    // Nothing was marked, so no request is made.
    if (!any) {
        view()->setUserInteractionEnabled(true);
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sendAccountRequest(
        *session_, request, *this,
        [](EditInfViewController& self, const AccountReply& reply) { self.saveReply(reply); },
        [weak] {
            // Works through the weak pointer, so a pending request does not keep a closed screen
            // alive.
            if (auto self = weak.lock()) self->view()->setUserInteractionEnabled(true);
        });
}

bool EditInfViewController::acceptable(const StuInfMode& item) {
    // The birthday is a date; a relative's row that was emptied clears that number;
    // the main number and every other number must be a mobile number.
    if (item.ItemVariable == "birthDay") return true;
    // An empty fatherPhone passes here, while an empty mainPhone goes on to the number check.
    if (item.ItemVariable != "mainPhone" && item.Content.value_or("").empty()) return true;
    return frame::Common::isMobileNumber(item.Content);
}

void EditInfViewController::saveReply(const AccountReply& reply) {
    // Comes before the early return, so touches are back whatever the reply holds.
    view()->setUserInteractionEnabled(true);
    // True means the reply was already dealt with there, so no further message is shown.
    if (reply.handleCommon(*session_)) return;
    if (reply.ok())
        ui::ProgressHUD::showSuccessWithStatus("保存成功");
    else if (reply.code == "10002")
        ui::ProgressHUD::showErrorWithStatus("参数校验失败");
}

void EditInfViewController::BackToPre() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

}  // namespace account
