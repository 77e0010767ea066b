#include "account/EditInfViewController.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "account/testing/AccountTestSupport.h"
#include "account/DatePickerView.h"
#include "account/StuInTableViewCell.h"
#include "platform/base/DateFormat.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TestDriver.h"

namespace account {
namespace {

class EditorTest : public testing::AccountTest {
protected:
    std::shared_ptr<EditInfViewController> editor(const base::Json& reply) {
        auto e = std::make_shared<EditInfViewController>();
        e->InitInf(PersonInfMode::fromReply(reply));
        return push(e);
    }
    base::Json sample() const {
        return {{"mainPhone", "13800138000"}, {"birthDay", "2021-03-15"}, {"fatherPhone", "13911112222"}};
    }
    // The saved items, as the server received them.
    std::vector<std::pair<std::string, std::string>> savedItems() {
        std::vector<std::pair<std::string, std::string>> out;
        const auto request = sent("saveUserInfo").back();
        for (const auto& [k, v] : request.query)
            if (k != "saveUserInfo" && k != "tokenId" && k != "userId" && k != "userName") out.emplace_back(k, v);
        return out;
    }
};

TEST_F(EditorTest, ChangeMarksFollowTheTextAndSurviveAReturnThenDone) {
    auto e = editor(sample());
    e->applyText(0, "13800138000");  // the same text: no mark
    EXPECT_FALSE(e->InfArr()[0]->Important);
    e->applyText(0, "13912345678");
    e->applyText(0, "13912345678");  // "完成" after the return key
    EXPECT_TRUE(e->InfArr()[0]->Important);
    // A number the server did not send reads as empty: leaving it empty is no change.
    e->applyText(3, "");
    EXPECT_FALSE(e->InfArr()[3]->Important);
    // The birthday comes from the pop-up; the same date keeps the mark as it was.
    e->PickDate("2021-03-15");
    EXPECT_FALSE(e->InfArr()[1]->Important);
    e->PickDate("2020-06-01");
    EXPECT_TRUE(e->InfArr()[1]->Important);

    e->SaveInf();
    EXPECT_FALSE(e->view()->isUserInteractionEnabled());
    ASSERT_TRUE(replied("saveUserInfo"));
    settle();
    EXPECT_TRUE(e->view()->isUserInteractionEnabled());
    EXPECT_EQ(ui::ProgressHUD::lastStatus(), "保存成功");
    using Items = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(savedItems(), (Items{{"mainPhone", "13912345678"}, {"birthDay", "2020-06-01"}}));
    EXPECT_EQ(sent("saveUserInfo").back().param("userName"), "张小明");
    // The marks stay: a second save sends the same again.
    e->SaveInf();
    ASSERT_TRUE(replied("saveUserInfo", 2));
    EXPECT_EQ(savedItems().size(), 2u);
}

TEST_F(EditorTest, NothingMarkedOrAWrongNumberSendsNothing) {
    struct Case {
        long row;
        const char* text;
        bool sends;
    } cases[] = {{8, "12345678901", false},
                 {8, "1681234567", false},
                 {2, "1391234567", false},
                 {2, "139123456789", false},
                 {5, "19912345678", false},
                 {6, "17712345678", true},
                 // An emptied relative's row clears that number; the main number may not go.
                 {2, "", true},
                 {0, "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto e = editor(sample());
        e->SaveInf();  // nothing marked: no request, no message
        EXPECT_EQ(ui::AlertView::topAlert(), nullptr);
        EXPECT_TRUE(e->view()->isUserInteractionEnabled());
        e->applyText(0, "13000000000");
        e->applyText(c.row, c.text);
        const size_t before = sent("saveUserInfo").size();
        e->SaveInf();
        if (c.sends) {
            ASSERT_TRUE(replied("saveUserInfo", before + 1));
            settle();
            const auto items = savedItems();
            const std::pair<std::string, std::string> row{e->InfArr()[size_t(c.row)]->ItemVariable, c.text};
            EXPECT_NE(std::find(items.begin(), items.end(), row), items.end());
        } else {
            EXPECT_EQ(alertText(), "请输入正确的手机号|");
            ui::AlertView::dismissAll();
            settle();
            EXPECT_EQ(sent("saveUserInfo").size(), before);  // the valid main number neither
        }
        EXPECT_TRUE(e->view()->isUserInteractionEnabled());
        nav_->popViewController(false);
        settle();
    }
}

// A tap on a number row opens the on-screen keys on their digits, and the keys type
// the number into the row.
TEST_F(EditorTest, ANumberRowOpensTheKeysOnTheirDigits) {
    auto e = editor(sample());
    window_->layoutIfNeeded();
    auto row = [&](long index) {
        auto cell = std::dynamic_pointer_cast<StuInTableViewCell>(e->EITableView()->cellForRowAtIndexPath({0, index}));
        return cell ? cell->ItemText() : nullptr;
    };
    auto dad = row(2);
    ASSERT_TRUE(dad);
    ui::TestDriver driver(window_.get());
    ASSERT_TRUE(driver.tap(dad.get()));
    ASSERT_TRUE(dad->isFirstResponder());
    ui::Keyboard& keys = ui::Keyboard::shared();
    ASSERT_FALSE(keys.keys().empty());
    EXPECT_EQ(keys.keys().front().label, "1");
    dad->setText("");
    auto tapKey = [&](const std::string& label) {
        for (const auto& key : keys.keys())
            if (key.label == label) return window_->tapAt(key.frame.center()), true;
        return false;
    };
    for (const char* digit : {"1", "3", "9"}) ASSERT_TRUE(tapKey(digit)) << digit;
    EXPECT_EQ(dad->text(), "139");
    // Letters and Chinese, typed or pasted, stay out of the number; a desktop types
    // into it without its input method.
    ASSERT_TRUE(driver.type("a8二九-0 "));
    dad->insertText("１２");
    EXPECT_EQ(dad->text(), "13980");
    EXPECT_EQ(dad->textEntry(), ui::TextEntry::Plain);
}

// 保存 tapped while a number row is still being edited (its 完成 never tapped) saves
// what the row shows.
TEST_F(EditorTest, SaveTakesTheNumberOfARowStillBeingEdited) {
    auto e = editor(sample());
    window_->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<StuInTableViewCell>(e->EITableView()->cellForRowAtIndexPath({0, 3}));
    ASSERT_TRUE(cell);
    ui::TestDriver driver(window_.get());
    ASSERT_TRUE(driver.tap(cell->ItemText().get()));
    ASSERT_TRUE(cell->ItemText()->isFirstResponder());
    ASSERT_TRUE(driver.type("13712345678"));
    auto save = e->navigationItem().rightBarButtonItem()->customView();
    ASSERT_TRUE(save);
    ASSERT_TRUE(driver.tap(save.get()));
    ASSERT_TRUE(replied("saveUserInfo"));
    settle();
    EXPECT_FALSE(cell->ItemText()->isFirstResponder());
    using Items = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(savedItems(), (Items{{"motherPhone", "13712345678"}}));
    EXPECT_EQ(ui::ProgressHUD::lastStatus(), "保存成功");
}

// A number refused at 保存 while its row still had the keyboard: once the alert is
// answered the keyboard is back on that row, to put it right.
TEST_F(EditorTest, TheKeyboardGoesBackToItsRowAfterTheAlert) {
    auto e = editor(sample());
    window_->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<StuInTableViewCell>(e->EITableView()->cellForRowAtIndexPath({0, 8}));
    ASSERT_TRUE(cell);
    ui::TestDriver driver(window_.get());
    ASSERT_TRUE(driver.tap(cell->ItemText().get()));
    ASSERT_TRUE(driver.type("123"));
    ASSERT_TRUE(driver.tap(e->navigationItem().rightBarButtonItem()->customView().get()));
    settle();
    EXPECT_EQ(alertText(), "请输入正确的手机号|");
    EXPECT_FALSE(cell->ItemText()->isFirstResponder());
    ASSERT_TRUE(ui::AlertView::pressButton("确定"));
    settle();
    EXPECT_TRUE(cell->ItemText()->isFirstResponder());
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    EXPECT_TRUE(sent("saveUserInfo").empty());
}

// The birthday wheels turn by a drag, the mouse wheel and the arrow keys, and "完成"
// puts the date they show into the birthday row.
TEST_F(EditorTest, TheBirthdayWheelsTurnAndTheirDateReachesTheRow) {
    auto e = editor(sample());
    window_->layoutIfNeeded();
    auto birthday = [&] {
        auto cell = std::dynamic_pointer_cast<StuInTableViewCell>(e->EITableView()->cellForRowAtIndexPath({0, 1}));
        return cell ? cell->ItemText() : nullptr;
    };
    ASSERT_TRUE(birthday());
    ui::TestDriver driver(window_.get());
    ASSERT_TRUE(driver.tap(birthday().get()));
    std::shared_ptr<DatePickerView> popUp;
    for (const auto& v : e->view()->subviews())
        if (auto p = std::dynamic_pointer_cast<DatePickerView>(v)) popUp = p;
    ASSERT_NE(popUp, nullptr);
    ui::DatePicker& wheels = *popUp->ASdatePicker();
    wheels.setDate(*base::DateFormat::parse("2019-07-08", "yyyy-MM-dd"));
    window_->layoutIfNeeded();
    ASSERT_TRUE(driver.sightOfText("2019年").seen());
    auto middle = [&](size_t wheel) {
        const gfx::Rect r = wheels.wheelRect(wheel);
        return wheels.convertPointToView({r.midX(), r.midY()}, window_.get());
    };

    // Two rows down on the year, a notch towards the person on the month, then the
    // keys: right to the day, down twice.
    const gfx::Point year = middle(0);
    ASSERT_TRUE(driver.drag(year, {year.x, year.y + 2 * ui::DatePicker::kRowHeight}, 10, 0.3));
    EXPECT_TRUE(wheels.wheelTurned(wheels.convertPointFromView(middle(1), window_.get()), -1));
    EXPECT_TRUE(wheels.arrowKey(ui::ArrowKey::Right));
    EXPECT_TRUE(wheels.arrowKey(ui::ArrowKey::Down));
    EXPECT_TRUE(wheels.arrowKey(ui::ArrowKey::Down));
    for (const char* text : {"2017年", "8月", "10日"}) EXPECT_TRUE(driver.sightOfText(text).seen()) << text;
    EXPECT_EQ(birthday()->text(), "2021-03-15");  // nothing yet

    ASSERT_TRUE(driver.tap(popUp->doneButton().get()));
    advance(0.3);
    EXPECT_EQ(popUp->superview(), nullptr);
    window_->layoutIfNeeded();
    EXPECT_EQ(birthday()->text(), "2017-08-10");
    EXPECT_TRUE(e->InfArr()[1]->Important);
}

TEST_F(EditorTest, TheBirthdayFieldOpensThePickerWhichGivesNoDateUntilTurned) {
    auto e = editor(sample());
    ui::TextField birthday;
    birthday.setTag(1);
    EXPECT_FALSE(e->textFieldShouldBeginEditing(birthday));
    std::shared_ptr<DatePickerView> picker;
    for (const auto& v : e->view()->subviews())
        if (auto p = std::dynamic_pointer_cast<DatePickerView>(v)) picker = p;
    ASSERT_NE(picker, nullptr);
    picker->Finished();  // not turned: no date
    advance(0.3);
    EXPECT_EQ(picker->superview(), nullptr);
    EXPECT_FALSE(e->InfArr()[1]->Important);

    EXPECT_FALSE(e->textFieldShouldBeginEditing(birthday));
    picker.reset();
    for (const auto& v : e->view()->subviews())
        if (auto p = std::dynamic_pointer_cast<DatePickerView>(v)) picker = p;
    ASSERT_NE(picker, nullptr);
    picker->ASdatePicker()->setDate(*base::DateFormat::parse("2019-07-08", "yyyy-MM-dd"));
    picker->chooseDate(*picker->ASdatePicker());
    picker->backdrop()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);  // beside the panel: no date
    advance(0.3);
    EXPECT_FALSE(e->InfArr()[1]->Important);
    ui::TextField other;
    other.setTag(0);
    EXPECT_TRUE(e->textFieldShouldBeginEditing(other));
}

}  // namespace
}  // namespace account
