/*
 * Drives a TextView inside a test window and checks its editing, selection, scrolling, layout and
 * notifications. The fixture puts one view in the window with a delegate that logs its calls, so a
 * test can compare the exact order of questions and events. The longest test drops that delegate,
 * edits the view in small steps and compares its layout after each one with that of a new view
 * given the same text whole.
 */
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

// Limits the text to 10 UTF-16 units and refuses line breaks, like a comment box.
struct Limit : TextViewDelegate {
    // The tests compare this log as a whole, so both the wording and the order of the entries
    // count.
    std::vector<std::string> calls;
    bool shouldChangeTextInRange(TextView& v, TextRange r, const std::string& text) override {
        // Logged before the decision is made, so a refused edit leaves a "should" entry with no
        // "didChange" after it.
        calls.push_back("should " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + text + "'");
        if (text == "\n") {
            // Return ends editing instead of adding a line. Resigning inside the question puts
            // "didEnd" in the log right after it, and the false keeps the line break out of the
            // text.
            v.resignFirstResponder();
            return false;
        }
        // The length the text would have after the edit: replacing 2 of 9 units with 3 gives 9 - 2
        // + 3 = 10, which is still allowed.
        return v.textUtf16().size() - r.length + base::Text::utf16Length(text) <= 10;
    }
    void textViewDidChange(TextView&) override { calls.push_back("didChange"); }
    void textViewDidBeginEditing(TextView&) override { calls.push_back("didBegin"); }
    void textViewDidEndEditing(TextView&) override { calls.push_back("didEnd"); }
};

class TextViewTest : public testing::UiTest {
protected:
    void SetUp() override {
        // The base goes first, because window_ is used below.
        UiTest::SetUp();
        tv_ = std::make_shared<TextView>(gfx::Rect{10, 100, 300, 36});
        tv_->setFont(gfx::Font::systemFont(16));
        delegate_ = std::make_shared<Limit>();
        tv_->setDelegate(delegate_);
        window_->addSubview(tv_);
    }
    std::shared_ptr<TextView> tv_;
    std::shared_ptr<Limit> delegate_;
};

TEST_F(TextViewTest, EditsGoThroughTheDelegateAndReturnIsText) {
    window_->tapAt({50, 110});
    ASSERT_TRUE(tv_->isFirstResponder());
    tv_->insertText("你好");
    // "你好" is two UTF-16 units, so the question about this line break is asked for position 2. The
    // delegate refuses it and resigns, which leaves the text as it was.
    tv_->insertText("\n");
    EXPECT_FALSE(tv_->isFirstResponder());
    EXPECT_EQ(tv_->text(), "你好");
    EXPECT_EQ(delegate_->calls,
              (std::vector<std::string>{"didBegin", "should 0,0 '你好'", "didChange", "should 2,0 '\n'", "didEnd"}));
}

TEST_F(TextViewTest, ReturnKeyEnabledOnlyWithText) {
    tv_->setEnablesReturnKeyAutomatically(true);
    tv_->becomeFirstResponder();
    tv_->insertText("\n");
    EXPECT_TRUE(tv_->isFirstResponder());  // the key was disabled: nothing reached the delegate
    EXPECT_EQ(delegate_->calls, std::vector<std::string>{"didBegin"});
    // Two units fit the limit, and with text present the return key works again: this time the
    // line break reaches the delegate, which ends editing.
    tv_->insertText("ok");
    tv_->insertText("\n");
    EXPECT_FALSE(tv_->isFirstResponder());
}

TEST_F(TextViewTest, SelectionCountsUtf16AndEmojiDeleteWhole) {
    tv_->becomeFirstResponder();
    tv_->insertText("a👍🏽b");  // thumbs up with a skin tone: 4 units, one character
    EXPECT_EQ(tv_->selectedRange(), (TextRange{6, 0}));
    // Offset 3 falls inside the emoji, which covers units 1 to 5, so the caret is moved back to
    // its start.
    tv_->setSelectedRange({3, 0});
    EXPECT_EQ(tv_->selectedRange(), (TextRange{1, 0}));
    // Offset 5 is just after the emoji; one delete must remove its four units together and leave
    // the caret at 1.
    tv_->setSelectedRange({5, 0});
    tv_->deleteBackward();
    EXPECT_EQ(tv_->text(), "ab");
    EXPECT_EQ(tv_->selectedRange(), (TextRange{1, 0}));
    // The delegate's limit counts code units: 8 more units do not fit after 2 + 1 emoji.
    tv_->insertText("😀😀😀😀");
    // The two letters and four emoji of two units each make 2 + 8 = 10, exactly the limit.
    EXPECT_EQ(tv_->textUtf16().size(), 10u);
    // One more unit would make 11, so the delegate refuses it and the size stays.
    tv_->insertText("x");
    EXPECT_EQ(tv_->textUtf16().size(), 10u);
}

TEST_F(TextViewTest, ContentSizeGrowsWithLinesAndCaretFollows) {
    double oneLine = tv_->contentSize().height;
    EXPECT_NEAR(oneLine, std::ceil(16 + tv_->font().lineHeight()), 1.0);
    // Two more lines than before, so the height must grow by about two line heights.
    tv_->setText("第一行\n第二行\n第三行");
    double three = tv_->contentSize().height;
    EXPECT_NEAR(three - oneLine, 2 * tv_->font().lineHeight(), 2.0);
    gfx::Rect first = tv_->caretRectForPosition(0), last = tv_->caretRectForPosition(tv_->textUtf16().size());
    EXPECT_GT(last.minY(), first.minY());
    // The three lines are taller than the view's 36, so showing the end means scrolling down.
    tv_->scrollRangeToVisible({tv_->textUtf16().size(), 0});
    EXPECT_GT(tv_->contentOffset().y, 0);
}

// Each edit lays out again only the lines around it; the lines it keeps must be
// where a view given the whole text at once puts them.
// A reader reads the lines inside the view as it is scrolled.
TEST_F(TextViewTest, ReadsTheLinesInsideTheView) {
    tv_->setText("第一行");
    ASSERT_EQ(tv_->readTexts().size(), 1u);
    EXPECT_FALSE(tv_->readTexts()[0].isCut());
    tv_->setText("第一行\n第二行\n第三行");
    tv_->setContentOffset({0, 0});
    EXPECT_EQ(tv_->readTexts()[0].shown, "第一行");
    EXPECT_EQ(tv_->readTexts()[0].whole, "第一行\n第二行\n第三行");
    // The offset that brings the bottom of the content to the bottom of the view, where the last
    // line is the one read.
    tv_->setContentOffset({0, tv_->contentSize().height - tv_->bounds().height()});
    EXPECT_EQ(tv_->readTexts()[0].shown, "第三行");
}

TEST_F(TextViewTest, EditedTextLaysOutAsTheWholeTextWould) {
    // The usual delegate would refuse all text beyond 10 units.
    tv_->setDelegate({});
    ASSERT_TRUE(tv_->becomeFirstResponder());
    std::string words;
    // Mixes words, Chinese text and line breaks up to at least 1800 bytes, so that lines end both
    // by wrapping and by a break. Where both remainders match, as at i = 90, the Chinese text
    // wins.
    for (int i = 0; words.size() < 1800; ++i)
        words += (i % 7 == 6 ? "家长会通知 " : i % 13 == 12 ? "\n" : "word" + std::to_string(i) + " ");
    for (size_t i = 0; i < words.size();) {
        // Steps over whole UTF-8 characters: the Chinese ones used here take three bytes, and the
        // rest are ASCII. Cutting one apart would insert invalid text.
        const size_t n = (static_cast<unsigned char>(words[i]) >= 0xE0) ? 3 : 1;
        tv_->insertText(words.substr(i, n));
        i += n;
    }
    // Compares the content height and the caret at each UTF-16 position, the end included, with a
    // new view of the same frame and font. A failed ASSERT leaves only this lambda, so the test
    // itself goes on.
    auto expectAsFresh = [&](const std::string& what) {
        SCOPED_TRACE(what);
        auto fresh = std::make_shared<TextView>(tv_->frame());
        fresh->setFont(tv_->font());
        fresh->setText(tv_->text());
        window_->addSubview(fresh);
        EXPECT_EQ(tv_->contentSize().height, fresh->contentSize().height);
        for (size_t i = 0; i <= tv_->textUtf16().size(); ++i) {
            const gfx::Rect a = tv_->caretRectForPosition(i), b = fresh->caretRectForPosition(i);
            ASSERT_EQ(a.origin.x, b.origin.x) << i;
            ASSERT_EQ(a.origin.y, b.origin.y) << i;
        }
        fresh->removeFromSuperview();
    };
    expectAsFresh("typed one at a time");
    struct Edit {
        const char* what;
        size_t at;
        const char* insert;  // nullptr: delete backward `deletes` times
        int deletes;
    };
    // The edits build on each other, so their order matters: the break inserted at 900 is the one
    // deleted from 901.
    const Edit edits[] = {
        {"a long word in the middle", 400, "abcdefghijklmnopqrstuvwxyz", 0},
        {"a line break in the middle", 900, "\n", 0},
        {"the line break taken away", 901, nullptr, 1},
        {"a word at the start joined to the one before", 700, nullptr, 3},
        {"at the very start", 0, "开头", 0},
        {"the first characters deleted", 5, nullptr, 5},
    };
    for (const Edit& e : edits) {
        tv_->setSelectedRange({e.at, 0});
        if (e.insert)
            tv_->insertText(e.insert);
        else
            for (int i = 0; i < e.deletes; ++i) tv_->deleteBackward();
        expectAsFresh(e.what);
    }
    // A word that wrapped, cut to its first letter, may go back up to the line before.
    for (int n = 0, p = 1; n < 6 && p < static_cast<int>(tv_->textUtf16().size()) - 10; ++p) {
        const std::u16string& t = tv_->textUtf16();
        // Looks for a "word…" whose caret is on another line than the caret before the space in
        // front of it, which means that the word was wrapped.
        if (t[p - 1] != u' ' || t[p] != u'w' ||
            tv_->caretRectForPosition(p).minY() == tv_->caretRectForPosition(p - 1).minY())
            continue;
        size_t word = t.find(u' ', p) - p;
        // Selects all but the first letter: for "word12" the length is 6, so the 5 units after the
        // "w" go in one delete.
        tv_->setSelectedRange({static_cast<size_t>(p) + 1, word - 1});
        tv_->deleteBackward();
        expectAsFresh("a wrapped word cut short, " + std::to_string(++n));
    }
    // The line the caret leaves at a wrap: the start of the next line.
    const size_t end = tv_->textUtf16().size();
    // The point lies far to the right of the text on the last line and must give the end of the
    // text.
    EXPECT_EQ(tv_->closestPositionToPoint({1000, tv_->caretRectForPosition(end).midY()}), end);
}

TEST_F(TextViewTest, NotificationsCarryTheViewAndReadOnlyViewsDoNotEdit) {
    std::vector<std::string> names;
    auto token = base::NotificationCenter::shared().observe(
        "", tv_.get(), [&](const base::Notification& n) { names.push_back(n.name); });
    tv_->becomeFirstResponder();
    tv_->insertText("x");
    tv_->resignFirstResponder();
    // One notification for each step, in the order of the steps, all sent for this view.
    EXPECT_EQ(names,
              (std::vector<std::string>{kTextViewTextDidBeginEditingNotification, kTextViewTextDidChangeNotification,
                                        kTextViewTextDidEndEditingNotification}));
    // A read-only view refuses focus and pasting but still lets its text be selected.
    tv_->setEditable(false);
    EXPECT_FALSE(tv_->becomeFirstResponder());
    EXPECT_TRUE(tv_->canPerformAction("selectAll:", nullptr));
    EXPECT_FALSE(tv_->canPerformAction("paste:", nullptr));
}

}  // namespace
}  // namespace ui
