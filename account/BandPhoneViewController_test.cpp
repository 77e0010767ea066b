/*
 * Drives the phone binding and phone change screens against the test server and checks alerts,
 * overlays, the countdown and the navigation stack. Requests are answered asynchronously, so the
 * tests wait with pumpUntil or replied before they check an outcome, and advance moves the clock
 * for whatever depends on time. PhoneTest adds the steps the tests share.
 */
#include "account/BandPhoneViewController.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTestSupport.h"
#include "account/ChangePhoneViewController.h"
#include "account/PersonalInfoViewController.h"

namespace account {
namespace {

class PhoneTest : public testing::AccountTest {
protected:
    std::shared_ptr<BandPhoneViewController> bindScreen() { return push(std::make_shared<BandPhoneViewController>()); }
    // Fires the button's action directly, without a touch, so getVerifyCode runs whatever the
    // layout; it also stores the number in phone_, which a later SendVerify needs.
    void askCode(BandPhoneViewController& s, const std::string& phone) {
        s.TF_newPhone()->setText(phone);
        s.countdown()->getcode()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    }
    // The overlay still shows `text`: the parent can read it.
    static void expectOverlay(const std::string& text) {
        EXPECT_TRUE(ui::ProgressHUD::isVisible());
        EXPECT_EQ(ui::ProgressHUD::status(), text);
    }
};

// Rows with asksCode go through getVerifyCode, the others through SendVerify. Each row fails one
// check later than an empty form would or on the same one: the third has a code but no number and
// must still complain about the number, the fourth is a digit short, and the last has a good
// number and stops at the missing code.
TEST_F(PhoneTest, InputAlertsComeBeforeAnyRequest) {
    struct Case {
        const char *phone, *code, *alert;
        bool asksCode;
    } cases[] = {{"", "", "手机号码不能为空", true},
                 {"12912345678", "", "请输入正确的手机号", true},
                 {"", "1", "手机号码不能为空", false},
                 {"1391234567", "1", "请输入正确的手机号", false},
                 {"13912345678", "", "验证码不能为空", false}};
    auto s = bindScreen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alert);
        if (c.asksCode) {
            askCode(*s, c.phone);
        } else {
            s->TF_newPhone()->setText(c.phone);
            // SendVerify checks phone_, not the field, and keyBordHide copies the number there.
            s->keyBordHide();
            s->TF_VerifyCode()->setText(c.code);
            s->SendVerify();
        }
        EXPECT_EQ(alertText(), std::string(c.alert) + "|");
        // Clears the alert so that the next row is checked against its own.
        ui::AlertView::dismissAll();
    }
    settle();
    // Checked once for all five rows: none of the refused inputs may have reached the server under
    // either command.
    EXPECT_TRUE(sent("sendBindCellPhoneCheckCode").empty());
    EXPECT_TRUE(sent("bindCellPhoneCheckCode").empty());
}

TEST_F(PhoneTest, CountdownRunsFiftyNineToOneOnTheClockAndIgnoresTapsMeanwhile) {
    auto s = bindScreen();
    // A number bound to another account is refused and the button stays available.
    askCode(*s, "15866667777");
    ASSERT_TRUE(replied("sendBindCellPhoneCheckCode"));
    settle();
    EXPECT_EQ(ui::ProgressHUD::lastStatus(), "该手机已经被绑定");
    EXPECT_FALSE(s->countdown()->isCounting());

    askCode(*s, "13912345678");
    // The countdown starts with the accepted reply, not with the press, so the test has to wait
    // for it.
    ASSERT_TRUE(pumpUntil([&] { return s->countdown()->isCounting(); }));
    EXPECT_EQ(ui::ProgressHUD::lastStatus(), "验证码已发送");
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(s->countdown()->getcodeText()->text(), "59s");
    s->view()->layoutIfNeeded();
    ui::TestDriver(window_.get()).tap(s->countdown()->getcode().get());  // no touches while counting
    base::RunLoop::main().runUntilIdle();
    // One request for the refused number and one for the accepted; the tap during the countdown
    // added none.
    EXPECT_EQ(sent("sendBindCellPhoneCheckCode").size(), 2u);
    std::vector<std::string> shown;
    // The label already reads 59s, so the first step shows 58s and the 58th shows 1s. The 59th
    // step, after the loop, brings the button's caption back.
    for (int i = 0; i < 58; ++i) {
        advance(1.0);
        shown.push_back(s->countdown()->getcodeText()->text());
    }
    EXPECT_EQ(shown.front(), "58s");
    EXPECT_EQ(shown.back(), "1s");
    advance(1.0);
    EXPECT_EQ(s->countdown()->getcodeText()->text(), "获取验证码");
    EXPECT_FALSE(s->countdown()->isCounting());
    // Further seconds must change nothing, which shows that the ticking has ended.
    advance(5.0);
    EXPECT_EQ(s->countdown()->getcodeText()->text(), "获取验证码");
}

// A list is judged OtherCode with an empty code, so it neither starts the countdown nor has a
// message to show, even when an element inside it carries a zero code.
TEST_F(PhoneTest, AReplyThatIsAListRefusesWithoutAWord) {
    auto s = bindScreen();
    for (const char* body : {R"([{"errorCode":"0"}])", "[]"}) {
        SCOPED_TRACE(body);
        standin::Fault list;
        list.body = body;
        list.times = 1;
        server_->faults().set("sendBindCellPhoneCheckCode", list);
        // Text left from the pass before would spoil the check for an empty status below.
        resetOverlay();
        // Counted before the press so that the wait is for this pass's own reply: the first pass
        // waits for one, the second for two.
        const size_t before = sent("sendBindCellPhoneCheckCode").size();
        askCode(*s, "13912345678");
        ASSERT_TRUE(replied("sendBindCellPhoneCheckCode", before + 1));
        settle();
        EXPECT_EQ(ui::ProgressHUD::lastStatus(), "");
        EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
        EXPECT_FALSE(s->countdown()->isCounting());
    }
    server_->faults().clear();
}

// The account still has its old number. Getting a code for the new one works; the refusal comes at
// the binding step, and the bind screen stays on top.
TEST_F(PhoneTest, BindingANewNumberBeforeTheOldIsConfirmedIsRefusedAloud) {
    signInOnServer("lixiaohong");  // bound to 15866667777
    auto s = bindScreen();
    askCode(*s, "18800001111");
    ASSERT_TRUE(pumpUntil([&] { return s->countdown()->isCounting(); }));
    // The same code and number bind successfully in the change test below, so the refusal here is
    // due to the unconfirmed old number.
    s->TF_VerifyCode()->setText("135790");
    s->SendVerify();
    ASSERT_TRUE(replied("bindCellPhoneCheckCode"));
    settle();
    expectOverlay("请先验证原手机");
    EXPECT_EQ(nav_->topViewController(), s);
}

TEST_F(PhoneTest, ClosingMidCountdownLeavesNoTick) {
    auto s = bindScreen();
    askCode(*s, "13912345678");
    ASSERT_TRUE(pumpUntil([&] { return s->countdown()->isCounting(); }));
    // Held weakly, so the test does not itself keep alive the timer and countdown it expects to
    // go.
    std::weak_ptr<base::Timer> timer = s->countdown()->myTimer();
    std::weak_ptr<CodeCountdown> countdown = s->countdown();
    s->BackToPre();
    // Drops the test's own reference; the countdown could not expire while the screen is still
    // held here.
    s.reset();
    settle();
    EXPECT_TRUE(countdown.expired());
    const auto left = timer.lock();
    // The timer may outlive the countdown for a while, but then it must be invalid.
    EXPECT_TRUE(!left || !left->isValid());
    const size_t pending = base::RunLoop::main().pendingCount();
    // 61 seconds is longer than a whole countdown, so a tick still scheduled would fall due.
    // Pending work may shrink in that time but not grow.
    advance(61);
    EXPECT_LE(base::RunLoop::main().pendingCount(), pending);
}

// Walks the whole change: confirm the old number on one screen, bind the new one on the next, and
// end on the information screen with the new number loaded.
TEST_F(PhoneTest, ChangeConfirmsTheOldNumberThenBindsTheNewAndReturnsToTheInformation) {
    signInOnServer("lixiaohong");
    auto info = push(std::make_shared<PersonalInfoViewController>());
    // The number arrives asynchronously and has to be there before BandingPhone is called.
    ASSERT_TRUE(pumpUntil([&] { return info->BandPhone().has_value(); }));
    info->BandingPhone();
    settle();
    auto change = std::dynamic_pointer_cast<ChangePhoneViewController>(nav_->topViewController());
    ASSERT_NE(change, nullptr);
    change->countdown()->getcode()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(pumpUntil([&] { return change->countdown()->isCounting(); }));
    // The code for unbinding must go to the number the account has now, not to a newly typed one.
    EXPECT_EQ(sent("sendUnbindCellPhoneCheckCode").back().param("phone"), "15866667777");
    // A wrong code is refused in the server's words and the screen stays.
    change->TF_Code()->setText("000000");
    change->SendNext();
    ASSERT_TRUE(replied("checkUnbindCellPhoneCheckCode"));
    settle();
    expectOverlay("验证码错误");
    EXPECT_EQ(nav_->topViewController(), change);
    change->TF_Code()->setText("135790");
    change->SendNext();
    ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController()->className() == "BandPhoneViewController"; }));
    settle();
    // The verdict stays over the bind screen until it goes by itself.
    expectOverlay("验证通过");
    // Waits one second past the time the overlay grants this text, so it must have hidden itself.
    advance(ui::ProgressHUD::displayDuration("验证通过") + 1);
    EXPECT_FALSE(ui::ProgressHUD::isVisible());

    auto bind = std::static_pointer_cast<BandPhoneViewController>(nav_->topViewController());
    bind->TF_newPhone()->setText("18800001111");
    bind->countdown()->getcode()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(pumpUntil([&] { return bind->countdown()->isCounting(); }));
    bind->TF_VerifyCode()->setText("135790");
    bind->SendVerify();
    // The return must land on the very information screen pushed at the start, not on the change
    // screen or a new copy.
    ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == info; }));
    EXPECT_EQ(ui::ProgressHUD::lastStatus(), "绑定成功");
    ASSERT_TRUE(pumpUntil([&] { return info->BandPhone() == "18800001111"; }));
    // The root and the information screen remain, so nothing of the change is left above them.
    EXPECT_EQ(nav_->viewControllers().size(), 2u);
}

}  // namespace
}  // namespace account
