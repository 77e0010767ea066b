// One parent's session ends and the next parent signs in on the same phone: the
// whole application, its messaging kit and engine against the stand-ins wired as one
// world, over real sockets. Every way it ends, he signs out, he answers 是 to the
// signed-in-elsewhere alert, or she signs in on a login screen over his open session,
// nothing of his reaches her: not his chat session and its store, his conversations
// and unread counts, his teachers, his classes and school, nor his cameras; and
// nothing she writes is stored or sent as him. The application server holds chosen
// replies back, of his or of hers, to open the gaps where they could cross.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/AppDelegate.h"
#include "app/ChatListViewController.h"
#include "app/ConversationViewController.h"
#include "app/TalkerTableViewController.h"
#include "app/LoginPageViewController.h"
#include "app/ViewController.h"
#include "app/testing/AppTestSupport.h"
#include "frame/AppNames.h"
#include "frame/ClassSelect.h"
#include "frame/FrameAlerts.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/store/testing/StoreTestSupport.h"
#include "messaging/kit/KWIM.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/testing/TestDir.h"
#include "platform/device/PushClient.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "standin/MessagingWorld.h"
#include "tests/StandinWorldFixture.h"

namespace {

using Strings = std::set<std::string>;

class SignOutRoadTest : public StandinWorldFixture {
protected:
    void wire() override {
        ASSERT_NO_FATAL_FAILURE(startAppServer());
        standin::WireMessagingWorld(*app_, messaging_, service_, kAppKey);
    }

    void SetUp() override {
        StandinWorldFixture::SetUp();
        if (HasFatalFailure()) return;
        // The screens run on the manual clock; the engine and the sockets keep real time.
        clock_->set(1'790'000'000.0);
        base::Config::shared().set("appServerBase", app_->baseUrl());
        ui::Screen::main().reset();
        ui::Application::shared().reset();
        delegate_ = std::make_shared<app::AppDelegate>();
        ui::Application::shared().setDelegate(delegate_);
        ASSERT_TRUE(ui::Application::shared().launch());
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(1.0);
        nav_ = std::dynamic_pointer_cast<ui::NavigationController>(delegate_->window()->rootViewController());
        ASSERT_NE(nav_, nullptr);
        homeScreen_ = delegate_->MainVC();
    }

    void TearDown() override {
        if (app_) app_->faults().releaseHeld();
        base::RunLoop::main().runUntil([] { return net::HttpClient::shared().activeCount() == 0; }, 20);
        KWIMClient::sharedKWIMClient()->logout();
        ChannelWaitForThreads(15000);
        device::PushClient::shared().stop();
        ui::AlertView::dismissAll();
        ui::ProgressHUD::dismiss();
        nav_.reset();
        homeScreen_.reset();
        ui::Application::shared().reset();
        delegate_.reset();
        frame::FrameAlerts::setCurrent(nullptr);
        StandinWorldFixture::TearDown();
    }

    // The first reply of each command is held back until releaseHeld().
    void holdFirstReplies(const std::vector<std::string>& commands) {
        standin::Fault hold;
        hold.delaySeconds = 120;
        hold.times = 1;
        for (const auto& command : commands) app_->faults().set(command, hold);
    }
    void signIn(const std::string& account, const std::string& password, std::optional<bool> remember = {}) {
        app::testing::signInThroughForm(*nav_, homeScreen_, account, password, 20, remember);
    }
    // Logs out as the personal centre's last row does.
    void signOut() {
        base::NotificationCenter::shared().post(frame::note::kLogout);
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(1.0);
        ASSERT_NE(std::dynamic_pointer_cast<app::LoginPageViewController>(nav_->topViewController()), nullptr);
    }

    static std::string chatUser() {
        auto info = KWIMClient::sharedKWIMClient()->currentUserInfo();
        return info && info->userId ? *info->userId : "";
    }
    static bool chatConnectedAs(const std::string& userId) {
        return KWIMClient::sharedKWIMClient()->getConnectionStatus() == KWConnectionStatusConnected &&
               chatUser() == userId;
    }
    // The texts one field of the records of a list holds.
    template <class List, class Field>
    static Strings valuesOf(const List& list, Field field) {
        Strings values;
        for (const auto& record : *list) values.insert((record.*field).value_or(""));
        return values;
    }
    static Strings teachers() {
        return valuesOf(frame::ClassSelect::shareClassSelect().ChatArr(), &frame::TeacherMode::teacherId);
    }
    static Strings cameraSchools() {
        return valuesOf(frame::ClassSelect::shareClassSelect().CamArr(), &frame::CamMode::schoolId);
    }
    static Strings classes() {
        return valuesOf(frame::ClassSelect::shareClassSelect().MyClassList(), &frame::ClassModel::classId);
    }
    static Strings storedClasses() {
        Strings ids;
        if (auto list = base::UserDefaults::standard().array(frame::defaultsKey::kClassList))
            for (const auto& c : *list) ids.insert(base::stringOrEmpty(c, "classId"));
        return ids;
    }
    // The users with a link to the messaging server now.
    Strings linkedUsers() const {
        Strings users;
        for (int connection : messaging_.Connections())
            if (auto session = messaging_.SessionOf(connection)) users.insert(session->userId);
        return users;
    }

    // What lixiaohong (20002: class 201 of school 2, teacher 304) sees once loaded.
    bool herSessionLoaded() {
        return chatConnectedAs("20002") && teachers() == Strings{"304"} && cameraSchools() == Strings{"2"} &&
               classes().count("201");
    }
    void expectHerSessionOnly() {
        EXPECT_TRUE(chatConnectedAs("20002")) << chatUser();
        EXPECT_EQ(teachers(), (Strings{"304"}));
        EXPECT_EQ(cameraSchools(), (Strings{"2"}));
        EXPECT_EQ(classes(), (Strings{"201", frame::kAllClasses}));
        EXPECT_EQ(storedClasses(), (Strings{"201"}));
        EXPECT_EQ(frame::ClassSelect::shareClassSelect().schoolInf().schoolId, "2");
        EXPECT_EQ(homeScreen_->schoolTxt()->text(), frame::ClassSelect::shareClassSelect().schoolInf().schoolName);
        EXPECT_EQ(linkedUsers(), (Strings{"20002"}));
    }

    // What zhangxiaoming (20001: classes 101 and 102 of school 1, teachers 301 to 303)
    // sees once loaded, his waiting messages in his store and counted on the window.
    bool hisSessionLoaded() {
        return chatConnectedAs("20001") && !teachers().empty() && cameraSchools() == Strings{"1"} &&
               classes().count("101") && ui::Application::shared().unreadCount() > 0 &&
               !homeScreen_->ContactNum()->isHidden();
    }
    // Signs him in without remembering his password (so that nothing signs him in
    // again by itself), waits for his session, and has him choose 小一班.
    void signInHimAndChooseHisClass() {
        ASSERT_NO_FATAL_FAILURE(signIn("zhangxiaoming", "123456", false));
        ASSERT_TRUE(pumpUntil([&] { return hisSessionLoaded(); })) << chatUser();
        chooseFirstClass();
        ASSERT_EQ(frame::ClassSelect::shareClassSelect().SelClassId(), "101");
    }
    void chooseFirstClass() {
        if (!homeScreen_->ChoseClassVC() || !homeScreen_->ChoseClassVC()->superview()) homeScreen_->ChoseClassView();
        auto picker = homeScreen_->ChoseClassVC();
        picker->didSelectRowAtIndexPath(*picker->table(), {0, 0});
        base::RunLoop::main().advance(0.3);
    }
    // The people whose messages holding `text` reached a teacher of either parent.
    Strings sendersOf(const std::string& text) const {
        Strings senders;
        for (const char* teacher : {"301", "302", "303", "304"})
            for (const auto& m : service_.Inbox(teacher))
                if (m.content.find(text) != std::string::npos) senders.insert(m.fromUserId);
        return senders;
    }
    // How many of the messages in a user's store hold `text` (-1: none of his kept).
    int64_t storedWith(const std::string& userId, const std::string& text) const {
        const std::filesystem::path file = home_.path() / "Documents" / kAppKey / userId / "storage";
        if (!std::filesystem::exists(file)) return -1;
        storetest::Db store(file);
        return storetest::QueryInt(store.get(), "SELECT COUNT(*) FROM KWT_MESSAGE WHERE content LIKE '%" + text + "%'");
    }
    // The conversations a list shows, by target.
    static Strings targetsOf(const app::ChatListViewController& list) {
        Strings targets;
        for (const auto& row : list.conversationListDataSource()) targets.insert(row->targetId.value_or(""));
        return targets;
    }

    std::shared_ptr<app::AppDelegate> delegate_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<app::ViewController> homeScreen_;
};

// Held: his chat token and his student information (the class list, then the
// cameras, which are asked for only after it), or his teacher list and his camera
// list (asked for once his chat and his classes are in). Each comes only after she
// is signed in and loaded.
TEST_F(SignOutRoadTest, NothingTheFirstParentAskedForReachesTheNextParent) {
    struct Case {
        const char* held;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"chat token and class list", {"getChatToken", "getStudentInfoV2"}},
        {"teacher list and camera list", {"getUsersTeacherList", "getCameraList"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        holdFirstReplies(c.commands);
        ASSERT_NO_FATAL_FAILURE(signIn("zhangxiaoming", "123456"));
        ASSERT_TRUE(pumpUntil([&] { return app_->faults().heldCount() == 2; }));
        ASSERT_NO_FATAL_FAILURE(signOut());
        ASSERT_NO_FATAL_FAILURE(signIn("lixiaohong", "654321"));
        ASSERT_TRUE(pumpUntil([&] { return herSessionLoaded(); })) << chatUser();

        // His answers come now; once they have been delivered, she still has
        // only her own.
        app_->faults().releaseHeld();
        ASSERT_TRUE(
            pumpUntil([&] { return app_->faults().heldCount() == 0 && net::HttpClient::shared().activeCount() == 0; }));
        base::RunLoop::main().runUntilIdle();
        expectHerSessionOnly();
        EXPECT_FALSE(homeScreen_->CameraBtn()->isHidden());

        ASSERT_NO_FATAL_FAILURE(signOut());
    }
}

// He answers 是 to the signed-in-elsewhere alert, or she signs in on a login screen
// over his open session; her chat token is held back, or refused for good. From his
// 是 (or her sign-in) on nothing of his is in sight: no conversations, unread count
// on the home screen or the window, cameras, classes, school or picker; and what she
// types to her teacher before her own chat connects is neither stored in his store
// nor sent as him. Once her chat connects her list holds her conversations alone.
TEST_F(SignOutRoadTest, EveryWayTheFirstSessionEndsItEndsWholeBeforeTheNextParentSignsIn) {
    enum class Road { Alert, LoginScreenOverHisSession };
    struct Case {
        const char* what;
        Road road;
        bool tokenFails;
    };
    const Case cases[] = {
        {"是, her chat token held back", Road::Alert, false},
        {"是, her chat token refused", Road::Alert, true},
        {"the login screen over his session, her chat token held back", Road::LoginScreenOverHisSession, false},
    };
    const std::string written = "我是李小红的妈妈";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app_->faults().clear();
        ASSERT_NO_FATAL_FAILURE(signInHimAndChooseHisClass());
        auto hisPicker = homeScreen_->ChoseClassVC();
        homeScreen_->ChoseClassView();  // he has the picker open again
        hisPicker = homeScreen_->ChoseClassVC();

        standin::Fault token;
        if (c.tokenFails) {
            token.httpStatus = 500;
        } else {
            token.delaySeconds = 120;
            token.times = 1;
        }
        app_->faults().set("getChatToken", token);
        if (c.road == Road::Alert) {
            // His account signs in elsewhere; his homework list is refused.
            ASSERT_FALSE(sessionOf("zhangxiaoming", "123456").empty());
            homeScreen_->EnterSCAssignment();
            ASSERT_TRUE(pumpUntil([] { return ui::AlertView::topAlert() != nullptr; }));
            ASSERT_EQ(ui::AlertView::topAlert()->message(), "您的账号在其他终端登录,您已下线,是否重新登录！");
            ASSERT_TRUE(ui::AlertView::pressButton("是"));
            base::RunLoop::main().runUntilIdle();
            ASSERT_NE(std::dynamic_pointer_cast<app::LoginPageViewController>(nav_->topViewController()), nullptr);
            // His session is over before anyone signs in.
            EXPECT_TRUE(chatUser().empty());
            EXPECT_EQ(ui::Application::shared().unreadCount(), 0);
            EXPECT_TRUE(classes().empty());
            EXPECT_TRUE(homeScreen_->CameraBtn()->isHidden());
        } else {
            homeScreen_->TakeLoginView();
            base::RunLoop::main().runUntilIdle();
        }
        ASSERT_NO_FATAL_FAILURE(signIn("lixiaohong", "654321"));
        if (c.tokenFails)
            ASSERT_TRUE(pumpUntil([&] { return net::HttpClient::shared().activeCount() == 0; }));
        else
            ASSERT_TRUE(pumpUntil([&] { return app_->faults().heldCount() == 1; }));
        EXPECT_EQ(hisPicker->superview(), nullptr);
        EXPECT_EQ(homeScreen_->chatListViewController(), nullptr);
        ASSERT_TRUE(pumpUntil([&] { return classes().count("201") && cameraSchools() == Strings{"2"}; }));
        // Her class is not the one he chose here: her picker opens, and she picks hers.
        ASSERT_TRUE(pumpUntil([&] { return homeScreen_->ChoseClassVC() && homeScreen_->ChoseClassVC() != hisPicker; }));
        chooseFirstClass();
        EXPECT_FALSE(chatConnectedAs("20001"));
        EXPECT_EQ(linkedUsers().count("20001"), 0u);
        EXPECT_EQ(ui::Application::shared().unreadCount(), 0);
        EXPECT_TRUE(homeScreen_->ContactNum()->isHidden());
        EXPECT_EQ(classes(), (Strings{"201", frame::kAllClasses}));
        EXPECT_EQ(frame::ClassSelect::shareClassSelect().schoolInf().schoolId, "2");
        EXPECT_EQ(homeScreen_->TitleView()->titleText()->text(), "一年级三班");
        EXPECT_EQ(cameraSchools(), Strings{"2"});

        // 家校联系: empty until her own chat connects.
        homeScreen_->EnterSCContact();
        base::RunLoop::main().runUntilIdle();
        auto list = std::dynamic_pointer_cast<app::ChatListViewController>(nav_->topViewController());
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(pumpUntil([&] {
            return !list->conversationListDataSource().empty() ||
                   (list->emptyConversationView() && list->emptyConversationView()->superview());
        }));
        EXPECT_EQ(targetsOf(*list), Strings{});

        // She writes to her teacher from the teachers' list.
        list->FriendsTable();
        base::RunLoop::main().runUntilIdle();
        auto talkers = std::dynamic_pointer_cast<app::TalkerTableViewController>(nav_->topViewController());
        ASSERT_NE(talkers, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return teachers() == Strings{"304"}; }));
        talkers->didSelectRowAtIndexPath(*talkers->tableView(), {0, 0});
        base::RunLoop::main().runUntilIdle();
        auto chat = std::dynamic_pointer_cast<app::ConversationViewController>(nav_->topViewController());
        ASSERT_NE(chat, nullptr);
        ui::TestDriver driver;
        ASSERT_TRUE(driver.tap(chat->chatSessionInputBarControl()->inputTextView().get()));
        base::RunLoop::main().advance(1.0);
        ASSERT_TRUE(driver.type(written + "\n"));
        // No store of hers is open to keep it: it is shown failed (a moment after the
        // send is refused, by the screens' clock), and goes nowhere.
        auto sendStatus = [&]() -> uint64_t {
            for (const auto& m : chat->conversationDataRepository)
                if (auto text = std::dynamic_pointer_cast<KWTextMessage>(m->content); text && text->content == written)
                    return m->sentStatus;
            return 0;
        };
        auto sendEnded = [&] { return sendStatus() == kKWSentStatusFailed || sendStatus() == kKWSentStatusSent; };
        for (int i = 0; i < 100 && !sendEnded(); ++i) {
            base::RunLoop::main().runUntil(sendEnded, 0.1);
            base::RunLoop::main().advance(0.2);
        }
        EXPECT_EQ(sendStatus(), kKWSentStatusFailed);
        EXPECT_EQ(sendersOf(written), Strings{});
        EXPECT_EQ(storedWith("20001", written), 0);
        EXPECT_GT(storedWith("20001", "孩子今天表现很好"), 0);  // his store is there, with his messages

        if (!c.tokenFails) {
            app_->faults().releaseHeld();
            ASSERT_TRUE(pumpUntil([&] { return herSessionLoaded(); })) << chatUser();
            nav_->popToViewController(list.get(), false);
            base::RunLoop::main().runUntilIdle();
            ASSERT_TRUE(pumpUntil([&] { return !list->conversationListDataSource().empty(); }));
            for (const auto& target : targetsOf(*list))
                EXPECT_TRUE(target == "304" || target.find("20002") != std::string::npos) << target;
            ASSERT_TRUE(pumpUntil([] {
                const int32_t total = KWIMClient::sharedKWIMClient()->getTotalUnreadCount();
                return total > 0 && ui::Application::shared().unreadCount() == total;
            }));
            expectHerSessionOnly();
        } else {
            // Her chat never connects: her conversations stay empty all along.
            EXPECT_TRUE(chatUser().empty());
            EXPECT_TRUE(list->conversationListDataSource().empty());
            EXPECT_EQ(ui::Application::shared().unreadCount(), 0);
        }
        EXPECT_EQ(sendersOf(written), Strings{});
        EXPECT_EQ(storedWith("20001", written), 0);

        ASSERT_NO_FATAL_FAILURE(signOut());
    }
}

// The window's title counts the store's unread messages on every change, whatever
// screen shows: his waiting messages once they are in, fewer as he reads a
// conversation, one more as a teacher writes while his list shows (the home screen
// never shown between), and none once he has signed out.
TEST_F(SignOutRoadTest, TheWindowTitleCountsTheStoresUnreadMessagesOnEveryChange) {
    ASSERT_NO_FATAL_FAILURE(signInHimAndChooseHisClass());
    auto total = [] { return KWIMClient::sharedKWIMClient()->getTotalUnreadCount(); };
    auto titleIs = [](int32_t count) { return ui::Application::shared().unreadCount() == count; };
    homeScreen_->EnterSCContact();
    base::RunLoop::main().runUntilIdle();
    auto list = std::dynamic_pointer_cast<app::ChatListViewController>(nav_->topViewController());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !list->conversationListDataSource().empty() && titleIs(total()); }));
    // He reads the conversation with the most unread messages.
    int64_t mostUnread = 0;
    long mostRow = 0;
    for (size_t i = 0; i < list->conversationListDataSource().size(); ++i) {
        const int64_t unread = list->conversationListDataSource()[i]->unreadMessageCount;
        if (unread > mostUnread) std::tie(mostUnread, mostRow) = std::make_tuple(unread, long(i));
    }
    ASSERT_GT(mostUnread, 0);
    const int32_t before = total();
    list->didSelectRowAtIndexPath(*list->conversationListTableView(), {0, mostRow});
    base::RunLoop::main().runUntilIdle();
    ASSERT_NE(std::dynamic_pointer_cast<app::ConversationViewController>(nav_->topViewController()), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return total() == before - mostUnread && titleIs(total()); }))
        << ui::Application::shared().unreadCount() << " " << total();

    // Back on his list, a teacher writes.
    nav_->popViewController(false);
    base::RunLoop::main().runUntilIdle();
    const int32_t read = total();
    standin::MessagingService::Message note;
    note.fromUserId = "301";
    note.classname = "KW:TxtMsg";
    note.content = R"({"content":"明天上午有体检。"})";
    service_.Deliver("20001", note);
    ASSERT_TRUE(pumpUntil([&] { return total() == read + 1 && titleIs(total()); }))
        << ui::Application::shared().unreadCount() << " " << total();
    EXPECT_EQ(nav_->topViewController(), list);

    ASSERT_NO_FATAL_FAILURE(signOut());
    EXPECT_TRUE(titleIs(0));
}

}  // namespace
