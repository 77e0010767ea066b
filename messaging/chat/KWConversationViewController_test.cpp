// The chat screen over the client's real store and a scripted engine: time lines,
// row sizes, the list's rules, history paging by pulling, the unread jump, sending
// with its status and refusal notices, resending, receiving, read receipts (switched
// on here; off in this system), the message menu and editing with the emoji board.
#include "messaging/chat/KWConversationViewController.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "messaging/chat/testing/ChatTestSupport.h"
#include "messaging/chat/KWMessageCell.h"
#include "messaging/chat/KWTextMeasure.h"
#include "messaging/client/testing/ChatSessionForTest.h"
#include "messaging/client/KWImageMessage.h"
#include "messaging/client/KWNaviDataManager.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/store/testing/StoreWrites.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/kit/KWOldMessageNotificationMessage.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/ScreenRelease.h"

namespace {

constexpr int64_t kT0 = 1'700'000'000'000;

class ChatScreenTest : public ChatFixture {
protected:
    std::shared_ptr<KWMessage> received(int64_t id, int64_t time, std::shared_ptr<KWMessageContent> content) {
        auto m = std::make_shared<KWMessage>();
        m->conversationType = ConversationType::kPrivate;
        m->targetId = "t1";
        m->senderUserId = "t1";
        m->messageId = id;
        m->messageDirection = kKWMessageDirectionReceive;
        m->receivedTime = m->sentTime = time;
        m->content = std::move(content);
        m->objectName = m->content ? m->content->objectName() : "";
        return m;
    }
    void post(const std::shared_ptr<KWMessage>& m, int left = 0) {
        base::NotificationCenter::shared().post(kKWKitDispatchMessageNotification, m, {{"left", left}});
        pump();
    }
    void switchReceiptsOn() {
        auto navi = std::make_shared<KWNaviDataInfo>();
        navi->isOpenMessageReceipt = true;
        navi->messageReceiptSupportConversationTypes = std::vector<std::string>{"1"};
        KWNaviDataManager::sharedInstance().setNaviDataForTesting(navi);
    }
    // What the screen's current send is waiting for, answered as the server would.
    void answerSend(int status) {
        ASSERT_FALSE(engine_.sends.empty());
        auto* l = engine_.sends.front();
        engine_.sends.erase(engine_.sends.begin());
        l->OnPublishAck(status);
        pump();
    }
};

TEST_F(ChatScreenTest, TimeLinesAppearWhere61SecondsOrMorePass) {
    // Received messages compare their receive times; the divider never shows one.
    struct Case {
        int64_t gap;
        bool line;
    } cases[] = {{0, false}, {60'999, false}, {61'000, true}, {-61'000, true}, {3'600'000, true}};
    for (const auto& c : cases) {
        KWConversationViewController screen(1, std::string("t1"));
        auto a = std::make_shared<KWMessageModel>(*received(1, kT0, KWTextMessage::messageWithContent("a")));
        auto b = std::make_shared<KWMessageModel>(*received(2, kT0 + c.gap, KWTextMessage::messageWithContent("b")));
        screen.appendMessageModel(a);
        screen.appendMessageModel(b);
        screen.figureOutAllConversationDataRepository();
        EXPECT_TRUE(a->isDisplayMessageTime);
        EXPECT_EQ(b->isDisplayMessageTime, c.line) << c.gap;
        // The latest message alone is judged against the last one the same way.
        KWMessageModel next(*received(3, kT0 + c.gap * 2, KWTextMessage::messageWithContent("c")));
        screen.figureOutLatestModel(next);
        EXPECT_EQ(next.isDisplayMessageTime, c.line) << c.gap;
    }
    // A sent message counts its send time, not its receive time.
    KWConversationViewController screen(1, std::string("t1"));
    auto in = received(1, kT0, KWTextMessage::messageWithContent("in"));
    auto out = received(2, kT0 + 1000, KWTextMessage::messageWithContent("out"));
    out->messageDirection = kKWMessageDirectionSend;
    out->sentTime = kT0 + 70'000;
    screen.appendMessageModel(std::make_shared<KWMessageModel>(*in));
    screen.appendMessageModel(std::make_shared<KWMessageModel>(*out));
    KWMessage divider(1, std::string("t1"), 1, -1, std::make_shared<KWOldMessageNotificationMessage>());
    screen.appendMessageModel(std::make_shared<KWMessageModel>(divider));
    screen.figureOutAllConversationDataRepository();
    EXPECT_TRUE(screen.conversationDataRepository[1]->isDisplayMessageTime);
    EXPECT_FALSE(screen.conversationDataRepository[2]->isDisplayMessageTime);
}

TEST_F(ChatScreenTest, RowSizesFollowTheContentFormulas) {
    auto screen = open();
    auto& view = *screen->conversationMessageCollectionView();
    const double w = view.frame().width();
    auto sizeOf = [&](std::shared_ptr<KWMessageContent> content, bool time, uint32_t direction = 1) {
        auto m = received(0, kT0, std::move(content));
        m->messageDirection = direction;
        auto model = std::make_shared<KWMessageModel>(*m);
        model->isDisplayMessageTime = time;
        screen->conversationDataRepository = {model};
        return screen->sizeForItem(view, ui::IndexPath::forItem(0, 0));
    };
    // One short line with portraits no taller than 35: 55, or 85 with a time line.
    KWIM::sharedKWIM()->setGlobalMessagePortraitSize({35, 35});
    EXPECT_EQ(sizeOf(KWTextMessage::messageWithContent("好"), false), (gfx::Size{w, 55}));
    EXPECT_EQ(sizeOf(KWTextMessage::messageWithContent("好"), true), (gfx::Size{w, 85}));
    EXPECT_EQ(sizeOf(KWTextMessage::messageWithContent(""), false).height, 55);
    // The default 46-point portraits raise the row; a shown name adds 20.
    KWIM::sharedKWIM()->setGlobalMessagePortraitSize({46, 46});
    EXPECT_EQ(sizeOf(KWTextMessage::messageWithContent("好"), false).height, 66);
    // A long text wraps within W - 2 * 46 - 80.
    const std::string longText(200, 'a');
    const double h = kwchat::measure(longText, 16, {w - 92 - 80, 8000}).height;
    EXPECT_EQ(sizeOf(KWTextMessage::messageWithContent(longText), false).height, kwchat::ceilf32(h) + 15 + 20);
    // Notices: their digest at 12.5 within W - 60, plus 25 or 55.
    auto notice = KWInformationNotificationMessage::notificationWithMessage("通知", std::nullopt);
    const double nh = kwchat::ceilf32(kwchat::measure("通知", 12.5, {w - 60, 1e9}).height);
    EXPECT_EQ(sizeOf(notice, false).height, nh + 25);
    EXPECT_EQ(sizeOf(notice, true).height, nh + 55);
    // Images: a thumbnail up to 121 wide keeps its height; wider ones count half.
    for (auto [tw, expected] : {std::pair{121.0, 100.0}, std::pair{122.0, 50.0}}) {
        auto image = std::make_shared<KWImageMessage>();
        image->setThumbnailImage(gfx::Image::drawn(
            {tw, 100}, [](cairo_t*) {}, 1.0));
        EXPECT_EQ(sizeOf(image, false).height, std::max(expected, 46.0) + 20) << tw;
    }
    // The divider is 40 high and its size is kept in the model.
    screen->conversationDataRepository.clear();
    KWMessage divider(1, std::string("t1"), 1, -1, std::make_shared<KWOldMessageNotificationMessage>());
    screen->conversationDataRepository.push_back(std::make_shared<KWMessageModel>(divider));
    EXPECT_EQ(*screen->sizeForItemAtIndexPath(view, ui::IndexPath::forItem(0, 0)), (gfx::Size{w, 40}));
    EXPECT_EQ(screen->conversationDataRepository[0]->cellSize, (gfx::Size{w, 40}));
}

TEST_F(ChatScreenTest, TheListKeepsOutUnstoredContentsAndRepeatedIds) {
    auto screen = open();
    screen->appendAndDisplayMessage(received(5, kT0, KWTextMessage::messageWithContent("a")));
    // A hand-shake is never stored, so never shown; a repeated id adds no row but counts.
    screen->appendAndDisplayMessage(received(6, kT0, std::make_shared<KWHandShakeMessage>()));
    screen->appendAndDisplayMessage(received(5, kT0, KWTextMessage::messageWithContent("again")));
    EXPECT_EQ(texts(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(screen->sendOrReciveMessageNum, 3);
    EXPECT_EQ(screen->conversationMessageCollectionView()->numberOfItemsInSection(0), 1);
    // With one item (taller than the view or not) the list counts as at the bottom;
    // scrolling to the bottom of one item does nothing.
    EXPECT_TRUE(screen->isAtTheBottomOfTableView());
    screen->scrollToBottomAnimated(false);
    EXPECT_EQ(screen->conversationMessageCollectionView()->contentOffset().y, 0);
}

TEST_F(ChatScreenTest, PullingDownLoadsOnePageOlderAfterTheRelease) {
    for (int i = 0; i < 25; ++i) storeReceived("m" + std::to_string(i), kT0 + i * 1000);
    auto screen = open();
    ASSERT_EQ(screen->conversationDataRepository.size(), 10u);
    EXPECT_EQ(texts().front(), "m15");
    EXPECT_EQ(texts().back(), "m24");
    auto& list = *screen->conversationMessageCollectionView();
    // Pulled to -10: the spinner turns, nothing loads.
    list.setContentOffset({0, -10});
    screen->scrollViewDidScroll(list);
    screen->scrollViewDidEndDragging(list, false);
    EXPECT_TRUE(screen->collectionViewHeader()->indicatorView()->isAnimating());
    advance(1);
    EXPECT_EQ(screen->conversationDataRepository.size(), 10u);
    // Released below -15: one page, 0.4 s later; a second release meanwhile adds nothing.
    list.setContentOffset({0, -20});
    screen->scrollViewDidScroll(list);
    screen->scrollViewDidEndDragging(list, false);
    screen->scrollViewDidEndDragging(list, false);
    advance(0.3);
    EXPECT_EQ(screen->conversationDataRepository.size(), 10u);
    advance(0.2);
    EXPECT_EQ(screen->conversationDataRepository.size(), 20u);
    EXPECT_EQ(texts().front(), "m5");
    // The view stays on the message that was first before the load.
    window_->layoutIfNeeded();
    auto top = list.layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(9, 0));
    ASSERT_TRUE(top);
    EXPECT_NEAR(list.contentOffset().y, top->frame.minY(), 1);
    // Back above -5: the spinner stops and a new pull may load again.
    list.setContentOffset({0, 0});
    screen->scrollViewDidScroll(list);
    EXPECT_FALSE(screen->collectionViewHeader()->indicatorView()->isAnimating());
    EXPECT_FALSE(screen->isLoading);
}

TEST_F(ChatScreenTest, TheUnreadJumpShowsFrom11To150AndPutsTheDividerFirst) {
    for (int i = 0; i < 30; ++i) storeReceived("m" + std::to_string(i), kT0 + i * 1000);
    for (auto [unread, shown] : {std::pair{150LL, true}, std::pair{151LL, false}, std::pair{10LL, false}}) {
        auto screen = std::make_shared<KWConversationViewController>(1, std::string("t1"));
        screen->enableUnreadMessageIcon = true;
        screen->unReadMessage = unread;
        open(screen);
        EXPECT_EQ(screen->unReadButton() != nullptr, shown) << unread;
    }
    auto screen = std::make_shared<KWConversationViewController>(1, std::string("t1"));
    screen->enableUnreadMessageIcon = true;
    screen->unReadMessage = 25;
    open(screen);
    ASSERT_NE(screen->unReadButton(), nullptr);
    screen->didTipUnReadButton();
    ASSERT_EQ(screen->conversationDataRepository.size(), 26u);
    EXPECT_TRUE(isExactly<KWOldMessageNotificationMessage>(screen->conversationDataRepository[0]->content.get()));
    EXPECT_EQ(texts()[1], "m5");
    EXPECT_EQ(screen->unReadButton(), nullptr);
    EXPECT_EQ(screen->unReadMessage, 0);
    // Deleting the last real message under a lone divider takes the divider too.
    auto only = std::make_shared<KWConversationViewController>(1, std::string("t2"));
    open(only);
    KWMessage divider(1, std::string("t2"), 1, -1, std::make_shared<KWOldMessageNotificationMessage>());
    only->appendMessageModel(std::make_shared<KWMessageModel>(divider));
    auto last = std::make_shared<KWMessageModel>(
        *received(storeReceived("x", kT0, "t2"), kT0, KWTextMessage::messageWithContent("x")));
    only->appendMessageModel(last);
    only->conversationMessageCollectionView()->reloadData();
    only->deleteMessage(last);
    EXPECT_TRUE(only->conversationDataRepository.empty());
}

TEST_F(ChatScreenTest, ASentTextIsShownAtOnceAndMarkedByTheServersAnswer) {
    auto screen = open();
    screen->sendMessage(KWTextMessage::messageWithContent("你好"), std::nullopt);
    pump();
    ASSERT_EQ(texts(), (std::vector<std::string>{"你好"}));
    auto model = screen->conversationDataRepository[0];
    EXPECT_EQ(model->sentStatus, kKWSentStatusSending);
    auto cell = messageCellAt(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->messageActivityIndicatorView()->isHidden());
    EXPECT_TRUE(cell->messageActivityIndicatorView()->isAnimating());
    clock_->advance(5);
    answerSend(0);
    EXPECT_EQ(model->sentStatus, kKWSentStatusSent);
    EXPECT_EQ(model->sentTime, client_->getMessageSendTime(model->messageId));
    EXPECT_TRUE(cell->messageActivityIndicatorView()->isHidden());
    // Receipts are off: a sent message shows no "sent" text.
    EXPECT_TRUE(cell->messageSendSuccessStatusView()->isHidden());
    EXPECT_TRUE(cell->messageFailedStatusView()->isHidden());
}

// The draft stays in the store while the chat is open, so a killed process keeps it:
// the stored draft is put into the input and stays stored; what is typed replaces it
// a pause after the last key, written on the chat's draft queue, not on the main
// thread; a send clears it, and so does an input emptied key by key.
TEST_F(ChatScreenTest, TheDraftStaysStoredWhileTheChatIsOpenAndFollowsTypingAfterAPause) {
    storeReceived("几点?", kT0);
    ASSERT_TRUE(client_->saveTextMessageDraft(me_, 1, "t1", "明天"));
    auto screen = open();
    auto stored = [&] { return client_->getTextMessageDraft(me_, 1, "t1").value_or(""); };
    EXPECT_EQ(screen->chatSessionInputBarControl()->inputTextView()->text(), "明天");
    EXPECT_EQ(stored(), "明天");

    constexpr double kPause = KWConversationViewController::kDraftPause;
    auto& loop = base::RunLoop::main();
    ui::TestDriver driver;
    ASSERT_TRUE(driver.type("见"));
    loop.advance(kPause / 2);
    ASSERT_TRUE(driver.type("面"));
    loop.advance(kPause * 0.9);
    base::DispatchQueue::drainAll();
    EXPECT_EQ(stored(), "明天") << "the pause starts again with each key";
    loop.advance(kPause * 0.1);
    EXPECT_EQ(stored(), "明天") << "the main thread wrote the draft";
    base::DispatchQueue::drainAll();
    EXPECT_EQ(stored(), "明天见面");

    ASSERT_TRUE(driver.type("\n"));
    pump();
    EXPECT_EQ(texts(), (std::vector<std::string>{"几点?", "明天见面"}));
    EXPECT_EQ(stored(), "");

    ASSERT_TRUE(driver.type("好的"));
    advance(kPause);
    pump();
    EXPECT_EQ(stored(), "好的");
    ASSERT_TRUE(driver.deleteBackward(2));
    advance(kPause);
    pump();
    EXPECT_EQ(stored(), "");
}

TEST_F(ChatScreenTest, RefusalsFailTheMessageAfterATenthAndAddTheirNotice) {
    struct Case {
        int code;
        std::optional<std::string> notice;
    } cases[] = {{22406, "你已不在该群组中。"},
                 {405, "消息已发出，但被对方拒收了。"},
                 // The discussion's refusal of a non-member says so like the group's.
                 {ResultCode::kNotInDiscussion, "你已不在该讨论组中。"},
                 {30001, std::nullopt}};
    for (const auto& c : cases) {
        auto screen = open();
        screen->conversationDataRepository.clear();
        screen->conversationMessageCollectionView()->reloadData();
        // A text of each case's own: the store takes the same text sent again within the
        // same millisecond for a repeat of the one before.
        screen->sendMessage(KWTextMessage::messageWithContent("hi " + std::to_string(c.code)), std::nullopt);
        pump();
        auto model = screen->conversationDataRepository.back();
        answerSend(c.code);
        EXPECT_EQ(model->sentStatus, kKWSentStatusSending) << c.code;  // not before 0.1 s
        advance(0.1);
        EXPECT_EQ(model->sentStatus, kKWSentStatusFailed) << c.code;
        const auto& rows = screen->conversationDataRepository;
        if (c.notice) {
            ASSERT_EQ(rows.size(), 2u) << c.code;
            auto notice = std::dynamic_pointer_cast<KWInformationNotificationMessage>(rows[1]->content);
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->message, *c.notice);
            // Stored, so it stays in the history.
            auto stored = client_->getLatestMessages(me_, 1, std::string("t1"), 1);
            EXPECT_EQ((*stored)[0]->objectName, "KW:InfoNtf");
        } else {
            EXPECT_EQ(rows.size(), 1u) << c.code;
        }
    }
}

// A send can be answered on the send queue's thread before the main thread shows its
// message: the outcome that came first is the message's status once it is shown, sent
// or failed, and an outcome for a message this chat never shows changes nothing.
TEST_F(ChatScreenTest, AnOutcomeThatCameBeforeItsMessageWasShownIsItsStatus) {
    auto screen = open();
    auto outcome = [](int64_t id, const char* action) {
        auto info = std::make_shared<KWMessageCellNotificationModel>();
        info->messageId = id;
        info->actionName = action;
        base::NotificationCenter::shared().post(kKNotificationMessageBaseCellUpdateSendingStatus, info);
    };
    auto mine = [](int64_t id) {
        auto m = std::make_shared<KWMessage>();
        m->messageId = id;
        m->conversationType = 1;
        m->targetId = "t1";
        m->messageDirection = kKWMessageDirectionSend;
        m->sentStatus = kKWSentStatusSending;
        m->content = KWTextMessage::messageWithContent("m" + std::to_string(id));
        return m;
    };
    struct Case {
        int64_t id;
        const char* action;
        uint64_t shown;
    } cases[] = {{9001, kConversationCellStatusSendSuccess, kKWSentStatusSent},
                 {9002, kConversationCellStatusSendFailed, kKWSentStatusFailed},
                 {9003, nullptr, kKWSentStatusSending}};
    outcome(9999, kConversationCellStatusSendSuccess);  // another chat's
    for (const auto& c : cases) {
        if (c.action) outcome(c.id, c.action);
        screen->appendAndDisplayMessage(mine(c.id));
        pump();
        EXPECT_EQ(screen->conversationDataRepository.back()->sentStatus, c.shown) << c.id;
    }
    // Kept once: the same id shown again later starts as its message says.
    screen->conversationDataRepository.clear();
    screen->conversationMessageCollectionView()->reloadData();
    screen->appendAndDisplayMessage(mine(9001));
    EXPECT_EQ(screen->conversationDataRepository.back()->sentStatus, kKWSentStatusSending);
}

// A chat opened again while its messages send learns how they end from whichever
// screen sent them, rows scrolled out of sight too; once another user's store is open
// instead, the answers to the earlier user's sends reach none of that user's
// messages, whose ids may be the same.
TEST_F(ChatScreenTest, ASendsEndReachesTheChatShowingItForItsOwnUserOnly) {
    for (int i = 0; i < 8; ++i) storeReceived("m" + std::to_string(i), kT0 + i * 1000);
    open()->sendMessage(KWTextMessage::messageWithContent("sent"), std::nullopt);
    screen_->sendMessage(KWTextMessage::messageWithContent("refused"), std::nullopt);
    pump();
    std::weak_ptr<KWConversationViewController> first = screen_;
    auto again = open();
    ASSERT_TRUE(first.expired());
    const auto& rows = again->conversationDataRepository;
    ASSERT_EQ(rows.size(), 10u);
    // The two sends out of sight, their cells taken by the rows at the top.
    auto cv = again->conversationMessageCollectionView();
    cv->scrollToItemAtIndexPath(ui::IndexPath::forItem(0, 0), ui::CollectionViewScrollPosition::Top, false);
    window_->layoutIfNeeded();
    ASSERT_FALSE(cv->cellForItemAtIndexPath(ui::IndexPath::forItem(9, 0)));
    answerSend(0);
    answerSend(405);
    advance(0.1);
    EXPECT_EQ(rows[8]->sentStatus, kKWSentStatusSent);
    EXPECT_EQ(rows[9]->sentStatus, kKWSentStatusFailed);
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(texts().back(), "<KW:InfoNtf>");
    cv->scrollToItemAtIndexPath(ui::IndexPath::forItem(10, 0), ui::CollectionViewScrollPosition::Bottom, false);
    auto cell = messageCellAt(9);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->messageFailedStatusView()->isHidden());
    EXPECT_TRUE(messageCellAt(8)->messageFailedStatusView()->isHidden());

    // Her store has messages of the same ids as his, still sending.
    open()->sendMessage(KWTextMessage::messageWithContent("his"), std::nullopt);
    pump();
    const int64_t his = screen_->conversationDataRepository.back()->messageId;
    CMessageStore::GetInstance().Close();
    std::filesystem::create_directories(dir_.path() / "her");
    ASSERT_EQ(CMessageStore::GetInstance().Open(dir_.path().c_str(), "her"), 1);
    bool created = false;
    int64_t hers = 0;
    for (int64_t i = 1; i <= his; ++i)
        hers = WritesOf(CMessageStore::GetInstance())
                   .InsertMessage("t1", 1, "KW:TxtMsg", "her", R"({"content":"hers"})", nullptr, nullptr, false, 0,
                                  kKWSentStatusSending, kT0 + i, kT0 + i, 0, &created);
    ASSERT_EQ(hers, his);
    auto herChat = open();
    auto mine = herChat->conversationDataRepository.back();
    ASSERT_EQ(mine->messageId, his);
    answerSend(405);
    advance(1);
    EXPECT_EQ(mine->sentStatus, kKWSentStatusSending);
    EXPECT_EQ(client_->getLatestMessages(me_, 1, std::string("t1"), 100)->size(), static_cast<size_t>(his));
    EXPECT_EQ(herChat->conversationDataRepository.back(), mine);
}

TEST_F(ChatScreenTest, TheFailedMarkResendsTheContentAsANewMessage) {
    auto screen = open();
    screen->sendMessage(KWTextMessage::messageWithContent("again"), std::nullopt);
    pump();
    auto failed = screen->conversationDataRepository.back();
    answerSend(30001);
    advance(0.2);
    ASSERT_EQ(failed->sentStatus, kKWSentStatusFailed);
    auto cell = messageCellAt(0);
    ASSERT_NE(cell, nullptr);
    ASSERT_FALSE(cell->messageFailedStatusView()->isHidden());
    cell->messageFailedStatusView()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    pump();
    ASSERT_EQ(screen->conversationDataRepository.size(), 1u);
    auto resent = screen->conversationDataRepository[0];
    EXPECT_NE(resent->messageId, failed->messageId);
    EXPECT_EQ(texts(), (std::vector<std::string>{"again"}));
    // The failed message left the store.
    auto stored = client_->getLatestMessages(me_, 1, std::string("t1"), 10);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ((*stored)[0]->messageId, resent->messageId);
    answerSend(0);
    EXPECT_EQ(resent->sentStatus, kKWSentStatusSent);
}

// Her next sign-in, before its first connect: no store is open, so what she sends is
// kept. A chat opened again shows it, failed with its mark, once each and in order; the
// mark sends one again in its place. Her store opens while the chat still shows them
// as kept: the mark then sends again without leaving the kept one in her store too.
TEST_F(ChatScreenTest, AChatReopenedBeforeTheFirstConnectShowsWhatSheSentOnce) {
    ASSERT_EQ(CMessageStore::GetInstance().Close(), 1);
    me_ = ChatSessionForTest("me");
    client_->beginChatSession(me_);
    auto reopen = [&] {
        screen_.reset();
        nav_.reset();
        window_->setRootViewController(nullptr);
        pump();
        return open();
    };
    auto failedMarks = [&] {
        std::vector<bool> out;
        for (long i = 0; i < static_cast<long>(screen_->conversationDataRepository.size()); ++i) {
            auto cell = messageCellAt(i);
            out.push_back(cell && !cell->messageFailedStatusView()->isHidden());
        }
        return out;
    };
    auto storedTexts = [&] {
        std::vector<std::string> out;
        const auto stored = client_->getLatestMessages(me_, 1, std::string("t1"), 10);
        for (const auto& m : stored.value_or(std::vector<std::shared_ptr<KWMessage>>{}))
            if (m->messageId > 0)
                out.insert(out.begin(), std::static_pointer_cast<KWTextMessage>(m->content)->content.value_or(""));
        return out;
    };
    using Texts = std::vector<std::string>;
    auto screen = open();
    screen->sendMessage(KWTextMessage::messageWithContent("一"), std::nullopt);
    screen->sendMessage(KWTextMessage::messageWithContent("二"), std::nullopt);
    advance(0.5);

    reopen();
    EXPECT_EQ(texts(), (Texts{"一", "二"}));
    EXPECT_EQ(failedMarks(), (std::vector<bool>{true, true}));
    messageCellAt(0)->messageFailedStatusView()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    advance(0.5);
    EXPECT_EQ(texts(), (Texts{"二", "一"}));
    reopen();
    EXPECT_EQ(texts(), (Texts{"二", "一"}));
    EXPECT_EQ(failedMarks(), (std::vector<bool>{true, true}));
    EXPECT_TRUE(engine_.sentContents.empty());

    openStore();
    connect("her next token");
    engine_.ack(0, "me");
    pump();
    EXPECT_EQ(storedTexts(), (Texts{"二", "一"}));
    messageCellAt(0)->messageFailedStatusView()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    advance(0.5);
    EXPECT_EQ(texts(), (Texts{"一", "二"}));
    EXPECT_EQ(storedTexts(), (Texts{"一", "二"}));
    EXPECT_EQ(engine_.sentContents.size(), 1u);
    reopen();
    EXPECT_EQ(texts(), (Texts{"一", "二"}));
}

// A chat open across her first connect: the teacher's messages pulled then, older than
// what she wrote before it, go above what she wrote; newer ones below it.
TEST_F(ChatScreenTest, MessagesOlderThanWhatSheKeptGoAboveIt) {
    ASSERT_EQ(CMessageStore::GetInstance().Close(), 1);
    me_ = ChatSessionForTest("me");
    client_->beginChatSession(me_);
    auto screen = open();
    screen->sendMessage(KWTextMessage::messageWithContent("她写的"), std::nullopt);
    advance(0.5);
    ASSERT_EQ(texts(), (std::vector<std::string>{"她写的"}));
    const int64_t wrote = screen->conversationDataRepository.back()->sentTime;
    // Both pulled now: the teacher sent one before she wrote, one after.
    auto earlier = received(1, wrote - 60'000, KWTextMessage::messageWithContent("老师早先的"));
    auto later = received(2, wrote + 60'000, KWTextMessage::messageWithContent("老师后来的"));
    earlier->receivedTime = later->receivedTime = wrote + 120'000;
    post(earlier);
    post(later);
    EXPECT_EQ(texts(), (std::vector<std::string>{"老师早先的", "她写的", "老师后来的"}));
    EXPECT_EQ(screen->conversationMessageCollectionView()->numberOfItemsInSection(0), 3);
}

// A picture kept nowhere while her store was held (图片未能保存) has nothing to send
// again: its mark leaves it as it is, and nothing goes up.
TEST_F(ChatScreenTest, APictureKeptNowhereOffersNoResend) {
    auto screen = open();
    auto image = KWImageMessage::messageWithImage(gfx::Image::colorImage(gfx::Color(1, 0, 0, 1), {40, 30}));
    image->originalImage.reset();
    image->notSaved = true;
    auto kept =
        std::make_shared<KWMessage>(1, std::string("t1"), kKWMessageDirectionSend, kKWMessageIdNotStored, image);
    kept->sentStatus = kKWSentStatusFailed;
    screen->appendAndDisplayMessage(kept);
    ASSERT_EQ(screen->conversationDataRepository.size(), 1u);
    const auto model = screen->conversationDataRepository.front();
    screen->didTapmessageFailedStatusViewForResend(model);
    advance(0.5);
    ASSERT_EQ(screen->conversationDataRepository.size(), 1u);
    EXPECT_EQ(screen->conversationDataRepository.front(), model);
    EXPECT_EQ(model->sentStatus, kKWSentStatusFailed);
    EXPECT_TRUE(engine_.callsOf("upload").empty());
}

TEST_F(ChatScreenTest, ReceivedMessagesOfThisChatAppendAndALongChatIsTrimmed) {
    auto screen = open();
    post(received(1, kT0, KWTextMessage::messageWithContent("hello")));
    post([&] {
        auto other = received(2, kT0, KWTextMessage::messageWithContent("elsewhere"));
        other->targetId = "t9";
        return other;
    }());
    EXPECT_EQ(texts(), (std::vector<std::string>{"hello"}));
    screen->conversationDataRepository.clear();
    for (int i = 0; i < 300; ++i)
        screen->conversationDataRepository.push_back(
            std::make_shared<KWMessageModel>(*received(100 + i, kT0, KWTextMessage::messageWithContent("x"))));
    screen->conversationMessageCollectionView()->reloadData();
    post(received(1000, kT0, KWTextMessage::messageWithContent("301st")));
    EXPECT_EQ(screen->conversationDataRepository.size(), 301u);
    post(received(1001, kT0, KWTextMessage::messageWithContent("302nd")));
    EXPECT_EQ(screen->conversationDataRepository.size(), 102u);
    EXPECT_EQ(screen->conversationMessageCollectionView()->numberOfItemsInSection(0), 102);
}

// The delivery thread hands a chat room's messages over while the chat scrolls and shows
// messages of its own: what the screen keeps is touched on the main thread only (the
// thread sanitizer's build reads every access), and the room's first message still
// brings the list to its end.
TEST_F(ChatScreenTest, AChatRoomDeliveredToWhileItScrollsKeepsItsStateOnTheMainThread) {
    auto screen = open(std::make_shared<KWConversationViewController>(ConversationType::kChatRoom, "room"));
    auto& list = *screen->conversationMessageCollectionView();
    auto roomMessage = [this](int64_t id) {
        auto m = received(id, kT0 + id, KWTextMessage::messageWithContent("m" + std::to_string(id)));
        m->conversationType = ConversationType::kChatRoom;
        m->targetId = "room";
        return m;
    };
    constexpr int kEach = 20;
    std::thread delivery([&] {
        for (int i = 0; i < kEach; ++i)
            base::NotificationCenter::shared().post(kKWKitDispatchMessageNotification, roomMessage(100 + i),
                                                    {{"left", 0}});
    });
    for (int i = 0; i < kEach; ++i) {
        screen->appendAndDisplayMessage(roomMessage(500 + i));
        list.setContentOffset({0, 0});
        screen->scrollViewDidScroll(list);
    }
    delivery.join();
    pump();
    EXPECT_EQ(screen->conversationDataRepository.size(), 2u * kEach);
    EXPECT_TRUE(screen->isAtTheBottomOfTableView());
}

TEST_F(ChatScreenTest, ClearingTheConversationsMessagesEmptiesItsOpenChatOnly) {
    storeReceived("keep", kT0, "t2");
    storeReceived("gone", kT0);
    auto screen = open();
    ASSERT_EQ(texts(), (std::vector<std::string>{"gone"}));
    client_->clearMessages(me_, 1, std::string("t2"));
    pump();
    EXPECT_EQ(texts(), (std::vector<std::string>{"gone"}));
    client_->clearMessages(me_, 1, std::string("t1"));
    pump();
    EXPECT_TRUE(screen->conversationDataRepository.empty());
    EXPECT_EQ(screen->conversationMessageCollectionView()->numberOfItemsInSection(0), 0);
}

TEST_F(ChatScreenTest, MessagesArrivingWhileScrolledUpAreCountedAndOthersCountOnTheBackButton) {
    for (int i = 0; i < 30; ++i) storeReceived("m" + std::to_string(i), kT0 + i * 1000);
    auto screen = std::make_shared<KWConversationViewController>(1, std::string("t1"));
    screen->enableNewComingMessageIcon = true;
    open(screen);
    auto& list = *screen->conversationMessageCollectionView();
    list.setContentOffset({0, 0});
    window_->layoutIfNeeded();
    for (int i = 0; i < 3; ++i) post(received(500 + i, kT0 + 60'000, KWTextMessage::messageWithContent("new")));
    EXPECT_FALSE(screen->unreadRightBottomIcon()->isHidden());
    EXPECT_EQ(screen->unReadNewMessageLabel()->text(), "3");
    screen->unreadNewMsgCount = 120;
    screen->updateUnreadMsgCountLabel();
    EXPECT_EQ(screen->unReadNewMessageLabel()->text(), "99+");
    // Back at the bottom the count goes.
    screen->scrollToBottomAnimated(false);
    screen->scrollViewDidScroll(list);
    EXPECT_TRUE(screen->unreadRightBottomIcon()->isHidden());

    // Messages of other conversations: the back button counts the unread ones.
    screen->displayConversationTypeArray = std::vector<int>{1};
    client_->clearMessagesUnreadStatus(me_, 1, std::string("t1"));
    struct Case {
        int unread;
        std::string title;
    } cases[] = {{0, "返回"}, {1, "返回(1)"}, {999, "返回(999)"}, {1000, "返回(...)"}};
    int stored = 0;
    for (const auto& c : cases) {
        for (; stored < c.unread; ++stored) storeReceived("o" + std::to_string(stored), kT0 + stored, "t9");
        auto other = received(900, kT0, KWTextMessage::messageWithContent("o"));
        other->targetId = "t9";
        post(other);
        auto item = screen->navigationItem().leftBarButtonItem();
        ASSERT_NE(item, nullptr);
        auto* label = ui::TestDriver().findByText(c.title);
        EXPECT_NE(label, nullptr) << c.title;
        EXPECT_EQ(screen->conversationDataRepository.back()->messageId, 502);  // not shown here
    }
}

// Read receipts are built but off in this system; here they are switched on.
TEST_F(ChatScreenTest, WithReceiptsOnAPeersReceiptMarksSentMessagesRead) {
    switchReceiptsOn();
    auto screen = open();
    for (const char* text : {"one", "two"}) {
        screen->sendMessage(KWTextMessage::messageWithContent(text), std::nullopt);
        pump();
        clock_->advance(2);
        answerSend(0);
    }
    auto& rows = screen->conversationDataRepository;
    ASSERT_EQ(rows.size(), 2u);
    auto cellAt = [&](long i) { return messageCellAt(i); };
    ASSERT_NE(cellAt(0), nullptr);
    EXPECT_TRUE(cellAt(0)->isDisplayReadStatus);
    EXPECT_FALSE(cellAt(0)->messageSendSuccessStatusView()->isHidden());
    // A receipt up to the first message's time: only that one is read. (The store
    // stamps sends on the engine's own clock, so the second is placed later here.)
    rows[1]->sentTime = rows[0]->sentTime + 1000;
    base::NotificationCenter::shared().post(kKWSetMessageHasReadNotification, nullptr,
                                            {{"cType", 1}, {"tId", "t1"}, {"messageTime", rows[0]->sentTime}});
    pump();
    EXPECT_EQ(rows[0]->sentStatus, kKWSentStatusRead);
    EXPECT_EQ(rows[1]->sentStatus, kKWSentStatusSent);
    EXPECT_FALSE(cellAt(0)->messageHasReadStatusView()->isHidden());
    EXPECT_TRUE(cellAt(1)->messageHasReadStatusView()->isHidden());
    // Another conversation's receipt changes nothing.
    base::NotificationCenter::shared().post(kKWSetMessageHasReadNotification, nullptr,
                                            {{"cType", 1}, {"tId", "t2"}, {"messageTime", rows[1]->sentTime}});
    pump();
    EXPECT_EQ(rows[1]->sentStatus, kKWSentStatusSent);
    // A received message of this chat is answered with a receipt of its send time.
    engine_.reset();
    post(received(50, kT0 + 5000, KWTextMessage::messageWithContent("read me")));
    EXPECT_EQ(engine_.callsOf("send t1 KW:ReadNtf").size(), 1u);
}

TEST_F(ChatScreenTest, ALongPressOffersCopyForTextsAndDeleteForEverything) {
    auto screen = open();
    auto text =
        std::make_shared<KWMessageModel>(*received(storeReceived("复制我 www.example.com/notice", kT0), kT0,
                                                   KWTextMessage::messageWithContent("复制我 www.example.com/notice")));
    auto notice = std::make_shared<KWMessageModel>(
        *received(2, kT0, KWInformationNotificationMessage::notificationWithMessage("n", std::nullopt)));
    screen->appendMessageModel(text);
    screen->appendMessageModel(notice);
    screen->conversationMessageCollectionView()->reloadData();
    window_->layoutIfNeeded();
    auto& menu = ui::MenuController::shared();
    ui::View anchor(gfx::Rect{10, 10, 50, 30});
    screen->didLongTouchMessageCell(notice, anchor);
    EXPECT_EQ(menu.visibleTitles(), (std::vector<std::string>{"删除"}));
    screen->didLongTouchMessageCell(text, anchor);
    EXPECT_EQ(menu.visibleTitles(), (std::vector<std::string>{"复制", "删除"}));
    EXPECT_TRUE(screen->chatSessionInputBarControl()->inputTextView()->disableActionMenu);
    ASSERT_TRUE(menu.pressItem("复制"));
    EXPECT_EQ(ui::Pasteboard::general().string(), "复制我 www.example.com/notice");
    EXPECT_FALSE(screen->chatSessionInputBarControl()->inputTextView()->disableActionMenu);
    // A finger held on the text shows the menu too.
    menu.setMenuVisible(false);
    ui::TestDriver driver;
    auto* label = driver.findByText("复制我 www.example.com/notice");
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(driver.longPress(label));
    EXPECT_EQ(menu.visibleTitles(), (std::vector<std::string>{"复制", "删除"}));
    ASSERT_TRUE(menu.pressItem("删除"));
    EXPECT_EQ(screen->conversationDataRepository.size(), 1u);
    EXPECT_EQ(client_->getLatestMessages(me_, 1, std::string("t1"), 10)->size(), 0u);
}

TEST_F(ChatScreenTest, PushTextFitsTheBudgetLeftByThePayload) {
    // The budget is 167 less the payload's length; these cases are the pieces' sums.
    auto screen = open();
    KWIM::sharedKWIM()->refreshUserInfoCache(KWUserInfo("me", "0123456789", std::nullopt), "me");
    pump();
    const std::string payload = KWKitUtility::getNotificationUserInfoDictionary(1, std::string("me"), std::string("t1"),
                                                                                KWTextMessage::messageWithContent(""))
                                    ->dump();
    const long long budget = 167 - static_cast<long long>(payload.size());
    auto push = [&](size_t digestLength) {
        return screen->getPushContent(KWTextMessage::messageWithContent(std::string(digestLength, 'd')));
    };
    // Whole when name, colon and digest fit.
    EXPECT_EQ(push(static_cast<size_t>(budget - 11)), "0123456789:" + std::string(budget - 11, 'd'));
    // Cut with three dots to exactly the budget.
    const std::string cut = push(static_cast<size_t>(budget));
    EXPECT_EQ(static_cast<long long>(cut.size()), budget);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    // A chat room has no name to show: nothing.
    KWConversationViewController room(4, std::string("r1"));
    EXPECT_EQ(room.getPushContent(KWTextMessage::messageWithContent("x")), "");
}

TEST_F(ChatScreenTest, EmojiThatWrapTheTextGrowTheWholeBarUpwardsAndSendingShrinksIt) {
    open();
    auto& bar = screen_->chatSessionInputBarControl();
    auto text = bar->inputTextView();
    screen_->didTouchEmojiButton(*bar->emojiButton());
    advance(1);
    ASSERT_EQ(screen_->currentBottomBarStatus, 3);
    const double resting = bar->originalPositionY;
    EXPECT_EQ(bar->frame().minY(), resting);
    for (int i = 0; i < 80 && text->contentSize().height <= 36; ++i)
        screen_->didTouchEmojiView(*screen_->emojiBoardView(), std::string("😀"));
    ASSERT_GT(text->contentSize().height, 36);
    const double h = text->frame().height();
    EXPECT_GT(h, 36);
    EXPECT_EQ(bar->frame(), (gfx::Rect{0, resting - (h - 36), 320, h + 14}));
    EXPECT_FALSE(screen_->emojiBoardView()->isHidden());
    EXPECT_EQ(screen_->conversationMessageCollectionView()->frame().maxY(), bar->frame().minY());
    // The container holding the text view grows with the bar, so a tap on the text's
    // lower line still reaches the text view.
    EXPECT_EQ(bar->inputContainerView()->frame().height(), h + 14);
    const gfx::Rect tf = text->frame();
    ui::View* hit = bar->hitTest({tf.midX(), tf.maxY() - 4});
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->isDescendantOfView(text.get()));

    screen_->didSendButtonEvent(*screen_->emojiBoardView(), *bar->emojiButton());
    pump();
    EXPECT_EQ(text->text(), "");
    EXPECT_EQ(bar->frame(), (gfx::Rect{0, resting, 320, 50}));
    EXPECT_EQ(bar->inputContainerView()->frame().height(), 50);
    ASSERT_EQ(engine_.sends.size(), 1u);
}

// Typing on a desktop's keyboard sends the on-screen keys away: the bar goes down to
// the bottom with the keys and the text view keeps its editing (a hidden keyboard
// would end it); a touch in the text view brings the keys and the bar back up.
TEST_F(ChatScreenTest, ADesktopKeyboardTypesWithTheBarAtTheBottom) {
    open();
    auto& bar = screen_->chatSessionInputBarControl();
    auto text = bar->inputTextView();
    ui::TestDriver driver;
    ASSERT_TRUE(driver.tap(text.get()));
    advance(1);
    ASSERT_TRUE(text->isFirstResponder());
    const double bottom = screen_->view()->bounds().height();
    EXPECT_EQ(screen_->currentBottomBarStatus, 1);
    EXPECT_EQ(bar->frame().maxY(), bottom - ui::Keyboard::shared().height());

    ui::Keyboard::shared().hardwareKeyTyped();
    advance(1);
    EXPECT_TRUE(text->isFirstResponder());
    EXPECT_EQ(bar->frame().maxY(), bottom);
    EXPECT_EQ(screen_->conversationMessageCollectionView()->frame().maxY(), bar->frame().minY());
    ASSERT_TRUE(driver.type("明天见"));
    EXPECT_EQ(text->text(), "明天见");

    ASSERT_TRUE(driver.tap(text.get()));
    advance(1);
    EXPECT_EQ(bar->frame().maxY(), bottom - ui::Keyboard::shared().height());
}

// A chat the parent leaves goes whole, whatever she left open at the bottom: its
// screen, views and cells, and the notifications they observed. Each chat left alive
// grows the process and slows every frame after it.
TEST_F(ChatScreenTest, AClosedChatLeavesNoViewAliveAndNoObserverBehind) {
    for (int i = 0; i < 30; ++i) storeReceived("第" + std::to_string(i) + "条：明天上午九点春游", kT0 + i * 90'000);
    nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    window_->setRootViewController(nav_);
    pump();
    struct Case {
        const char* left;
        std::function<void(KWConversationViewController&)> before;
    } cases[] = {
        {"as it opened", [](KWConversationViewController&) {}},
        {"typing with the keyboard up",
         [](KWConversationViewController& chat) {
             auto text = chat.chatSessionInputBarControl()->inputTextView();
             text->becomeFirstResponder();
             text->insertText("明天见");
         }},
        {"the emoji board open",
         [](KWConversationViewController& chat) {
             chat.didTouchEmojiButton(*chat.chatSessionInputBarControl()->emojiButton());
         }},
        {"the plus board open",
         [](KWConversationViewController& chat) {
             chat.didTouchAddtionalButton(*chat.chatSessionInputBarControl()->additionalButton());
         }},
        {"in voice mode",
         [](KWConversationViewController& chat) { chat.chatSessionInputBarControl()->switchInputBoxOrRecord(); }},
    };
    // A first visit fills what outlives any one chat (the keyboard's and the kit's
    // observers, caches); every later one must leave the count where it found it.
    std::optional<size_t> observers;
    for (const auto& c : {cases[0], cases[0], cases[1], cases[2], cases[3], cases[4]}) {
        auto chat = std::make_shared<KWConversationViewController>(1, std::string("t1"));
        nav_->pushViewController(chat, false);
        advance(1);
        window_->layoutIfNeeded();
        c.before(*chat);
        advance(1);
        ASSERT_FALSE(chat->conversationMessageCollectionView()->visibleCells().empty()) << c.left;
        ui::testing::ScreenRelease release(chat);
        chat.reset();
        nav_->popViewController(false);
        advance(1);
        EXPECT_THAT(release.alive(), ::testing::IsEmpty()) << c.left;
        const size_t now = base::NotificationCenter::shared().observerCount();
        if (observers) {
            EXPECT_EQ(now, *observers) << c.left;
        }
        observers = now;
    }
}

}  // namespace
