// The chat widgets on their own: the input bar's growth as a table of frames and its
// Send key, its styles, the emoji board's grid and pages, the plugin board's layout
// and operations, the attributed label's taps, and the message cells' frames.
#include <gtest/gtest.h>

#include "messaging/chat/testing/ChatTestSupport.h"
#include "messaging/chat/KWChatSessionInputBarControl.h"
#include "messaging/chat/KWEmojiBoardView.h"
#include "messaging/chat/KWOldMessageNotificationMessageCell.h"
#include "messaging/chat/KWPluginBoardView.h"
#include "messaging/chat/KWRichContentMessageCell.h"
#include "messaging/chat/KWTextMeasure.h"
#include "messaging/chat/KWTextMessageCell.h"
#include "messaging/chat/KWTipMessageCell.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/client/KWRichContentMessage.h"
#include "messaging/kit/KWKitUtility.h"
#include "messaging/kit/KWOldMessageNotificationMessage.h"
#include "platform/ui/TestDriver.h"

namespace {

class Reports : public KWChatSessionInputBarControlDelegate, public KWMessageCellDelegate {
public:
    bool didTouchKeyboardReturnKey(KWChatSessionInputBarControl&, const std::string& text) override {
        sent.push_back(text);
        return true;
    }
    void chatSessionInputBarControlContentSizeChanged(const gfx::Rect& frame) override { frames.push_back(frame); }
    bool didTapMessageCell(const std::shared_ptr<KWMessageModel>&) override {
        taps.push_back("cell");
        return true;
    }
    bool didTapUrlInMessageCell(const std::string& url, const std::shared_ptr<KWMessageModel>&) override {
        if (!answersUrl) return false;
        taps.push_back(url);
        return true;
    }
    bool didTapPhoneNumberInMessageCell(const std::string& url, const std::shared_ptr<KWMessageModel>&) override {
        taps.push_back(url);
        return true;
    }
    std::vector<std::string> sent, taps;
    std::vector<gfx::Rect> frames;
    bool answersUrl = true;
};

class ChatWidgetsTest : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        host_ = std::make_shared<ui::View>(gfx::Rect{0, 0, 320, 568});
        window_->addSubview(host_);
        reports_ = std::make_shared<Reports>();
    }
    std::shared_ptr<KWChatSessionInputBarControl> bar(int style) {
        auto b = KWChatSessionInputBarControl::create({0, 518, 320, 50}, host_, 0, style);
        b->setDelegate(reports_);
        host_->addSubview(b);
        return b;
    }
    std::shared_ptr<KWMessageModel> model(std::shared_ptr<KWMessageContent> content, uint32_t direction) {
        KWMessage m(1, std::string("t1"), direction, 7, std::move(content));
        m.senderUserId = direction == 1 ? "me" : "t1";
        m.sentStatus = kKWSentStatusSent;
        return std::make_shared<KWMessageModel>(m);
    }
    template <class Cell>
    std::shared_ptr<Cell> cell(std::shared_ptr<KWMessageModel> m, gfx::Size size = {320, 100}) {
        auto c = std::make_shared<Cell>();
        c->setFrame({0, 0, size.width, size.height});
        c->setDelegate(reports_);
        c->setDataModel(m);
        window_->addSubview(c);
        pump();
        return c;
    }
    std::shared_ptr<ui::View> host_;
    std::shared_ptr<Reports> reports_;
};

TEST_F(ChatWidgetsTest, TheInputBarGrowsUpwardsByWholeLinesAndShrinksBack) {
    auto b = bar(0);
    auto& text = b->inputTextView();
    text->becomeFirstResponder();
    struct Row {
        std::string text;
        double barHeight;
    } rows[] = {{"一", 50}, {"一\n二", 69}, {"一\n二\n三", 84}, {"一\n二\n三\n四\n五", 84}, {"一\n二", 69}, {"", 50}};
    for (const auto& r : rows) {
        text->setText(r.text);
        b->textViewDidChange(*text);
        advance(0.6);
        EXPECT_EQ(b->frame().height(), r.barHeight) << r.text;
        EXPECT_EQ(b->frame().maxY(), 568) << r.text;  // the bottom edge stays
        EXPECT_EQ(text->frame(), (gfx::Rect{text->frame().minX(), 7, text->frame().width(), r.barHeight - 14}));
        EXPECT_EQ(b->inputContainerView()->frame().height(), r.barHeight);
        EXPECT_EQ(reports_->frames.back(), b->frame());
    }
}

TEST_F(ChatWidgetsTest, ATypedDraftOfTwoLinesShowsBothLinesWhole) {
    // Typed key by key, as a parent does: the second line first scrolls the one-line
    // view, then the view grows to two lines and both must show, none cut at the top.
    auto b = bar(4);
    auto& text = b->inputTextView();
    text->becomeFirstResponder();
    const std::u16string typed = base::Text::toUtf16("明天见😀 详情见 www.example.com/notice");
    size_t at = 0;
    for (size_t length : base::Text::clusterLengths(typed)) {
        text->insertText(base::Text::toUtf8(typed.substr(at, length)));
        at += length;
    }
    advance(0.6);
    ASSERT_EQ(b->frame().height(), 69);
    const gfx::Rect shown = text->bounds();
    EXPECT_EQ(shown.minY(), 0);
    EXPECT_GE(text->caretRectForPosition(0).minY(), shown.minY());
    EXPECT_LE(text->caretRectForPosition(text->textUtf16().size()).maxY(), shown.maxY());
}

TEST_F(ChatWidgetsTest, TheSendKeyHandsOverTextThatIsNotBlankAndAlwaysClears) {
    auto b = bar(0);
    auto& text = b->inputTextView();
    struct Case {
        std::string typed;
        std::vector<std::string> sent;
    } cases[] = {{"  hi ", {"  hi "}}, {" \t ", {}}, {"\n\n", {"\n\n"}}, {"", {}}};
    for (const auto& c : cases) {
        reports_->sent.clear();
        text->setText(c.typed);
        EXPECT_FALSE(b->shouldChangeTextInRange(*text, {0, 0}, "\n"));  // the newline is never typed
        EXPECT_EQ(reports_->sent, c.sent) << c.typed;
        EXPECT_EQ(text->text(), "");
        EXPECT_EQ(b->frame(), (gfx::Rect{0, 518, 320, 50}));
    }
}

// A new line typed as text (the desktop's shift + return) stays in the input and sends
// nothing, also as the first thing typed; return then sends the lines together.
TEST_F(ChatWidgetsTest, ANewLineIsTypedAndReturnSendsTheLines) {
    auto b = bar(0);
    auto& text = b->inputTextView();
    text->becomeFirstResponder();
    text->insertLineBreak();
    text->insertText("明天");
    text->insertLineBreak();
    text->insertText("见");
    EXPECT_EQ(text->text(), "\n明天\n见");
    EXPECT_TRUE(reports_->sent.empty());
    text->insertText("\n");
    EXPECT_EQ(reports_->sent, (std::vector<std::string>{"\n明天\n见"}));
    EXPECT_EQ(text->text(), "");
}

TEST_F(ChatWidgetsTest, StylesPlaceTheButtonsAndTheSwitchTogglesVoiceMode) {
    struct Case {
        int style;
        double switchX, emojiX, additionalWidth;
    } cases[] = {{0, 10, 240, 30}, {4, 10, 280, 0}, {8, 0, 280, 0}};
    for (const auto& c : cases) {
        auto b = bar(c.style);
        EXPECT_EQ(b->switchButton()->frame().minX(), c.switchX) << c.style;
        EXPECT_EQ(b->emojiButton()->frame().minX(), c.emojiX) << c.style;
        EXPECT_EQ(b->additionalButton()->frame().width(), c.additionalWidth) << c.style;
        EXPECT_EQ(b->inputTextView()->frame(), b->recordButton()->frame());
        EXPECT_EQ(b->emojiButton()->frame().minY(), 10);
        EXPECT_EQ(b->recordButton()->frame().height(), 36);
    }
    auto b = bar(0);
    b->inputTextView()->setText("一\n二");
    b->switchInputBoxOrRecord();
    EXPECT_TRUE(b->inputTextView()->isHidden());
    EXPECT_FALSE(b->recordButton()->isHidden());
    EXPECT_EQ(b->frame().height(), 50);
    // Back to text: the text view takes its text's height again.
    b->switchInputBoxOrRecord();
    EXPECT_FALSE(b->inputTextView()->isHidden());
    EXPECT_GT(b->frame().height(), 50);
    EXPECT_EQ(b->frame().maxY(), 568);
}

TEST_F(ChatWidgetsTest, TheEmojiBoardFitsColumnsAndPagesToItsWidth) {
    struct Grid {
        double width;
        int columns, perPage, margin;
    } grids[] = {{320, 7, 20, 6}, {360, 7, 20, 26}, {375, 8, 23, 11}, {414, 9, 26, 9}};
    for (const auto& g : grids) {
        auto board = KWEmojiBoardView::create({0, 0, g.width, 220}, std::vector<std::string>(45, "😀"));
        EXPECT_EQ(board->emojiColumn(), g.columns) << g.width;
        EXPECT_EQ(board->emojiMaxCountPerPage(), g.perPage) << g.width;
        EXPECT_EQ(board->emojiMariginHorizontalMin(), g.margin) << g.width;
    }
    struct Pages {
        int count, pages;
    } pages[] = {{45, 3}, {40, 2}, {0, 0}};
    for (const auto& p : pages) {
        auto board = KWEmojiBoardView::create({0, 0, 320, 220}, std::vector<std::string>(p.count, "😀"));
        EXPECT_EQ(board->emojiTotalPage(), p.pages) << p.count;
        EXPECT_EQ(board->pageControl()->numberOfPages(), p.pages);
    }
    // 45 emoji: two pages made at first, the third on the first drag; its delete key
    // follows its last emoji on the first row, at the right edge.
    auto board = KWEmojiBoardView::create({0, 0, 320, 220}, std::vector<std::string>(45, "😀"));
    EXPECT_EQ(board->emojiLoadedPage(), 2);
    EXPECT_EQ(board->emojiButtons().size(), 42u);  // 2 x (20 emoji + delete)
    // Only the page in view is drawn: the other pages' buttons wait hidden, and a page
    // scrolled in, even in part, shows.
    auto shownPerPage = [&] {
        std::vector<int> shown(3, 0);
        for (size_t i = 0; i < board->emojiButtons().size(); ++i)
            shown[i / 21] += !board->emojiButtons()[i]->isHidden();
        return shown;
    };
    EXPECT_EQ(shownPerPage(), (std::vector<int>{21, 0, 0}));
    board->emojiBackgroundView()->setContentOffset({100, 0});
    EXPECT_EQ(shownPerPage(), (std::vector<int>{21, 21, 0}));
    board->emojiBackgroundView()->setContentOffset({320, 0});
    EXPECT_EQ(shownPerPage(), (std::vector<int>{0, 21, 0}));
    board->scrollViewWillBeginDragging(*board->emojiBackgroundView());
    EXPECT_EQ(board->emojiLoadedPage(), 3);
    EXPECT_EQ(shownPerPage(), (std::vector<int>{0, 21, 0}));  // the third page made, out of view
    board->emojiBackgroundView()->setContentOffset({0, 0});
    const auto& del = board->emojiButtons().back();
    EXPECT_EQ(del->frame(), (gfx::Rect{320 - 6 - 44 + 2 * 320, 16 + 6, 35, 23}));
    // The delete key reports nothing; an emoji reports itself.
    struct Heard : KWEmojiViewDelegate {
        void didTouchEmojiView(KWEmojiBoardView&, const std::optional<std::string>& e) override { heard.push_back(e); }
        std::vector<std::optional<std::string>> heard;
    };
    auto heard = std::make_shared<Heard>();
    board->setDelegate(heard);
    board->emojiButtons()[0]->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    del->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(heard->heard, (std::vector<std::optional<std::string>>{"😀", std::nullopt}));
}

TEST_F(ChatWidgetsTest, ThePluginBoardPagesEightItemsAndKeepsItsListInOrder) {
    auto board = KWPluginBoardView::create({0, 0, 320, 190});
    window_->addSubview(board);
    for (int i = 0; i < 3; ++i) board->insertItemWithImage(nullptr, "t" + std::to_string(i), 1001 + i);
    window_->layoutIfNeeded();
    const double g = (320 - 230) / 3.0;
    for (int i = 0; i < 3; ++i) {
        auto a = board->layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(i, 0));
        ASSERT_TRUE(a);
        EXPECT_DOUBLE_EQ(a->frame.minX(), 15 + i * (50 + g));
        EXPECT_EQ(a->frame.minY(), 15);
    }
    EXPECT_TRUE(board->pageTips().empty());
    // Inserting past the end appends; nine items make two pages with marks.
    board->insertItemWithImage(nullptr, "late", 10, 2000);
    EXPECT_EQ(board->allItems()[3]->title, "late");
    for (int i = 0; i < 5; ++i) board->insertItemWithImage(nullptr, "x", 3000 + i);
    window_->layoutIfNeeded();
    EXPECT_EQ(board->numberOfSections(), 2);
    auto ninth = board->layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(0, 1));
    ASSERT_TRUE(ninth);
    EXPECT_EQ(ninth->frame.origin, (gfx::Point{320 + 15, 15}));
    ASSERT_EQ(board->pageTips().size(), 2u);
    EXPECT_EQ(board->pageTips()[0]->text(), "•◦");
    EXPECT_EQ(board->pageTips()[1]->text(), "◦•");
    // Back to one page: the marks go.
    board->removeItemAtIndex(8);
    window_->layoutIfNeeded();
    EXPECT_TRUE(board->pageTips().empty());
    board->removeItemWithTag(1003);
    EXPECT_EQ(board->allItems()[0]->title, "t0");
    EXPECT_EQ(board->allItems()[1]->title, "t1");
    board->updateItemWithTag(1001, nullptr, std::nullopt);
    EXPECT_EQ(board->allItems()[0]->title, "t0");
}

TEST_F(ChatWidgetsTest, TheLabelRoutesTapsOnLinksNumbersAndTheRest) {
    KWAttributedLabel label;
    EXPECT_EQ(label.textCheckingTypes(), 2080u);
    label.setTextCheckingTypes(0);
    EXPECT_EQ(label.textCheckingTypes(), 2080u);
    // Texts only ever given without detection have no matches and no recogniser.
    label.setText("www.example.com", false);
    EXPECT_TRUE(label.attributedStrings().empty());
    EXPECT_EQ(label.tapRecognizer(), nullptr);
    label.setText("a www.example.com");
    label.setText("电话 13812345678 网址 www.example.com/a");
    EXPECT_EQ(label.gestureRecognizers().size(), 1u);
    ASSERT_EQ(label.attributedStrings().size(), 2u);
    // Both matches are blue without any style of the caller's.
    EXPECT_EQ(label.attributedText()->attributesAt(3).color, gfx::Color::blue());

    // In a text cell, with the routing the cell does.
    auto text = "电话 13812345678 网址 www.example.com/a";
    auto c = cell<KWTextMessageCell>(model(KWTextMessage::messageWithContent(text), 2));
    auto& l = *c->textLabel();
    window_->layoutIfNeeded();
    auto pointOf = [&](size_t index) {
        const gfx::TextLayout layout(*l.attributedText(), l.textRect().width(), 0, 0, l.font());
        const gfx::Rect caret = layout.caretRect(index);
        return l.convertPointToView({l.textRect().minX() + caret.minX() + 3, l.textRect().minY() + caret.midY()},
                                    nullptr);
    };
    ui::TestDriver driver;
    ASSERT_TRUE(driver.tap(pointOf(5)));
    ASSERT_TRUE(driver.tap(pointOf(base::Text::utf16Length("电话 13812345678 网址 www."))));
    ASSERT_TRUE(driver.tap(pointOf(0)));
    EXPECT_EQ(reports_->taps, (std::vector<std::string>{"tel://13812345678", "http://www.example.com/a", "cell"}));
    // A delegate that takes no links hears a tap on the cell instead.
    reports_->taps.clear();
    reports_->answersUrl = false;
    ASSERT_TRUE(driver.tap(pointOf(base::Text::utf16Length("电话 13812345678 网址 www."))));
    EXPECT_EQ(reports_->taps, (std::vector<std::string>{"cell"}));
}

TEST_F(ChatWidgetsTest, TextBubblesAndStatusMarksSitWhereTheRowsPutThem) {
    // A one-character text: the smallest bubble; the wrap width is 148 at 320.
    auto received = cell<KWTextMessageCell>(model(KWTextMessage::messageWithContent("a"), 2));
    EXPECT_EQ(received->bubbleBackgroundView()->frame().size, (gfx::Size{50, 35}));
    EXPECT_EQ(received->bubbleBackgroundView()->frame().minX(), -8);
    EXPECT_EQ(received->textLabel()->frame().minX(), 20);
    EXPECT_EQ(KWTextMessageCell::textWidthLimit(320, 46), 148);
    // A long text wraps within the limit: the bubble is the wrapped width plus 40, at
    // most 188.
    const std::string longText(300, 'w');
    auto wide = cell<KWTextMessageCell>(model(KWTextMessage::messageWithContent(longText), 1));
    const gfx::Size wrapped = kwchat::measure(longText, 16, {148, 8000});
    EXPECT_LE(wrapped.width, 148);
    EXPECT_EQ(wide->bubbleBackgroundView()->frame().width(), kwchat::ceilf32(wrapped.width) + 40);
    EXPECT_EQ(wide->bubbleBackgroundView()->frame().height(), kwchat::ceilf32(wrapped.height) + 15);
    EXPECT_EQ(wide->bubbleBackgroundView()->frame().minX(), 8);
    EXPECT_EQ(wide->textLabel()->frame().minX(), 15);
    // A sent message's status area: 10 left of the content area, 10 above its centre.
    auto m = model(KWTextMessage::messageWithContent("hi"), 1);
    m->sentStatus = kKWSentStatusFailed;
    auto sent = cell<KWTextMessageCell>(m);
    const gfx::Rect area = sent->messageContentView()->frame();
    EXPECT_EQ(sent->statusContentView()->frame(),
              (gfx::Rect{area.minX() - 35, area.minY() + (area.height() - 25) / 2 - 10, 25, 25}));
    EXPECT_FALSE(sent->messageFailedStatusView()->isHidden());
    // A received message has no status area and a name line above its bubble.
    EXPECT_TRUE(received->statusContentView()->isHidden());
    EXPECT_EQ(received->statusContentView()->frame(), gfx::Rect{});
    // A progress notice never changes the status.
    auto progress = std::make_shared<KWMessageCellNotificationModel>();
    progress->messageId = m->messageId;
    progress->actionName = kConversationCellStatusSendProgress;
    base::NotificationCenter::shared().post(kKNotificationMessageBaseCellUpdateSendingStatus, progress);
    EXPECT_EQ(m->sentStatus, kKWSentStatusFailed);
}

// A cell reused for another message shows nothing of the one before: no failed mark
// or spinner where the new status has none, no service picture on a teacher's row.
TEST_F(ChatWidgetsTest, AReusedMessageCellKeepsNoMarkOrPictureOfItsLastMessage) {
    auto failed = model(KWTextMessage::messageWithContent("发不出去"), 1);
    failed->sentStatus = kKWSentStatusFailed;
    auto row = cell<KWTextMessageCell>(failed);
    ASSERT_FALSE(row->messageFailedStatusView()->isHidden());
    for (uint32_t status : {kKWSentStatusRead, 0u}) {  // read with read marks off, and no status at all
        auto next = model(KWTextMessage::messageWithContent("下一条"), 1);
        next->sentStatus = status;
        row->isDisplayReadStatus = false;
        row->setDataModel(next);
        pump();
        EXPECT_TRUE(row->messageFailedStatusView()->isHidden()) << status;
        EXPECT_TRUE(row->messageActivityIndicatorView()->isHidden()) << status;
        row->setDataModel(failed);
        pump();
    }

    auto service = model(KWTextMessage::messageWithContent("客服"), 2);
    service->conversationType = 5;
    row->setDataModel(service);
    pump();
    const auto kefu = KWKitUtility::imageNamed("portrait_kefu", "Kestwin.bundle");
    EXPECT_EQ(row->portraitImageView()->placeholderImage(), kefu);
    row->setDataModel(model(KWTextMessage::messageWithContent("老师"), 2));
    pump();
    EXPECT_NE(row->portraitImageView()->placeholderImage(), kefu);
    EXPECT_NE(row->portraitImageView()->image(), kefu);
}

// A row shown again (a cell reused for it while scrolling) draws its time from the
// layout the row kept: the time is not laid out again, and it draws the same.
TEST_F(ChatWidgetsTest, ATimeShownAgainIsNotLaidOutAgain) {
    auto first = model(KWTextMessage::messageWithContent("早上好"), 2);
    auto second = model(KWTextMessage::messageWithContent("下午好"), 2);
    second->sentTime = first->sentTime + 86'400'000;
    for (auto& m : {first, second}) m->isDisplayMessageTime = true;
    auto row = cell<KWTextMessageCell>(first);
    const auto drawnFirst = window_->render(2);
    const auto& label = *row->messageTimeLabel();
    const size_t laidOut = label.layoutCount();
    row->setDataModel(second);
    pump();
    window_->render(2);
    EXPECT_EQ(label.layoutCount(), laidOut + 1);
    row->setDataModel(first);
    pump();
    const auto drawnAgain = window_->render(2);
    EXPECT_EQ(label.layoutCount(), laidOut + 1);
    const auto bytes = [](const ui::Surface& s) {
        const auto* data = cairo_image_surface_get_data(s.get());
        return std::vector<unsigned char>(
            data, data + cairo_image_surface_get_stride(s.get()) * cairo_image_surface_get_height(s.get()));
    };
    EXPECT_TRUE(bytes(drawnFirst) == bytes(drawnAgain));
}

TEST_F(ChatWidgetsTest, AWidePortraitFillsItsCircleWithoutStretching) {
    // A picture twice as wide as high: blue outer quarters, red middle half. Filled
    // without stretching, the square portrait shows only the red middle, cut round.
    auto picture = gfx::Image::drawn(
        {60, 30},
        [](cairo_t* cr) {
            cairo_set_source_rgb(cr, 0, 0, 1);
            cairo_paint(cr);
            cairo_set_source_rgb(cr, 1, 0, 0);
            cairo_rectangle(cr, 15, 0, 30, 30);
            cairo_fill(cr);
        },
        1.0);
    window_->setBackgroundColor(gfx::Color::white());
    auto row = cell<KWTextMessageCell>(model(KWTextMessage::messageWithContent("hi"), 2));
    row->setBackgroundColor(gfx::Color::white());
    row->setPortraitStyle(1);
    const auto& portrait = row->portraitImageView();
    portrait->setImage(picture);
    const gfx::Rect box = portrait->convertRectToView(portrait->bounds(), nullptr);
    ASSERT_EQ(box.width(), box.height());
    ui::Surface shot = window_->render();
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(shot.get()));
    const int stride = cairo_image_surface_get_stride(shot.get()) / 4;
    auto at = [&](double fx, double fy) {
        return data[int(box.minY() + fy * box.height()) * stride + int(box.minX() + fx * box.width())];
    };
    EXPECT_EQ(at(0.5, 0.5), 0xFFFF0000u);
    EXPECT_EQ(at(0.1, 0.5), 0xFFFF0000u);  // blue here when stretched
    EXPECT_EQ(at(0.9, 0.5), 0xFFFF0000u);
    EXPECT_EQ(at(0.05, 0.05), 0xFFFFFFFFu);  // outside the circle
    EXPECT_EQ(at(0.95, 0.95), 0xFFFFFFFFu);
}

TEST_F(ChatWidgetsTest, NoticesArePillsAndTheDividerKeepsTwoLines) {
    auto tip = cell<KWTipMessageCell>(
        model(KWInformationNotificationMessage::notificationWithMessage("你已不在该群组中。", std::nullopt), 1));
    const gfx::Size measured = kwchat::measure("你已不在该群组中。", 12.5, {260, 1e9});
    const gfx::Rect pill = tip->tipMessageLabel()->frame();
    EXPECT_EQ(pill.size, (gfx::Size{kwchat::ceilf32(measured.width) + 10, kwchat::ceilf32(measured.height) + 6}));
    EXPECT_EQ(pill.minY(), 10);
    EXPECT_DOUBLE_EQ(pill.midX(), 160);
    // Another content keeps the text.
    tip->setDataModel(model(KWTextMessage::messageWithContent("x"), 1));
    EXPECT_EQ(tip->tipMessageLabel()->text(), "你已不在该群组中。");

    KWMessage divider(1, std::string("t1"), 1, -1, std::make_shared<KWOldMessageNotificationMessage>());
    auto d = cell<KWOldMessageNotificationMessageCell>(std::make_shared<KWMessageModel>(divider), {320, 40});
    d->setDataModel(std::make_shared<KWMessageModel>(divider));
    const gfx::Rect l = d->tipMessageLabel()->frame();
    EXPECT_EQ(d->leftLine()->frame(), (gfx::Rect{10, l.midY() - 0.5, l.minX() - 17, 1}));
    EXPECT_EQ(d->rightLine()->frame().minX(), l.maxX() + 7);
    EXPECT_EQ(d->rightLine()->frame().maxX(), 320 - 10);
    size_t lines = 0;
    for (const auto& v : d->baseContentView()->subviews()) lines += v->frame().height() == 1;
    EXPECT_EQ(lines, 2u);
    // A grey tip label's size is its text's plus its margins.
    auto grey = KWTipLabel::greyTipLabel();
    grey->setText("12:00", false);
    const gfx::Size plain = static_cast<ui::Label&>(*grey).ui::Label::intrinsicContentSize();
    EXPECT_EQ(grey->intrinsicContentSize(), (gfx::Size{plain.width + 10, plain.height + 10}));
}

TEST_F(ChatWidgetsTest, ARichCardHandsItsLinkElseItsPictureElseTheCell) {
    struct Case {
        std::optional<std::string> url, image;
        bool answers;
        std::string heard;
    } cases[] = {{"http://a/1", "http://a/p.png", true, "http://a/1"},
                 {"", "http://a/p.png", true, ""},
                 {std::nullopt, "http://a/p.png", true, "http://a/p.png"},
                 {std::nullopt, std::nullopt, true, "cell"},
                 {"http://a/1", std::nullopt, false, "cell"}};
    for (const auto& c : cases) {
        reports_->taps.clear();
        reports_->answersUrl = c.answers;
        // As a received card is read: fields the body lacks stay unset.
        auto rich = std::make_shared<KWRichContentMessage>();
        rich->title = "标题";
        rich->digest = "摘要";
        rich->imageURL = c.image;
        rich->url = c.url;
        auto card = cell<KWRichContentMessageCell>(model(rich, 2), {320, 200});
        ui::TestDriver driver;
        ASSERT_TRUE(driver.tap(card->bubbleBackgroundView().get()));
        ASSERT_EQ(reports_->taps.size(), 1u);
        EXPECT_EQ(reports_->taps[0], c.heard);
        card->removeFromSuperview();
    }
    // An empty title: the picture and the digest start 8 below the card's top; the
    // digest is capped at 60.
    auto rich =
        KWRichContentMessage::messageWithTitle("", std::string(400, 'd'), std::nullopt, std::nullopt, std::nullopt);
    auto card = cell<KWRichContentMessageCell>(model(rich, 2), {320, 200});
    EXPECT_EQ(card->richContentImageView()->frame(), (gfx::Rect{4, 8, 60, 60}));
    EXPECT_EQ(card->digestLabel()->frame().height(), 60);
    EXPECT_EQ(card->bubbleBackgroundView()->frame().height(), 8 + 60 + 10);
}

}  // namespace
