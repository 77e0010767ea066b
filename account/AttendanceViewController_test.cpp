#include "account/AttendanceViewController.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTestSupport.h"

namespace account {
namespace {

class AttendanceTest : public testing::AccountTest {};

TEST_F(AttendanceTest, ThePageOfTheClassSelectedNowAndBackGoesHome) {
    frame::Session::current().classes().setSelClassId("102");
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

// A page of his that outlives his session reads the class of that session, which
// its end let go: never the class of the parent signed in after him.
TEST_F(AttendanceTest, APageOfHisOutlivingHisSessionSeesNoneOfHerClasses) {
    frame::Session::current().classes().setSelClassId("102");
    auto page = std::make_shared<AttendanceViewController>();
    (void)page->view();
    page->LoadAttendanceWeb();
    EXPECT_EQ(page->AttendanceClassId(), "102");
    frame::HelperRecord hers;
    hers.tokenId = "hers";
    hers.userId = "20002";
    frame::Session::signIn(hers).classes().setSelClassId("201");
    page->LoadAttendanceWeb();
    EXPECT_EQ(page->AttendanceClassId(), std::nullopt);
}

}  // namespace
}  // namespace account
