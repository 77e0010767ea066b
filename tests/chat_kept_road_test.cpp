// What a parent makes in a chat while her chat has not connected yet (the application
// server answers her chat token late), over real sockets against the stand-ins wired as
// one world: each message she sent is kept once and sent once, whatever she resends or
// deletes; her draft outlives the first connect, an empty visit and a conversation
// without a message yet; and a chat a notification opens is titled as its list row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "messaging/chat/KWMessageCell.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/kit/KWKitUtility.h"
#include "messaging/publicservice/KWPublicServiceChatViewController.h"
#include "messaging/publicservice/KWPublicServiceProfileCells.h"
#include "messaging/publicservice/KWPublicServiceProfileViewController.h"
#include "platform/ui/MenuController.h"
#include "tests/AppWorldFixture.h"

namespace {

constexpr const char* kKeptParent = "20002";
constexpr const char* kKeptTeacher = "304";  // 赵敏老师

class ChatKeptRoadTest : public AppWorldTest {
protected:
    using Shown = std::vector<std::pair<std::string, uint64_t>>;

    void TearDown() override {
        ui::MenuController::shared().reset();
        AppWorldTest::TearDown();
    }
    // She signs in while the application server holds her chat token back: her chat
    // has not connected when she chooses her class.
    void signInHerWithTheChatTokenLate() {
        standin::Fault late;
        late.delaySeconds = 120;  // until released
        late.times = 1;
        app_->faults().set("getChatToken", late);
        ASSERT_NO_FATAL_FAILURE(signIn("lixiaohong", "654321", false));
        ASSERT_TRUE(pumpUntil([&] { return app_->faults().heldCount() == 1 && classes().size() > 1; }));
        chooseFirstClass();
        ASSERT_FALSE(chatConnectedAs(kKeptParent));
    }
    void letTheChatTokenCome() {
        app_->faults().releaseHeld();
        ASSERT_TRUE(pumpUntil([&] { return chatConnectedAs(kKeptParent); }));
        base::RunLoop::main().advance(1.0);
    }
    // Her teacher's chat, from the teachers' list, its input tapped (null if it did not open).
    std::shared_ptr<app::ConversationViewController> openHerTeachersChat() {
        auto talkers = openTeachersList();
        // Its rows come with the class's teacher list.
        if (!talkers || !pumpUntil([&] { return talkers->tableView()->numberOfRowsInSection(0) > 0; })) return nullptr;
        auto chat = openChatToType(*talkers, 0);
        if (chat) {
            EXPECT_EQ(chat->targetId, kKeptTeacher);
        }
        return chat;
    }
    void leaveToHome() {
        nav_->popToRootViewController(false);
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(1.0);
    }
    std::optional<std::string> herDraft(uint32_t type, const std::string& target) const {
        return KWIMClient::sharedKWIMClient()->getTextMessageDraft(parentChat(), type, target);
    }
    // The texts she sent that a chat shows, in order, with their statuses.
    static Shown hers(const KWConversationViewController& chat) {
        Shown out;
        for (const auto& m : chat.conversationDataRepository)
            if (auto text = std::dynamic_pointer_cast<KWTextMessage>(m->content);
                text && m->messageDirection == kKWMessageDirectionSend)
                out.emplace_back(text->content.value_or(""), m->sentStatus);
        return out;
    }
    static std::string describe(const Shown& shown) {
        std::string out;
        for (const auto& [text, status] : shown) out += text + ":" + std::to_string(status) + " ";
        return out;
    }
    // The cell showing the chat's model that holds `text`, laid out (null if none).
    std::shared_ptr<KWMessageCell> cellOf(KWConversationViewController& chat, const std::string& text) {
        const auto& list = chat.conversationDataRepository;
        for (size_t i = 0; i < list.size(); ++i) {
            auto content = std::dynamic_pointer_cast<KWTextMessage>(list[i]->content);
            if (!content || content->content != text) continue;
            const auto path = ui::IndexPath::forItem(static_cast<long>(i), 0);
            chat.conversationMessageCollectionView()->scrollToItemAtIndexPath(
                path, ui::CollectionViewScrollPosition::Top, false);
            delegate_->window()->layoutIfNeeded();
            base::RunLoop::main().runUntilIdle();
            return std::dynamic_pointer_cast<KWMessageCell>(
                chat.conversationMessageCollectionView()->cellForItemAtIndexPath(path));
        }
        return nullptr;
    }
    // How many of the messages her teacher was sent hold `text`.
    size_t teacherHas(const std::string& text) const {
        size_t n = 0;
        for (const auto& m : service_.Inbox(kKeptTeacher)) n += m.content.find(text) != std::string::npos;
        return n;
    }
};

// Two messages sent before the connect are kept, failed. Once the chat connects, the
// second one's mark sends it and its failed bubble goes; the first one, deleted, goes
// from the chat and her store and never reaches the teacher. The teacher has the
// second once, her store has it once, sent, and the chat opened again shows just that.
TEST_F(ChatKeptRoadTest, TwoKeptMessagesResentAndDeletedLeaveEachOnceAndSentOnce) {
    ASSERT_NO_FATAL_FAILURE(signInHerWithTheChatTokenLate());
    auto chat = openHerTeachersChat();
    ASSERT_NE(chat, nullptr);
    ui::TestDriver driver;
    ASSERT_TRUE(driver.type("先发甲\n"));
    base::RunLoop::main().advance(1.0);
    ASSERT_TRUE(driver.type("再发乙\n"));
    base::RunLoop::main().advance(1.0);
    EXPECT_EQ(hers(*chat), (Shown{{"先发甲", kKWSentStatusFailed}, {"再发乙", kKWSentStatusFailed}}));

    ASSERT_NO_FATAL_FAILURE(letTheChatTokenCome());
    auto second = cellOf(*chat, "再发乙");
    ASSERT_NE(second, nullptr);
    ASSERT_FALSE(second->messageFailedStatusView()->isHidden());
    ASSERT_TRUE(driver.tap(second->messageFailedStatusView().get()));
    ASSERT_TRUE(pumpUntil([&] {
        base::RunLoop::main().advance(0.2);
        return teacherHas("再发乙") == 1 &&
               hers(*chat) == Shown{{"先发甲", kKWSentStatusFailed}, {"再发乙", kKWSentStatusSent}};
    })) << "the teacher has 再发乙 "
        << teacherHas("再发乙") << " times; the chat shows " << describe(hers(*chat));

    auto first = cellOf(*chat, "先发甲");
    ASSERT_NE(first, nullptr);
    chat->didLongTouchMessageCell(first->model(), *first->messageContentView());
    ASSERT_TRUE(ui::MenuController::shared().pressItem(KWKitUtility::localized("Delete")));
    base::RunLoop::main().advance(1.0);
    EXPECT_EQ(hers(*chat), (Shown{{"再发乙", kKWSentStatusSent}}));
    EXPECT_EQ(storedWith(kKeptParent, "先发甲"), 0);
    EXPECT_EQ(storedWith(kKeptParent, "再发乙"), 1);

    leaveToHome();
    chat = openHerTeachersChat();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(hers(*chat), (Shown{{"再发乙", kKWSentStatusSent}}));
    EXPECT_EQ(teacherHas("再发乙"), 1u);
    EXPECT_EQ(teacherHas("先发甲"), 0u);
}

// A chat opened before the connect and still open when it comes: what she types after
// it is her draft (her conversation with the teacher has no message yet), in her store
// within the pause and there when she comes back.
TEST_F(ChatKeptRoadTest, AChatOpenAcrossTheFirstConnectSavesWhatSheTypesAfterIt) {
    ASSERT_NO_FATAL_FAILURE(signInHerWithTheChatTokenLate());
    auto chat = openHerTeachersChat();
    ASSERT_NE(chat, nullptr);
    ASSERT_NO_FATAL_FAILURE(letTheChatTokenCome());
    ui::TestDriver driver;
    ASSERT_TRUE(driver.type("连上以后写的"));
    base::RunLoop::main().advance(KWConversationViewController::kDraftPause + 0.5);
    // Written on the chat's draft queue while the chat is still open.
    EXPECT_TRUE(pumpUntil([&] { return herDraft(1, kKeptTeacher) == "连上以后写的"; }));
    leaveToHome();
    chat = openHerTeachersChat();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->chatSessionInputBarControl()->inputTextView()->text(), "连上以后写的");
}

// Her draft is stored; she signs in again and opens the chat before the connect, which
// cannot show it (no store is open yet), and leaves it untouched: before the connect,
// or after it with the chat open meanwhile. Her stored draft is still hers.
TEST_F(ChatKeptRoadTest, AnEmptyVisitBeforeTheConnectKeepsTheStoredDraft) {
    ASSERT_NO_FATAL_FAILURE(signIn("lixiaohong", "654321", false));
    ASSERT_TRUE(pumpUntil([&] { return herSessionLoaded(); }));
    chooseFirstClass();
    auto chat = openHerTeachersChat();
    ASSERT_NE(chat, nullptr);
    ui::TestDriver driver;
    ASSERT_TRUE(driver.type("旧的草稿"));
    leaveToHome();
    chat.reset();
    ASSERT_EQ(herDraft(1, kKeptTeacher), "旧的草稿");
    ASSERT_NO_FATAL_FAILURE(signOut());

    for (const bool leftBeforeTheConnect : {true, false}) {
        SCOPED_TRACE(leftBeforeTheConnect ? "left before the connect" : "left after it");
        ASSERT_NO_FATAL_FAILURE(signInHerWithTheChatTokenLate());
        chat = openHerTeachersChat();
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(chat->chatSessionInputBarControl()->inputTextView()->text(), "");
        if (leftBeforeTheConnect) leaveToHome();
        ASSERT_NO_FATAL_FAILURE(letTheChatTokenCome());
        leaveToHome();
        chat.reset();
        EXPECT_EQ(herDraft(1, kKeptTeacher), "旧的草稿");
        chat = openHerTeachersChat();
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(chat->chatSessionInputBarControl()->inputTextView()->text(), "旧的草稿");
        leaveToHome();
        chat.reset();
        ASSERT_NO_FATAL_FAILURE(signOut());
    }
}

// A draft typed before the first connect, in a conversation her store has no row of yet
// (its messages come with the first pull, after the store opens), is in her store once
// it opens: her list marks the conversation [草稿] and its chat has it.
// So is one typed in the school's public-service chat before any article came: the chat
// opened again shows its menu, the draft waiting in the input under it, no keyboard up.
TEST_F(ChatKeptRoadTest, DraftsOfConversationsWithoutMessagesAreThereAfterTheConnect) {
    ASSERT_NO_FATAL_FAILURE(signInHerWithTheChatTokenLate());
    auto chat = openHerTeachersChat();
    ASSERT_NE(chat, nullptr);
    ui::TestDriver driver;
    ASSERT_TRUE(driver.type("没有消息的草稿"));
    leaveToHome();
    chat.reset();
    ASSERT_NO_FATAL_FAILURE(letTheChatTokenCome());
    EXPECT_EQ(herDraft(1, kKeptTeacher), "没有消息的草稿");
    auto list = openChatList();
    ASSERT_NE(list, nullptr);
    const long row = rowOnceListed(*list, kKeptTeacher);
    ASSERT_GE(row, 0);
    EXPECT_NE(expectDraftAndOpenChat(*list, row, "没有消息的草稿"), nullptr);
    leaveToHome();
    list.reset();

    // The school's account, from the teachers' list: its profile (followed first, when
    // it is not everyone's) enters its chat.
    auto openSchoolChat = [&]() -> std::shared_ptr<KWPublicServiceChatViewController> {
        auto talkers = openTeachersList();
        if (!talkers || !pumpUntil([&] { return !talkers->publicServices().empty(); })) {
            ADD_FAILURE() << "no school account in the teachers' list";
            return nullptr;
        }
        talkers->didSelectRowAtIndexPath(*talkers->tableView(), {1, 0});
        base::RunLoop::main().advance(1.0);
        auto profile = std::dynamic_pointer_cast<KWPublicServiceProfileViewController>(nav_->topViewController());
        if (profile) profile->cellCollections();  // its rows, as the table shows them
        if (!profile || !profile->actionCell) {
            ADD_FAILURE() << "no profile with its button";
            return nullptr;
        }
        if (!profile->serviceProfile()->followed && !profile->serviceProfile()->global) {
            profile->actionCell->onClickEvent();
            if (!pumpUntil([&] { return profile->serviceProfile()->followed; })) return nullptr;
            base::RunLoop::main().advance(1.0);
        }
        profile->actionCell->onClickEvent();
        base::RunLoop::main().advance(1.0);
        return std::dynamic_pointer_cast<KWPublicServiceChatViewController>(nav_->topViewController());
    };
    auto school = openSchoolChat();
    ASSERT_NE(school, nullptr);
    const uint32_t type = static_cast<uint32_t>(school->conversationType);
    const std::string account = school->targetId.value_or("");
    auto* bar = school->chatSessionInputBarControl().get();
    ASSERT_FALSE(bar->menuContainerView()->isHidden());
    ASSERT_TRUE(driver.tap(bar->pubSwitchButton().get()));
    ASSERT_TRUE(driver.tap(bar->inputTextView().get()));
    base::RunLoop::main().advance(1.0);
    ASSERT_TRUE(driver.type("公众号的草稿"));
    leaveToHome();
    school.reset();
    EXPECT_EQ(herDraft(type, account), "公众号的草稿");

    school = openSchoolChat();
    ASSERT_NE(school, nullptr);
    bar = school->chatSessionInputBarControl().get();
    EXPECT_FALSE(bar->menuContainerView()->isHidden());
    EXPECT_TRUE(bar->inputContainerView()->isHidden());
    EXPECT_EQ(bar->inputTextView()->text(), "公众号的草稿");
    EXPECT_FALSE(bar->inputTextView()->isFirstResponder());
}

// A notification of a message from 王丽老师, whose class is not the chosen one (小一班's
// teacher, with 中二班 chosen), opens her chat titled as its row in his list is.
TEST_F(ChatKeptRoadTest, AChatANotificationOpensIsTitledAsItsListRowWhateverClassIsChosen) {
    ASSERT_NO_FATAL_FAILURE(signIn("zhangxiaoming", "123456", false));
    ASSERT_TRUE(pumpUntil([&] { return hisSessionLoaded(); })) << chatUser();
    ASSERT_TRUE(pumpUntil([&] { return classes().count("102") > 0; }));
    if (!homeScreen_->ChoseClassVC() || !homeScreen_->ChoseClassVC()->superview()) homeScreen_->ChoseClassView();
    auto picker = homeScreen_->ChoseClassVC();
    picker->didSelectRowAtIndexPath(*picker->table(), {0, 1});
    base::RunLoop::main().advance(0.3);
    ASSERT_EQ(frame::Session::current().classes().SelClassId(), "102");
    // The teachers' list, opened, asks for 中二班's teachers: 王丽老师 is not one of them.
    ASSERT_NE(openTeachersList(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !teachers().empty() && !teachers().count("301"); })) << teachers().size();
    leaveToHome();

    auto list = openChatList();
    ASSERT_NE(list, nullptr);
    const long row = rowOnceListed(*list, "301");
    ASSERT_GE(row, 0);
    // The row's cell names it.
    std::string rowTitle;
    ASSERT_TRUE(pumpUntil([&] {
        list->conversationListTableView()->layoutIfNeeded();
        list->conversationListTableView()->cellForRowAtIndexPath({0, row});
        rowTitle = list->conversationListDataSource()[row]->conversationTitle.value_or("");
        return !rowTitle.empty();
    }));
    EXPECT_EQ(rowTitle, "王丽老师");
    leaveToHome();
    list.reset();

    ASSERT_TRUE(homeScreen_->openNotifiedChat({{"kw", {{"cType", "PR"}, {"fId", "301"}, {"tId", "301"}}}}));
    base::RunLoop::main().runUntilIdle();
    auto chat = std::dynamic_pointer_cast<app::ConversationViewController>(nav_->topViewController());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->targetId, "301");
    EXPECT_TRUE(pumpUntil([&] { return chat->title() == rowTitle; })) << chat->title();
}

}  // namespace
