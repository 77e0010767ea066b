// Two parents share a phone on a slow link: his password is remembered, so the login
// screen signs him in by itself, and before that sign-in is answered she types her
// own account and taps 登录. His answer comes first, hers after. Hers is the sign-in
// asked for last, and it stands: his late answer is dropped, she gets her home, her
// chat and her class, and it is still hers long after. Walked him first and her first, once after the signed-in-elsewhere
// alert's 是 and once as the application starts; over real sockets to the stand-ins.
#include <gtest/gtest.h>

#include <string>

#include "frame/Helper.h"
#include "tests/AppWorldFixture.h"

namespace last_sign_in {
namespace {

struct Parent {
    const char* account;
    const char* password;
    const char* userId;
    const char* classId;
};
constexpr Parent kHim{"zhangxiaoming", "123456", "20001", "101"};
constexpr Parent kHer{"lixiaohong", "654321", "20002", "201"};

class LastSignInRoadTest : public AppWorldTest {
protected:
    // The login requests the application server has had.
    size_t signInsAsked() const {
        size_t n = 0;
        for (const auto& r : app_->requestLog()) n += r.command == "iosLogin";
        return n;
    }
    bool loadedAs(const Parent& parent) {
        return parent.userId == std::string(kHim.userId) ? hisSessionLoaded() : herSessionLoaded();
    }
    void expectOnly(const Parent& parent) {
        EXPECT_EQ(frame::Session::current().parent().userId(), parent.userId);
        EXPECT_TRUE(chatConnectedAs(parent.userId)) << chatUser();
        EXPECT_EQ(linkedUsers(), (Strings{parent.userId}));
        EXPECT_EQ(frame::Session::current().classes().SelClassId(), parent.classId);
        EXPECT_EQ(base::UserDefaults::standard().string(frame::defaultsKey::kAccount), parent.account);
    }
};

TEST_F(LastSignInRoadTest, HerTapOnLoginWinsOverHisAutomaticSignInAnsweredLate) {
    enum class Road { AfterYes, AtStart };
    struct Case {
        const char* what;
        Parent remembered, taps;
        Road road;
    };
    const Case cases[] = {
        {"him first, after 是", kHim, kHer, Road::AfterYes},
        {"her first, after 是", kHer, kHim, Road::AfterYes},
        {"him first, at the start", kHim, kHer, Road::AtStart},
        {"her first, at the start", kHer, kHim, Road::AtStart},
    };
    app_->keepRequestLog(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app_->faults().clear();
        // The first parent signs in and his password is remembered.
        ASSERT_NO_FATAL_FAILURE(signIn(c.remembered.account, c.remembered.password, true));
        ASSERT_TRUE(pumpUntil([&] { return loadedAs(c.remembered); })) << chatUser();

        size_t asked = signInsAsked();
        if (c.road == Road::AfterYes) {
            // His account signs in elsewhere; the alert's 是 brings the login screen,
            // which sends his automatic sign-in, held back by the slow link.
            ASSERT_FALSE(sessionOf(c.remembered.account, c.remembered.password).empty());
            asked = signInsAsked();
            holdFirstReplies({"iosLogin"});
            homeScreen_->GetCamList();
            ASSERT_TRUE(pumpUntil([] {
                auto top = ui::AlertView::topAlert();
                return top && top->message() == "您的账号在其他终端登录,您已下线,是否重新登录！";
            }));
            ASSERT_TRUE(ui::AlertView::pressButton("是"));
            base::RunLoop::main().runUntilIdle();
        } else {
            holdFirstReplies({"iosLogin"});
            ASSERT_NO_FATAL_FAILURE(startAgain());
        }
        ASSERT_TRUE(pumpUntil([&] { return app_->faults().heldCount() == 1; }));
        EXPECT_EQ(signInsAsked(), asked + 1);
        EXPECT_FALSE(ui::ProgressHUD::isVisible()) << ui::ProgressHUD::status();

        // She types her own account and taps 登录 before his is answered; then his
        // answer comes, while hers is still on its way, and hers after it.
        holdFirstReplies({"iosLogin"});
        auto login = std::dynamic_pointer_cast<app::LoginPageViewController>(nav_->topViewController());
        ASSERT_NE(login, nullptr);
        login->TF_account()->setText(c.taps.account);
        login->TF_password()->setText(c.taps.password);
        login->AffirmLogin();
        ASSERT_TRUE(pumpUntil([&] { return app_->faults().heldCount() == 2; }));
        app_->faults().releaseFirstHeld();
        ASSERT_TRUE(pumpUntil([&] { return app_->faults().heldCount() == 1; }));
        // His answer has gone out: whatever it could do is done by the time the loop has
        // run a moment.
        base::RunLoop::main().runUntil([&] { return nav_->topViewController() == homeScreen_; }, 1.0);
        EXPECT_NE(nav_->topViewController(), homeScreen_) << "his late answer signed him in";
        app_->faults().releaseHeld();
        ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == homeScreen_ && loadedAs(c.taps); }))
            << chatUser();
        ASSERT_TRUE(pumpUntil([&] { return app_->faults().heldCount() == 0; }));
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(1.0);
        chooseFirstClass();
        base::RunLoop::main().advance(25);
        ASSERT_TRUE(pumpUntil([&] { return net::HttpClient::shared().activeCount() == 0; }));
        base::RunLoop::main().runUntilIdle();
        EXPECT_EQ(nav_->topViewController(), homeScreen_);
        expectOnly(c.taps);
        ASSERT_NO_FATAL_FAILURE(signOut());
    }
}

}  // namespace
}  // namespace last_sign_in
