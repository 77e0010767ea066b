// The conversation list over the client's real store: rows in the store's order with
// the collection types folded where their first member stood; a received message
// moves, reloads or inserts one row after the leading top rows; a batch is loaded
// once at its end; deleting by swipe; the bar for a lost connection and the
// "Connecting..." title.
#include "messaging/kit/KWConversationListViewController.h"

#include "messaging/client/testing/ClientTestSupport.h"
#include "messaging/client/KWNaviDataManager.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/store/testing/StoreTestSupport.h"
#include "messaging/kit/KWIM.h"
#include "messaging/kit/KWKitUtility.h"
#include "messaging/store/testing/StoreWrites.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

namespace {

class CountingList : public KWConversationListViewController {
public:
    using KWConversationListViewController::KWConversationListViewController;
    std::vector<std::shared_ptr<KWConversationModel>> willReloadTableData(
        std::vector<std::shared_ptr<KWConversationModel>> rows) override {
        ++loads;
        return rows;
    }
    void notifyUpdateUnreadMessageCount() override { ++unreadHooks; }
    void didDeleteConversationCell(std::shared_ptr<KWConversationModel>) override { ++deletes; }
    void setNavigationItemTitleView() override { ++titleResets; }
    std::atomic<int> loads{0}, unreadHooks{0};
    int deletes = 0, titleResets = 0;
};

class KWConversationListTest : public ClientFixture {
public:
    void SetUp() override {
        ClientFixture::SetUp();
        KWIMClient::setShared(client_);
        openStore();
        window_ = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        list_.reset();
        window_.reset();
        KWIMClient::setShared(nullptr);
        ClientFixture::TearDown();
    }
    // A received message stored as the engine stores it; returns it as the kit posts it.
    std::shared_ptr<KWMessage> receive(uint32_t type, const std::string& target, int unread = 1) {
        clock_->advance(1);
        const int64_t now = static_cast<int64_t>(base::clock().now() * 1000);
        std::shared_ptr<KWMessage> m;
        for (int i = 0; i < unread; ++i) {
            bool created = false;
            WritesOf(CMessageStore::GetInstance())
                .InsertMessage(target.c_str(), static_cast<int32_t>(type), "KW:TxtMsg", target.c_str(),
                               R"({"content":"hi"})", nullptr, nullptr, true, 0, 0, now + i, now + i, 0, &created);
        }
        m = std::make_shared<KWMessage>();
        m->conversationType = type;
        m->targetId = target;
        m->senderUserId = target;
        m->messageDirection = 2;
        m->content = KWTextMessage::messageWithContent("hi");
        return m;
    }
    void post(const std::shared_ptr<KWMessage>& m, int left) {
        base::NotificationCenter::shared().post(kKWKitDispatchMessageNotification, m, {{"left", left}});
        pump();
    }
    void show(std::vector<int> display, std::vector<int> collection) {
        list_ = std::make_shared<CountingList>(std::move(display), std::move(collection));
        list_->setChatSession(me_);
        window_->setRootViewController(list_);  // appears
        pump();
        window_->layoutIfNeeded();
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& r : list_->conversationListDataSource())
            out.push_back(r->targetId.value_or("") + (r->conversationModelType == 2 ? "*" : "") + "/" +
                          std::to_string(r->unreadMessageCount));
        return out;
    }
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<CountingList> list_;
};

TEST_F(KWConversationListTest, CollectionTypesFoldWhereTheirFirstMemberStood) {
    receive(1, "p4");
    receive(2, "d3", 3);
    receive(1, "p3");
    receive(2, "d2", 2);
    receive(1, "p2");
    receive(2, "d1", 1);
    receive(1, "p1");
    show({1, 2}, {2});
    EXPECT_EQ(rows(), (std::vector<std::string>{"p1/1", "d1*/6", "p2/1", "p3/1", "p4/1"}));
    EXPECT_EQ(list_->loads, 1);
    EXPECT_EQ(list_->conversationListTableView()->numberOfRowsInSection(0), 5);
    auto cell = std::dynamic_pointer_cast<KWConversationCell>(
        list_->conversationListTableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->bubbleTipView()->text(), "6");
    EXPECT_EQ(list_->conversationListTableView()->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(), 67);
}

TEST_F(KWConversationListTest, AMessageMovesOrReloadsItsRowAfterTheTopRowsOrInsertsOne) {
    receive(1, "p3");
    receive(1, "p2");
    receive(1, "p1");
    receive(1, "t2");
    receive(1, "t1");
    client_->setConversationToTop(me_, 1, std::string("t1"), true);
    client_->setConversationToTop(me_, 1, std::string("t2"), true);
    show({1, 2}, {2});
    ASSERT_EQ(rows(), (std::vector<std::string>{"t1/1", "t2/1", "p1/1", "p2/1", "p3/1"}));

    post(receive(1, "p3"), 0);  // moves up to the first place after the top rows
    EXPECT_EQ(rows(), (std::vector<std::string>{"t1/1", "t2/1", "p3/2", "p1/1", "p2/1"}));
    post(receive(1, "p3"), 0);  // already there: reloaded in place
    EXPECT_EQ(rows(), (std::vector<std::string>{"t1/1", "t2/1", "p3/3", "p1/1", "p2/1"}));
    post(receive(1, "t2"), 0);  // a top conversation goes to the very top
    EXPECT_EQ(rows(), (std::vector<std::string>{"t2/2", "t1/1", "p3/3", "p1/1", "p2/1"}));
    post(receive(1, "new"), 0);  // no row yet: inserted after the top rows
    EXPECT_EQ(rows(), (std::vector<std::string>{"t2/2", "t1/1", "new/1", "p3/3", "p1/1", "p2/1"}));
    post(receive(2, "d1", 2), 0);  // the first of a collection type: a collection row
    post(receive(2, "d2", 1), 0);  // the collection row takes the new target and the type's total
    EXPECT_EQ(rows(), (std::vector<std::string>{"t2/2", "t1/1", "d2*/3", "new/1", "p3/3", "p1/1", "p2/1"}));
    EXPECT_EQ(list_->loads, 1) << "single messages never reload the list";
    EXPECT_EQ(list_->unreadHooks, 6);
    EXPECT_EQ(list_->conversationListTableView()->numberOfRowsInSection(0), 7);
    auto top = std::dynamic_pointer_cast<KWConversationCell>(
        list_->conversationListTableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->model()->targetId, "t2");
    EXPECT_EQ(top->bubbleTipView()->text(), "2");

    post(receive(3, "g1"), 0);  // a type not displayed: nothing, not even the hook
    EXPECT_EQ(rows().size(), 7u);
    EXPECT_EQ(list_->unreadHooks, 6);
}

TEST_F(KWConversationListTest, ABatchIsLoadedOnceAtItsLastMessageAndAHiddenListOnlyCounts) {
    receive(1, "p1");
    show({1}, {});
    for (int left = 4; left >= 0; --left) {
        post(receive(1, "p" + std::to_string(left + 2)), left);
        if (left > 0) {
            EXPECT_EQ(rows().size(), 1u);
        }
    }
    EXPECT_EQ(rows().size(), 6u);
    EXPECT_EQ(list_->loads, 2) << "the appearance and the batch end";
    EXPECT_EQ(list_->unreadHooks, 1);

    list_->viewWillDisappear(false);
    post(receive(1, "p9"), 1);
    post(receive(1, "p9"), 0);
    EXPECT_EQ(rows().size(), 6u);
    EXPECT_EQ(list_->unreadHooks, 2);
}

TEST_F(KWConversationListTest, AReadReceiptReloadsTheListOnlyWhereReceiptsAreOn) {
    receive(1, "p1");
    show({1, 2}, {});
    ASSERT_EQ(list_->loads, 1);
    auto receipt = [this](int type) {
        base::NotificationCenter::shared().post(kKWSetMessageHasReadNotification, nullptr,
                                                {{"cType", type}, {"messageTime", 5}, {"tId", "p1"}});
        pump();
    };
    receipt(1);
    EXPECT_EQ(list_->loads, 1) << "receipts are off";
    auto navi = std::make_shared<KWNaviDataInfo>();
    navi->isOpenMessageReceipt = true;
    navi->messageReceiptSupportConversationTypes = std::vector<std::string>{"1"};
    KWNaviDataManager::sharedInstance().setNaviDataForTesting(navi);
    receipt(2);
    EXPECT_EQ(list_->loads, 1) << "not for discussions";
    receipt(1);
    EXPECT_EQ(list_->loads, 2);
    KWNaviDataManager::sharedInstance().setNaviDataForTesting(nullptr);
}

TEST_F(KWConversationListTest, SwipeDeletesFromTheStoreAndTheBarFollowsTheConnection) {
    receive(2, "d2");
    receive(2, "d1");
    receive(1, "p1");
    show({1, 2}, {2});
    ASSERT_EQ(rows(), (std::vector<std::string>{"p1/1", "d1*/2"}));
    auto& table = *list_->conversationListTableView();
    // A left drag across the row shows its delete button, and a tap on it deletes.
    ui::TestDriver driver(window_.get());
    auto swipeDelete = [&](long row) {
        const gfx::Rect r =
            table.convertRectToView(table.rectForRowAtIndexPath(ui::IndexPath::forRow(row, 0)), nullptr);
        ASSERT_TRUE(driver.drag({r.maxX() - 40, r.midY()}, {r.maxX() - 200, r.midY()}));
        ASSERT_EQ(table.indexPathForRowShowingDelete(), ui::IndexPath::forRow(row, 0));
        ASSERT_TRUE(driver.tapText("删除"));
        pump();
        window_->layoutIfNeeded();
    };
    swipeDelete(1);
    EXPECT_EQ(rows(), std::vector<std::string>{"p1/1"});
    EXPECT_TRUE(client_->getConversationList(base::Json::array({2}))->empty()) << "every conversation of the type";
    swipeDelete(0);
    EXPECT_FALSE(client_->getConversation(1, std::string("p1")));
    EXPECT_EQ(list_->deletes, 2);
    EXPECT_TRUE(list_->emptyConversationView()) << "the empty cover";

    // Not connected: the bar heads the list; connected: it goes.
    EXPECT_TRUE(list_->isDisplayNetworkIndicatorView());
    EXPECT_EQ(list_->heightForHeaderInSection(table, 0), 40);
    connect("tok");
    engine_.ack(0, "me");
    pump();
    base::NotificationCenter::shared().post(kKWKitDispatchConnectionStatusChangedNotification,
                                            std::make_shared<int>(0));
    pump();
    EXPECT_FALSE(list_->isDisplayNetworkIndicatorView());
    EXPECT_EQ(list_->heightForHeaderInSection(table, 0), 0);
}

// A row's mute mark is its own: a cell scrolled onto another row shows that row's,
// and the server's late answer for a row lands only on the cell still showing it.
TEST_F(KWConversationListTest, AReusedRowShowsOnlyItsOwnMuteMark) {
    for (int i = 29; i >= 0; --i) receive(1, "p" + std::to_string(i));  // p0 on top
    storetest::AsOwner(CMessageStore::GetInstance(), &CStoreWriter::SetBlockPush, "p0", 1,
                       100);  // muted, known to the store
    show({1}, {});
    auto& table = *list_->conversationListTableView();
    auto shown = [&] {
        window_->layoutIfNeeded();
        std::vector<std::string> muted;
        for (const auto& path : table.indexPathsForVisibleRows()) {
            auto cell = std::dynamic_pointer_cast<KWConversationCell>(table.cellForRowAtIndexPath(path));
            if (!cell->conversationStatusImageView()->isHidden()) muted.push_back(*cell->model()->targetId);
        }
        return muted;
    };
    EXPECT_EQ(shown(), std::vector<std::string>{"p0"});
    // The other rows' status is asked of the server, which has not answered yet.
    const size_t asked = engine_.bizAcks.size();
    ASSERT_GE(asked, 5u);

    table.setContentOffset({0, 67.0 * 12});  // every cell, p0's too, goes round to a row further down
    EXPECT_EQ(shown(), std::vector<std::string>{});
    // p1 (no longer shown) turns out muted: its old cell shows another row now.
    engine_.bizAcks[0]->OnBizAck(0, 100);
    EXPECT_EQ(shown(), std::vector<std::string>{});
    // A row still shown takes its late answer at once.
    engine_.bizAcks.back()->OnBizAck(0, 100);
    const auto lastAsked = shown();
    ASSERT_EQ(lastAsked.size(), 1u);
    engine_.bizAcks.erase(engine_.bizAcks.begin());
    engine_.bizAcks.pop_back();
    table.setContentOffset({0, 0});
    EXPECT_EQ(shown().front(), "p0");
}

TEST_F(KWConversationListTest, ConnectingShowsASpinnerTitleAndTheNextStatusHandsTheTitleBack) {
    show({1}, {});
    auto statusChanged = [] {
        base::NotificationCenter::shared().post(kKWKitDispatchConnectionStatusChangedNotification,
                                                std::make_shared<int>(0));
    };
    connect("tok");
    pump();
    ASSERT_EQ(client_->getConnectionStatus(), KWConnectionStatusConnecting);
    statusChanged();
    pump();
    EXPECT_FALSE(list_->navigationItem().titleView()) << "off unless the screen asks for it";

    list_->isEnteredToCollectionViewController = true;
    list_->showConnectingStatusOnNavigatorBar = true;
    statusChanged();
    pump();
    EXPECT_FALSE(list_->navigationItem().titleView()) << "not on a collection's members";

    list_->isEnteredToCollectionViewController = false;
    statusChanged();
    pump();
    auto title = list_->navigationItem().titleView();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->frame().size, (gfx::Size{200, 44}));
    ASSERT_EQ(title->subviews().size(), 2u);
    auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(title->subviews()[0]);
    auto label = std::dynamic_pointer_cast<ui::Label>(title->subviews()[1]);
    ASSERT_TRUE(spinner && label);
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(label->text(), KWKitUtility::localized("Connecting..."));
    const auto text = label->frame().size;
    EXPECT_GT(text.width, 0);
    const auto spin = spinner->frame();
    EXPECT_DOUBLE_EQ(spin.x(), (200 - (text.width + spin.width() + 3)) * 0.5);
    EXPECT_DOUBLE_EQ(spin.y(), (44 - spin.height()) * 0.5);
    EXPECT_DOUBLE_EQ(label->frame().x(), spin.x() + spin.width() + 14);
    EXPECT_DOUBLE_EQ(label->frame().y(), (44 - text.height) * 0.5);
    EXPECT_EQ(list_->titleResets, 0);

    engine_.ack(0, "me");
    pump();
    statusChanged();
    pump();
    EXPECT_EQ(list_->titleResets, 1) << "the subclass puts its own title back";
    EXPECT_EQ(list_->navigationItem().titleView(), title) << "the screen itself leaves it";
}

}  // namespace
