// One parent's session ends and the next parent signs in on the same phone: the
// whole application, its messaging kit and engine against the stand-ins wired as one
// world, over real sockets. Every way it ends, he signs out, he answers 是 to the
// signed-in-elsewhere alert, or she signs in on a login screen over his open session,
// nothing of his reaches her: not his chat session and its store, his conversations
// and unread counts, his teachers, his classes and school, nor his cameras; and
// nothing she writes is stored or sent as him. The application server holds chosen
// replies back, of his or of hers, to open the gaps where they could cross.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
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
#include "frame/views/CameraManageViewController.h"
#include "library/TreasuryViewController.h"
#include "library/CategoryTabViewController.h"
#include "app/testing/AppTestSupport.h"
#include "frame/AppNames.h"
#include "frame/ClassSelect.h"
#include "frame/FrameAlerts.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/kit/KWConversationCell.h"
#include "messaging/store/testing/FaultVfs.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/store/testing/StoreTestSupport.h"
#include "messaging/kit/KWIM.h"
#include "messaging/wire/ConversationType.h"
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
#include "platform/media/MoviePlayerViewController.h"
#include "standin/SchoolPublicService.h"
#include "standin/MessagingWorld.h"
#include "tests/AppWorldFixture.h"
#include "tests/StandinWorldFixture.h"

namespace {

class SignOutRoadTest : public AppWorldTest {
protected:
    // What plays full screen, and where it was started from.
    struct Playing {
        std::shared_ptr<media::MoviePlayerViewController> player;
        std::function<std::shared_ptr<media::MoviePlayerViewController>()> screensPlayer;
    };
    // His first class camera, chosen on the camera screen the home screen's button opens.
    Playing playCamera() {
        homeScreen_->EnterCamView();
        base::RunLoop::main().advance(1.0);
        auto grid = std::dynamic_pointer_cast<frame::CameraManageViewController>(nav_->topViewController());
        if (!grid || grid->dataArr().empty()) return {};
        grid->didSelectItemAtIndexPath(*grid->collectionView(), {0, 0});
        return {grid->player(), [grid] { return grid->player(); }};
    }
    // The first resource of the library's listening tab that plays online.
    Playing playLibrary() {
        homeScreen_->EnterTreasury();
        base::RunLoop::main().advance(1.0);
        auto stack = nav_->viewControllers();
        auto entry = stack.size() >= 2
                         ? std::dynamic_pointer_cast<library::TreasuryViewController>(stack[stack.size() - 2])
                         : nullptr;
        if (!entry) return {};
        auto listen = entry->TBListenVC();
        pumpUntil([&] { return !listen->shownResources().empty(); });
        for (size_t row = 0; row < listen->shownResources().size(); ++row) {
            const auto& record = listen->shownResources()[row];
            if (record->fileUrl.value_or("").empty() || record->fileSuffix.value_or("") != "mp3") continue;
            listen->didSelectRowAtIndexPath(*listen->TBTableView(), ui::IndexPath::forRow(long(row), 0));
            return {listen->moviePlayer(), [listen] { return listen->moviePlayer(); }};
        }
        return {};
    }
};

// A class camera or a library film plays full screen when his session ends, by each
// way it ends: the player goes with it, stopped, and the login screen is what shows
// (and, when she signs in over it, her home screen), with nothing presented over it.
TEST_F(SignOutRoadTest, EveryWayASessionEndsClosesWhatPlaysFullScreen) {
    enum class Road { SignOut, Alert, SignInAsAnother };
    struct Case {
        const char* what;
        Road road;
        bool camera;  // else the library's player
    };
    const Case cases[] = {
        {"sign-out, a class camera", Road::SignOut, true},
        {"是, the library's player", Road::Alert, false},
        {"she signs in over his session, a class camera", Road::SignInAsAnother, true},
        {"sign-out, the library's player", Road::SignOut, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app_->faults().clear();
        ASSERT_NO_FATAL_FAILURE(signInHimAndChooseHisClass());
        Playing playing = c.camera ? playCamera() : playLibrary();
        ASSERT_TRUE(playing.player);
        auto movie = playing.player->moviePlayer();
        ASSERT_TRUE(pumpUntil([&] { return movie->isPreparedToPlay() || movie->error(); }));
        ASSERT_FALSE(movie->error()) << *movie->error();
        base::RunLoop::main().advance(0.5);
        ASSERT_EQ(nav_->presentedViewController(), playing.player);
        ASSERT_EQ(movie->playbackState(), media::MoviePlaybackState::Playing);

        switch (c.road) {
            case Road::SignOut:
                ASSERT_NO_FATAL_FAILURE(signOut());
                break;
            case Road::Alert:
                // His account signs in elsewhere; his camera list, asked again, is refused.
                ASSERT_FALSE(sessionOf("zhangxiaoming", "123456").empty());
                homeScreen_->GetCamList();
                ASSERT_TRUE(pumpUntil([] { return ui::AlertView::topAlert() != nullptr; }));
                ASSERT_TRUE(ui::AlertView::pressButton("是"));
                base::RunLoop::main().runUntilIdle();
                break;
            case Road::SignInAsAnother:
                homeScreen_->TakeLoginView();
                base::RunLoop::main().runUntilIdle();
                ASSERT_NO_FATAL_FAILURE(signIn("lixiaohong", "654321"));
                break;
        }
        base::RunLoop::main().advance(1.0);
        EXPECT_EQ(nav_->presentedViewController(), nullptr);
        EXPECT_EQ(playing.player->view()->window(), nullptr);
        EXPECT_EQ(movie->playbackState(), media::MoviePlaybackState::Stopped);
        EXPECT_EQ(playing.screensPlayer(), nullptr);
        if (c.road == Road::SignInAsAnother) {
            EXPECT_EQ(nav_->topViewController(), homeScreen_);
            ASSERT_TRUE(pumpUntil([&] { return chatConnectedAs("20002"); }));
            ASSERT_NO_FATAL_FAILURE(signOut());
        } else {
            EXPECT_NE(std::dynamic_pointer_cast<app::LoginPageViewController>(nav_->topViewController()), nullptr);
        }
        EXPECT_EQ(nav_->presentedViewController(), nullptr);
    }
}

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
        // The class he chose here is not taken for hers: her title names all her
        // classes until she picks hers.
        ASSERT_TRUE(pumpUntil([&] { return homeScreen_->TitleView()->titleText()->text() == frame::kAllClasses; }));
        EXPECT_NE(frame::ClassSelect::shareClassSelect().SelClassId(), "101");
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

// He types to his teacher and leaves the words unsent, and his session ends with the
// chat open: he answers the signed-in-elsewhere alert's 是, or its 否, which signs him
// out. Signed in again, his list marks the conversation [草稿], and the chat opened
// from it has his words back in its input.
TEST_F(SignOutRoadTest, WordsTypedInAnOpenChatAreHisDraftOnceHeIsBack) {
    const std::string typed = "明天八点送孩子";
    for (const char* answer : {"是", "否"}) {
        SCOPED_TRACE(answer);
        ASSERT_NO_FATAL_FAILURE(signInHimAndChooseHisClass());
        auto talkers = openTeachersList();
        ASSERT_NE(talkers, nullptr);
        talkers->didSelectRowAtIndexPath(*talkers->tableView(), {0, 0});
        base::RunLoop::main().runUntilIdle();
        auto chat = std::dynamic_pointer_cast<app::ConversationViewController>(nav_->topViewController());
        ASSERT_NE(chat, nullptr);
        const std::string teacher = chat->targetId.value_or("");
        ui::TestDriver driver;
        ASSERT_TRUE(driver.tap(chat->chatSessionInputBarControl()->inputTextView().get()));
        base::RunLoop::main().advance(1.0);
        ASSERT_TRUE(driver.type(typed));

        // His account signs in elsewhere; his camera list is refused while he writes.
        ASSERT_FALSE(sessionOf("zhangxiaoming", "123456").empty());
        homeScreen_->GetCamList();
        ASSERT_TRUE(pumpUntil([] { return ui::AlertView::topAlert() != nullptr; }));
        ASSERT_TRUE(ui::AlertView::pressButton(answer));
        base::RunLoop::main().runUntilIdle();
        ASSERT_NE(std::dynamic_pointer_cast<app::LoginPageViewController>(nav_->topViewController()), nullptr);
        chat.reset();
        talkers.reset();

        ASSERT_NO_FATAL_FAILURE(signInHimAndChooseHisClass());
        homeScreen_->EnterSCContact();
        base::RunLoop::main().runUntilIdle();
        auto list = std::dynamic_pointer_cast<app::ChatListViewController>(nav_->topViewController());
        ASSERT_NE(list, nullptr);
        long row = -1;
        ASSERT_TRUE(pumpUntil([&] {
            const auto& rows = list->conversationListDataSource();
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i]->targetId == teacher) row = static_cast<long>(i);
            return row >= 0;
        }));
        EXPECT_EQ(list->conversationListDataSource()[row]->draft, typed);
        list->conversationListTableView()->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<KWConversationCell>(
            list->conversationListTableView()->cellForRowAtIndexPath({0, row}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->messageContentLabel()->text(), "[草稿]");
        list->onSelectedTableRow(0, list->conversationListDataSource()[row], {0, row});
        base::RunLoop::main().runUntilIdle();
        chat = std::dynamic_pointer_cast<app::ConversationViewController>(nav_->topViewController());
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(chat->chatSessionInputBarControl()->inputTextView()->text(), typed);

        // Unsent words he deletes leave no draft for the next round.
        chat->chatSessionInputBarControl()->inputTextView()->setText("");
        nav_->popViewController(false);
        base::RunLoop::main().runUntilIdle();
        chat.reset();
        list.reset();
        ASSERT_NO_FATAL_FAILURE(signOut());
    }
}

// His sound store met by a sign-in while the disk is full is held, not set aside and
// replaced by an empty one: his chat does not connect, and once there is room its
// retry opens the store, and his conversation list shows what he had.
TEST_F(SignOutRoadTest, AStoreHeldByAFullDiskAtSignInShowsHisListOnceThereIsRoom) {
    storetest::FaultVfs disk;  // every file SQLite opens from here on
    ASSERT_NO_FATAL_FAILURE(signInHimAndChooseHisClass());
    ASSERT_NO_FATAL_FAILURE(signOut());
    const auto folder = home_.path() / "Documents" / kAppKey / "20001";
    const std::string bytes = storetest::ReadFile(folder / "storage");
    ASSERT_FALSE(bytes.empty());

    disk.SetFull(true);
    ASSERT_NO_FATAL_FAILURE(signIn("zhangxiaoming", "123456", false));
    auto client = KWIMClient::sharedKWIMClient();
    ASSERT_TRUE(pumpUntil([&] { return client->retryPending(); }));
    EXPECT_EQ(CMessageStore::GetInstance().IsOpen(), 0);
    EXPECT_TRUE(storetest::ReadFile(folder / "storage") == bytes);
    EXPECT_FALSE(std::filesystem::exists(folder / "storage.corrupt"));

    disk.SetFull(false);
    bool loaded = false;
    for (int step = 0; step < 120 && !loaded; ++step) {
        base::RunLoop::main().advance(0.5);
        loaded = base::RunLoop::main().runUntil([&] { return chatConnectedAs("20001"); }, 0.5);
    }
    ASSERT_TRUE(loaded);
    homeScreen_->EnterSCContact();
    base::RunLoop::main().runUntilIdle();
    auto list = std::dynamic_pointer_cast<app::ChatListViewController>(nav_->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return !list->conversationListDataSource().empty(); }));
    list.reset();
    // His store closes before the file layer goes.
    ASSERT_NO_FATAL_FAILURE(signOut());
    ChannelWaitForThreads(15000);
}

// The window's title counts the store's unread messages on every change, whatever
// screen shows: his waiting messages once they are in, fewer as he reads a
// conversation, one more as a teacher writes while his list shows (the home screen
// never shown between), fewer as he deletes a conversation or unfollows a public
// service that wrote to him, and none once he has signed out; the home screen's
// chat badge shows the same count.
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

    // He deletes a conversation with unread messages from his list.
    long unreadRow = -1;
    for (size_t i = 0; i < list->conversationListDataSource().size() && unreadRow < 0; ++i)
        if (list->conversationListDataSource()[i]->unreadMessageCount > 0) unreadRow = long(i);
    ASSERT_GE(unreadRow, 0);
    const int32_t beforeDelete = total();
    list->commitEditingStyle(*list->conversationListTableView(), ui::TableViewCellEditingStyle::Delete, {0, unreadRow});
    ASSERT_TRUE(pumpUntil([&] { return total() < beforeDelete && titleIs(total()); }))
        << ui::Application::shared().unreadCount() << " " << total();

    // He follows the school's public service, which writes to him, and unfollows it.
    auto client = KWIMClient::sharedKWIMClient();
    auto subscribe = [&](bool follow) {
        std::atomic<int> answered{0};
        client->subscribePublicService(
            ConversationType::kPublicService, standin::kSchoolServiceId, follow, [&] { answered = 1; },
            [&](int) { answered = -1; });
        return pumpUntil([&] { return answered != 0; }) && answered == 1;
    };
    ASSERT_TRUE(subscribe(true));
    const int32_t followed = total();
    standin::MessagingService::Message notice;
    notice.fromUserId = standin::kSchoolServiceId;
    notice.type = int(ConversationType::kPublicService);
    notice.classname = "KW:TxtMsg";
    notice.content = R"({"content":"本周五全园春游。"})";
    service_.Deliver("20001", notice);
    ASSERT_TRUE(pumpUntil([&] { return total() == followed + 1 && titleIs(total()); }));
    ASSERT_TRUE(subscribe(false));
    ASSERT_TRUE(pumpUntil([&] { return total() == followed && titleIs(total()); }))
        << ui::Application::shared().unreadCount() << " " << total();

    // The home screen's badge shows the count the title shows.
    nav_->popToRootViewController(false);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(homeScreen_->ContactNum()->text(), std::to_string(ui::Application::shared().unreadCount()));

    ASSERT_NO_FATAL_FAILURE(signOut());
    EXPECT_TRUE(titleIs(0));
    EXPECT_TRUE(homeScreen_->ContactNum()->isHidden());
}

}  // namespace
