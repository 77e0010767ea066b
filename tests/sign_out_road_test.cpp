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
#include "account/PersonalInfoViewController.h"
#include "classcircle/ReleaseNewTitleViewController.h"
#include "classcircle/WXViewController.h"
#include "frame/AppServerRequest.h"
#include "frame/Session.h"
#include "homework/ComitTask.h"
#include "homework/CommonStatusBar.h"
#include "homework/SBCaptureToolKit.h"
#include "homework/SBVideoRecorder.h"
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

    struct Parent {
        const char* account;
        const char* password;
        const char* classId;
    };
    static constexpr Parent kHim{"zhangxiaoming", "123456", "101"}, kHer{"lixiaohong", "654321", "201"};
    // Signs the parent in without remembering the password and waits for her session.
    void signInAndWait(const Parent& parent) {
        ASSERT_NO_FATAL_FAILURE(signIn(parent.account, parent.password, false));
        const bool him = std::string(parent.account) == kHim.account;
        ASSERT_TRUE(pumpUntil([&] { return him ? hisSessionLoaded() : herSessionLoaded(); })) << chatUser();
    }
    // The parent's account signs in elsewhere, so the camera list asked now is refused
    // with the signed-in-elsewhere alert, which she answers.
    void answerSignedInElsewhere(const Parent& parent, const std::string& answer) {
        ASSERT_FALSE(sessionOf(parent.account, parent.password).empty());
        homeScreen_->GetCamList();
        ASSERT_TRUE(pumpUntil([] {
            auto top = ui::AlertView::topAlert();
            return top && top->message() == "您的账号在其他终端登录,您已下线,是否重新登录！";
        }));
        ASSERT_TRUE(ui::AlertView::pressButton(answer));
        base::RunLoop::main().runUntilIdle();
        ASSERT_NE(std::dynamic_pointer_cast<app::LoginPageViewController>(nav_->topViewController()), nullptr);
    }
    // Advances the screens' clock until `done` (animations complete as time passes).
    static bool advanceUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i) {
            base::RunLoop::main().runUntil(done, 0.1);
            base::RunLoop::main().advance(0.2);
        }
        return done();
    }
    // The requests of `command` the application server has had.
    size_t requestsOf(const std::string& command) const {
        size_t n = 0;
        for (const auto& r : app_->requestLog()) n += r.command == command;
        return n;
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
        EXPECT_NE(frame::Session::current().classes().SelClassId(), "101");
        chooseFirstClass();
        EXPECT_FALSE(chatConnectedAs("20001"));
        EXPECT_EQ(linkedUsers().count("20001"), 0u);
        EXPECT_EQ(ui::Application::shared().unreadCount(), 0);
        EXPECT_TRUE(homeScreen_->ContactNum()->isHidden());
        EXPECT_EQ(classes(), (Strings{"201", frame::kAllClasses}));
        EXPECT_EQ(frame::Session::current().classes().schoolInf().schoolId, "2");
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
        auto chat = openChatToType(*talkers, 0);
        ASSERT_NE(chat, nullptr);
        ui::TestDriver driver;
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
        auto list = openChatList();
        ASSERT_NE(list, nullptr);
        const long row = rowOnceListed(*list, teacher);
        ASSERT_GE(row, 0);
        chat = expectDraftAndOpenChat(*list, row, typed);
        ASSERT_NE(chat, nullptr);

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

// He submits a homework and the server takes its time to answer; he signs out while
// the upload waits, and she signs in. The bar that showed his upload goes with his
// session, the upload is cut short, and the late answer shows nothing over her
// screens. Walked again with her first.
TEST_F(SignOutRoadTest, AnUploadBarGoesWithTheSessionThatSubmitted) {
    auto bar = homework::CommonStatusBar::shareStatusBar();
    homework::ChartMessage text;
    text.messageType = 1;
    text.contentType = 1;
    text.resourceIndex = 1;
    text.content = "答案";
    const base::Json description = {{"questionList", base::Json::array({{{"questionId", "q1003"}}})}};
    for (const auto& [first, next] : {std::pair{kHim, kHer}, std::pair{kHer, kHim}}) {
        SCOPED_TRACE(first.account);
        ASSERT_NO_FATAL_FAILURE(signInAndWait(first));
        holdFirstReplies({"submitAnswerZip"});
        auto record = std::make_shared<homework::AsmMode>();
        record->assignmentId = "1003";
        record->classId = first.classId;
        std::make_shared<homework::ComitTask>(frame::Session::current())->commit({text}, description, record);
        ASSERT_TRUE(pumpUntil([&] { return app_->faults().heldCount() == 1; }));
        ASSERT_TRUE(advanceUntil([&] { return bar->MesStatusLabel()->text() == "已提交:100%"; }))
            << bar->MesStatusLabel()->text();

        ASSERT_NO_FATAL_FAILURE(signOut());
        base::RunLoop::main().advance(1.0);
        EXPECT_TRUE(bar->isHidden());
        EXPECT_TRUE(pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; }));
        ASSERT_NO_FATAL_FAILURE(signInAndWait(next));
        EXPECT_TRUE(bar->isHidden());

        app_->faults().releaseHeld();
        ASSERT_TRUE(pumpUntil([&] { return app_->faults().heldCount() == 0; }));
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(homework::CommonStatusBar::kOutcomeSeconds + 1);
        EXPECT_TRUE(bar->isHidden());
        EXPECT_EQ(bar->MesStatusLabel()->text(), "");
        EXPECT_FALSE(ui::ProgressHUD::isVisible()) << ui::ProgressHUD::status();
        ASSERT_NO_FATAL_FAILURE(signOut());
    }
}

// He posts to the class circle and the server takes its time; his account signs in
// elsewhere and his answer to the alert (是 or 否) ends his session while the post
// uploads. The spinner that showed the post sending goes with his session: it is
// not over the login screen, nor after the post's late answer, nor over her home.
// Walked again with her first.
TEST_F(SignOutRoadTest, APostsSpinnerGoesWithTheSessionThatPosted) {
    struct Case {
        Parent first, next;
        const char* answer;
    };
    for (const Case& c : {Case{kHim, kHer, "是"}, Case{kHer, kHim, "否"}}) {
        SCOPED_TRACE(c.answer);
        ASSERT_NO_FATAL_FAILURE(signInAndWait(c.first));
        homeScreen_->EnterClassCircle();
        base::RunLoop::main().advance(1.0);
        ASSERT_TRUE(pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; }));
        base::RunLoop::main().advance(1.0);
        auto feed = std::dynamic_pointer_cast<classcircle::WXViewController>(nav_->topViewController());
        ASSERT_NE(feed, nullptr);
        feed->AddMessageView();
        base::RunLoop::main().advance(1.0);
        auto composer =
            std::dynamic_pointer_cast<classcircle::ReleaseNewTitleViewController>(nav_->topViewController());
        ASSERT_NE(composer, nullptr);
        composer->RadioButton(0);
        composer->InPutWords()->setText("春游");
        composer->addPicture(gfx::Image::colorImage(gfx::Color::blue(), {8, 6}));
        holdFirstReplies({"sendClassSnsMessage"});
        composer->ReleaseMesage();
        ASSERT_TRUE(pumpUntil([&] { return app_->faults().heldCount() == 1; }));
        ASSERT_EQ(ui::ProgressHUD::status(), "发布中...");

        ASSERT_NO_FATAL_FAILURE(answerSignedInElsewhere(c.first, c.answer));
        EXPECT_FALSE(ui::ProgressHUD::isVisible()) << ui::ProgressHUD::status();
        app_->faults().releaseHeld();
        ASSERT_TRUE(
            pumpUntil([&] { return app_->faults().heldCount() == 0 && net::HttpClient::shared().activeCount() == 0; }));
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(1.0);
        EXPECT_FALSE(ui::ProgressHUD::isVisible()) << ui::ProgressHUD::status();

        ASSERT_NO_FATAL_FAILURE(signInAndWait(c.next));
        EXPECT_EQ(nav_->topViewController(), homeScreen_);
        EXPECT_FALSE(ui::ProgressHUD::isVisible()) << ui::ProgressHUD::status();
        EXPECT_EQ(ui::AlertView::topAlert(), nullptr);
        ASSERT_NO_FATAL_FAILURE(signOut());
    }
}

// His portrait's album picker is open when his session ends (是 or 否). The picker
// closes with his session, and the information screen under it, in front again for
// that moment, asks nothing in his name (asked with no token, it would earn the alert
// again): no second alert comes over the login screen, nor over the home of whoever
// signs in next, her or him again.
TEST_F(SignOutRoadTest, AnAlbumPickerOpenAtTheEndClosesWithoutAskingAgain) {
    app_->keepRequestLog(true);
    struct Case {
        const char* answer;
        Parent next;
    };
    for (const Case& c : {Case{"是", kHer}, Case{"否", kHim}}) {
        SCOPED_TRACE(c.answer);
        ASSERT_NO_FATAL_FAILURE(signInAndWait(kHim));
        auto info = std::make_shared<account::PersonalInfoViewController>();
        nav_->pushViewController(info, false);
        base::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; }));
        info->PicPicker();
        base::RunLoop::main().advance(1.0);
        ASSERT_NE(info->picker(), nullptr);
        ASSERT_EQ(nav_->presentedViewController(), info->picker());
        const size_t asked = requestsOf("getCellPhoneAndRelatedInfo");

        ASSERT_NO_FATAL_FAILURE(answerSignedInElsewhere(kHim, c.answer));
        EXPECT_EQ(nav_->presentedViewController(), nullptr);
        ASSERT_TRUE(pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; }));
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(1.0);
        EXPECT_EQ(ui::AlertView::topAlert(), nullptr);
        EXPECT_EQ(requestsOf("getCellPhoneAndRelatedInfo"), asked);

        ASSERT_NO_FATAL_FAILURE(signInAndWait(c.next));
        base::RunLoop::main().advance(1.0);
        EXPECT_EQ(nav_->topViewController(), homeScreen_);
        EXPECT_EQ(ui::AlertView::topAlert(), nullptr);
        EXPECT_EQ(requestsOf("getCellPhoneAndRelatedInfo"), asked);
        info.reset();
        ASSERT_NO_FATAL_FAILURE(signOut());
    }
}

// One of each kind of work a session starts (a request, an upload, a download, a
// timer, the overlay, the status bar and an alert, the class picker, a player, the
// portrait's upload with its spinner, a homework video segment with its tick, a
// homework job on the global queue), and the session ends each way it can:
// afterwards none of it runs, none of it shows, and nothing of it is heard when the
// held answers come or the job is done.
TEST_F(SignOutRoadTest, EveryWayASessionEndsLeavesNoneOfItsWorkRunningOrShown) {
    struct RemovalHeard : homework::SBVideoRecorderDelegate {
        int removed = 0;
        void videoRecorderDidRemoveVideoFileAtURL(homework::SBVideoRecorder&, const std::filesystem::path&, double,
                                                  const std::optional<base::Error>&) override {
            ++removed;
        }
    };
    enum class End { SignOut, Yes, No, AnotherSignsIn, NextStart };
    const std::pair<const char*, End> ends[] = {
        {"sign-out", End::SignOut},
        {"是", End::Yes},
        {"否", End::No},
        {"she signs in over his session", End::AnotherSignsIn},
        {"the next start", End::NextStart},
    };
    auto bar = homework::CommonStatusBar::shareStatusBar();
    for (const auto& [what, end] : ends) {
        SCOPED_TRACE(what);
        app_->faults().clear();
        ASSERT_NO_FATAL_FAILURE(signInHimAndChooseHisClass());
        Playing playing = playCamera();
        ASSERT_TRUE(playing.player);
        auto movie = playing.player->moviePlayer();
        ASSERT_TRUE(pumpUntil([&] { return movie->isPreparedToPlay() || movie->error(); }));
        base::RunLoop::main().advance(0.5);
        ASSERT_EQ(nav_->presentedViewController(), playing.player);

        holdFirstReplies({"getInitAllMessageCount", "submitPortraitFile", "downloadQuestionZip"});
        int heard = 0, fired = 0;
        auto& session = frame::Session::current();
        // Kept, to see his jobs come back after his end.
        const std::shared_ptr<frame::Session> his = session.shared_from_this();
        homeScreen_->GetNoticeNumToRead();
        net::HttpCallbacks callbacks;
        callbacks.success = [&](const net::HttpResponse&) { ++heard; };
        callbacks.failure = [&](const net::HttpError&) { ++heard; };
        const std::filesystem::path file = home_.path() / "package.zip";
        session.download(net::HttpClient::shared(),
                         frame::AppServerRequest{.action = "StudentAssignment.action",
                                                 .command = "downloadQuestionZip",
                                                 .query = {{"assignmentId", "1001"}, {"classId", "101"}}}
                             .url(session),
                         file, callbacks);
        auto timer = session.schedule(30, false, [&](base::Timer&) { ++fired; });
        frame::FrameAlerts::current()->showProgress(session, "请稍候");
        // His portrait goes up from his personal information, its spinner over all.
        auto info = std::make_shared<account::PersonalInfoViewController>();
        (void)info->view();
        info->UpLoadImage(gfx::Image::colorImage(gfx::Color(0.2, 0.4, 0.8, 1), {64, 64}));
        ASSERT_EQ(ui::ProgressHUD::status(), "正在上传头像");
        bar->showStatusMessage(session, "正在提交");
        // A video answer being recorded, its duration counting.
        auto recorder = std::make_shared<homework::SBVideoRecorder>(frame::Session::current());
        ASSERT_TRUE(homework::SBCaptureToolKit::createVideoFolderIfNotExist());
        recorder->startRecordingToOutputFileURL(homework::SBCaptureToolKit::getVideoSaveFilePathString());
        frame::FrameAlerts::current()->showAlert(session, "下载失败", "", {"确定"}, {});
        homeScreen_->ChoseClassView();
        auto picker = homeScreen_->ChoseClassVC();
        ASSERT_TRUE(pumpUntil([&] { return app_->faults().heldCount() == 3; }));
        base::RunLoop::main().advance(1.0);
        ASSERT_FALSE(bar->isHidden());
        ASSERT_TRUE(ui::ProgressHUD::isVisible());
        ASSERT_TRUE(recorder->movieFileOutput()->isRecording());
        const auto hisNav = nav_;

        switch (end) {
            case End::SignOut:
                ASSERT_NO_FATAL_FAILURE(signOut());
                break;
            case End::Yes:
                ASSERT_NO_FATAL_FAILURE(answerSignedInElsewhere(kHim, "是"));
                break;
            case End::No:
                ASSERT_NO_FATAL_FAILURE(answerSignedInElsewhere(kHim, "否"));
                break;
            case End::AnotherSignsIn:
                homeScreen_->TakeLoginView();
                base::RunLoop::main().runUntilIdle();
                ASSERT_NO_FATAL_FAILURE(signInAndWait(kHer));
                break;
            case End::NextStart:
                ASSERT_NO_FATAL_FAILURE(startAgain());
                break;
        }
        EXPECT_TRUE(pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; }));
        EXPECT_FALSE(timer->isValid());
        base::RunLoop::main().advance(31);
        EXPECT_FALSE(ui::ProgressHUD::isVisible()) << ui::ProgressHUD::status();
        EXPECT_TRUE(bar->isHidden());
        EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
        EXPECT_EQ(picker->superview(), nullptr);
        EXPECT_EQ(hisNav->presentedViewController(), nullptr);
        EXPECT_EQ(movie->playbackState(), media::MoviePlaybackState::Stopped);
        EXPECT_FALSE(recorder->movieFileOutput()->isRecording());
        EXPECT_FALSE(std::filesystem::exists(file));
        // His recorder, outliving his session, lets go of the segment the end stopped:
        // the job removes its file, but the screens hear nothing of it.
        ASSERT_TRUE(pumpUntil([&] { return recorder->getVideoCount() == 1; }));
        const std::filesystem::path segment = recorder->videoFileDataArray().back().fileURL;
        ASSERT_TRUE(std::filesystem::exists(segment));
        auto removal = std::make_shared<RemovalHeard>();
        recorder->setDelegate(removal);
        recorder->deleteLastVideo();
        ASSERT_TRUE(pumpUntil([&] { return his->jobsRunning() == 0; }));
        EXPECT_EQ(removal->removed, 0);
        EXPECT_FALSE(std::filesystem::exists(segment));

        app_->faults().releaseHeld();
        ASSERT_TRUE(pumpUntil([&] { return app_->faults().heldCount() == 0; }));
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(1.0);
        EXPECT_EQ(heard, 0);
        EXPECT_EQ(fired, 0);
        EXPECT_FALSE(ui::ProgressHUD::isVisible()) << ui::ProgressHUD::status();
        // His screen, outliving his session, starts nothing in the next one, and a
        // portrait it is handed goes to no parent's record, hers or the empty one.
        info->UpLoadImage(gfx::Image::colorImage(gfx::Color(0.2, 0.4, 0.8, 1), {64, 64}));
        EXPECT_FALSE(ui::ProgressHUD::isVisible()) << ui::ProgressHUD::status();
        const auto portraitNow = frame::Session::current().parent().thumbPortraitUrl();
        info->handleUploadReply(R"({"errorCode":"0","portraitUrl":"his.png","thumbPortraitUrl":"his_s.png"})");
        EXPECT_EQ(frame::Session::current().parent().thumbPortraitUrl(), portraitNow);
        EXPECT_NE(portraitNow, "his_s.png");
        info.reset();
        EXPECT_TRUE(bar->isHidden());
        if (end == End::AnotherSignsIn) {
            ASSERT_NO_FATAL_FAILURE(signOut());
        } else {
            // The login screen's session shows nothing and keeps no timer (the home
            // screen under it asks its own counts as it shows, so requests may run).
            auto& next = frame::Session::current();
            EXPECT_EQ(next.timersRunning() + next.thingsShown(), 0u);
        }
    }
}

}  // namespace
