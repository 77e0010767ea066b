// AppWorldTest: the whole application, its messaging kit and engine, against the
// stand-ins wired as one world (StandinWorldFixture) over real sockets: launched by its
// delegate on the manual clock, with the sample parents signing in through the login
// form and out as the personal centre does, and what each of them sees once loaded:
// zhangxiaoming (20001: classes 101 and 102 of school 1, teachers 301 to 303) and
// lixiaohong (20002: class 201 of school 2, teacher 304, 赵敏老师).
// Test code only; the test's thread only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/ChatListViewController.h"
#include "app/ConversationViewController.h"
#include "app/TalkerTableViewController.h"
#include "app/LoginPageViewController.h"
#include "app/ParentChat.h"
#include "app/ViewController.h"
#include "app/testing/AppTestSupport.h"
#include "frame/AppNames.h"
#include "frame/ClassSelect.h"
#include "frame/FrameAlerts.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/kit/KWConversationCell.h"
#include "messaging/store/testing/StoreTestSupport.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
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

class AppWorldTest : public StandinWorldFixture {
protected:
    using Strings = std::set<std::string>;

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
        ASSERT_NO_FATAL_FAILURE(startAgain());
    }

    // The application starts (again, over the same home, as after a kill).
    void startAgain() {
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
    // The chat session of the parent signed in, as the home screen made it at her
    // sign-in (null before any).
    std::shared_ptr<KWChatSession> parentChat() const {
        const auto chat = homeScreen_ ? homeScreen_->parentChat() : nullptr;
        return chat ? chat->chat() : nullptr;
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
        return valuesOf(frame::Session::current().classes().ChatArr(), &frame::TeacherMode::teacherId);
    }
    static Strings cameraSchools() {
        return valuesOf(frame::Session::current().classes().CamArr(), &frame::CamMode::schoolId);
    }
    static Strings classes() {
        return valuesOf(frame::Session::current().classes().MyClassList(), &frame::ClassModel::classId);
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
        EXPECT_EQ(frame::Session::current().classes().schoolInf().schoolId, "2");
        EXPECT_EQ(homeScreen_->schoolTxt()->text(), frame::Session::current().classes().schoolInf().schoolName);
        EXPECT_EQ(linkedUsers(), (Strings{"20002"}));
    }

    // What zhangxiaoming (20001: classes 101 and 102 of school 1, teachers 301 to 303)
    // sees once loaded, his waiting messages in his store and counted on the window.
    bool hisSessionLoaded() {
        return chatConnectedAs("20001") && !teachers().empty() && cameraSchools() == Strings{"1"} &&
               classes().count("101") && ui::Application::shared().unreadCount() > 0 &&
               !homeScreen_->ContactNum()->isHidden();
    }
    // The account signs in elsewhere (a session of its own at the application server),
    // so the camera list asked now is refused with the signed-in-elsewhere alert, which
    // is answered with `answer` (是 or 否).
    void answerTheSignedInElsewhereAlert(const std::string& account, const std::string& password,
                                         const std::string& answer) {
        ASSERT_FALSE(sessionOf(account, password).empty());
        homeScreen_->GetCamList();
        ASSERT_TRUE(pumpUntil([] {
            auto top = ui::AlertView::topAlert();
            return top && top->message() == "您的账号在其他终端登录,您已下线,是否重新登录！";
        }));
        ASSERT_TRUE(ui::AlertView::pressButton(answer));
        base::RunLoop::main().runUntilIdle();
    }
    // Signs him in without remembering his password (so that nothing signs him in
    // again by itself), waits for his session, and has him choose 小一班.
    void signInHimAndChooseHisClass() {
        ASSERT_NO_FATAL_FAILURE(signIn("zhangxiaoming", "123456", false));
        ASSERT_TRUE(pumpUntil([&] { return hisSessionLoaded(); })) << chatUser();
        chooseFirstClass();
        ASSERT_EQ(frame::Session::current().classes().SelClassId(), "101");
    }
    // The teachers' list, opened from 家校联系 as a parent opens it (null when either
    // screen did not come).
    std::shared_ptr<app::TalkerTableViewController> openTeachersList() {
        homeScreen_->EnterSCContact();
        base::RunLoop::main().runUntilIdle();
        auto list = std::dynamic_pointer_cast<app::ChatListViewController>(nav_->topViewController());
        if (!list) return nullptr;
        list->FriendsTable();
        base::RunLoop::main().runUntilIdle();
        return std::dynamic_pointer_cast<app::TalkerTableViewController>(nav_->topViewController());
    }
    void chooseFirstClass() {
        if (!homeScreen_->ChoseClassVC() || !homeScreen_->ChoseClassVC()->superview()) homeScreen_->ChoseClassView();
        auto picker = homeScreen_->ChoseClassVC();
        // Her classes come from the server, on a busy machine after her chat's session.
        EXPECT_TRUE(pumpUntil([&] { return picker->table()->numberOfRowsInSection(0) > 0; }));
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

    // The conversation list, opened from 家校联系 as a parent opens it (null when it did not come).
    std::shared_ptr<app::ChatListViewController> openChatList() {
        homeScreen_->EnterSCContact();
        base::RunLoop::main().runUntilIdle();
        return std::dynamic_pointer_cast<app::ChatListViewController>(nav_->topViewController());
    }
    // The row of the conversation with `target`, once the list shows one (-1: not in time).
    long rowOnceListed(const app::ChatListViewController& list, const std::string& target) {
        long row = -1;
        pumpUntil([&] {
            const auto& rows = list.conversationListDataSource();
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i]->targetId == target) row = static_cast<long>(i);
            return row >= 0;
        });
        return row;
    }

    // The list's row marks its conversation [草稿] for `draft`, and the chat opened from
    // it has the draft back in its input: that chat (null when it did not open).
    std::shared_ptr<app::ConversationViewController> expectDraftAndOpenChat(app::ChatListViewController& list, long row,
                                                                            const std::string& draft) {
        EXPECT_EQ(list.conversationListDataSource()[row]->draft, draft);
        list.conversationListTableView()->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<KWConversationCell>(
            list.conversationListTableView()->cellForRowAtIndexPath({0, row}));
        EXPECT_NE(cell, nullptr);
        if (cell) {
            EXPECT_EQ(cell->messageContentLabel()->text(), "[草稿]");
        }
        list.onSelectedTableRow(0, list.conversationListDataSource()[row], {0, row});
        base::RunLoop::main().runUntilIdle();
        auto chat = std::dynamic_pointer_cast<app::ConversationViewController>(nav_->topViewController());
        if (chat) {
            EXPECT_EQ(chat->chatSessionInputBarControl()->inputTextView()->text(), draft);
        }
        return chat;
    }
    // The chat a teachers' list opens from its row `row`, its input tapped, ready to
    // type into (null when it did not open).
    std::shared_ptr<app::ConversationViewController> openChatToType(app::TalkerTableViewController& talkers, long row) {
        talkers.didSelectRowAtIndexPath(*talkers.tableView(), {0, row});
        base::RunLoop::main().runUntilIdle();
        auto chat = std::dynamic_pointer_cast<app::ConversationViewController>(nav_->topViewController());
        if (!chat) return nullptr;
        ui::TestDriver driver;
        EXPECT_TRUE(driver.tap(chat->chatSessionInputBarControl()->inputTextView().get()));
        base::RunLoop::main().advance(1.0);
        return chat;
    }

    std::shared_ptr<app::AppDelegate> delegate_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<app::ViewController> homeScreen_;
};
