/*
 * Drives the personal information screen against the test server, then checks the editor's row
 * cell on its own. The screen tests push the screen on nav_, let pumpUntil or settle run the
 * pending work, and compare what the screen shows with server_'s records or with the requests that
 * sent() returns. The session is shared state: signing in with another account or changing its
 * token has to come before the push, because the screen loads with the session it finds.
 */
#include "account/PersonalInfoViewController.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTestSupport.h"
#include "account/BandPhoneViewController.h"
#include "account/ChangePhoneViewController.h"
#include "account/EditInfViewController.h"
#include "account/StuInTableViewCell.h"
#include "platform/base/Config.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/TestDriver.h"

namespace account {
namespace {

// Fixture for the screen tests. It swaps the process-wide photo library around the base fixture,
// so the steps in SetUp and TearDown mirror each other.
class PersonalInfoTest : public testing::AccountTest {
protected:
    // The portrait's picker shows the generated sample album, not the machine's pictures.
    void SetUp() override {
        // The setting goes in before the reset, so a library made from here on finds "sample".
        // Both come before the base SetUp, which may then build on them.
        base::Config::shared().set("photoLibrary", "sample");
        media::PhotoLibrary::resetShared();
        AccountTest::SetUp();
    }
    void TearDown() override {
        // The base fixture goes first, while the sample library is still in place. Setting and
        // library are shared by the whole process, so they are put back for the tests that follow.
        AccountTest::TearDown();
        base::Config::shared().set("photoLibrary", "");
        media::PhotoLibrary::resetShared();
    }
    // Pushes a new screen and waits until its twelve rows are there, so a test can index
    // PesonalInf() at once. The check is an EXPECT because gtest's ASSERT macros cannot be used in
    // a function that returns a value; a timeout is recorded and the screen is still returned.
    std::shared_ptr<PersonalInfoViewController> shown() {
        auto info = push(std::make_shared<PersonalInfoViewController>());
        EXPECT_TRUE(pumpUntil([&] { return info->PesonalInf().size() == 12; }));
        return info;
    }
};

TEST_F(PersonalInfoTest, NoBoundPhoneOpensBindingAndABoundOneOpensTheChangeWithIt) {
    auto info = shown();
    EXPECT_EQ(info->PesonalInf()[2]->Content, "未绑定");
    EXPECT_EQ(info->PesonalInf()[1]->Content, "张小明");
    // The sample birthday, a date some years before the run.
    const auto birthDay = server_->data().find("accounts", "account", "zhangxiaoming")->at("birthDay");
    // The expected text is worked out from the server's own record and clock helper, so it holds
    // whatever day the sample data falls on.
    EXPECT_EQ(info->PesonalInf()[4]->Content, server_->times().formatted(birthDay, "yyyy-MM-dd"));
    // Row 2 is the phone. With no number bound, the tap must lead to the binding screen and not to
    // the change screen.
    info->didSelectRowAtIndexPath(*info->PITableView(), {0, 2});
    settle();
    EXPECT_EQ(nav_->topViewController()->className(), "BandPhoneViewController");
    nav_->popToRootViewController(false);

    // The first screen was filled for the other account, so a second one is pushed after this
    // sign-in.
    signInOnServer("lixiaohong");
    info = shown();
    EXPECT_EQ(info->BandPhone(), "15866667777");
    info->didSelectRowAtIndexPath(*info->PITableView(), {0, 2});
    settle();
    auto change = std::dynamic_pointer_cast<ChangePhoneViewController>(nav_->topViewController());
    // An ASSERT, because the lines below dereference the cast's result.
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->PhoneNUM(), "15866667777");
    // The old number is shown as the placeholder of a disabled field: it can be read but not typed
    // over.
    EXPECT_EQ(change->TF_Phone()->placeholder(), "15866667777");
    EXPECT_FALSE(change->TF_Phone()->isEnabled());

    // The editor gets the data of the last reply.
    nav_->popViewController(false);
    info->Editinf();
    settle();
    auto editor = std::dynamic_pointer_cast<EditInfViewController>(nav_->topViewController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->InfArr()[0]->Content, "15866667777");
}

TEST_F(PersonalInfoTest, SignedInElsewhereOffersTheSignInAgain) {
    signInOnServer("zhangxiaoming");
    // Only the session's token is changed, not the server's, and it happens before the push so
    // that the screen's first request already carries the stale one.
    frame::Session::current().updateParent([](frame::HelperRecord& parent) { parent.tokenId = "stale"; });
    auto info = push(std::make_shared<PersonalInfoViewController>());
    ASSERT_TRUE(pumpUntil([] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(alertText(), "提示|您的账号在其他终端登录,您已下线,是否重新登录！");
    // The refused reply must leave no rows behind.
    EXPECT_TRUE(info->PesonalInf().empty());
}

TEST_F(PersonalInfoTest, ThePortraitGoesUpAsPngUnderTheJpegNameAndReachesTheSession) {
    auto info = shown();
    int refreshes = 0;
    auto token = base::NotificationCenter::shared().observe("refreshpic", nullptr,
                                                            [&](const base::Notification&) { ++refreshes; });
    info->UpLoadImage(gfx::Image::colorImage(gfx::Color::fromRGB(10, 200, 30), {64, 64}));
    // Read before anything is pumped, so UpLoadImage has to set this status itself and not wait
    // for the reply.
    EXPECT_EQ(ui::ProgressHUD::status(), "正在上传头像");
    ASSERT_TRUE(pumpUntil([&] { return refreshes == 1; }));
    // The refresh has been posted by now, so the request is known to have been sent and back() has
    // an element to return.
    const auto upload = sent("submitPortraitFile").back();
    EXPECT_EQ(upload.param("useUploadFile"), "1");
    ASSERT_EQ(upload.files.size(), 1u);
    EXPECT_EQ(upload.files[0].name, "uploadFile");
    EXPECT_EQ(upload.files[0].fileName, "img.jpg");
    EXPECT_EQ(upload.files[0].contentType, "image/jpeg");
    EXPECT_TRUE(upload.form.empty());
    // Looked up after the upload, so the record holds the address the server gave the new
    // portrait; the session must have taken over the same one.
    const auto record = server_->data().find("accounts", "account", "zhangxiaoming");
    EXPECT_EQ(frame::Session::current().parent().thumbPortraitUrl(), base::stringOrEmpty(*record, "thumbPortraitUrl"));
    EXPECT_FALSE(ui::ProgressHUD::isVisible());

    // Any other reply shows its code, also the signed-in-elsewhere one.
    info->handleUploadReply(R"({"errorCode":"10005"})");
    EXPECT_EQ(ui::ProgressHUD::status(), "10005");
    info->handleUploadReply("<html>");
    EXPECT_EQ(ui::ProgressHUD::status(), "");
    EXPECT_EQ(refreshes, 1);
}

TEST_F(PersonalInfoTest, CancellingThePickerOrTheEditorSendsNothing) {
    auto info = shown();
    info->PicPicker();
    settle();
    ASSERT_NE(nav_->presentedViewController(), nullptr);
    // A portrait is a picture: the library's movie is neither counted nor offered.
    ui::TestDriver driver(window_.get());
    EXPECT_TRUE(driver.findByText("相机胶卷 (6)"));
    EXPECT_TRUE(driver.findByText("家庭 (2)"));
    info->didCancel(*info->picker());
    settle();
    EXPECT_EQ(nav_->presentedViewController(), nullptr);

    info->PicPicker();
    settle();
    // The second round gets as far as the editor, and cancelling there must close what was
    // presented as well.
    ASSERT_NE(info->ImageEditor(), nullptr);
    EXPECT_EQ(info->ImageEditor()->cropSize().width, 320);
    EXPECT_EQ(info->ImageEditor()->minimumScale(), 0.2);
    info->ImageEditor()->cancel();
    settle();
    EXPECT_EQ(nav_->presentedViewController(), nullptr);
    // Checked once at the end, so it covers both ways of cancelling.
    EXPECT_TRUE(sent("submitPortraitFile").empty());
}

}  // namespace
}  // namespace account

namespace account {
namespace {

// The editor's rows share their cells: a row's keyboard is set for every row, so a
// text row shown in the cell of a number row gets the letters back.
TEST(EditorRowTest, EveryRowSetsItsOwnKeyboard) {
    // The delegate is an empty weak pointer, since the cell is only filled here and nobody types
    // in it.
    auto row = std::make_shared<StuInTableViewCell>("PersonalInf", gfx::Rect{0, 0, 320, 47},
                                                    std::weak_ptr<ui::TextFieldDelegate>{});
    auto& cell = *row;
    // The last argument decides the keyboard: "数字" gives the number pad, "文字" the default one.
    const auto number = StuInfMode::InitItem("主号码", "mainPhone", "13800138000", true, "数字");
    const auto text = StuInfMode::InitItem("地址", "address", "", false, "文字");
    cell.SetMVCellWithName(*number, 0);
    EXPECT_EQ(cell.ItemText()->keyboardType(), ui::KeyboardType::NumberPad);
    // The same cell is filled again, number row first, so a keyboard or a text left over from row
    // 0 would show up in these checks.
    cell.SetMVCellWithName(*text, 1);
    EXPECT_EQ(cell.ItemText()->keyboardType(), ui::KeyboardType::Default);
    EXPECT_EQ(cell.ItemText()->text(), "");
}

}  // namespace
}  // namespace account
