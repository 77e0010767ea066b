#include "classcircle/YMReplyInputView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/TextLayout.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace classcircle {
namespace {

struct Host : InputDelegate {
    std::vector<std::string> calls;
    std::shared_ptr<YMReplyInputView> bar;
    void YMReplyInputWithReply(const std::string& text, long long tag) override {
        calls.push_back("reply " + text + " " + std::to_string(tag));
    }
    void destorySelf() override {
        calls.push_back("destroy");
        if (bar) bar->removeFromSuperview();
    }
};

class ReplyBarTest : public ui::testing::UiTest {
protected:
    void open() {
        host_->bar = YMReplyInputView::create({{0, 568 - 44}, {320, 44}}, *window_);
        host_->bar->delegate = host_;
        host_->bar->replyTag = 7;
        window_->addSubview(host_->bar);
    }
    YMReplyInputView& bar() { return *host_->bar; }
    std::shared_ptr<Host> host_ = std::make_shared<Host>();
    ui::TestDriver driver_;
};

TEST_F(ReplyBarTest, TheCaretOfTheEmptyFieldStandsBeforeThePlaceholder) {
    open();
    ASSERT_TRUE(bar().textView()->becomeFirstResponder());
    advance(1);
    const auto& view = *bar().textView();
    const gfx::Rect caret = view.convertRectToView(view.caretRectForPosition(0), &bar());
    ASSERT_NE(bar().placeholder(), nullptr);
    EXPECT_FALSE(bar().placeholder()->isHidden());
    EXPECT_GE(bar().placeholder()->frame().minX(), caret.maxX());
}

TEST_F(ReplyBarTest, HeightGrowsUpwardLineByLineUpTo78) {
    open();
    advance(1);
    const gfx::Font font = bar().textView()->font();
    const double width = bar().textView()->frame().size.width - 16;
    const double line = std::ceil(gfx::TextLayout::lineSize("评", font).height);
    auto chars = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "评";
        return s;
    };
    // A CJK text wraps between any two characters, about 15 to a line here.
    struct Case {
        std::string text;
        int lines;
    } cases[] = {{"", 1}, {"评论 a few words", 1}, {chars(20), 2}, {chars(40), 3}, {chars(100), 7}};
    for (const Case& c : cases) {
        bar().setText(c.text);
        advance(0.2);
        ASSERT_EQ(std::max(1, gfx::TextLayout::lineCount(c.text, font, width)), c.lines) << c.text;
        const double wrapped = std::ceil(gfx::TextLayout::boundingSize(c.text, font, {width, 170}).height);
        const double h = c.lines == 1 ? 44 : std::min(wrapped + 24, 78.0);
        if (c.lines == 2) {
            EXPECT_NEAR(h, 44 + line, 2);
        }
        if (c.lines > 4) {
            EXPECT_EQ(h, 78);
        }
        // The bar keeps its bottom edge above the keyboard (lifted by 216).
        EXPECT_EQ(bar().frame(), (gfx::Rect{{0, 568 - 216 - h}, {320, h}})) << c.text;
        EXPECT_EQ(bar().textView()->frame(), (gfx::Rect{{5, 8}, {320 - 75, h - 18}})) << c.text;
        EXPECT_EQ(bar().sendButton()->frame().maxY(), h - 9) << c.text;
    }
}

TEST_F(ReplyBarTest, OpensOverADimmedHostAndFollowsTheReportedKeyboard) {
    ui::Keyboard::shared().setHeight(250);
    open();
    EXPECT_FALSE(bar().tapView()->isHidden());
    EXPECT_EQ(bar().tapView()->alpha(), 0.6);
    EXPECT_EQ(bar().tapView()->frame(), (gfx::Rect{{0, 0}, {320, 568}}));
    EXPECT_TRUE(bar().textView()->isFirstResponder());
    EXPECT_FALSE(bar().placeholder()->isHidden());
    advance(1);  // the keyboard has shown and reported its height
    EXPECT_EQ(bar().keyboardHeight(), 250);
    EXPECT_EQ(bar().frame().origin.y, 568 - 44 - 250);
    // The hint steps aside for an input method's composing text.
    bar().textView()->setMarkedText("hua");
    EXPECT_TRUE(bar().placeholder()->isHidden());
    bar().textView()->setMarkedText("");
    EXPECT_FALSE(bar().placeholder()->isHidden());
    // A desktop's keyboard types: the keys slide away and the bar follows them down,
    // still editing; a touch in it brings them back.
    ui::Keyboard::shared().hardwareKeyTyped();
    advance(1);
    EXPECT_EQ(bar().frame().origin.y, 568 - 44);
    EXPECT_TRUE(bar().textView()->isFirstResponder());
    ASSERT_TRUE(driver_.tap(bar().textView().get()));
    advance(1);
    EXPECT_EQ(bar().frame().origin.y, 568 - 44 - 250);

    // A tap on the dimmed feed closes the bar and sends nothing.
    ASSERT_TRUE(driver_.tap(gfx::Point{160, 100}));
    advance(1);
    EXPECT_EQ(host_->calls, (std::vector<std::string>{"destroy"}));
    EXPECT_TRUE(bar().tapView()->isHidden());
    EXPECT_EQ(bar().tapView()->alpha(), 1.0);
    EXPECT_FALSE(bar().textView()->isFirstResponder());
    EXPECT_EQ(bar().frame().origin.y, 568 - 44);
}

TEST_F(ReplyBarTest, EscapeClosesTheBarAsATapOnTheDimDoes) {
    open();
    advance(1);
    ASSERT_TRUE(driver_.type("画得真好"));
    EXPECT_TRUE(bar().closeOverlay());
    advance(1);
    EXPECT_EQ(host_->calls, (std::vector<std::string>{"destroy"}));
    EXPECT_TRUE(bar().tapView()->isHidden());
    EXPECT_FALSE(bar().textView()->isFirstResponder());
}

TEST_F(ReplyBarTest, ReturnAndSendHandTheTextOverThenClose) {
    open();
    advance(1);
    // An empty text is not sent and the bar stays.
    bar().sendButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(host_->calls.empty());
    // Return never enters the text; a moment later the text goes as typed.
    ASSERT_TRUE(driver_.type("  "));
    EXPECT_TRUE(bar().placeholder()->isHidden());
    ASSERT_TRUE(driver_.type("\n"));
    EXPECT_EQ(bar().text(), "  ");
    EXPECT_TRUE(host_->calls.empty());
    advance(0.1);
    EXPECT_EQ(host_->calls, (std::vector<std::string>{"reply    7", "destroy"}));
}

}  // namespace
}  // namespace classcircle
