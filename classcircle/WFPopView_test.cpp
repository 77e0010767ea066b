/*
 * Drives one pop-up through showing, repeated showing, dismissal and button presses. Time moves
 * only through advance, so the checks fall just before and just after the 0.2 s growth and the
 * 0.25 s fold. Frames are compared right after a call, because the animation sets the final frame
 * at once.
 */
#include "classcircle/WFPopView.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/UiTestSupport.h"

namespace classcircle {
namespace {

class PopViewTest : public ui::testing::UiTest {
protected:
    std::string titles() const {
        return pop_->replyButton()->currentTitle().value_or("-") + "|" +
               pop_->likeButton()->currentTitle().value_or("-");
    }
    std::shared_ptr<WFPopView> pop_ = std::make_shared<WFPopView>();
    // The grown strip ends at this left edge: x = 275 - 120 = 155, and y = 200 - 5 = 195.
    const gfx::Rect button_{{275, 200}, {40, 18}};
};

TEST_F(PopViewTest, GrowsLeftwardsAndTitlesItselfOnlyWhenGrown) {
    struct Case {
        bool liked;
        const char* titles;
    } cases[] = {{true, "评论|取消赞"}, {false, "评论|赞"}};
    // The second pass reuses the same pop-up, which proves that it can be shown again after
    // removal and takes the new like title.
    for (const Case& c : cases) {
        pop_->showAtView(*window_, button_, c.liked);
        EXPECT_EQ(pop_->frame(), (gfx::Rect{{155, 195}, {120, 34}}));
        EXPECT_EQ(pop_->superview(), window_.get());
        advance(0.19);
        EXPECT_EQ(titles(), "-|-");
        advance(0.02);
        EXPECT_EQ(titles(), c.titles);

        // Shown again while showing: it stays where it is.
        pop_->showAtView(*window_, {{275, 300}, {40, 18}}, !c.liked);
        // Only the stored target moves to y = 300; the dismissal below therefore folds to 295.
        EXPECT_EQ(pop_->frame().origin.y, 195);
        advance(0.3);
        EXPECT_EQ(titles(), c.titles);

        // Closing: titles gone at once, folded back to the new target, then removed;
        // a second dismiss while closing does nothing.
        pop_->dismiss();
        EXPECT_EQ(titles(), "-|-");
        EXPECT_EQ(pop_->frame(), (gfx::Rect{{275, 295}, {0, 34}}));
        pop_->dismiss();
        EXPECT_EQ(pop_->superview(), window_.get());
        advance(0.26);
        EXPECT_EQ(pop_->superview(), nullptr);
        EXPECT_FALSE(pop_->isShowing());
    }
}

TEST_F(PopViewTest, ButtonsCloseThePopUpAndReportTheirTag) {
    std::vector<int> chosen;
    pop_->didSelectOperation = [&](int tag) { chosen.push_back(tag); };
    for (auto button : {pop_->replyButton(), pop_->likeButton()}) {
        pop_->showAtView(*window_, button_, false);
        advance(0.3);
        button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        EXPECT_FALSE(pop_->isShowing());
        // Lets the fold finish, so the next round starts from a removed strip.
        advance(0.3);
    }
    EXPECT_EQ(chosen, (std::vector<int>{0, 1}));
    EXPECT_EQ(pop_->likeButton()->frame(), (gfx::Rect{{60, 0}, {60, 34}}));
}

}  // namespace
}  // namespace classcircle
