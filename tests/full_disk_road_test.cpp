// A full disk met at sign-in, end to end: the whole application, its messaging kit and
// engine against the stand-ins over real sockets, his store's file layer failing every
// write while the disk is full. His store is held, not set aside; his list says the
// storage is full, not that the network is down; once there is room, however long it
// took, his list fills where it stands, and what he made meanwhile is there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ChatListViewController.h"
#include "app/ConversationViewController.h"
#include "app/LoginPageViewController.h"
#include "app/TalkerTableViewController.h"
#include "messaging/chat/KWChatSessionInputBarControl.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/kit/KWConversationCell.h"
#include "messaging/kit/KWNetworkIndicatorView.h"
#include "messaging/store/testing/FaultVfs.h"
#include "platform/base/Clock.h"
#include "platform/base/testing/FullDisk.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/TestDriver.h"
#include "tests/AppWorldFixture.h"

namespace {

class FullDiskRoadTest : public AppWorldTest {
protected:
    // His teachers' names, by id, as the application server lists them.
    const std::map<std::string, std::string> kTeacherNames{
        {"301", "王丽老师"}, {"302", "陈静老师"}, {"303", "刘洋老师"}};

    // Signs him in once while there is room (his store made, his class chosen) and out
    // again; then the disk is full and he signs in (his password remembered), his store
    // is held, and his class is his again (as his class list comes, which on a busy
    // machine can be well after the home screen).
    void signInOnAFullDisk(storetest::FaultVfs& disk) {
        ASSERT_NO_FATAL_FAILURE(signInHimAndChooseHisClass());
        ASSERT_NO_FATAL_FAILURE(signOut());
        disk.SetFull(true);
        ASSERT_NO_FATAL_FAILURE(signIn("zhangxiaoming", "123456", true));
        ASSERT_TRUE(pumpUntil([] { return KWIMClient::sharedKWIMClient()->storeHeld(); }));
        EXPECT_EQ(CMessageStore::GetInstance().IsOpen(), 0);
        ASSERT_TRUE(pumpUntil([] { return frame::Session::current().classes().SelClassId() == "101"; }));
    }
    // Moves the screens' clock on in steps, giving each step up to its length in real
    // time for the replies it waits on, until `done` or `seconds` have passed.
    static bool advanceUntil(const std::function<bool()>& done, double seconds, double step = 0.5) {
        for (double passed = 0; !done() && passed < seconds; passed += step) {
            base::RunLoop::main().advance(step);
            base::RunLoop::main().runUntil(done, step);
        }
        return done();
    }
    // Lets up to `seconds` of the screens' clock pass, each attempt of the chat's to
    // connect answered before the clock moves on, until `done`.
    static bool passTime(
        double seconds, const std::function<bool()>& done = [] { return false; }) {
        constexpr double kStep = 2;
        for (double passed = 0; !done() && passed < seconds; passed += kStep) {
            base::RunLoop::main().advance(kStep);
            base::RunLoop::main().runUntil(
                [&] {
                    return done() ||
                           KWIMClient::sharedKWIMClient()->getConnectionStatus() != KWConnectionStatusConnecting;
                },
                5);
        }
        return done();
    }
    // The list's rows of his teachers each show her name (and there is one at least).
    bool namesShown(app::ChatListViewController& list) const {
        const auto& rows = list.conversationListDataSource();
        list.conversationListTableView()->layoutIfNeeded();
        size_t teachers = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto name = kTeacherNames.find(rows[i]->targetId.value_or(""));
            if (name == kTeacherNames.end()) continue;
            auto cell = std::dynamic_pointer_cast<KWConversationCell>(
                list.conversationListTableView()->cellForRowAtIndexPath({0, static_cast<long>(i)}));
            if (!cell || cell->conversationTitle()->text() != name->second) return false;
            ++teachers;
        }
        return teachers > 0;
    }
    static std::string shownNames(app::ChatListViewController& list) {
        std::string out;
        const auto& rows = list.conversationListDataSource();
        for (size_t i = 0; i < rows.size(); ++i) {
            auto cell = std::dynamic_pointer_cast<KWConversationCell>(
                list.conversationListTableView()->cellForRowAtIndexPath({0, static_cast<long>(i)}));
            out += rows[i]->targetId.value_or("") + "=" + (cell ? cell->conversationTitle()->text() : "?") + " ";
        }
        return out;
    }
    std::shared_ptr<app::ChatListViewController> openList() {
        homeScreen_->EnterSCContact();
        base::RunLoop::main().runUntilIdle();
        return std::dynamic_pointer_cast<app::ChatListViewController>(nav_->topViewController());
    }
    // The row of a teacher in the list (-1: none).
    static long rowOf(const app::ChatListViewController& list, const std::string& teacher) {
        const auto& rows = list.conversationListDataSource();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->targetId == teacher) return static_cast<long>(i);
        return -1;
    }
};

// His store is held at sign-in with 家校联系 open, its bar saying the storage is full;
// room returns within the retry series, or only after it is spent. Without leaving the
// screen his list fills with his teachers' names within 10 s of his store opening, a
// chat opened from it has its title, and the next start signs him in by himself.
TEST_F(FullDiskRoadTest, HisOpenListFillsOnceHisHeldStoreOpensHoweverLongTheDiskWasFull) {
    struct Case {
        const char* name;
        double fullFor;  // seconds of the screens' clock the disk stays full, list open
    };
    const Case cases[] = {{"room within the retry series", 5}, {"room after the retry series", 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storetest::FaultVfs disk;
        ASSERT_NO_FATAL_FAILURE(signInOnAFullDisk(disk));
        auto client = KWIMClient::sharedKWIMClient();
        auto list = openList();
        ASSERT_NE(list, nullptr);
        passTime(c.fullFor);
        EXPECT_TRUE(client->storeHeld());
        EXPECT_TRUE(client->retryPending());  // never given up
        EXPECT_GT(list->heightForHeaderInSection(*list->conversationListTableView(), 0).value_or(0), 0);
        EXPECT_EQ(list->networkIndicatorView()->networkUnreachableDescriptionLabel()->text(),
                  "手机存储空间已满，请清理后重试");
        EXPECT_TRUE(list->conversationListDataSource().empty());

        disk.SetFull(false);
        ASSERT_TRUE(passTime(KWIMClient::kHeldStoreRetry + 5, [] { return chatConnectedAs("20001"); }));
        const double opened = base::clock().now();
        EXPECT_TRUE(advanceUntil([&] { return namesShown(*list); }, 10)) << shownNames(*list);
        EXPECT_LE(base::clock().now() - opened, 10.0);
        EXPECT_EQ(list->heightForHeaderInSection(*list->conversationListTableView(), 0).value_or(0), 0);

        const long row = rowOf(*list, "302");
        ASSERT_GE(row, 0);
        list->onSelectedTableRow(0, list->conversationListDataSource()[row], {0, row});
        base::RunLoop::main().runUntilIdle();
        auto chat = std::dynamic_pointer_cast<app::ConversationViewController>(nav_->topViewController());
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(chat->title(), "陈静老师");
        chat.reset();
        list.reset();

        ASSERT_NO_FATAL_FAILURE(startAgain());
        EXPECT_TRUE(advanceUntil(
            [&] {
                return chatConnectedAs("20001") &&
                       !std::dynamic_pointer_cast<app::LoginPageViewController>(nav_->topViewController());
            },
            20))
            << chatUser() << " " << nav_->topViewController()->className();
        // His store closes before the file layer goes.
        ASSERT_NO_FATAL_FAILURE(signOut());
        ChannelWaitForThreads(15000);
    }
}

// While his store is held two sends to 陈静老师 fail, and her chat says why once, in
// the words the list's bar uses: the phone's storage is full.
TEST_F(FullDiskRoadTest, AChatSendTheFullDiskRefusedSaysTheStorageIsFull) {
    storetest::FaultVfs disk;
    ASSERT_NO_FATAL_FAILURE(signInOnAFullDisk(disk));
    auto talkers = openTeachersList();
    ASSERT_NE(talkers, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return teachers().count("302"); }));
    const auto shown = frame::Session::current().classes().ChatArr();
    long teacherRow = -1;
    for (size_t i = 0; shown && i < shown->size(); ++i)
        if ((*shown)[i].teacherId == "302") teacherRow = static_cast<long>(i);
    ASSERT_GE(teacherRow, 0);
    auto chat = openChatToType(*talkers, teacherRow);
    ASSERT_NE(chat, nullptr);
    ui::TestDriver driver;
    auto said = [&] {
        std::vector<std::string> lines;
        for (const auto& m : chat->conversationDataRepository)
            if (auto line = std::dynamic_pointer_cast<KWInformationNotificationMessage>(m->content))
                lines.push_back(line->message.value_or(""));
        return lines;
    };
    auto failed = [&] {
        size_t n = 0;
        for (const auto& m : chat->conversationDataRepository)
            if (std::dynamic_pointer_cast<KWTextMessage>(m->content) && m->sentStatus == kKWSentStatusFailed) ++n;
        return n;
    };
    ASSERT_TRUE(driver.type("满时发一\n"));
    EXPECT_TRUE(advanceUntil([&] { return failed() == 1 && !said().empty(); }, 10, 0.2));
    ASSERT_TRUE(driver.type("满时发二\n"));
    EXPECT_TRUE(advanceUntil([&] { return failed() == 2; }, 10, 0.2));
    base::RunLoop::main().advance(1.0);
    EXPECT_EQ(said(), std::vector<std::string>{"手机存储空间已满，请清理后重试"});
    nav_->popToRootViewController(false);
    base::RunLoop::main().runUntilIdle();
    chat.reset();
    talkers.reset();
    disk.SetFull(false);
    ASSERT_NO_FATAL_FAILURE(signOut());
    ChannelWaitForThreads(15000);
}

// While his store is held he writes 握住时发一 to 陈静老师 (it shows failed) and leaves
// 握住时的草稿 in her chat's input. Once there is room, his list marks her conversation
// [草稿], and her chat holds the message, failed and to be sent again, and the draft.
TEST_F(FullDiskRoadTest, WhatHeMakesWhileHisStoreIsHeldIsThereOnceItOpens) {
    const std::string sent = "握住时发一", draft = "握住时的草稿";
    storetest::FaultVfs disk;
    ASSERT_NO_FATAL_FAILURE(signInOnAFullDisk(disk));
    auto talkers = openTeachersList();
    ASSERT_NE(talkers, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return teachers().count("302"); }));
    long teacherRow = -1;
    const auto shown = frame::Session::current().classes().ChatArr();  // the rows it shows
    for (size_t i = 0; shown && i < shown->size(); ++i)
        if ((*shown)[i].teacherId == "302") teacherRow = static_cast<long>(i);
    ASSERT_GE(teacherRow, 0);
    auto chat = openChatToType(*talkers, teacherRow);
    ASSERT_NE(chat, nullptr);
    ui::TestDriver driver;
    ASSERT_TRUE(driver.type(sent + "\n"));
    auto statusOf = [](const app::ConversationViewController& screen, const std::string& text) -> uint64_t {
        for (const auto& m : screen.conversationDataRepository)
            if (auto t = std::dynamic_pointer_cast<KWTextMessage>(m->content); t && t->content == text)
                return m->sentStatus;
        return 0;
    };
    EXPECT_TRUE(advanceUntil([&] { return statusOf(*chat, sent) == kKWSentStatusFailed; }, 10, 0.2));
    ASSERT_TRUE(driver.type(draft));
    nav_->popToRootViewController(false);
    base::RunLoop::main().runUntilIdle();
    chat.reset();
    talkers.reset();

    disk.SetFull(false);
    auto list = openList();  // opening it tries the held store at once
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(advanceUntil([] { return chatConnectedAs("20001"); }, 10));
    list = openList();
    ASSERT_NE(list, nullptr);
    long row = -1;
    ASSERT_TRUE(advanceUntil([&] { return (row = rowOf(*list, "302")) >= 0 && namesShown(*list); }, 10));
    chat = expectDraftAndOpenChat(*list, row, draft);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(statusOf(*chat, sent), kKWSentStatusFailed);
    CMessageStore::GetInstance().Flush();  // its commit window, for the file read beside the store
    EXPECT_EQ(storedWith("20001", sent), 1);
    EXPECT_EQ(sendersOf(sent), Strings{});
    chat->chatSessionInputBarControl()->inputTextView()->setText("");
    nav_->popToRootViewController(false);
    base::RunLoop::main().runUntilIdle();
    chat.reset();
    list.reset();
    ASSERT_NO_FATAL_FAILURE(signOut());
    ChannelWaitForThreads(15000);
}

// Where neither his disk nor a runtime folder (the desktop session has none) can take
// what he writes while his store is held, he is told where he is, when it becomes
// true: his list's bar says it will not be kept, and the window's close says what will
// not be kept before the window goes; 取消 keeps it, 仍然关闭 closes it.
TEST_F(FullDiskRoadTest, WhatCanBeKeptNowhereIsSaidInHisListAndBeforeTheWindowCloses) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtimeBefore = runtime ? runtime : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    storetest::FaultVfs disk;
    ASSERT_NO_FATAL_FAILURE(signInOnAFullDisk(disk));
    auto list = openList();
    ASSERT_NE(list, nullptr);
    auto bar = [&] { return list->networkIndicatorView()->networkUnreachableDescriptionLabel()->text(); };
    const std::string full = "手机存储空间已满，请清理后重试";
    EXPECT_TRUE(passTime(10, [&] { return bar() == full; })) << bar();
    bool closed = false;
    auto close = [&] { return ui::Application::shared().windowShouldClose([&] { closed = true; }); };
    EXPECT_TRUE(close());  // nothing is lost yet
    {
        base::FullDisk full;  // his folder refuses the side file too
        ASSERT_TRUE(full.full());
        auto message = KWIMClient::sharedKWIMClient()->sendMessage(parentChat(), 1, "302",
                                                                   KWTextMessage::messageWithContent("无处可存"),
                                                                   std::nullopt, std::nullopt, nullptr, nullptr);
        ASSERT_TRUE(message);
        base::RunLoop::main().runUntilIdle();
    }
    EXPECT_EQ(KWIMClient::sharedKWIMClient()->notKeptCounts(), (std::pair<size_t, size_t>{1, 0}));
    const std::string notKept = "手机存储空间已满，此时写的消息和草稿关闭后无法保留";
    EXPECT_TRUE(passTime(10, [&] { return bar() == notKept; })) << bar();

    const std::string said = "手机存储空间已满，1条消息关闭后将无法保留";
    for (const char* answer : {"取消", app::AppDelegate::kCloseAnyway}) {
        SCOPED_TRACE(answer);
        EXPECT_FALSE(close());
        auto alert = ui::AlertView::topAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_NE(alert->message().find(said), std::string::npos) << alert->message();
        EXPECT_FALSE(closed);  // the window stays until she answers
        ASSERT_TRUE(ui::AlertView::pressButton(answer));
        base::RunLoop::main().runUntilIdle();
        EXPECT_EQ(closed, std::string(answer) == app::AppDelegate::kCloseAnyway);
    }
    list.reset();
    disk.SetFull(false);
    ASSERT_NO_FATAL_FAILURE(signOut());
    ChannelWaitForThreads(15000);
    if (!runtimeBefore.empty()) ::setenv("XDG_RUNTIME_DIR", runtimeBefore.c_str(), 1);
}

}  // namespace
