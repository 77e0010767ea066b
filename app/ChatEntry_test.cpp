// The application's way into chat: the conversation list's title and types, the
// teacher list over the stand-in's teacher-list command, the chat's title from the
// class's teachers, and the chat screen's own bar (style 4, the emoji button opening
// the plugin board, no location item).
#include "app/testing/AppTestSupport.h"
#include "app/ViewController.h"
#include "app/ChatListViewController.h"
#include "app/ConversationViewController.h"
#include "app/TakerTableViewCell.h"
#include "app/TalkerTableViewController.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/kit/KWConversationModel.h"
#include "messaging/store/testing/StoreWrites.h"
#include "messaging/wire/ConversationType.h"

namespace app {
namespace {

using testing::AppTest;

class ChatEntryTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (HasFatalFailure()) return;
        remember("zhangxiaoming", "123456");
        kit_->scriptConnectSuccess("20001");
        launchHome();
        ASSERT_TRUE(pumpUntil([&] {
            return nav_->topViewController() == home_ && home_->chatListViewController() != nullptr &&
                   !frame::Session::current().classes().ChatArr()->empty();
        }));
        settle();
        frame::Session::current().classes().ChangeClass("101");
        home_->EnterSCContact();
        settle();
        list_ = std::dynamic_pointer_cast<ChatListViewController>(nav_->topViewController());
        ASSERT_NE(list_, nullptr);
    }
    // The chat on top is 陈静老师's (302), titled with her name.
    void expectChenJingsChatOnTop() {
        auto chat = std::dynamic_pointer_cast<ConversationViewController>(nav_->topViewController());
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(chat->conversationType, 1u);
        EXPECT_EQ(chat->targetId, "302");
        EXPECT_EQ(chat->title(), "陈静老师");
    }
    std::shared_ptr<ChatListViewController> list_;
};

TEST_F(ChatEntryTest, TeacherListRowsComeFromTheServerAndATeacherOpensHerChat) {
    EXPECT_EQ(list_->title(), "家校联系");
    EXPECT_EQ(list_->displayConversationTypeArray(), (std::vector<int>{1, 2}));
    list_->rightBarButtonItemPressed();
    settle();
    auto talkers = std::dynamic_pointer_cast<TalkerTableViewController>(nav_->topViewController());
    ASSERT_NE(talkers, nullptr);
    EXPECT_EQ(talkers->title(), "老师列表");
    // Each appearance asks again; the rows follow the reply.
    ASSERT_TRUE(pumpUntil([&] { return requestsOf("getUsersTeacherList") >= 2; }));
    settle();
    auto table = talkers->tableView();
    window_->layoutIfNeeded();
    ASSERT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_DOUBLE_EQ(*talkers->heightForRowAtIndexPath(*table, {0, 0}), 0.1 * talkers->view()->bounds().height());
    auto cell = std::dynamic_pointer_cast<TakerTableViewCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->TaName()->text(), "王丽老师");
    const double h = cell->frame().height();
    const gfx::Rect portrait = cell->TaPicIconview()->frame();
    EXPECT_NEAR(portrait.minX(), 0.1 * h, 1e-9);
    EXPECT_NEAR(portrait.width(), 0.8 * h, 1e-9);
    EXPECT_NEAR(cell->TaName()->frame().minX(), portrait.maxX() + 0.1 * h, 1e-9);
    // An empty portrait address shows the local picture.
    EXPECT_EQ(cell->TaPicIconview()->image(), gfx::Image::named("icon01.png"));

    talkers->didSelectRowAtIndexPath(*table, ui::IndexPath::forRow(1, 0));
    settle();
    expectChenJingsChatOnTop();
    // Popped without animation before the chat was pushed: the chat sits on the list.
    ASSERT_GE(nav_->viewControllers().size(), 2u);
    EXPECT_EQ(nav_->viewControllers()[nav_->viewControllers().size() - 2], list_);
}

// A message's notification the parent clicks opens its chat from wherever she was
// (here another teacher's chat): the home, the chat list, then the chat titled with
// the teacher's name. One that names no teacher's chat leaves the screens as they are.
TEST_F(ChatEntryTest, ANotifiedChatOpensOverTheListFromAnyScreen) {
    list_->openConversation(ConversationType::kPrivate, "301", std::nullopt);
    settle();
    const auto before = nav_->viewControllers();
    ASSERT_EQ(before.size(), 3u);
    for (const char* code : {"SYS", "MP"})
        EXPECT_FALSE(home_->openNotifiedChat({{"kw", {{"cType", code}, {"tId", "302"}}}})) << code;
    EXPECT_FALSE(home_->openNotifiedChat({{"kw", {{"cType", "PR"}, {"tId", ""}}}}));
    EXPECT_FALSE(home_->openNotifiedChat(base::Json::object()));
    EXPECT_EQ(nav_->viewControllers(), before);

    // The class chosen again at once: a late class-list reply of the fixture's sign-in
    // may have put the home back on every class, where no chat opens.
    frame::Session::current().classes().ChangeClass("101");
    ASSERT_TRUE(home_->openNotifiedChat({{"kw", {{"cType", "PR"}, {"fId", "302"}, {"tId", "302"}}}}));
    settle();
    expectChenJingsChatOnTop();
    ASSERT_EQ(nav_->viewControllers().size(), 3u);
    EXPECT_EQ(nav_->viewControllers()[0], home_);
    EXPECT_EQ(nav_->viewControllers()[1], list_);
}

TEST_F(ChatEntryTest, ARowTakesTheTeachersNameOnlyWhenTheClassListsHer) {
    struct Case {
        uint32_t type;
        std::string target, stored, title;
    } cases[] = {
        {1, "301", "旧的名字", "王丽老师"}, {2, "d-1", "讨论组", "讨论组"}, {1, "999", "别的老师", "别的老师"}};
    for (const auto& c : cases) {
        auto row = std::make_shared<KWConversationModel>(0u, std::any{});
        row->conversationType = c.type;
        row->targetId = c.target;
        row->conversationTitle = c.stored;
        list_->onSelectedTableRow(0, row, {0, 0});
        settle();
        auto chat = std::dynamic_pointer_cast<ConversationViewController>(nav_->topViewController());
        ASSERT_NE(chat, nullptr) << c.target;
        EXPECT_EQ(chat->conversationType, c.type);
        EXPECT_EQ(chat->title(), c.title) << c.target;
        EXPECT_EQ(chat->userName, c.title);
        nav_->popViewController(false);
        settle();
    }
}

TEST_F(ChatEntryTest, TheChatsEmojiButtonOpensThePluginBoardWithoutTheLocationItem) {
    list_->Talker(frame::Session::current().classes().ChatArr()->at(0));
    settle();
    auto chat = std::dynamic_pointer_cast<ConversationViewController>(nav_->topViewController());
    ASSERT_NE(chat, nullptr);
    auto& bar = chat->chatSessionInputBarControl();
    EXPECT_EQ(bar->style(), 4);
    // Style 4: the plus button is there but 0 wide; the emoji button 10 from the edge.
    EXPECT_EQ(bar->additionalButton()->frame().width(), 0);
    EXPECT_EQ(bar->emojiButton()->frame().maxX(), 320 - 10);
    std::vector<long> tags;
    for (const auto& item : chat->pluginBoardView()->allItems()) tags.push_back(item->tag());
    EXPECT_EQ(tags, (std::vector<long>{1001, 1002}));
    for (int i = 0; i < 2; ++i) {
        bar->emojiButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        settle();
        EXPECT_EQ(chat->currentBottomBarStatus, 2);
        EXPECT_FALSE(chat->pluginBoardView()->isHidden());
        EXPECT_FALSE(chat->hasEmojiBoardView());
    }
}

// A parent who opens 家校联系 while the chat is still signing in sees the rows as soon as
// it has signed in: the list on screen loads from the store the sign-in opened, rather
// than waiting for the next message to arrive.
using ChatListDuringSignInTest = AppTest;

TEST_F(ChatListDuringSignInTest, AListOpenedBeforeTheChatSignedInLoadsOnceItHas) {
    remember("zhangxiaoming", "123456");
    kit_->scriptConnectError(kKWErrorNotInitialised);  // this sign-in does not end on its own
    launchHome();
    ASSERT_TRUE(pumpUntil([&] { return nav_->topViewController() == home_ && requestsOf("getStudentInfoV2"); }));
    settle();
    frame::Session::current().classes().ChangeClass("101");
    home_->EnterSCContact();
    settle();
    auto list = std::dynamic_pointer_cast<ChatListViewController>(nav_->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->conversationListDataSource().empty());

    // The sign-in opens the parent's store, which holds a conversation with a teacher.
    std::filesystem::create_directories(dir_.path() / "store" / "20001");
    CMessageStore& store = CMessageStore::GetInstance();
    ASSERT_EQ(store.Open((dir_.path() / "store").c_str(), "20001"), 1);
    bool created = false;
    WritesOf(store).InsertMessage("301", 1, "KW:TxtMsg", "301", R"({"content":"明天见"})", nullptr, nullptr, true, 0,
                                  30, 0, 1'700'000'000'000, 0, &created);
    home_->ChatSignedIn("20001");
    // The list loads on its own queue and hands its rows to the main one.
    ASSERT_TRUE(pumpUntil([&] { return !list->conversationListDataSource().empty(); }));
    ASSERT_EQ(list->conversationListDataSource().size(), 1u);
    EXPECT_EQ(list->conversationListDataSource()[0]->targetId, "301");
    EXPECT_NE(home_->chatListViewController(), list) << "the next visit takes a new list";
    store.Close();
}

}  // namespace
}  // namespace app
