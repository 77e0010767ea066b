/*
 * Drives the sign-in screen through the fixture's app shell, mostly against a test server whose
 * replies can be held, cut or replaced, and checks what a sign-in leaves behind: session,
 * defaults, keychain, store, notifications and navigation stack. Where stored data matters, a test
 * seeds it before the screen is built, because the automatic sign-in reads it on loading. Network
 * results arrive on the main queue, so a test pumps until a visible effect appears and then
 * asserts. Two tests bypass the network, calling the reply handler directly or loading a bare
 * screen.
 */
#include "app/LoginPageViewController.h"

#include "app/testing/AppTestSupport.h"
#include "frame/DataBase.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Keyboard.h"

namespace app {
namespace {

using testing::AppTest;
using LoginTest = AppTest;

TEST_F(LoginTest, FirstLaunchShowsTheCoverAndEmptyFieldsAndSendsNothing) {
    launchHome();
    auto login = loginScreen();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(nav_->isNavigationBarHidden());
    EXPECT_EQ(login->TF_account()->text(), "");
    EXPECT_EQ(login->TF_password()->text(), "");
    EXPECT_TRUE(login->Bth_RemPassword()->isSelected());
    EXPECT_EQ(login->PreView()->frame().y(), 0);
    EXPECT_EQ(login->requestCount(), 0);

    // The cover's bar slides it up so only the bar stays, and back down.
    login->EnterLoginView();
    // The slide is animated, so the clock has to move before the resting frame is read.
    advance();
    EXPECT_LT(login->PreView()->frame().y(), 0);
    // Measured in window coordinates because the bar moves with the cover: a bar 400 points down
    // the cover would reach the top edge with the cover at -400. The tolerance absorbs rounding in
    // the conversion.
    EXPECT_NEAR(login->PreBut()->convertRectToView(login->PreBut()->bounds(), nullptr).y(), 0, 1e-6);
    login->EnterLoginView();
    advance();
    EXPECT_EQ(login->PreView()->frame().y(), 0);
}

TEST_F(LoginTest, RememberedAccountAndPasswordSignInByThemselves) {
    remember("zhangxiaoming", "123456");
    std::vector<std::string> posted;
    // Both observers append to one vector, so the comparison below proves the order of the two
    // posts and that neither comes twice.
    auto a = base::NotificationCenter::shared().observe("__loginSuccess_not", nullptr,
                                                        [&](const base::Notification& n) { posted.push_back(n.name); });
    auto b = base::NotificationCenter::shared().observe("refreshpic", nullptr,
                                                        [&](const base::Notification& n) { posted.push_back(n.name); });
    launchHome();
    ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == home_; }));
    EXPECT_EQ(posted, (std::vector<std::string>{"__loginSuccess_not", "refreshpic"}));
    const frame::HelperRecord session = frame::Session::current().parent().snapshot();
    EXPECT_EQ(session.userId, "20001");
    EXPECT_EQ(session.userName, "张小明");
    EXPECT_EQ(session.account, "zhangxiaoming");
    EXPECT_FALSE(frame::Session::current().parent().token().empty());
    EXPECT_EQ(base::Keychain::shared().get("password"), "123456");
    // The password stays in the keychain only.
    EXPECT_EQ(base::UserDefaults::standard().file().string().find("123456"), std::string::npos);
    // The check before this one covers the file's path, this one its contents; a file that does
    // not exist counts as empty text.
    EXPECT_EQ(base::readFile(base::UserDefaults::standard().file()).value_or("").find("123456"), std::string::npos);
    // The account's store was opened with the sign-in record, without the token.
    const frame::Row row = frame::DataBase::sharedDataBase().selectTable("UserInfo", frame::HelperRecord::classInfo(),
                                                                         "userId", std::string("20001"));
    // A count of zero means the column is absent from the row, not merely blank.
    EXPECT_EQ(row.count("tokenId"), 0u);
    EXPECT_EQ(row.at("account"), "zhangxiaoming");
}

// The sign-in asked for last stands. A tap on 登录 cancels his automatic sign-in still
// in flight, so his late answer signs nobody in; and her own sign-in is not cut by a
// session's end that is not hers (the one without a parent ends as she waits).
TEST_F(LoginTest, TheSignInAskedForLastStands) {
    // The long delay parks the request at the server until releaseHeld, so the test sets the order
    // of events and does not sit out the 120 seconds. With times at 1 the fault is used up by one
    // request, which is why it is set again for the second.
    standin::Fault hold;
    hold.delaySeconds = 120;
    hold.times = 1;
    server_->faults().set("iosLogin", hold);
    remember("zhangxiaoming", "123456");
    launchHome();
    auto login = loginScreen();
    ASSERT_NE(login, nullptr);
    // His request must have reached the server before she taps; otherwise there would be no
    // sign-in in flight to supersede.
    ASSERT_TRUE(server_->faults().waitUntilHeld(1, 10));

    server_->faults().set("iosLogin", hold);  // hers is held too, behind his
    login->TF_account()->setText("lixiaohong");
    login->TF_password()->setText("654321");
    login->AffirmLogin();
    ASSERT_TRUE(server_->faults().waitUntilHeld(2, 10));
    frame::Session::signOut();
    server_->faults().releaseHeld();
    ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == home_; }));
    // Arriving home proves only that one sign-in finished. Waiting for the client to fall idle
    // gives his released answer its chance to do harm before the session is checked.
    ASSERT_TRUE(pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; }));
    settle();
    EXPECT_EQ(frame::Session::current().parent().userId(), "20002");
    EXPECT_EQ(base::UserDefaults::standard().string("account"), "lixiaohong");
    // One request from the automatic sign-in and one from the tap.
    EXPECT_EQ(login->requestCount(), 2);
}

TEST_F(LoginTest, RememberedDataThatIsNotCompleteSignsNobodyIn) {
    struct Case {
        std::optional<std::string> account, password;
        std::string shownAccount;
    } cases[] = {
        {"zhangxiaoming", "", "zhangxiaoming"},
        {"", "123456", ""},
        {std::nullopt, "123456", ""},
    };
    // An absent account removes the key while an empty one is stored as such, so both forms are
    // tried. Both settings are rewritten in every round, leaving nothing over from the round
    // before.
    for (const auto& c : cases) {
        if (c.account)
            base::UserDefaults::standard().set("account", *c.account);
        else
            base::UserDefaults::standard().remove("account");
        base::Keychain::shared().set("password", c.password.value_or(""));
        auto login = std::make_shared<LoginPageViewController>();
        // Asking for the view loads it, which is the moment an automatic sign-in would be sent; no
        // navigation stack is needed.
        login->view();
        EXPECT_EQ(login->requestCount(), 0);
        EXPECT_EQ(login->TF_account()->text(), c.shownAccount);
        EXPECT_EQ(login->TF_password()->text(), "");
        EXPECT_TRUE(login->Bth_RemPassword()->isSelected());
    }
}

TEST_F(LoginTest, EmptyFieldsAreRefusedWithoutARequest) {
    launchHome();
    auto login = loginScreen();
    // The password stays empty, so one missing field is enough for the refusal.
    login->TF_account()->setText("zhangxiaoming");
    login->AffirmLogin();
    EXPECT_EQ(ui::ProgressHUD::lastStatus(), "账号和密码不能为空");
    EXPECT_EQ(login->requestCount(), 0);
}

TEST_F(LoginTest, RefusedSignInShowsTheMessageShakesAndKeepsEverything) {
    // An empty password fills in the account without starting an automatic sign-in, so the tap
    // below sends the first request.
    remember("zhangxiaoming", "");
    launchHome();
    auto login = loginScreen();
    login->TF_password()->setText("wrong");
    login->AffirmLogin();
    ASSERT_TRUE(pumpUntil([&] { return ui::ProgressHUD::isVisible(); }));
    EXPECT_EQ(ui::ProgressHUD::kind(), ui::ProgressHUD::Kind::Error);
    EXPECT_FALSE(ui::ProgressHUD::status().empty());
    // Read before the clock moves on, while the fields are still displaced.
    EXPECT_FALSE(login->TF_account()->transform().isIdentity());  // shaking
    EXPECT_FALSE(login->TF_password()->transform().isIdentity());
    // The shake takes five steps of 0.1 s, 0.5 s in all, so 0.6 s is past its end.
    advance(0.6);
    EXPECT_TRUE(login->TF_account()->transform().isIdentity());
    EXPECT_EQ(nav_->topViewController(), login);
    EXPECT_EQ(login->TF_password()->text(), "wrong");
    EXPECT_FALSE(frame::Session::current().parent().userId().has_value());
    EXPECT_EQ(base::Keychain::shared().get("password").value_or(""), "");
}

TEST_F(LoginTest, ReplyCodesDecideSuccess) {
    launchHome();
    auto login = loginScreen();
    // Covers a refusing code as text, no code, a reply that is not an object, and a refusing code
    // as a number. The last entry must stay without a message, since the check after the loop
    // reads the status it leaves.
    const base::Json refusals[] = {
        {{"resultCode", "0"}, {"msg", "密码错误"}}, {{"msg", "x"}}, base::Json::array(), {{"resultCode", 0}}};
    for (const auto& reply : refusals) {
        login->loginReply(reply, "a", "b");
        EXPECT_FALSE(frame::Session::current().parent().userId().has_value()) << reply;
        EXPECT_EQ(nav_->topViewController(), login);
    }
    EXPECT_EQ(ui::ProgressHUD::lastStatus(), "");  // no "msg": an empty error, still shaken
    // The success code is accepted both as text and as a number.
    for (const base::Json& code : {base::Json("1"), base::Json(1)}) {
        // A success returns to the home screen, so the second round needs the login screen on the
        // stack again.
        nav_->pushViewController(login, false);
        login->loginReply({{"resultCode", code}, {"userId", 7}, {"userName", "小明"}}, "acc", "pw");
        EXPECT_EQ(frame::Session::current().parent().userId(), "7");             // a number is taken as its text
        EXPECT_FALSE(frame::Session::current().parent().tokenId().has_value());  // no token: still a success
        settle();
        EXPECT_EQ(nav_->topViewController(), home_);
        // Without this the second round's user id check could pass on the session left by the
        // first.
        frame::Session::signOut();
    }
}

TEST_F(LoginTest, TransportFailureReportsAndPostsLoginFailed) {
    remember("zhangxiaoming", "");
    launchHome();
    auto login = loginScreen();
    int failed = 0;
    auto token = base::NotificationCenter::shared().observe("__loginFailed_not", nullptr,
                                                            [&](const base::Notification&) { ++failed; });
    standin::Fault cut;
    // Closing the connection gives no reply at all, so the outcome goes through loginFailed, which
    // posts the notification, and not through loginReply.
    cut.closeConnection = true;
    server_->faults().set("iosLogin", cut);
    login->TF_password()->setText("123456");
    login->AffirmLogin();
    ASSERT_TRUE(pumpUntil([&] { return failed == 1; }));
    EXPECT_EQ(ui::ProgressHUD::kind(), ui::ProgressHUD::Kind::Error);
    EXPECT_FALSE(login->TF_account()->transform().isIdentity());
    EXPECT_EQ(base::UserDefaults::standard().string("account"), "zhangxiaoming");
}

TEST_F(LoginTest, ATwoHundredReplyThatIsNotAnObjectIsARefusalWithoutMessage) {
    remember("zhangxiaoming", "");
    launchHome();
    auto login = loginScreen();
    int failed = 0;
    auto token = base::NotificationCenter::shared().observe("__loginFailed_not", nullptr,
                                                            [&](const base::Notification&) { ++failed; });
    // Text that is not JSON, an array, a bare string, a truncated object and 20000 nested arrays;
    // the last would strain a parser that recurses without a depth limit. All five must end as the
    // same refusal.
    const std::string bodies[] = {"<html>busy</html>", "[1,2]", "\"ok\"",
                                  "{\"resultCode\":", std::string(20000, '[') + std::string(20000, ']')};
    for (const auto& body : bodies) {
        // Keeps a failure message short; the nested body alone is 40000 characters.
        const std::string shown = body.substr(0, 20);
        // An error still showing from the previous body would satisfy the wait below before the
        // new reply arrived.
        ui::ProgressHUD::dismiss();
        standin::Fault fault;
        fault.body = body;
        fault.times = 1;
        server_->faults().set("iosLogin", fault);
        login->TF_password()->setText("123456");
        login->AffirmLogin();
        ASSERT_TRUE(pumpUntil([&] { return ui::ProgressHUD::isVisible(); })) << shown;
        EXPECT_EQ(ui::ProgressHUD::kind(), ui::ProgressHUD::Kind::Error) << shown;
        EXPECT_EQ(ui::ProgressHUD::lastStatus(), "") << shown;
        EXPECT_FALSE(login->TF_account()->transform().isIdentity()) << shown;
        EXPECT_FALSE(frame::Session::current().parent().userId().has_value()) << shown;
        EXPECT_EQ(nav_->topViewController(), login) << shown;
        // Lets the 0.5 s shake finish, so a displaced field in the next round can only come from
        // that round's refusal.
        advance(0.6);
    }
    // A reply did arrive each time, so none of the bodies may be reported as a transport failure.
    EXPECT_EQ(failed, 0);
}

TEST_F(LoginTest, TheKeyboardGoesDownWhenTheHomeScreenReturns) {
    launchHome();
    auto login = loginScreen();
    login->TF_account()->setText("zhangxiaoming");
    // Focus has to come before the text: the other way round the password would be wiped and the
    // sign-in refused as empty.
    ASSERT_TRUE(login->TF_password()->becomeFirstResponder());  // clears the field
    login->TF_password()->setText("123456");
    ASSERT_TRUE(ui::Keyboard::shared().isVisible());
    login->AffirmLogin();
    ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == home_; }));
    settle();
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_FALSE(login->TF_password()->isFirstResponder());
}

TEST_F(LoginTest, SigningInWithTheToggleOffForgetsThePassword) {
    remember("zhangxiaoming", "old-password");
    // Blanking the stored password keeps the account remembered but stops the automatic sign-in,
    // leaving time to turn the toggle off before a request goes out.
    base::Keychain::shared().set("password", "");
    launchHome();
    auto login = loginScreen();
    // The toggle starts selected, so a single call switches it off.
    login->AffirmRem(*login->Bth_RemPassword());
    EXPECT_FALSE(login->Bth_RemPassword()->isSelected());
    signInThroughForm("zhangxiaoming", "123456");
    EXPECT_EQ(base::Keychain::shared().get("password").value_or(""), "");
    EXPECT_EQ(base::UserDefaults::standard().string("account"), "zhangxiaoming");
    // So the next start does not sign in by itself.
    auto next = std::make_shared<LoginPageViewController>();
    // A fresh screen stands for the next start: it finds the account but no password, so it fills
    // in the one field and sends nothing.
    next->view();
    EXPECT_EQ(next->requestCount(), 0);
    EXPECT_EQ(next->TF_account()->text(), "zhangxiaoming");
}

}  // namespace
}  // namespace app
