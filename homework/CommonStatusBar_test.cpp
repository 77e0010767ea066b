#include "homework/CommonStatusBar.h"

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"

namespace homework {
namespace {

class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>());
        base::RunLoop::main().reset();
    }
    void TearDown() override {
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    std::shared_ptr<CommonStatusBar> bar = CommonStatusBar::shareStatusBar();
    frame::Session& session = frame::Session::current();
};

TEST_F(StatusBarTest, MessagesShowWhenTheirAnimationEndsAndHideClears) {
    EXPECT_EQ(bar->windowLevel(), ui::kWindowLevelStatusBar + 1);
    bar->showStatusMessage(session, "正在提交");
    EXPECT_FALSE(bar->isHidden());
    EXPECT_DOUBLE_EQ(bar->alpha(), 0.8);
    base::RunLoop::main().advance(0.6);
    EXPECT_EQ(bar->MesStatusLabel()->text(), "正在提交");

    // Several in a row: the last to complete stays.
    bar->showStatusMessage(session, "提交中...");
    bar->showStatusMessage(session, "已提交:50%");
    base::RunLoop::main().advance(0.6);
    EXPECT_EQ(bar->MesStatusLabel()->text(), "已提交:50%");

    // A message shown after a hide stays: the outcome of a submission is read after
    // the answer screen has hidden the bar. An outcome hides itself a while later.
    bar->hide();
    bar->showOutcome(session, "提交成功！");
    base::RunLoop::main().advance(1.0);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->MesStatusLabel()->text(), "提交成功！");
    base::RunLoop::main().advance(CommonStatusBar::kOutcomeSeconds);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->MesStatusLabel()->text(), "");

    // A message that comes before an outcome's time is up is not hidden with it.
    bar->showOutcome(session, "提交失败！");
    base::RunLoop::main().advance(1.0);
    bar->showStatusMessage(session, "正在提交");
    base::RunLoop::main().advance(CommonStatusBar::kOutcomeSeconds);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->MesStatusLabel()->text(), "正在提交");

    bar->hide();
    base::RunLoop::main().advance(0.6);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->MesStatusLabel()->text(), "");
    bar->hide();  // already hidden
    base::RunLoop::main().advance(0.6);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->MesStatusLabel()->text(), "");
}

}  // namespace
}  // namespace homework
