// The public-service chat screen and profile screen over the client's scripted
// engine and real store: the menu in the input bar, "entry" on load, the commands of
// chosen items, the profile's rows and buttons through follow and unfollow, and the
// way back to the chat or the root.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messaging/chat/testing/ChatTestSupport.h"
#include "messaging/store/testing/StoreTestSupport.h"
#include "messaging/kit/KWKitUtility.h"
#include "messaging/publicservice/KWPublicServiceChatViewController.h"
#include "messaging/publicservice/KWPublicServiceImgTxtMsgCell.h"
#include "messaging/publicservice/KWPublicServiceMultiImgTxtCell.h"
#include "messaging/publicservice/KWPublicServiceProfileViewController.h"
#include "messaging/publicservice/KWPublicServiceWebViewController.h"
#include "messaging/publicservice/PublicServiceSetup.h"
#include "messaging/store/testing/StoreWrites.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/ProgressOverlayView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/testing/ScreenRelease.h"

namespace {

// Each item type drives a different path in the first test: type 2 sends CLICK with the item's id,
// type 0 is a group that sends nothing, and type 1 opens its url and sends VIEW. The "follow" flag
// makes the stored profile a followed one, which is why its screen has the notices row and two
// buttons.
constexpr const char* kMenu = R"({"introduction":"园所通知","follow":true,"menu":[
    {"id":"notice","name":"通知","type":2},
    {"name":"园所","type":0,"children":[{"name":"主页","type":1,"url":"http://127.0.0.1/home"}]}]})";

// Adds the public-service module to the chat fixture. The helpers read a profile screen through
// its two sections, 0 for the rows and 1 for the buttons, so a test can compare whole lists
// instead of single cells.
class PublicServiceScreensTest : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        installPublicService();
        // The application installs them before the client's init, which registers them.
        client_->registerMessageType(KWContentClass::of<KWPublicServiceRichContentMessage>());
        // The stored-history test casts decoded contents to these two classes, so both must be
        // registered before a chat is opened.
        client_->registerMessageType(KWContentClass::of<KWPublicServiceMultiRichContentMessage>());
    }
    void TearDown() override {
        // The factory is set by a static call and would outlast this test, so it is cleared before
        // the base fixture is taken down.
        KWIMClient::setPublicServiceWebViewFactory(nullptr);
        ChatFixture::TearDown();
    }
    // Writes the account "school" of type 7 with its name and the given JSON. The nullptr stands
    // in the portrait's place; the portrait test makes the same call itself with an address there.
    void store(const char* content) {
        storetest::AsOwner(CMessageStore::GetInstance(), &CStoreWriter::SavePublicService, "school", 7, 1, nullptr,
                           "阳光幼儿园", content);
    }
    // Asking for cellCollections() builds the sections if they are not there yet. The static cast
    // relies on section 1 holding action cells alone, and the titles come back in the order shown,
    // so the order is tested too.
    std::vector<std::string> buttons(KWPublicServiceProfileViewController& screen) {
        std::vector<std::string> out;
        for (auto& row : screen.cellCollections()[1])
            out.push_back(*std::static_pointer_cast<KWPublicServiceProfileActionCell>(row)->button->currentTitle());
        return out;
    }
    // Rows are known by class name only. The introduction and the business scope are both plain
    // cells, so just their place in the list tells them apart.
    std::vector<std::string> rows(KWPublicServiceProfileViewController& screen) {
        std::vector<std::string> out;
        for (auto& row : screen.cellCollections()[0]) out.push_back(row->className());
        return out;
    }
    // Sets the profile and fromConversation before the screen is shown, as its caller must. The
    // screen is not pushed, so rows can be checked without any navigation.
    std::shared_ptr<KWPublicServiceProfileViewController> profileScreen(std::shared_ptr<KWPublicServiceProfile> p,
                                                                        bool fromConversation) {
        auto screen = std::make_shared<KWPublicServiceProfileViewController>();
        screen->setServiceProfile(std::move(p));
        screen->fromConversation = fromConversation;
        return screen;
    }
    // Expected titles go through the same lookup as the kit's strings, so the checks do not depend
    // on the language in use.
    static std::string t(const char* key) { return KWKitUtility::localized(key); }
};

TEST_F(PublicServiceScreensTest, TheChatShowsTheMenuSaysEntryAndSendsTheChosenItemsCommands) {
    store(kMenu);
    auto chat = std::make_shared<KWPublicServiceChatViewController>(7, std::string("school"));
    open(chat);
    auto& bar = chat->chatSessionInputBarControl();
    // Type 1 is the bar with a menu; an account without a stored profile gets type 0.
    EXPECT_EQ(bar->type(), 1);
    ASSERT_TRUE(bar->publicServiceMenu());
    // One view for each top-level item. The child inside the group does not count, so three
    // entries in the JSON give two views.
    EXPECT_EQ(bar->menuContainerView()->subviews().size(), 2u);
    // "entry" is sent by opening the chat alone, before an item is chosen. It takes index 0, so
    // the chosen items' commands start at index 1.
    ASSERT_EQ(engine_.sentContents.size(), 1u);
    EXPECT_EQ(engine_.sentContents[0], R"({"cmd":"entry"})");

    const auto& items = bar->publicServiceMenu()->menuItems;
    chat->onPublicServiceMenuItemSelected(items[0]);  // click
    chat->onPublicServiceMenuItemSelected(items[1]);  // group: nothing
    EXPECT_EQ(nav_->viewControllers().size(), 1u);
    chat->onPublicServiceMenuItemSelected((*items[1]->subMenuItems)[0]);  // view: page and command
    pump();
    // "entry", CLICK and VIEW make three. A command sent for the group would make it four.
    ASSERT_EQ(engine_.sentContents.size(), 3u);
    // Both sides are compared as parsed JSON, so the order of the keys does not matter.
    EXPECT_EQ(base::Json::parse(engine_.sentContents[1]), (base::Json{{"cmd", "CLICK"}, {"data", "notice"}}));
    EXPECT_EQ(base::Json::parse(engine_.sentContents[2]),
              (base::Json{{"cmd", "VIEW"}, {"data", "http://127.0.0.1/home"}}));
    EXPECT_EQ(nav_->viewControllers().size(), 2u);
    EXPECT_EQ(nav_->topViewController()->className(), "KWPublicServiceWebViewController");
    EXPECT_EQ(chat->conversationDataRepository.size(), 0u);  // commands never join the list
}

// The account's chat left with its menu's pop-up open, and the page one of its items
// opened, go whole once the parent is back where she came from.
TEST_F(PublicServiceScreensTest, AClosedAccountChatAndItsPageLeaveNothingAlive) {
    store(kMenu);
    // A plain controller takes the root's place, so the chat can be popped and the window still
    // has a screen to show.
    nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    window_->setRootViewController(nav_);
    pump();
    auto chat = std::make_shared<KWPublicServiceChatViewController>(7, std::string("school"));
    nav_->pushViewController(chat, false);
    advance(1);
    auto& bar = chat->chatSessionInputBarControl();
    // Index 1 is the group, the item with children. Pushing it opens the pop-up, and the height
    // above zero proves that the chat is really left with it open.
    bar->onMenuGroupPushed(*bar->menuContainerView()->subviews().at(1));
    ASSERT_GT(bar->publicServicePopupMenu()->frame().height(), 0);
    chat->onPublicServiceMenuItemSelected((*bar->publicServiceMenu()->menuItems[1]->subMenuItems)[0]);
    advance(1);
    auto page = nav_->topViewController();
    ASSERT_EQ(page->className(), "KWPublicServiceWebViewController");
    // The watchers are made while both screens still exist. The test then drops its own pointers,
    // since either one would keep its screen alive after the pop. bar is a reference taken from
    // the chat and must not be used from here on.
    ui::testing::ScreenRelease chatRelease(chat), pageRelease(page);
    chat.reset();
    page.reset();
    nav_->popToRootViewController(false);
    // Gives delayed work time to run and let go of the screens before the survivors are counted.
    advance(1);
    EXPECT_THAT(chatRelease.alive(), ::testing::IsEmpty());
    EXPECT_THAT(pageRelease.alive(), ::testing::IsEmpty());
}

TEST_F(PublicServiceScreensTest, TheAccountsTextsCarryItsOwnPortraitAndName) {
    // Written directly instead of through store(), which leaves the portrait null.
    storetest::AsOwner(CMessageStore::GetInstance(), &CStoreWriter::SavePublicService, "school", 7, 1,
                       "http://127.0.0.1:1/school.png", "阳光幼儿园", kMenu);
    bool created = false;
    // "school" is both the conversation's target and the sender, so this is a text received from
    // the account itself. It is stored before the chat opens and comes in with the history.
    WritesOf(CMessageStore::GetInstance())
        .InsertMessage("school", 7, "KW:TxtMsg", "school", R"({"content":"欢迎关注"})", nullptr, nullptr, true, 0, 30,
                       1000, 1000, 0, &created);
    auto chat = std::make_shared<KWPublicServiceChatViewController>(7, std::string("school"));
    open(chat);
    ASSERT_EQ(chat->conversationDataRepository.size(), 1u);
    auto cell = messageCellAt(0);
    ASSERT_NE(cell, nullptr);
    // Only the address is compared, so no picture has to be served.
    EXPECT_EQ(cell->portraitImageView()->imageURL(), "http://127.0.0.1:1/school.png");
}

// The chat lays out its stored history as it loads: articles stored before it opens,
// one card or several, with the account's texts between them, each get their card.
TEST_F(PublicServiceScreensTest, TheChatOpensWithEveryStoredArticleInItsCard) {
    // The counts cover a lone article, one card of each kind with a text between, and more
    // messages than the chat lists when it opens.
    for (int articles : {1, 2, 10}) {
        SCOPED_TRACE(articles);
        // All rounds share one store, so what the round before wrote has to go, or the list sizes
        // below would be off.
        WritesOf(CMessageStore::GetInstance()).ClearMessages("school", 7);
        // Stores one message from the account, with the same time given for both time arguments.
        auto received = [](const char* objectName, const base::Json& body, int64_t at) {
            bool created = false;
            WritesOf(CMessageStore::GetInstance())
                .InsertMessage("school", 7, objectName, "school", body.dump().c_str(), nullptr, nullptr, true, 0, 30,
                               at, at, 0, &created);
        };
        // Alternately one article and a card of three, a text between each two.
        int64_t at = 1'700'000'000'000;
        // The times rise strictly, which fixes the order: article 0 at the start, its text 60,000
        // later, article 1 at 120,000, and so on.
        for (int k = 0; k < articles; ++k, at += 120'000) {
            base::Json items = base::Json::array();
            for (int i = 0; i < (k % 2 ? 3 : 1); ++i)
                items.push_back({{"title", "通知" + std::to_string(k) + "-" + std::to_string(i)},
                                 {"digest", "请家长留意"},
                                 {"url", "http://127.0.0.1/a"}});
            received(k % 2 ? "KW:PSMultiImgTxtMsg" : "KW:PSImgTxtMsg", {{"articles", items}}, at);
            // No text follows the last article, so n articles make 2n - 1 messages.
            if (k + 1 < articles) received("KW:TxtMsg", {{"content", "第" + std::to_string(k) + "条"}}, at + 60'000);
        }
        auto chat = std::make_shared<KWPublicServiceChatViewController>(7, std::string("school"));
        open(chat);
        const auto& list = chat->conversationDataRepository;
        // 1 article gives 1 message and 2 give 3. 10 articles store 19, of which the chat lists 10
        // on opening.
        ASSERT_EQ(list.size(), static_cast<size_t>(std::min(2 * articles - 1, 10)));
        auto cv = chat->conversationMessageCollectionView();
        for (size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(i);
            // Each item is scrolled into view and laid out before its cell is asked for, as a cell
            // is only sure to exist for an item on show.
            cv->scrollToItemAtIndexPath(ui::IndexPath::forItem(static_cast<long>(i), 0),
                                        ui::CollectionViewScrollPosition::Top, false);
            window_->layoutIfNeeded();
            auto cell = cv->cellForItemAtIndexPath(ui::IndexPath::forItem(static_cast<long>(i), 0));
            ASSERT_TRUE(cell);
            // The branch goes by the content's class and not by the index, because with 19 stored
            // messages the listed 10 need not start at the first article.
            if (auto one = std::dynamic_pointer_cast<KWPublicServiceRichContentMessage>(list[i]->content)) {
                auto card = std::dynamic_pointer_cast<KWPublicServiceImgTxtMsgCell>(cell);
                ASSERT_TRUE(card) << cell->className();
                EXPECT_EQ(card->titleLabel->text(), one->richConent->title);
            } else if (auto many =
                           std::dynamic_pointer_cast<KWPublicServiceMultiRichContentMessage>(list[i]->content)) {
                auto card = std::dynamic_pointer_cast<KWPublicServiceMultiImgTxtCell>(cell);
                ASSERT_TRUE(card) << cell->className();
                // Cards with several articles are stored with three each, so three rows mean that
                // none was lost.
                EXPECT_EQ(card->tableView->numberOfRowsInSection(0), 3);
            } else {
                EXPECT_TRUE(std::dynamic_pointer_cast<KWMessageCell>(cell)) << cell->className();
            }
        }
        // Draws the page once, then lets go of the screens so that the next round clears the store
        // with no old chat in the window. The local chat pointer ends with the loop body.
        window_->render(1);
        nav_.reset();
        screen_.reset();
        window_->setRootViewController(nullptr);
    }
}

// Nothing is stored under "unknown", so there is no menu to show, yet "entry" still goes out: it
// does not depend on the profile.
TEST_F(PublicServiceScreensTest, AnAccountWithoutAStoredProfileKeepsThePlainBarAndStillSaysEntry) {
    auto chat = std::make_shared<KWPublicServiceChatViewController>(7, std::string("unknown"));
    open(chat);
    EXPECT_EQ(chat->chatSessionInputBarControl()->type(), 0);
    ASSERT_EQ(engine_.sentContents.size(), 1u);
    EXPECT_EQ(engine_.sentContents[0], R"({"cmd":"entry"})");
}

// Takes one profile through a refused follow, an accepted one and then entering the chat, all on
// the same screen.
TEST_F(PublicServiceScreensTest, FollowingTurnsOneAttentionButtonIntoEnterAndUnfollow) {
    auto p = std::make_shared<KWPublicServiceProfile>();
    p->publicServiceId = "school";
    p->publicServiceType = 7;
    p->name = "阳光幼儿园";
    p->scope = "学前教育";  // without an introduction: no scope row
    auto screen = profileScreen(p, false);
    // A chat serves as the root, so the profile is pushed on a real navigation controller and has
    // something beneath it.
    open(std::make_shared<KWConversationViewController>(1, std::string("t1")));
    nav_->pushViewController(screen, false);
    pump();
    // The profile is not followed either, so the notices row is missing too and the section is
    // empty.
    EXPECT_TRUE(rows(*screen).empty());
    EXPECT_EQ(buttons(*screen), (std::vector<std::string>{t("Attention")}));

    screen->actionCell->onClickEvent();  // refused: nothing changes
    // Any answer but 0 stands for a refusal here; 0 further down is success.
    engine_.answer(405);
    pump();
    advance(1);
    EXPECT_EQ(buttons(*screen), (std::vector<std::string>{t("Attention")}));
    // The overlay must go after a refusal as well, or the screen would stay covered.
    EXPECT_FALSE(ui::ProgressOverlayView::overlayFor(*screen->tableView()));

    screen->actionCell->onClickEvent();
    // back() takes the latest request, as the refused try came before it.
    EXPECT_EQ(engine_.callsOf("subscribe").back(), "subscribe school 7 1");
    engine_.answer(0);
    pump();
    advance(1);
    // The screen shares the test's profile object, so the new state can be read from p itself.
    EXPECT_TRUE(p->followed);
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"KWPublicServiceProfileRcvdMsgCell"}));
    EXPECT_EQ(buttons(*screen), (std::vector<std::string>{t("EnterOfficialAccount"), t("Unfollow")}));
    EXPECT_EQ(*screen->heightForRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(0, 1)), 58);

    screen->actionCell->onClickEvent();  // followed: enter the chat, titled with the account's name
    pump();
    EXPECT_EQ(nav_->topViewController()->className(), "KWPublicServiceChatViewController");
    EXPECT_EQ(nav_->topViewController()->title(), "阳光幼儿园");
    // The way back is short, so the account's name stands whole in the bar.
    advance(1);
    const auto& bar = nav_->navigationBar();
    bar->layoutIfNeeded();
    const auto& title = bar->titleLabel();
    EXPECT_EQ(title->text(), "阳光幼儿园");
    // The text's natural width must fit the label's frame; a wider text would be cut short.
    EXPECT_LE(gfx::TextLayout::lineSize(title->text(), title->font()).width, title->frame().width());
}

// The profile's header and a web page's first lines start where the navigation bar
// ends, not under it; the page reaches the bottom of the window.
TEST_F(PublicServiceScreensTest, TheProfileAndTheWebPageStartBelowTheNavigationBar) {
    store(kMenu);
    open(std::make_shared<KWConversationViewController>(1, std::string("t1")));
    const auto& bar = nav_->navigationBar();
    // A null target view converts to window coordinates, so edges from different view trees can be
    // compared.
    const double barBottom = bar->convertRectToView(bar->bounds(), nullptr).maxY();
    // Guards the checks below: with a bar ending at 0, views lying under it would pass as well.
    ASSERT_GT(barBottom, 0);
    auto inWindow = [](const std::shared_ptr<ui::View>& v) { return v->convertRectToView(v->bounds(), nullptr); };

    auto profile =
        profileScreen(KWIMClient::sharedKWIMClient()->getPublicServiceProfile(7, std::string("school")), false);
    nav_->pushViewController(profile, false);
    pump();
    ASSERT_TRUE(profile->tableView()->tableHeaderView());
    EXPECT_EQ(inWindow(profile->tableView()->tableHeaderView()).minY(), barBottom);

    auto page = std::dynamic_pointer_cast<KWPublicServiceWebViewController>(
        KWIMClient::sharedKWIMClient()->getPublicServiceWebViewController(""));
    ASSERT_TRUE(page);
    nav_->pushViewController(page, false);
    pump();
    EXPECT_EQ(inWindow(page->progress).minY(), barBottom);
    // The progress bar and the page share the same top edge, since the bar lies over the page and
    // does not push it down.
    EXPECT_EQ(inWindow(page->webView).minY(), barBottom);
    EXPECT_EQ(inWindow(page->webView).maxY(), window_->bounds().maxY());
}

TEST_F(PublicServiceScreensTest, RowsFollowTheFieldsAndUnfollowingFromTheChatGoesToTheRoot) {
    store(kMenu);
    // The stored JSON brings the introduction and the follow state; the fields set next call for
    // the other rows.
    auto p = KWIMClient::sharedKWIMClient()->getPublicServiceProfile(7, std::string("school"));
    p->owner = "阳光幼儿园";
    p->publicServiceTel = "010-1234";
    p->scope = "学前教育";
    p->histroyMsgUrl = "http://127.0.0.1/history";
    auto screen = profileScreen(p, true);
    // The first plain cell is the introduction and the second the business scope. The url cell at
    // the end comes from the history address.
    EXPECT_EQ(rows(*screen),
              (std::vector<std::string>{"KWPublicServiceProfilePlainCell", "KWPublicServiceProfileOwnerCell",
                                        "KWPublicServiceProfileTelCell", "KWPublicServiceProfilePlainCell",
                                        "KWPublicServiceProfileRcvdMsgCell", "KWPublicServiceProfileUrlCell"}));
    // The notice state comes from the store's answer: unblocked.
    pump();
    EXPECT_TRUE(screen->rcvdMsgCell->switcher->isOn());

    auto chat = std::make_shared<KWPublicServiceChatViewController>(7, std::string("school"));
    auto root = std::make_shared<KWConversationViewController>(1, std::string("t1"));
    open(root);
    // The stack is root, chat and then the profile that the chat's right button opens, so a plain
    // pop would end at the chat and not at the root.
    nav_->pushViewController(chat, false);
    pump();
    chat->rightBarButtonItemClicked();
    pump();
    auto fromChat = std::static_pointer_cast<KWPublicServiceProfileViewController>(nav_->topViewController());
    EXPECT_TRUE(fromChat->fromConversation);
    fromChat->cellCollections()[1][1]->setSelected(false, false);
    // Button 1 is Unfollow, as button 0 enters the chat.
    std::static_pointer_cast<KWPublicServiceProfileActionCell>(fromChat->cellCollections()[1][1])->onClickEvent();
    engine_.answer(0);
    pump();
    advance(1);
    // One controller left means that both the profile and the account's chat were taken off.
    EXPECT_EQ(nav_->viewControllers().size(), 1u);
    EXPECT_EQ(nav_->topViewController(), root);
}

}  // namespace
