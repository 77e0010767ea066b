// A class list that fails, over real sockets to the stand-ins: its message stays up
// its whole time over the home screen she comes back to, as any error message does,
// while her chat connects and her teachers' list loads behind it,
// and the class picker she opens meanwhile offers her classes once the next try
// brings them, without being opened again.
#include <gtest/gtest.h>

#include "platform/ui/TableViewCell.h"
#include "tests/AppWorldFixture.h"

namespace class_list_road {
namespace {

using ClassListRoadTest = AppWorldTest;

TEST_F(ClassListRoadTest, AFailedClassListIsSaidWhereSheCanReadItAndAnOpenPickerFills) {
    app_->faults().set("getStudentInfoV2", standin::Fault::parse("errorCode=10002,times=1"));
    // He chose 所有班级 last time: the list that comes takes the title and leaves the
    // picker she opened as it is.
    frame::ClassSelect::keepChosenClass(frame::kAllClasses, "20001");
    // Signed in by hand, the clock standing still until the message has had its time.
    auto login = std::dynamic_pointer_cast<app::LoginPageViewController>(nav_->topViewController());
    ASSERT_NE(login, nullptr);
    login->TF_account()->setText("zhangxiaoming");
    login->TF_password()->setText("123456");
    login->AffirmRem(*login->Bth_RemPassword());
    login->AffirmLogin();
    const std::string failure = "数据请求失败";
    ASSERT_TRUE(pumpUntil([&] { return ui::ProgressHUD::lastStatus() == failure; }));
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(nav_->topViewController(), homeScreen_);
    EXPECT_EQ(homeScreen_->TitleView()->titleText()->text(), "选择班级");
    // Up its whole time, while his chat connects and his teachers' list loads behind it.
    ASSERT_TRUE(pumpUntil([] { return chatConnectedAs("20001") && !teachers().empty(); })) << chatUser();
    base::RunLoop::main().runUntilIdle();
    base::RunLoop::main().advance(ui::ProgressHUD::displayDuration(failure) - 0.2);
    EXPECT_TRUE(ui::ProgressHUD::isVisible());
    EXPECT_EQ(ui::ProgressHUD::status(), failure);
    base::RunLoop::main().advance(0.4);
    EXPECT_FALSE(ui::ProgressHUD::isVisible());

    homeScreen_->ChoseClassView();
    auto picker = homeScreen_->ChoseClassVC();
    ASSERT_TRUE(picker && picker->superview());
    EXPECT_EQ(picker->numberOfRowsInSection(*picker->table(), 0), 0);
    base::RunLoop::main().advance(app::ViewController::kStudentInfoRetryFirst);
    ASSERT_TRUE(pumpUntil([] { return !frame::Session::current().classes().MyClassList()->empty(); }));
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(homeScreen_->TitleView()->titleText()->text(), frame::kAllClasses);
    ASSERT_EQ(homeScreen_->ChoseClassVC(), picker);
    ASSERT_TRUE(picker->superview());
    const auto classes = frame::Session::current().classes().MyClassList();
    ASSERT_EQ(picker->numberOfRowsInSection(*picker->table(), 0), long(classes->size()));
    auto first = picker->table()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->textLabel()->text(), classes->front().className.value_or(""));
    ASSERT_NO_FATAL_FAILURE(signOut());
}

}  // namespace
}  // namespace class_list_road
