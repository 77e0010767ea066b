/*
 * Drives a field inside a test window by taps and direct calls, then checks its text, selection,
 * drawing and what its delegate was told. A recording delegate logs each question as a string, so
 * a test can compare the order of calls and the arguments in one step. Its flags and length limit
 * let a test refuse a step and check that the field stays as it was.
 */
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

// Logs each call before answering it, so refused requests appear in calls as well. Tests empty
// calls when only later steps matter.
struct FieldRecorder : TextFieldDelegate {
    bool allowBegin = true, allowEnd = true, allowReturn = true, allowClear = true;
    size_t maxLength = 100;
    std::vector<std::string> calls;
    bool textFieldShouldBeginEditing(TextField&) override {
        calls.push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(TextField&) override { calls.push_back("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override {
        calls.push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(TextField&) override { calls.push_back("didEnd"); }
    bool shouldChangeCharacters(TextField& f, TextRange r, const std::string& s) override {
        // An entry reads "change", the text before the edit, location,length and the quoted
        // replacement. With an empty field the text part is empty, which leaves two spaces in
        // "change  0,0 'ab'".
        calls.push_back("change " + f.text() + " " + std::to_string(r.location) + "," + std::to_string(r.length) +
                        " '" + s + "'");
        // Computes the length after the edit in UTF-16 units: "abc" plus "d" at a caret is 3 - 0 +
        // 1 = 4, refused under a limit of 3. The range lies within the text, so the unsigned
        // subtraction cannot wrap.
        return f.textUtf16().size() - r.length + base::Text::utf16Length(s) <= maxLength;
    }
    bool textFieldShouldClear(TextField&) override {
        calls.push_back("shouldClear");
        return allowClear;
    }
    bool textFieldShouldReturn(TextField&) override {
        calls.push_back("shouldReturn");
        return allowReturn;
    }
};

// Gives each test a fresh field and recorder. The fixture must own the recorder, because the field
// holds its delegate only weakly.
class TextFieldTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Covers x 10 to 210 and y 100 to 130 in the window, so a tap at {50, 115} lands on it,
        // clear of where the clear button would be.
        field_ = std::make_shared<TextField>(gfx::Rect{10, 100, 200, 30});
        delegate_ = std::make_shared<FieldRecorder>();
        field_->setDelegate(delegate_);
        window_->addSubview(field_);
    }
    std::shared_ptr<TextField> field_;
    std::shared_ptr<FieldRecorder> delegate_;
};

TEST_F(TextFieldTest, DelegateSeesEachEditWithTheTextBeforeIt) {
    window_->tapAt({50, 115});
    ASSERT_TRUE(field_->isFirstResponder());
    field_->insertText("ab");
    field_->insertText("c");
    field_->deleteBackward();
    field_->insertText("\n");
    EXPECT_EQ(field_->text(), "ab");
    // Each entry shows the text before its edit: "c" goes in at 2,0 while the text is "ab", and
    // the backspace covers 2,1 of "abc". The return key adds only its question.
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"shouldBegin", "didBegin", "change  0,0 'ab'",
                                                          "change ab 2,0 'c'", "change abc 2,1 ''", "shouldReturn"}));
    delegate_->calls.clear();
    field_->resignFirstResponder();
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"shouldEnd", "didEnd"}));
}

TEST_F(TextFieldTest, ATapToHideTheKeyboardOnTheScreenStillLetsAFieldTakeFocus) {
    int hides = 0;
    auto hide = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) {
        ++hides;
        field_->resignFirstResponder();
    });
    // The recogniser sits on the window, an ancestor of the field, so the field's
    // gestureRecognizerShouldBegin decides whether a tap on it may trigger the hiding.
    window_->addGestureRecognizer(hide);
    window_->tapAt({50, 115});
    EXPECT_TRUE(field_->isFirstResponder());
    // Zero hides proves that the recogniser was held back, not that focus was lost and regained.
    EXPECT_EQ(hides, 0);
    window_->tapAt({50, 300});  // above the keyboard
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(field_->isFirstResponder());
}

TEST_F(TextFieldTest, DelegateCanRefuseBeginEndAndChanges) {
    delegate_->allowBegin = false;
    EXPECT_FALSE(field_->becomeFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    delegate_->allowBegin = true;
    ASSERT_TRUE(field_->becomeFirstResponder());
    delegate_->maxLength = 3;
    // Four characters break the limit of 3, and the insertion is refused whole, not cut to "abc".
    field_->insertText("abcd");
    EXPECT_EQ(field_->text(), "");
    field_->insertText("abc");
    field_->insertText("d");
    EXPECT_EQ(field_->text(), "abc");
    delegate_->allowEnd = false;
    EXPECT_FALSE(field_->resignFirstResponder());
    // A refused resign must leave the editing state on as well as the focus.
    EXPECT_TRUE(field_->isEditing());
}

TEST_F(TextFieldTest, EmojiAreEditedAsWholeCharactersInUtf16Units) {
    field_->becomeFirstResponder();
    field_->insertText("a😀👨‍👩‍👧b");
    // The family is three emoji of two units each with two joiners between them, 8 units in all;
    // with the rest that makes 12.
    EXPECT_EQ(field_->textUtf16().size(), 1u + 2u + 8u + 1u);
    EXPECT_EQ(field_->selectedRange(), (TextRange{12, 0}));
    // A selection inside the surrogate pair widens to the whole emoji.
    field_->setSelectedRange({2, 0});
    EXPECT_EQ(field_->selectedRange(), (TextRange{1, 0}));
    // Units 2 to 5 start inside the first emoji (1 to 3) and end inside the family (3 to 11). Both
    // ends move outwards, giving 1 to 11, a length of 10.
    field_->setSelectedRange({2, 3});
    EXPECT_EQ(field_->selectedRange(), (TextRange{1, 10}));
    // Unit 11 is the boundary between the family and "b", so the caret stays there.
    field_->setSelectedRange({11, 0});
    field_->deleteBackward();  // the joined family goes in one step
    EXPECT_EQ(field_->text(), "a😀b");
    delegate_->calls.clear();
    field_->deleteBackward();
    EXPECT_EQ(field_->text(), "ab");
    // After the family went, the caret stood at 3. The next backspace covers both units of the
    // emoji, and the delegate is asked once for the pair.
    EXPECT_EQ(delegate_->calls, std::vector<std::string>{"change a😀b 1,2 ''"});
}

TEST_F(TextFieldTest, ClearsOnBeginAndClearButton) {
    field_->setText("secret");
    field_->setClearsOnBeginEditing(true);
    field_->becomeFirstResponder();
    EXPECT_EQ(field_->text(), "");
    field_->insertText("x");
    field_->resignFirstResponder();

    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    EXPECT_FALSE(field_->isClearButtonShown());  // not editing
    // Must be off before the field takes focus again, or the "x" would be cleared and the button
    // would have no text to show for.
    field_->setClearsOnBeginEditing(false);
    field_->becomeFirstResponder();
    ASSERT_TRUE(field_->isClearButtonShown());
    gfx::Rect clear = field_->clearButtonRectForBounds(field_->bounds());
    // The rect is in the field's own coordinates while tapAt takes window ones: the centre at
    // 184.5, 15 becomes 194.5, 115.
    gfx::Point inWindow = field_->convertPointToView(clear.center(), nullptr);
    delegate_->allowClear = false;
    window_->tapAt(inWindow);
    EXPECT_EQ(field_->text(), "x");
    delegate_->allowClear = true;
    window_->tapAt(inWindow);
    EXPECT_EQ(field_->text(), "");
}

// The desktop's caret and delete keys step over whole clusters and ask the delegate
// before deleting; select-all picks the text for copying, except a password's.
TEST_F(TextFieldTest, EditingKeysMoveByClusterDeleteForwardAndSelectForCopying) {
    field_->becomeFirstResponder();
    field_->insertText("a😀b");  // units: a=0, 😀=1..2, b=3
    struct Step {
        EditingKey key;
        TextRange selection;
        const char* text;
    };
    // The caret starts at 4. Left goes to 3, then over both emoji units to 1, where the forward
    // delete removes them. A forward delete at the end changes nothing.
    const Step steps[] = {
        {EditingKey::Left, {3, 0}, "a😀b"},         {EditingKey::Left, {1, 0}, "a😀b"},
        {EditingKey::DeleteForward, {1, 0}, "ab"}, {EditingKey::End, {2, 0}, "ab"},
        {EditingKey::DeleteForward, {2, 0}, "ab"}, {EditingKey::Home, {0, 0}, "ab"},
        {EditingKey::Right, {1, 0}, "ab"},
    };
    for (const Step& step : steps) {
        field_->editingKey(step.key);
        EXPECT_EQ(field_->selectedRange(), step.selection) << static_cast<int>(step.key);
        EXPECT_EQ(field_->text(), step.text) << static_cast<int>(step.key);
    }
    // Still the entry from the third step, so the forward delete at the end of the text did not
    // ask the delegate.
    EXPECT_EQ(delegate_->calls.back(), "change a😀b 1,2 ''");
    field_->selectAll();
    EXPECT_EQ(field_->selectedText(), "ab");
    field_->editingKey(EditingKey::Right);  // a selection collapses to its end
    EXPECT_EQ(field_->selectedRange(), (TextRange{2, 0}));
    field_->setSecureTextEntry(true);
    field_->selectAll();
    EXPECT_EQ(field_->selectedText(), "");
}

TEST_F(TextFieldTest, SecureEntryShowsBulletsNotTheText) {
    field_->setSecureTextEntry(true);
    field_->setText("pw😀");
    // Three bullets for four UTF-16 units: the emoji counts as one character.
    EXPECT_EQ(field_->visibleText(), "\u2022\u2022\u2022");
    EXPECT_EQ(field_->text(), "pw😀");
    field_->setText("");
    field_->setPlaceholder("密码");
    // The placeholder is not part of the secret, so it shows as it is.
    EXPECT_EQ(field_->visibleText(), "密码");
}

TEST_F(TextFieldTest, LeftViewModeAndEditingEventsAndNotifications) {
    auto left = std::make_shared<View>(gfx::Rect{0, 0, 20, 20});
    field_->setLeftView(left);
    field_->setLeftViewMode(TextFieldViewMode::Always);
    field_->layoutIfNeeded();
    EXPECT_FALSE(left->isHidden());
    // The field has no border and so no padding; the text starts where the 20-wide view ends.
    EXPECT_GE(field_->textRectForBounds(field_->bounds()).minX(), 20);
    // The field is not being edited yet, so this mode hides the view at the next layout.
    field_->setLeftViewMode(TextFieldViewMode::WhileEditing);
    field_->layoutIfNeeded();
    EXPECT_TRUE(left->isHidden());

    std::vector<unsigned> events;
    field_->addTarget(ControlEventAllEditingEvents, [&](Control& c) {
        (void)c;
        events.push_back(0);
    });
    int changes = 0;
    auto token = base::NotificationCenter::shared().observe(kTextFieldTextDidChangeNotification, field_.get(),
                                                            [&](const base::Notification&) { ++changes; });
    field_->becomeFirstResponder();
    field_->insertText("x");
    // Runs while the field is editing, which shows that it is the route of the change, not the
    // state, that keeps setText silent.
    field_->setText("programmatic");  // no notification
    field_->resignFirstResponder();
    EXPECT_EQ(events.size(), 3u);  // began, changed, ended
    EXPECT_EQ(changes, 1);
}

// An input method's candidate list opens at the caret, which moves with the text;
// while it composes, the placeholder steps aside for the composing text.
TEST_F(TextFieldTest, TheCaretFollowsTheTextAndThePlaceholderStepsAsideWhileComposing) {
    // A plain background keeps the ink count of an area without glyphs at 0.
    window_->setBackgroundColor(gfx::Color::white());
    field_->setPlaceholder("请输入搜索内容请输入");
    ASSERT_TRUE(field_->becomeFirstResponder());
    const gfx::Rect start = field_->caretRect();
    EXPECT_GT(start.height(), 10);
    EXPECT_TRUE(field_->bounds().contains(start));
    // Right of where one composed letter ends, only the placeholder draws.
    const gfx::Rect tail{90, 100, 110, 30};
    // Shows first that the placeholder does reach this area; otherwise the zero below would prove
    // nothing.
    EXPECT_GT(inkIn(tail), 50);
    field_->setMarkedText("n");
    EXPECT_EQ(inkIn(tail), 0);
    EXPECT_EQ(field_->visibleText(), "");
    field_->setMarkedText("");
    EXPECT_GT(inkIn(tail), 50);

    field_->insertText("明天");
    // Only x may move: the line stays where it is, so the caret's y is compared for equality.
    EXPECT_GT(field_->caretRect().minX(), start.minX() + 20);
    EXPECT_EQ(field_->caretRect().minY(), start.minY());
}

}  // namespace
}  // namespace ui
