#include "account/AttendanceViewController.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTestSupport.h"

namespace account {
namespace {

class AttendanceTest : public testing::AccountTest {};

TEST_F(AttendanceTest, ThePageOfTheClassSelectedNowAndBackGoesHome) {
    frame::ClassSelect::shareClassSelect().setSelClassId("102");
    auto middle = push(std::make_shared<ui::ViewController>());
    auto page = std::make_shared<AttendanceViewController>();
    page->setAttendanceClassId("101");
    push(page);
    EXPECT_EQ(page->AttendanceClassId(), "102");
    ASSERT_TRUE(page->AtWebView()->currentUrl() ||
                pumpUntil([&] { return page->AtWebView()->currentUrl().has_value(); }));
    EXPECT_EQ(page->AtWebView()->currentUrl()->str(),
              server_->baseUrl() + "//pallido/pqparentmobilepage?viewattendclsrecord&classId=102&userId=20001");
    ASSERT_TRUE(pumpUntil(
        [&] { return page->AtWebView()->visibleText().find("中二班 张小明 到园记录") != std::string::npos; }));
    page->BackToMainPage();
    EXPECT_EQ(nav_->topViewController(), root_);
    EXPECT_FALSE(nav_->isTransitioning());  // not animated
}

}  // namespace
}  // namespace account
