#include "app/ViewController.h"

#include <gmock/gmock.h>

#include <functional>
#include <optional>
#include <thread>

#include "app/UnreadCountFollower.h"
#include "app/testing/AppTestSupport.h"
#include "account/AttendanceViewController.h"
#include "frame/views/CamListView.h"
#include "frame/views/CameraManageViewController.h"
#include "homework/HomeworkScreens.h"
#include "app/ChatListViewController.h"
#include "frame/AppNames.h"
#include "account/PersonalInfoViewController.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/base/testing/FileModes.h"
#include "platform/media/MoviePlayerViewController.h"
#include "platform/net/HttpClient.h"
#include "platform/shell/DesktopKeys.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/testing/ScreenRelease.h"
#include "standin/appserver/FrameCommands.h"

namespace app {
namespace {

using testing::AppTest;

class HomeTest : public AppTest {
protected:
    // Signed in as the first sample parent, with every loading chain finished.
    void signIn(const std::string& account = "zhangxiaoming", const std::string& password = "123456") {
        remember(account, password);
        kit_->scriptConnectSuccess(account == "zhangxiaoming" ? "20001" : "20002");
        launchHome();
        ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == home_; }));
        ASSERT_TRUE(pumpUntil([&] {
            return home_->chatListViewController() != nullptr && !home_->CameraBtn()->isHidden() &&
                   home_->view()->isUserInteractionEnabled() && !frame::Session::current().classes().ChatArr()->empty();
        }));
        settle();
    }
};

TEST_F(HomeTest, GridFollowsThePhoneAndPadUnits) {
    launchHome();
    EXPECT_DOUBLE_EQ(home_->Scale(), 320.0 / 360);
    const double s = home_->Scale();
    EXPECT_EQ(home_->menuButton(5)->frame(), (gfx::Rect{155 * s, 285 * s + 64, 120 * s, 120 * s}));
    EXPECT_EQ(home_->PersonalCenterBtn()->frame(), (gfx::Rect{320 - 65 * s, 25 * s + 64, 45 * s, 45 * s}));
    EXPECT_TRUE(home_->CameraBtn()->isHidden());
    EXPECT_EQ(home_->NotiNum()->frame(), (gfx::Rect{120 * s - 25, 5, 20, 20}));
    EXPECT_EQ(home_->schoolTxt()->text(), ViewController::kSchoolPlaceholder);
    EXPECT_EQ(home_->TitleView()->titleText()->text(), "选择班级");

    window_.reset();
    ui::Screen::main().setSize({768, 1024});
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    window_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    window_->makeKeyAndVisible();
    launchHome();
    EXPECT_DOUBLE_EQ(home_->Scale(), 768.0 / 500);
    ui::Screen::main().reset();
}

TEST_F(HomeTest, BadgesFollowTheCounts) {
    launchHome();
    struct Case {
        std::string body;
        bool notiShown;
        std::string noti;
        bool asmShown;
        std::string homework;
    } cases[] = {
        {R"({"errorCode":"0","notificationCount":"0","newStuAsmCount":"3"})", false, "", true, "3"},
        {R"({"errorCode":"0","notificationCount":2,"newStuAsmCount":2})", true, "2", true, "2"},
        {R"({"errorCode":"10005"})", false, "", true, "2"},  // the homework badge keeps its count
        {R"(not json)", false, "", true, "2"},
        {R"({"errorCode":"0","notificationCount":"5","newStuAsmCount":"0"})", true, "5", false, ""},
    };
    for (const auto& c : cases) {
        home_->noticeCountReply(c.body);
        EXPECT_EQ(!home_->NotiNum()->isHidden(), c.notiShown) << c.body;
        EXPECT_EQ(!home_->AsmNum()->isHidden(), c.asmShown) << c.body;
        if (c.notiShown) {
            EXPECT_EQ(home_->NotiNum()->text(), c.noti);
        }
        if (c.asmShown) {
            EXPECT_EQ(home_->AsmNum()->text(), c.homework);
        }
    }
}

TEST_F(HomeTest, BadgeRequestFailureAlertsAndKeepsTheBadges) {
    // Signed in (before, the count is not asked at all): a refused count is said in an
    // alert whose button reads in the application's language, and the badges keep
    // what they showed.
    signIn();
    settle();
    ASSERT_TRUE(pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; }));
    standin::Fault fault;
    fault.httpStatus = 500;
    server_->faults().set("getInitAllMessageCount", fault);
    ui::AlertView::dismissAll();
    home_->noticeCountReply(R"({"errorCode":"0","notificationCount":"1","newStuAsmCount":"2"})");
    home_->GetNoticeNumToRead();
    ASSERT_TRUE(pumpUntil([] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(ui::AlertView::topAlert()->title(), "未读通知");
    EXPECT_EQ(ui::AlertView::topAlert()->message(), "请求失败了");
    EXPECT_EQ(ui::AlertView::topAlert()->buttonTitleAtIndex(0), "确定");
    EXPECT_FALSE(home_->NotiNum()->isHidden());
    EXPECT_EQ(home_->AsmNum()->text(), "2");
}

TEST_F(HomeTest, ACameraChosenFromThePopUpPlaysAndItsEndPopsOneScreen) {
    signIn();
    frame::Session::current().classes().setCamArr(
        {frame::CamMode::InitW("9003", "http://127.0.0.1:9/cam 操场.mp4", "0", "", "1", "阳光幼儿园", "操场")});
    // Over the camera grid the end pops back to the home screen; on the home screen
    // itself nothing is popped.
    for (bool overGrid : {true, false}) {
        SCOPED_TRACE(overGrid);
        if (overGrid) nav_->pushViewController(std::make_shared<frame::CameraManageViewController>(), false);
        auto popup =
            frame::CamListView::make(window_->bounds(), std::static_pointer_cast<frame::ChoseCamDelegate>(home_));
        window_->addSubview(popup);
        popup->didSelectRowAtIndexPath(*popup->CLTableView(), {0, 0});
        ASSERT_NE(home_->cameraPlayer(), nullptr);
        EXPECT_EQ(home_->cameraPlayer()->moviePlayer()->contentURL(),
                  "http://127.0.0.1:9/cam%20%E6%93%8D%E5%9C%BA.mp4");
        // Nothing answers on that port: playback ends at once.
        ASSERT_TRUE(pumpUntil([&] { return home_->cameraPlayer() == nullptr; }, 10));
        settle();
        EXPECT_EQ(popup->superview(), nullptr);  // the pop-up shrinks away after the choice
        EXPECT_EQ(home_->presentedViewController(), nullptr);
        EXPECT_EQ(nav_->topViewController(), home_);
        EXPECT_EQ(nav_->viewControllers().size(), 1u);
    }
}

// The desktop's escape does what the camera player's "完成" does: the camera stops and
// the home screen is in front again.
TEST_F(HomeTest, EscapeClosesACameraPlayingFullScreen) {
    signIn();
    frame::Session::current().classes().setCamArr({frame::CamMode::InitW(
        "9001", server_->baseUrl() + "/standin/cameras/9001.mp4", "101", "", "1", "阳光幼儿园", "教室")});
    auto popup = frame::CamListView::make(window_->bounds(), std::static_pointer_cast<frame::ChoseCamDelegate>(home_));
    window_->addSubview(popup);
    popup->didSelectRowAtIndexPath(*popup->CLTableView(), {0, 0});
    auto player = home_->cameraPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return player->moviePlayer()->isPreparedToPlay(); }, 10));
    settle();
    ASSERT_EQ(player->moviePlayer()->playbackState(), media::MoviePlaybackState::Playing);
    ASSERT_NE(player->presentingViewController(), nullptr);
    EXPECT_TRUE(shell::DesktopKeys::press(shell::Key::Escape));
    settle();
    EXPECT_EQ(player->moviePlayer()->playbackState(), media::MoviePlaybackState::Stopped);
    EXPECT_EQ(home_->cameraPlayer(), nullptr);
    EXPECT_EQ(player->presentingViewController(), nullptr);
    EXPECT_EQ(nav_->topViewController(), home_);
}

TEST_F(HomeTest, ChatBadgeIsReplacedNotStacked) {
    launchHome();
    client_->setUnreadCount(0);
    home_->GetChatNumToRead();
    EXPECT_TRUE(home_->ContactNum()->isHidden());
    client_->setUnreadCount(4);
    home_->GetChatNumToRead();
    home_->GetChatNumToRead();
    EXPECT_EQ(home_->NumView()->subviews().size(), 1u);
    EXPECT_EQ(home_->ContactNum()->text(), "4");
    EXPECT_FALSE(home_->ContactNum()->isHidden());
    client_->setUnreadCount(-1);  // store not open
    home_->GetChatNumToRead();
    EXPECT_TRUE(home_->ContactNum()->isHidden());
}

// The messages waiting for the parent arrive after the chat has connected, while
// the home screen is up: the badge shows them without the screen being shown again,
// and shows the count the window's title shows, from the one count of the total.
TEST_F(HomeTest, TheChatBadgeFollowsMessagesArrivingAfterSignIn) {
    UnreadCountFollower::install(*client_);
    client_->setUnreadCount(0);
    signIn();
    EXPECT_TRUE(home_->ContactNum()->isHidden());
    client_->setUnreadCount(7);
    std::thread engine([this] {
        for (int i = 0; i < 3; ++i)
            client_->notifyWatch([](KWWatchKitStatusDelegate& w) { w.notifyWatchKitReceivedMessage(nullptr); });
    });
    engine.join();
    ASSERT_TRUE(pumpUntil([&] { return !home_->ContactNum()->isHidden(); }));
    EXPECT_EQ(home_->ContactNum()->text(), "7");
    EXPECT_EQ(ui::Application::shared().unreadCount(), 7);
    EXPECT_EQ(nav_->topViewController(), home_);
    client_->setWatchKitStatusDelegate(nullptr);
}

TEST_F(HomeTest, SignInRunsBothChainsAndTheBadges) {
    base::UserDefaults::standard().set("clientId", "cid-1");
    signIn();
    EXPECT_EQ(kit_->connectedToken(), "chat-zhangxiaoming");
    const auto classes = frame::Session::current().classes().MyClassList();
    ASSERT_EQ(classes->size(), 3u);
    EXPECT_EQ(classes->back().classId, frame::kAllClasses);
    EXPECT_EQ(base::UserDefaults::standard().array("classList")->size(), 2u);
    EXPECT_EQ(home_->MPersonInfDic().size(), 2u);
    EXPECT_EQ(home_->schoolTxt()->text(), "阳光幼儿园");
    // No class stored yet: the absent id reads as all classes, nothing is selected.
    EXPECT_EQ(home_->TitleView()->titleText()->text(), frame::kAllClasses);
    EXPECT_EQ(home_->ChoseClassVC(), nullptr);
    EXPECT_FALSE(frame::Session::current().classes().SelClassId().has_value());
    // The request is on its way when sign-in settles; the server logs it on arrival.
    ASSERT_TRUE(pumpUntil([&] { return requestsOf("bindPushClientId") >= 1; }));
    EXPECT_EQ(requestsOf("bindPushClientId"), 1u);
    // The badges of the sample account.
    ASSERT_TRUE(pumpUntil([&] { return !home_->NotiNum()->isHidden(); }));
    EXPECT_EQ(home_->NotiNum()->text(), "2");
    EXPECT_EQ(home_->AsmNum()->text(), "3");
    // The kit knows the parent and the teachers.
    EXPECT_EQ(kit_->cachedUserInfo("20001")->name(), "张小明");
    EXPECT_EQ(kit_->cachedUserInfo("302")->name(), "陈静老师");
}

TEST_F(HomeTest, KitLookupsAnswerEverySenderFromAnyThread) {
    signIn();
    // A teacher of none of the listed classes is known to the messaging server.
    client_->addProfile("309", "赵老师");
    const char* ids[] = {"20001", "301", "309", "nobody"};
    std::vector<std::optional<std::string>> names(4);
    std::thread kitQueue([&] {
        for (int i = 0; i < 4; ++i)
            home_->getUserInfoWithUserId(ids[i], [&, i](std::shared_ptr<KWUserInfo> info) {
                EXPECT_EQ(info->userId, ids[i]);
                names[i] = info->rawName();
            });
    });
    kitQueue.join();
    // The parent, a listed teacher, a teacher from the server, and someone nobody
    // knows shown by id rather than as an empty row.
    EXPECT_EQ(names, (std::vector<std::optional<std::string>>{"张小明", "王丽老师", "赵老师", "nobody"}));
}

TEST_F(HomeTest, TheNextParentFindsNoNamesThePreviousSessionLoaded) {
    signIn();
    client_->addProfile("309", "赵老师");
    kit_->requestUserInfo("309");
    ASSERT_TRUE(kit_->cachedUserInfo("309"));
    home_->OutLogin();
    settle();
    EXPECT_FALSE(kit_->cachedUserInfo("309"));
    EXPECT_FALSE(kit_->cachedUserInfo("301"));
    // Whatever reached the cache between the sessions is gone once the next parent signs in.
    kit_->refreshUserInfoCache(KWUserInfo(std::string("309"), std::string("赵老师"), std::nullopt), "309");
    signInThroughForm("lixiaohong", "654321");
    EXPECT_FALSE(kit_->cachedUserInfo("309"));
}

// Every sign-in starts with an empty class context, whatever a killed process left
// in memory and in the settings file (another parent's classes and chosen class):
// her classes come from her own reply alone, and the class kept as chosen is taken
// only when she chose it; one she chose that is gone from her list opens the picker.
TEST_F(HomeTest, EverySignInStartsWithAnEmptyClassContext) {
    struct Case {
        const char* what;
        const char* chosen;    // "ClassId" left in the settings
        const char* chosenBy;  // and whose it says it is (nullptr: an earlier version's, no one's)
        const char* account;
        const char* userId;
        const char* title;  // once her classes are in
        bool pickerOpens;
    };
    const Case cases[] = {
        {"his own class, after a kill", "102", "20001", "zhangxiaoming", "20001", "中二班", false},
        {"his class, she signs in after a kill", "201", "20001", "lixiaohong", "20002", frame::kAllClasses, false},
        {"a class nobody's, kept before choices had owners", "201", nullptr, "lixiaohong", "20002", frame::kAllClasses,
         false},
        {"her own class, no longer hers", "999", "20002", "lixiaohong", "20002", "", true},
    };
    auto context = []() -> frame::ClassSelect& { return frame::Session::current().classes(); };
    auto& defaults = base::UserDefaults::standard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What the killed process left: his classes and cameras in memory, and in the
        // settings his class list and a chosen class.
        ASSERT_EQ(context().applyStudentInfo(studentInfo("zhangxiaoming")), frame::StudentInfoResult::Applied);
        context().ChangeClass("101");
        context().setCamArr({frame::CamMode::InitW("9", "rtsp://cam/1", "101", "小一班", "1", "阳光幼儿园", "大门")});
        defaults.set(frame::defaultsKey::kClassId, c.chosen);
        if (c.chosenBy)
            defaults.set(frame::defaultsKey::kClassIdUser, c.chosenBy);
        else
            defaults.remove(frame::defaultsKey::kClassIdUser);
        defaults.synchronize();

        // Her class list is held back: at her sign-in nothing of the earlier one is there.
        standin::Fault hold;
        hold.delaySeconds = 30;
        hold.times = 1;
        server_->faults().set("getStudentInfoV2", hold);
        remember(c.account, c.account == std::string("zhangxiaoming") ? "123456" : "654321");
        kit_->scriptConnectSuccess(c.userId);
        launchHome();
        ASSERT_TRUE(
            pumpUntil([&] { return server_->faults().heldCount() == 1 && nav_->topViewController() == home_; }));
        EXPECT_TRUE(context().MyClassList()->empty());
        EXPECT_FALSE(context().SelClassId());
        EXPECT_TRUE(context().SelectTeacherArr()->empty());
        EXPECT_TRUE(context().CamArr()->empty());
        EXPECT_FALSE(defaults.contains(frame::defaultsKey::kClassList));
        EXPECT_EQ(defaults.contains(frame::defaultsKey::kClassId), c.chosenBy && c.chosenBy == std::string(c.userId));

        server_->faults().releaseHeld();
        ASSERT_TRUE(pumpUntil([&] { return !context().MyClassList()->empty() && !context().CamArr()->empty(); }));
        settle();
        const bool pickerShown = home_->ChoseClassVC() && home_->ChoseClassVC()->superview();
        EXPECT_EQ(pickerShown, c.pickerOpens);
        if (!c.pickerOpens) {
            EXPECT_EQ(home_->TitleView()->titleText()->text(), c.title);
        }
        home_->OutLogin();
        settle();
    }

    // A class she chooses is kept as hers (her own stale one opens the picker again).
    signIn("lixiaohong", "654321");
    ASSERT_TRUE(home_->ChoseClassVC());
    ui::TestDriver driver;
    window_->layoutIfNeeded();  // the table makes its cells when laid out
    EXPECT_TRUE(driver.tapText("一年级三班"));
    EXPECT_EQ(defaults.string(frame::defaultsKey::kClassId), "201");
    EXPECT_EQ(defaults.string(frame::defaultsKey::kClassIdUser), "20002");
}

// A class list that fails is asked for again, less often the longer it fails, until
// it comes; she hears of the first failure. Once she has signed out nothing asks.
TEST_F(HomeTest, AFailedClassListIsAskedForAgainWhileTheSessionLasts) {
    standin::Fault refused;
    refused.httpStatus = 500;
    refused.times = 2;
    server_->faults().set("getStudentInfoV2", refused);
    remember("lixiaohong", "654321");
    kit_->scriptConnectSuccess("20002");
    launchHome();
    // The spinner shows while the request is out; the failure replaces it.
    ASSERT_TRUE(pumpUntil(
        [&] { return ui::ProgressHUD::isVisible() && ui::ProgressHUD::kind() == ui::ProgressHUD::Kind::Error; }));
    EXPECT_EQ(requestsOf("getStudentInfoV2"), 1u);
    ASSERT_TRUE(pumpUntil([&] { return home_->view()->isUserInteractionEnabled(); }));
    EXPECT_TRUE(frame::Session::current().classes().MyClassList()->empty());
    advance(ViewController::kStudentInfoRetryFirst);
    ASSERT_TRUE(
        pumpUntil([&] { return requestsOf("getStudentInfoV2") == 2 && net::HttpClient::shared().activeCount() == 0; }));
    advance(ViewController::kStudentInfoRetryFirst);  // the next try waits twice as long
    settle();
    EXPECT_EQ(requestsOf("getStudentInfoV2"), 2u);
    advance(ViewController::kStudentInfoRetryFirst);
    ASSERT_TRUE(pumpUntil([&] { return !frame::Session::current().classes().MyClassList()->empty(); }));
    EXPECT_EQ(requestsOf("getStudentInfoV2"), 3u);
    EXPECT_EQ(home_->TitleView()->titleText()->text(), frame::kAllClasses);

    // Refused for good, then she signs out: her session's tries end with it.
    refused.times = -1;
    server_->faults().set("getStudentInfoV2", refused);
    home_->OutLogin();
    settle();
    signInThroughForm("lixiaohong", "654321");
    ASSERT_TRUE(pumpUntil([&] { return requestsOf("getStudentInfoV2") == 4; }));
    ASSERT_TRUE(pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; }));
    home_->OutLogin();
    settle();
    advance(ViewController::kStudentInfoRetryLongest * 2);
    settle();
    EXPECT_EQ(requestsOf("getStudentInfoV2"), 4u);
}

// A class list refused with a code of its own, or answered 200 with half a body, with
// bytes that are no JSON or with values of the wrong types, fails as a 500 does: she
// hears of it once, and it is asked again at the same back-off until it comes. Until
// then the title's picker is empty and closes with a tap beside its panel or with
// Escape; a second tap on the title while one is up replaces it. Each case is walked
// by the other parent than the one before, each signing out at its end.
TEST_F(HomeTest, EveryKindOfFailedClassListIsSaidOnceAndAskedForAgain) {
    struct Case {
        const char* what;
        const char* fault;
        const char* account;
        const char* password;
    };
    const Case cases[] = {
        {"refused with a code of its own", "errorCode=10002", "zhangxiaoming", "123456"},
        {"half a body", "mangle=half", "lixiaohong", "654321"},
        {"bytes that are no JSON", "mangle=bytes", "zhangxiaoming", "123456"},
        {"values of the wrong types", "mangle=types", "lixiaohong", "654321"},
    };
    auto context = []() -> frame::ClassSelect& { return frame::Session::current().classes(); };
    ui::TestDriver driver;
    auto pickersShown = [&] {
        size_t n = 0;
        for (const auto& v : home_->view()->subviews())
            n += std::dynamic_pointer_cast<frame::ManageClassView>(v) != nullptr;
        return n;
    };
    auto openPicker = [&] {
        driver.tap(home_->TitleView().get());
        base::RunLoop::main().runUntilIdle();
        window_->layoutIfNeeded();
        return home_->ChoseClassVC();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->faults().set("getStudentInfoV2", standin::Fault::parse(std::string(c.fault) + ",times=2"));
        const size_t asked = requestsOf("getStudentInfoV2");
        remember(c.account, c.password);
        // Her chat stays away, and with it the teacher list's own overlay.
        kit_->scriptConnectError(30002);
        launchHome();
        auto answered = [&](size_t times) {
            return pumpUntil(
                [&] {
                    return requestsOf("getStudentInfoV2") == asked + times &&
                           net::HttpClient::shared().activeCount() == 0 && home_->view()->isUserInteractionEnabled();
                },
                20);
        };
        ASSERT_TRUE(answered(1));
        base::RunLoop::main().runUntilIdle();
        EXPECT_EQ(ui::ProgressHUD::lastStatus(), "数据请求失败");
        ui::ProgressHUD::showWithStatus("heard");  // to tell whether it is said again
        ui::ProgressHUD::dismiss();
        EXPECT_TRUE(context().MyClassList()->empty());
        EXPECT_EQ(home_->TitleView()->titleText()->text(), "选择班级");

        // The empty picker goes with a tap beside its panel, and with Escape.
        auto picker = openPicker();
        ASSERT_TRUE(picker && picker->superview());
        const gfx::Rect area = picker->bounds();
        ASSERT_TRUE(driver.tap(picker->dimming().get(), {area.width() * 0.05, area.height() * 0.9}));
        advance(0.3);
        EXPECT_EQ(picker->superview(), nullptr);
        picker = openPicker();
        ASSERT_TRUE(picker && picker->superview());
        EXPECT_TRUE(shell::DesktopKeys::press(shell::Key::Escape));
        advance(0.3);
        EXPECT_EQ(picker->superview(), nullptr);

        // Asked again at the same back-off; the second failure is not said again.
        advance(ViewController::kStudentInfoRetryFirst);
        ASSERT_TRUE(answered(2));
        base::RunLoop::main().runUntilIdle();
        EXPECT_EQ(ui::ProgressHUD::lastStatus(), "heard");
        advance(ViewController::kStudentInfoRetryFirst * 2);
        ASSERT_TRUE(pumpUntil([&] { return !context().MyClassList()->empty(); }, 20));
        EXPECT_EQ(requestsOf("getStudentInfoV2"), asked + 3);
        settle();

        // With her classes in, the title's picker waits for a choice; a second tap on
        // the title replaces it rather than laying another over it.
        openPicker();
        openPicker();
        EXPECT_EQ(pickersShown(), 1u);
        home_->OutLogin();
        settle();
    }
}

TEST_F(HomeTest, ChatAndArrivalRecordsNeedOneChosenClass) {
    signIn();
    for (auto enter : {&ViewController::EnterSCContact, &ViewController::EnterSCSignIn}) {
        ((*home_).*enter)();
        ASSERT_NE(ui::AlertView::topAlert(), nullptr);
        EXPECT_EQ(ui::AlertView::topAlert()->message(), "请选择具体班级");
        ui::AlertView::dismissAll();
        EXPECT_EQ(nav_->topViewController(), home_);
    }
    home_->ChoseClassView();
    home_->ChoseClassVC()->didSelectRowAtIndexPath(*home_->ChoseClassVC()->table(), {0, 0});
    EXPECT_EQ(base::UserDefaults::standard().string("ClassId"), "101");
    EXPECT_EQ(home_->TitleView()->titleText()->text(), "小一班");
    advance(0.3);
    EXPECT_EQ(home_->ChoseClassVC()->superview(), nullptr);

    home_->EnterSCContact();
    settle();
    auto first = nav_->topViewController();
    EXPECT_EQ(first, home_->chatListViewController());
    nav_->popViewController(false);
    home_->EnterSCContact();
    settle();
    EXPECT_EQ(nav_->topViewController(), first);
    nav_->popViewController(false);

    home_->EnterSCSignIn();
    settle();
    auto attendance = std::dynamic_pointer_cast<account::AttendanceViewController>(nav_->topViewController());
    ASSERT_NE(attendance, nullptr);
    EXPECT_EQ(attendance->AttendanceClassId(), "101");
}

TEST_F(HomeTest, LogOutKeepsTheAccountForgetsThePassword) {
    signIn();
    base::NotificationCenter::shared().post("__logout_not");
    settle();
    auto login = loginScreen();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->TF_account()->text(), "zhangxiaoming");
    EXPECT_EQ(login->TF_password()->text(), "");
    EXPECT_EQ(login->requestCount(), 0);
    EXPECT_EQ(base::Keychain::shared().get("password").value_or(""), "");
    EXPECT_EQ(base::UserDefaults::standard().string("account"), "zhangxiaoming");
}

// A log-out, the signed-in-elsewhere alert's 是 and a sign-in as another account on a
// login screen over the open session each end the session whole, before anything of
// the next one: the chat offline, no class, school, contact, camera, conversation
// list or picker of it left, its badges and the window's unread count gone.
TEST_F(HomeTest, EveryWayASessionEndsEndsItWhole) {
    struct Road {
        const char* what;
        std::function<void()> end;
    };
    const Road roads[] = {
        {"log-out", [] { base::NotificationCenter::shared().post("__logout_not"); }},
        {"是", [] { base::NotificationCenter::shared().post("Relogin"); }},
        {"another account signs in",
         [this] {
             home_->TakeLoginView();
             settle();
             loginScreen()->loginReply({{"resultCode", 1}, {"tokenId", "t-20002"}, {"userId", "20002"}}, "lixiaohong",
                                       "654321");
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        signIn();
        client_->setUnreadCount(7);
        home_->GetChatNumToRead();
        ui::Application::shared().setUnreadCount(7);
        home_->noticeCountReply(R"({"errorCode": "0", "notificationCount": "2", "newStuAsmCount": "3"})");
        home_->ChoseClassView();
        const auto picker = home_->ChoseClassVC();
        ASSERT_FALSE(home_->ContactNum()->isHidden());
        ASSERT_FALSE(home_->CameraBtn()->isHidden());
        // Nothing signs the parent in again by itself: what is left is what the end left.
        base::Keychain::shared().set("password", "");

        client_->setUnreadCount(-1);  // the store closes with the kit's sign-out
        const auto his = frame::Session::current().sharedClasses();
        road.end();
        EXPECT_EQ(kit_->status(), KWConnectionStatusSignOut);
        EXPECT_FALSE(kit_->cachedUserInfo("301"));
        auto& context = frame::Session::current().classes();
        EXPECT_TRUE(context.MyClassList()->empty());
        EXPECT_TRUE(context.ChatArr()->empty());
        EXPECT_TRUE(context.CamArr()->empty());
        EXPECT_FALSE(context.SelClassId().has_value());
        // His own context, which a screen of his may still hold, is emptied too.
        EXPECT_TRUE(his->MyClassList()->empty());
        EXPECT_TRUE(his->ChatArr()->empty());
        EXPECT_TRUE(his->CamArr()->empty());
        EXPECT_FALSE(his->SelClassId().has_value());
        EXPECT_FALSE(base::UserDefaults::standard().contains("classList"));
        EXPECT_TRUE(home_->CameraBtn()->isHidden());
        EXPECT_EQ(home_->chatListViewController(), nullptr);
        EXPECT_EQ(picker->superview(), nullptr);
        EXPECT_EQ(home_->TitleView()->titleText()->text(), "选择班级");
        EXPECT_EQ(home_->schoolTxt()->text(), ViewController::kSchoolPlaceholder);
        EXPECT_TRUE(home_->ContactNum()->isHidden());
        EXPECT_TRUE(home_->NotiNum()->isHidden());
        EXPECT_TRUE(home_->AsmNum()->isHidden());
        EXPECT_EQ(ui::Application::shared().unreadCount(), 0);
        settle();
        home_.reset();
    }
}

TEST_F(HomeTest, ReloginSignsInAgainWithTheRememberedPassword) {
    signIn();
    const std::string firstToken = frame::Session::current().parent().token();
    auto firstList = home_->chatListViewController();
    base::NotificationCenter::shared().post("Relogin");
    settle();
    ASSERT_TRUE(pumpUntil([&] {
        return nav_->topViewController() == home_ && frame::Session::current().parent().token() != firstToken;
    }));
    EXPECT_EQ(frame::Session::current().parent().userId(), "20001");
    // The session ended with its list; the new one has a list of its own.
    ASSERT_TRUE(pumpUntil(
        [&] { return home_->chatListViewController() != nullptr && home_->chatListViewController() != firstList; }));
}

TEST_F(HomeTest, NewPortraitReachesTheKitAndTheHomeScreen) {
    signIn();
    auto info = std::make_shared<account::PersonalInfoViewController>();
    const auto before = frame::Session::current().parent().portraitUrl();
    info->handleUploadReply(R"({"errorCode": "10005", "portraitUrl": "http://x/p.png"})");
    EXPECT_EQ(frame::Session::current().parent().portraitUrl(), before);
    info->handleUploadReply(R"({"errorCode": "0", "portraitUrl": "http://x/p.png", "thumbPortraitUrl": ""})");
    EXPECT_EQ(frame::Session::current().parent().portraitUrl(), "http://x/p.png");
    EXPECT_EQ(kit_->cachedUserInfo("20001")->portraitUri, "http://x/p.png");
    home_->viewWillAppear(false);  // no thumbnail address any more: the bundle picture
    EXPECT_EQ(home_->PicView()->image(), gfx::Image::named("Btn_Person.png"));
}

TEST_F(HomeTest, PortraitButtonShowsTheThumbnailFromTheImageCache) {
    // Earlier tests may have loaded it, or started loads whose deliveries the fixture
    // dropped when it emptied the main loop.
    ui::ImageCache::shared().reset();
    signIn();
    const auto thumb = frame::Session::current().parent().thumbPortraitUrl().value_or("");
    ASSERT_EQ(thumb, server_->baseUrl() + "/standin/portraits/20001.png");
    ASSERT_TRUE(pumpUntil([&] { return home_->PicView()->image() != gfx::Image::named("Btn_Person.png"); }));
    const auto served = gfx::Image::fromData(standin::FrameCommands::portraitPng("20001"));
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(home_->PicView()->image()->pixelWidth(), served->pixelWidth());
    // Kept on disk under the caches folder, by a name that does not come from the address.
    EXPECT_TRUE(base::exists(ui::ImageCache::shared().fileFor(thumb)));
    EXPECT_EQ(ui::ImageCache::shared().fileFor(thumb).parent_path(), base::AppHome::caches() / "images");
    EXPECT_EQ(base::notPrivateBelow(base::AppHome::caches() / "images"), std::vector<std::string>{});
    // The personal centre shows the same thumbnail, at once from memory.
    auto info = std::make_shared<account::PersonalInfoViewController>();
    nav_->pushViewController(info, false);
    ASSERT_TRUE(pumpUntil([&] { return info->PesonalInf().size() == 12; }));
    info->PITableView()->layoutIfNeeded();
    auto cell = info->PITableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(cell, nullptr);
    auto* portrait = dynamic_cast<ui::ImageView*>(cell->accessoryView().get());
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait->image(), home_->PicView()->image());
}

TEST_F(HomeTest, SignedInElsewhereStudentInfoKeepsTheClassesAndOffersReLogin) {
    signIn();
    studentInfoOverride_ = base::Json{{"errorCode", "10005"}};
    home_->DownLoadStuInfo();
    EXPECT_FALSE(home_->view()->isUserInteractionEnabled());
    ASSERT_TRUE(pumpUntil([] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_TRUE(home_->view()->isUserInteractionEnabled());
    EXPECT_EQ(frame::Session::current().classes().MyClassList()->size(), 3u);
    int relogins = 0;
    auto token =
        base::NotificationCenter::shared().observe("Relogin", nullptr, [&](const base::Notification&) { ++relogins; });
    EXPECT_TRUE(ui::AlertView::pressButton("是"));
    EXPECT_EQ(relogins, 1);
}

TEST_F(HomeTest, MissingServerCommandsFailQuietly) {
    // An application server that knows only the sign-in: every loading step fails
    // and the home screen stays usable.
    for (const char* command : {"getChatToken", "getStudentInfoV2", "bindPushClientId"}) {
        standin::Fault missing;
        missing.httpStatus = 404;
        server_->faults().set(command, missing);
    }
    base::UserDefaults::standard().set("clientId", "cid-1");
    remember("zhangxiaoming", "123456");
    launchHome();
    ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == home_ && requestsOf("getStudentInfoV2") == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return home_->view()->isUserInteractionEnabled(); }));
    EXPECT_TRUE(kit_->connectedToken().empty());
    EXPECT_EQ(home_->TitleView()->titleText()->text(), "选择班级");
    EXPECT_EQ(home_->ChoseClassVC(), nullptr);
    EXPECT_EQ(home_->chatListViewController(), nullptr);
}

TEST_F(HomeTest, AfterLogOutTheOtherParentReachesNothingOfTheFirst) {
    // Teachers and cameras by parent for this test; the fixture's own answers after it.
    struct Restore {
        ~Restore() {
            server_->faults().releaseHeld();
            server_->faults().clear();
            addAfterSignInCommands();
        }
    } restore;
    const std::map<std::string, std::vector<std::string>> teachersOf = {{"zhangxiaoming", {"301", "302"}},
                                                                        {"lixiaohong", {"304"}}};
    const std::map<std::string, std::string> cameraOf = {{"zhangxiaoming", "9001"}, {"lixiaohong", "9101"}};
    server_->handle("StudentInfo", "getUsersTeacherList", [teachersOf](const standin::AppRequest& r) {
        base::Json teachers = base::Json::array();
        for (const auto& id : teachersOf.at(r.account.value_or("zhangxiaoming")))
            teachers.push_back({{"teacherId", id},
                                {"teacherName", "老师" + id},
                                {"portraitUrl", ""},
                                {"classId", r.param("classId").value_or("")}});
        return standin::AppReply::json({{"errorCode", "0"}, {"teacherList", teachers}});
    });
    server_->handle("Common", "getCameraList", [cameraOf](const standin::AppRequest& r) {
        const std::string id = cameraOf.at(r.account.value_or("zhangxiaoming"));
        return standin::AppReply::json({{"errorCode", "0"},
                                        {"canView", "1"},
                                        {"cameraList",
                                         {{{"clsId", id == "9001" ? "101" : "201"},
                                           {"schoolId", "1"},
                                           {"cameraUrl", "rtsp://cam/" + id},
                                           {"cameraId", id},
                                           {"cameraName", "教室"}}}}});
    });

    signIn();
    // The class context of the session now: the first parent's goes with his session.
    auto context = []() -> frame::ClassSelect& { return frame::Session::current().classes(); };
    ASSERT_TRUE(pumpUntil([&] { return !context().CamArr()->empty(); }));
    const auto firstList = home_->chatListViewController();
    nav_->pushViewController(firstList, false);  // the first parent had the conversations open
    settle();

    base::NotificationCenter::shared().post("__logout_not");
    settle();
    // The second parent's contacts and cameras are held back, so what shows before
    // they arrive is what is left of the first session.
    standin::Fault hold;
    hold.delaySeconds = 30;
    server_->faults().set("getUsersTeacherList", hold);
    server_->faults().set("getCameraList", hold);
    kit_->scriptConnectSuccess("20002");
    signInThroughForm("lixiaohong", "654321");
    ASSERT_TRUE(pumpUntil([&] { return server_->faults().heldCount() == 2; }));
    settle();

    auto classIds = [&] {
        std::vector<std::string> ids;
        for (const auto& c : *context().MyClassList())
            if (c.classId && *c.classId != frame::kAllClasses) ids.push_back(*c.classId);
        return ids;
    };
    auto teacherIds = [](const frame::ClassSelect::List<frame::TeacherMode>& list) {
        std::vector<std::string> ids;
        for (const auto& t : *list) ids.push_back(t.teacherId.value_or(""));
        return ids;
    };
    EXPECT_EQ(classIds(), std::vector<std::string>{"201"});
    EXPECT_NE(context().SelClassId(), std::optional<std::string>("101"));
    EXPECT_NE(context().SelClassId(), std::optional<std::string>("102"));
    EXPECT_TRUE(context().ChatArr()->empty());
    EXPECT_TRUE(teacherIds(context().SelectTeacherArr()).empty() ||
                teacherIds(context().SelectTeacherArr()) == std::vector<std::string>{"304"});
    EXPECT_TRUE(context().CamArr()->empty());
    EXPECT_TRUE(home_->CameraBtn()->isHidden());
    EXPECT_NE(home_->chatListViewController(), firstList);
    for (const auto& screen : nav_->viewControllers()) EXPECT_NE(screen, firstList);

    server_->faults().clear();
    server_->faults().releaseHeld();
    ASSERT_TRUE(pumpUntil([&] { return !context().ChatArr()->empty() && !context().CamArr()->empty(); }));
    settle();
    EXPECT_EQ(teacherIds(context().ChatArr()), std::vector<std::string>{"304"});
    ASSERT_EQ(context().CamArr()->size(), 1u);
    EXPECT_EQ(context().CamArr()->front().cameraId, "9101");
    EXPECT_FALSE(home_->CameraBtn()->isHidden());
    EXPECT_EQ(classIds(), std::vector<std::string>{"201"});
}

// Every screen the home opens goes whole when the parent comes back to the home: its
// views, what it pushed or presents, and the notifications they observed (the chat
// list stays with the home, which keeps it; the chat opened from it goes).
TEST_F(HomeTest, EveryScreenTheHomeOpensGoesWholeOnTheWayBack) {
    homework::registerHomeworkScreens();  // as the application's start does
    signIn();
    frame::Session::current().classes().ChangeClass("101");
    settle();
    struct Entry {
        const char* name;
        std::function<void()> open;
    };
    const Entry entries[] = {
        {"notices", [this] { home_->EnterNoti(); }},
        {"homework", [this] { home_->EnterSCAssignment(); }},
        {"class feed", [this] { home_->EnterClassCircle(); }},
        {"library", [this] { home_->EnterTreasury(); }},
        {"personal centre", [this] { home_->EnterPersonalCenter(); }},
        {"cameras", [this] { home_->EnterCamView(); }},
        {"arrival records", [this] { home_->EnterSCSignIn(); }},
        {"a chat",
         [this] {
             home_->EnterSCContact();
             settle();
             home_->chatListViewController()->Talker(frame::Session::current().classes().ChatArr()->at(0));
         }},
    };
    auto quiet = [&] {
        settle();
        ASSERT_TRUE(pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; }));
        settle();
        window_->layoutIfNeeded();  // the rows that came are placed
    };
    for (const auto& entry : entries) {
        // The first visit may start what outlives a screen (a cache, a player's
        // observers); a second one must leave the count where the first did.
        std::optional<size_t> observers;
        for (int visit = 0; visit < 2; ++visit) {
            entry.open();
            quiet();
            auto screen = nav_->topViewController();
            ASSERT_NE(screen, home_) << entry.name;
            ui::testing::ScreenRelease release(screen);
            screen.reset();
            nav_->popToViewController(home_.get(), false);
            quiet();
            EXPECT_THAT(release.alive(), ::testing::IsEmpty()) << entry.name;
            const size_t now = base::NotificationCenter::shared().observerCount();
            if (observers) {
                EXPECT_EQ(now, *observers) << entry.name;
            }
            observers = now;
        }
    }
}

}  // namespace
}  // namespace app
