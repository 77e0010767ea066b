// The account road through the application against the stand-in application server
// over loopback: change the password and sign in with the new one, bind a phone
// with the code the server "sends", upload a portrait and see it on the home
// screen, and clear the cache.
#include <gtest/gtest.h>

#include "account/BandPhoneViewController.h"
#include "account/ChangePasswordViewController.h"
#include "account/PersonalInfoViewController.h"
#include "account/SettingViewController.h"
#include "app/testing/AppTestSupport.h"
#include "frame/DataBase.h"
#include "frame/StringHelper.h"
#include "homework/AsmMode.h"

namespace {

using namespace app;

class AccountRoadTest : public app::testing::AppTest {
protected:
    void signIn(const std::string& password) {
        remember("zhangxiaoming", password);
        kit_->scriptConnectSuccess("20001");
        launchHome();
        ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == home_; }));
        ASSERT_TRUE(pumpUntil([&] { return home_->view()->isUserInteractionEnabled(); }));
        settle();
    }
    std::shared_ptr<account::SettingViewController> centre() {
        home_->EnterPersonalCenter();
        settle();
        return std::dynamic_pointer_cast<account::SettingViewController>(nav_->topViewController());
    }
    template <class Screen>
    std::shared_ptr<Screen> top() {
        return std::dynamic_pointer_cast<Screen>(nav_->topViewController());
    }
    void typeInto(ui::TextField& field, const std::string& text) {
        field.becomeFirstResponder();
        ui::TestDriver(window_.get()).type(text);
        field.resignFirstResponder();
    }
};

TEST_F(AccountRoadTest, PasswordPhonePortraitAndCache) {
    signIn("123456");
    const std::string odd = "n+1&x=#%";

    // The password, then a sign-in with the new one through the login form.
    auto c = centre();
    ASSERT_NE(c, nullptr);
    c->ChangePassword();
    settle();
    auto password = top<account::ChangePasswordViewController>();
    ASSERT_NE(password, nullptr);
    typeInto(*password->TF_curPassword(), "123456");
    typeInto(*password->TF_newPassword(), odd);
    typeInto(*password->TF_confPassword(), odd);
    password->SendOk();
    ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == c; }));
    EXPECT_EQ(ui::ProgressHUD::lastStatus(), "修改成功");
    c->didSelectRowAtIndexPath(*c->STableView(), {0, 4});  // log out
    settle();
    ASSERT_NE(loginScreen(), nullptr);
    signInThroughForm("zhangxiaoming", odd);
    EXPECT_EQ(frame::Session::current().parent().userId(), "20001");

    // A phone, bound with the code sent to it.
    c = centre();
    c->ShowSelfInfo();
    settle();
    auto info = top<account::PersonalInfoViewController>();
    ASSERT_TRUE(pumpUntil([&] { return info->PesonalInf().size() == 12; }));
    EXPECT_EQ(info->PesonalInf()[2]->Content, "未绑定");
    info->BandingPhone();
    settle();
    auto bind = top<account::BandPhoneViewController>();
    ASSERT_NE(bind, nullptr);
    bind->TF_newPhone()->setText("13912345678");
    bind->getVerifyCode();
    ASSERT_TRUE(pumpUntil([&] { return bind->countdown()->isCounting(); }));
    bind->TF_VerifyCode()->setText("246810");
    bind->SendVerify();
    ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == info; }));
    ASSERT_TRUE(
        pumpUntil([&] { return info->PesonalInf().size() == 12 && info->PesonalInf()[2]->Content == "13912345678"; }));

    // A portrait, shown on the home screen once it is back.
    const auto picture = gfx::Image::colorImage(gfx::Color::fromRGB(20, 120, 220), {90, 90});
    info->UpLoadImage(picture);
    // The upload's own answer, not only a hidden overlay: the teacher list asked for
    // after the sign-in hides the overlay too when its answer comes late.
    const auto uploaded = [] {
        return frame::Session::current().parent().thumbPortraitUrl().value_or("").find("/standin/portraits/u20001-") !=
               std::string::npos;
    };
    // Under load the upload can take longer than the usual five seconds.
    ASSERT_TRUE(pumpUntil([&] { return uploaded() && !ui::ProgressHUD::isVisible(); }, 20.0))
        << ui::ProgressHUD::lastStatus();
    const std::string thumb = frame::Session::current().parent().thumbPortraitUrl().value_or("");
    EXPECT_EQ(kit_->cachedUserInfo("20001")->portraitUri, frame::Session::current().parent().portraitUrl());
    nav_->popToRootViewController(false);
    settle();
    ASSERT_TRUE(pumpUntil([&] {
        auto shown = home_->PicView()->image();
        return shown && shown->pixelWidth() == picture->pixelWidth() && shown != gfx::Image::named("Btn_Person.png");
    }));

    // The cache, cleared: the store starts again with the session's row.
    std::filesystem::create_directories(frame::StringHelper::getTaskBookPath(frame::Session::current().parent()));
    c = centre();
    c->ClearCaches();
    EXPECT_FALSE(std::filesystem::exists(frame::StringHelper::getTaskBookPath(frame::Session::current().parent())));
    auto& db = frame::DataBase::sharedDataBase();
    const auto rows = db.selectAllItemInTable("UserInfo", frame::HelperRecord::classInfo());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("thumbPortraitUrl"), thumb);
    EXPECT_FALSE(rows[0].count("tokenId"));
    EXPECT_TRUE(db.selectAllItemInTable("Status", homework::AsmMode::classInfo()).empty());
}

}  // namespace
