/*
 * Fills the password screen through simulated typing, submits it and checks the alerts, the
 * overlays and the request that reaches the test server. The cases cover input stopped before
 * sending, the verdicts a server may give, and a password made of characters that form encoding
 * reserves.
 */
#include "account/ChangePasswordViewController.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTestSupport.h"

namespace account {
namespace {

class PasswordTest : public testing::AccountTest {
protected:
    std::shared_ptr<ChangePasswordViewController> screen() {
        return push(std::make_shared<ChangePasswordViewController>());
    }
    // Types into each field as the parent does: begin editing (which clears it), type,
    // end editing.
    void fill(ChangePasswordViewController& s, const std::string& cur, const std::string& new1,
              const std::string& new2) {
        ui::TestDriver driver(window_.get());
        // Submitting reads the text stored when editing ends, so a field has to gain and lose
        // focus. An empty entry does so too, which wipes what an earlier case typed there.
        for (auto [field, text] :
             {std::pair{s.TF_curPassword(), cur}, {s.TF_newPassword(), new1}, {s.TF_confPassword(), new2}}) {
            field->becomeFirstResponder();
            if (!text.empty()) driver.type(text);
            field->resignFirstResponder();
        }
    }
};

TEST_F(PasswordTest, MissingOrDifferingPasswordsAreAlertsAndNothingIsSent) {
    // The second and third cases leave out one new password each, so either gap must raise the
    // same alert.
    struct Case {
        const char *cur, *new1, *new2, *message;
    } cases[] = {{"", "", "", "当前密码不能为空"},
                 {"123456", "abc", "", "密码不能为空"},
                 {"123456", "", "abc", "密码不能为空"},
                 {"123456", "abc", "abd", "密码与设定密码不一致"}};
    auto s = screen();
    for (const auto& c : cases) {
        fill(*s, c.cur, c.new1, c.new2);
        s->SendOk();
        EXPECT_EQ(alertText(), std::string("提示|") + c.message) << c.message;
        // The alert is closed before the next case, so that alertText() can't read a message left
        // from this one.
        EXPECT_TRUE(ui::AlertView::pressButton("是"));
        EXPECT_EQ(ui::AlertView::topAlert(), nullptr);
    }
    settle();
    EXPECT_TRUE(sent("changePwd").empty());
}

TEST_F(PasswordTest, TheVerdictDecidesAndAReplyWithoutOneChangesNothing) {
    // Verdicts come as strings and as numbers, and both must be understood. Only the last case,
    // verdict 0, closes the screen. An unknown verdict of 7 and a missing one show nothing.
    struct Case {
        const char* body;
        const char* overlay;  // "" = none
        bool closes;
    } cases[] = {{R"({"errorCode":"0","changePwdResult":"1"})", "原密码错误", false},
                 {R"({"errorCode":0,"changePwdResult":2})", "新密码不一致", false},
                 {R"({"errorCode":"0"})", "", false},
                 {R"({"errorCode":"0","changePwdResult":"7"})", "", false},
                 {R"({"errorCode":"10001"})", "服务器异常", false},
                 {"not json", "", false},
                 {R"({"errorCode":"0","changePwdResult":"0"})", "修改成功", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto s = screen();
        fill(*s, "123456", "n", "n");
        // Clears the last overlay text, since some cases expect none and would otherwise see the
        // message of the case before.
        resetOverlay();
        standin::Fault fault;
        fault.body = c.body;
        server_->faults().set("changePwd", fault);
        const size_t before = sent("changePwd").size();
        s->SendOk();
        ASSERT_TRUE(replied("changePwd", before + 1));
        settle();
        EXPECT_EQ(ui::ProgressHUD::lastStatus(), c.overlay);
        EXPECT_EQ(nav_->topViewController() != s, c.closes);
        // A screen that stayed open is popped here, so the next case starts from the same stack as
        // this one.
        if (!c.closes) nav_->popViewController(false);
        settle();
    }
    server_->faults().clear();
}

TEST_F(PasswordTest, APasswordOfReservedCharactersTravelsInTheBodyAndSignsIn) {
    // In a form body a raw '+' reads as a space, '&' and '=' split fields and '%' starts an
    // escape, so a missed encoding would change this value.
    const std::string odd = "a+b&c=d#e%f";
    auto s = screen();
    fill(*s, "123456", odd, odd);
    s->SendOk();
    ASSERT_TRUE(replied("changePwd"));
    settle();
    EXPECT_EQ(ui::ProgressHUD::lastStatus(), "修改成功");
    const auto request = sent("changePwd").back();
    EXPECT_EQ(request.method, "POST");
    for (const auto& [key, value] : request.query) EXPECT_TRUE(key != "oldPwd" && key != "newPwd1") << key;
    // Gives an empty string for an absent key, which can't equal the values expected below.
    const auto form = [&](const char* key) {
        for (const auto& [k, v] : request.form)
            if (k == key) return v;
        return std::string();
    };
    EXPECT_EQ(form("oldPwd"), "123456");
    EXPECT_EQ(form("newPwd1"), odd);
    EXPECT_EQ(form("newPwd2"), odd);
    // Compares the account's stored password, which shows that the change took effect with its
    // characters intact.
    EXPECT_EQ(base::stringOrEmpty(*server_->data().find("accounts", "account", "zhangxiaoming"), "password"), odd);
}

}  // namespace
}  // namespace account
