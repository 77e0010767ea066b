/*
 * Opens the pop-up in a test window, taps it and checks what the delegate heard and that the view
 * has left its superview. Both ways of closing run in one test with one chooser, so its list shows
 * that the second added nothing.
 */
#include "classcircle/MessageTypeView.h"

#include <gtest/gtest.h>

#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace classcircle {
namespace {

struct Chooser : MessageTypeDelegate {
    std::vector<std::string> chosen;
    void ChoseMessageType(const std::string& name) override { chosen.push_back(name); }
};

class TypeViewTest : public ui::testing::UiTest {
protected:
    std::shared_ptr<MessageTypeView> open() {
        auto view = std::make_shared<MessageTypeView>(gfx::Rect{{0, 0}, {320, 568}}, chooser_,
                                                      std::vector<std::string>{"全部", "照片", "课程", "食谱"});
        window_->addSubview(view);
        return view;
    }
    // The fixture owns the chooser, because the view holds its delegate only weakly.
    std::shared_ptr<Chooser> chooser_ = std::make_shared<Chooser>();
    ui::TestDriver driver_;
};

TEST_F(TypeViewTest, RowsReportTheirNameAndTheGreyAreaClosesWithoutAChoice) {
    auto view = open();
    // The card is at (0.1W, 0.19H, 0.82W, 0.6H); the title and each row take 0.12 of it.
    const double row = 0.12 * 0.6 * 568;
    auto* title = driver_.findByText("请选择类别");
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(title->frame().size.height, row, 1e-9);
    auto* course = driver_.findByText("课程");
    ASSERT_NE(course, nullptr);
    // "课程" has index 2 and the title fills the first slot, so its top is three rows down: 107.92 +
    // 3 * 40.896 = 230.608.
    EXPECT_NEAR(course->convertRectToView(course->bounds(), nullptr).origin.y, 0.19 * 568 + 3 * row, 1e-9);
    ASSERT_TRUE(driver_.tap(course));
    EXPECT_EQ(chooser_->chosen, (std::vector<std::string>{"课程"}));
    // Just past the 0.2 s closing animation, after which the view is removed.
    advance(0.21);
    EXPECT_EQ(view->superview(), nullptr);

    view = open();
    // The card starts at (32, 107.92), so this point hits the veil.
    ASSERT_TRUE(driver_.tap(gfx::Point{10, 10}));
    advance(0.21);
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_EQ(chooser_->chosen.size(), 1u);
}

}  // namespace
}  // namespace classcircle
