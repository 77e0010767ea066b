/*
 * Checks the title's layout and taps, then the class picker's rows and closing rule. One Chooser
 * serves as delegate to both views and records what they report. The fixture gives each test its
 * own home folder and clears the stored ClassId, because whether the picker may close depends on
 * that setting. Animations and delays run on test time moved by advance().
 */
#include "frame/views/TitleButtonView.h"

#include <gtest/gtest.h>

#include "frame/views/Common.h"
#include "frame/views/ManageClassView.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/AppHome.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace frame {
namespace {

// Counts title taps and collects chosen ids, but stores no ClassId, so the picker test has to
// write the setting itself.
struct Chooser : TitleButtonViewDelegate, ManageClassViewDelegate {
    int shown = 0;
    std::vector<std::string> chosen;
    void showview() override { ++shown; }
    void ChoseClass(const ClassModel& model) override { chosen.push_back(model.classId.value_or("")); }
};

class TitleAndPickerTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        base::AppHome::setRoot(dir_.path());
        base::UserDefaults::standard().remove("ClassId");
        chooser_ = std::make_shared<Chooser>();
    }
    void TearDown() override {
        // The wide-title test switches the screen to Pad; without this reset a later test could
        // get 24-point text instead of 18.
        ui::Screen::main().reset();
        UiTest::TearDown();
    }
    static std::shared_ptr<const std::vector<ClassModel>> classes() {
        std::vector<ClassModel> list(3);
        list[0].classId = "101", list[0].className = "小一班";
        list[1].classId = "102", list[1].className = "中二班";
        list[2].classId = "所有班级", list[2].className = "所有班级";
        return std::make_shared<const std::vector<ClassModel>>(std::move(list));
    }
    base::TestDir dir_;
    std::shared_ptr<Chooser> chooser_;
};

TEST_F(TitleAndPickerTest, ShortTitleAndArrowAreCentredTogether) {
    TitleButtonView title({0, 0, 320, 44}, chooser_);
    title.Title("选择班级");
    const gfx::Size text = Common::getSizeFor("选择班级", 320, gfx::Font::systemFont(18));
    // The text alone is centred at 150, half the arrow's width left of the bar's middle at 160.
    EXPECT_NEAR(title.titleButton()->frame().midX(), 160 - 10, 1e-6);
    EXPECT_EQ(title.titleButton()->frame().width(), text.width);
    EXPECT_EQ(title.down()->frame(), (gfx::Rect{text.width, text.height / 2 - 10, 20, 20}));
    EXPECT_EQ(title.btn()->frame(), (gfx::Rect{title.titleButton()->frame().x(), 0, text.width + 20, 44}));
    EXPECT_EQ(title.titleText()->font().size(), 18);
}

TEST_F(TitleAndPickerTest, WideTitleTakesTheBarsWidthAndPadUsesBiggerText) {
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    TitleButtonView title({0, 0, 200, 44}, chooser_);
    title.Title("一个非常非常非常非常非常非常非常长的班级名字");
    // The measuring width is capped at the bar's 200, so a longer name cannot widen the title
    // further.
    EXPECT_EQ(title.titleButton()->frame().width(), 200);
    EXPECT_EQ(title.titleText()->font().size(), 24);
}

TEST_F(TitleAndPickerTest, OnlyTheTitleAreaAnswersATap) {
    auto title = std::make_shared<TitleButtonView>(gfx::Rect{0, 100, 320, 44}, chooser_);
    window_->addSubview(title);
    title->Title("小一班");
    ui::TestDriver driver(window_.get());
    const gfx::Rect arrow = title->down()->convertRectToView(title->down()->bounds(), nullptr);
    EXPECT_TRUE(driver.tap(arrow.center()));
    advance(1);
    const gfx::Rect text = title->titleText()->convertRectToView(title->titleText()->bounds(), nullptr);
    EXPECT_TRUE(driver.tap(text.center()));
    EXPECT_EQ(chooser_->shown, 2);
    // In window coordinates this point is inside the view, which covers y 100 to 144, but left of
    // the tap button, so the count stays at 2.
    driver.tap(gfx::Point{5, 120});
    EXPECT_EQ(chooser_->shown, 2);
}

TEST_F(TitleAndPickerTest, PickerRowsReportTheirClassAndCloseOnlyAfterAChoice) {
    auto picker = ManageClassView::create({0, 0, 320, 568}, chooser_, classes());
    window_->addSubview(picker);
    picker->layoutIfNeeded();
    // Row height follows the width at 40 per 360, so 320 gives about 35.56.
    EXPECT_NEAR(*picker->heightForRowAtIndexPath(*picker->table(), {0, 0}), 320.0 * 40 / 360, 1e-9);
    EXPECT_EQ(picker->numberOfRowsInSection(*picker->table(), 0), 3);

    // Never chosen on this device: tapping outside the panel keeps it open.
    picker->dimming()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    advance(1);
    EXPECT_NE(picker->superview(), nullptr);

    // Choosing "所有班级" reports it like any other row.
    picker->didSelectRowAtIndexPath(*picker->table(), {0, 2});
    EXPECT_EQ(chooser_->chosen, (std::vector<std::string>{"所有班级"}));
    advance(1);
    EXPECT_NE(picker->superview(), nullptr);  // the delegate stores nothing here

    // The setting must be stored before the next choice: the same call left the picker open above
    // while ClassId was missing.
    base::UserDefaults::standard().set("ClassId", "101");
    picker->didSelectRowAtIndexPath(*picker->table(), {0, 0});
    EXPECT_EQ(chooser_->chosen.back(), "101");
    // The shrink to a tenth is set at once, while the picker stays in the window until the
    // animation ends, which 0.21 seconds covers.
    EXPECT_NEAR(picker->transform().a, 0.1, 1e-9);
    advance(0.21);
    EXPECT_EQ(picker->superview(), nullptr);
}

}  // namespace
}  // namespace frame
