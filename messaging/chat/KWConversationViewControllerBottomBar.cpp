// The chat screen's bottom: the input bar, the emoji and plugin boards, the bar's
// states and the frame arithmetic that moves the bar and shrinks the list, and what
// the bar's and the boards' events do.
#include <algorithm>

#include "messaging/chat/KWConversationViewController.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace {
// Builds the input bar and the two boards on first use and keeps them, the message list and the
// bar's state in step. Button taps, keyboard events and resets come down to
// layoutBottomBarWithStatus, directly or through its animated wrapper; it shows or hides the
// boards, moves the bar and ends the list where the bar begins. The touch handlers test the status
// it stores to skip a change already made. Typed text leaves through sendMessage, from the return
// key or the emoji board's send button, and both paths then stop the draft timer and store an
// empty draft.
constexpr double kBarHeight = 50, kPluginBoardHeight = 190, kEmojiBoardHeight = 220;
}  // namespace

// Makes the bar on the first call, at the bottom of the view, and applies the default input type
// that was set before the bar existed. Later calls return the same bar.
const std::shared_ptr<KWChatSessionInputBarControl>& KWConversationViewController::chatSessionInputBarControl() {
    if (!inputBar_) {
        auto v = view();
        const gfx::Rect b = v->bounds();
        inputBar_ = KWChatSessionInputBarControl::create({0, b.height() - kBarHeight, b.width(), kBarHeight}, v, 0, 0);
        inputBar_->setDelegate(std::static_pointer_cast<KWChatSessionInputBarControlDelegate>(self()));
        inputBar_->clientView = v;
        v->addSubview(inputBar_);
        if (defaultInputType_ == 1) {
            inputBar_->inputTextView()->setHidden(true);
            inputBar_->recordButton()->setHidden(false);
        }
        // The layout calls this getter again; that ends at once because inputBar_ is already set.
        // Moving this call above the assignment would make the two recurse without end.
        if (defaultInputType_ == 2) layoutBottomBarWithStatus(2);
    }
    return inputBar_;
}

// The board is made hidden with its bottom edge on the screen's: on a screen 667 high it starts at
// 667 - 220 = 447. Showing it is left to layoutBottomBarWithStatus.
const std::shared_ptr<KWEmojiBoardView>& KWConversationViewController::emojiBoardView() {
    if (!emojiBoard_) {
        auto v = view();
        emojiBoard_ = KWEmojiBoardView::create(
            {0, getBoardViewBottonOriginY() - kEmojiBoardHeight, v->bounds().width(), kEmojiBoardHeight});
        emojiBoard_->setHidden(true);
        emojiBoard_->setDelegate(std::static_pointer_cast<KWEmojiViewDelegate>(self()));
        v->addSubview(emojiBoard_);
    }
    return emojiBoard_;
}

const std::shared_ptr<KWPluginBoardView>& KWConversationViewController::pluginBoardView() {
    if (!pluginBoard_) {
        auto v = view();
        pluginBoard_ = KWPluginBoardView::create(
            {0, getBoardViewBottonOriginY() - kPluginBoardHeight, v->bounds().width(), kPluginBoardHeight});
        const char* bundle = "Kestwin.bundle";
        // The last argument is the tag that comes back in pluginBoardViewClickedItemWithTag, so a
        // new item here needs a branch there. The number before it is the item's position, counted
        // from 0.
        pluginBoard_->insertItemWithImage(KWKitUtility::imageNamed("actionbar_picture_icon", bundle),
                                          KWKitUtility::localized("Album"), 0, kPluginAlbum);
        pluginBoard_->insertItemWithImage(KWKitUtility::imageNamed("actionbar_camera_icon", bundle),
                                          KWKitUtility::localized("Photo"), 1, kPluginCamera);
        pluginBoard_->insertItemWithImage(KWKitUtility::imageNamed("actionbar_location_icon", bundle),
                                          KWKitUtility::localized("Location"), 2, kPluginLocation);
        pluginBoard_->setHidden(true);
        pluginBoard_->setPluginBoardDelegate(std::static_pointer_cast<KWPluginBoardViewDelegate>(self()));
        v->addSubview(pluginBoard_);
    }
    return pluginBoard_;
}

// Type 1 touches the bar only if it exists, since the getter applies the stored type on creation.
// Type 2 opens the plugin board at once and so creates the bar if need be.
void KWConversationViewController::setDefaultInputType(long long type) {
    defaultInputType_ = type;
    if (type == 1 && inputBar_) {
        inputBar_->inputTextView()->setHidden(true);
        inputBar_->recordButton()->setHidden(false);
    }
    if (type == 2) layoutBottomBarWithStatus(2);
}

// The boards, and the bar in states 0, 2 and 3, are measured up from the screen's height. The
// keyboard position and originalPositionY use the view's height instead; the two agree when the
// view is as tall as the screen.
float KWConversationViewController::getBoardViewBottonOriginY() const {
    return static_cast<float>(ui::Screen::main().bounds().height());
}

// States: 0 is the bar at the bottom, 1 above the keyboard, 2 above the plugin board, 3 above the
// emoji board, and 4 hides both boards and leaves the bar where it is. With a screen 667 high and
// a bar of 50, top is 617 in state 0, 427 in state 2 and 397 in state 3.
void KWConversationViewController::layoutBottomBarWithStatus(long long status) {
    auto& bar = chatSessionInputBarControl();
    // Only state 1 goes with the keyboard, so any other state takes the focus from the text view.
    if (status != 1 && bar->inputTextView() && bar->inputTextView()->isFirstResponder())
        bar->inputTextView()->resignFirstResponder();
    gfx::Rect barFrame = bar->frame();
    gfx::Rect listFrame = collection_->frame();
    const double bottom = getBoardViewBottonOriginY();
    const double viewHeight = view()->bounds().height();
    const double barHeight = bar->bounds().height();
    // States 1 and 4 and an unknown status keep this value, so the bar stays where it stands.
    double top = barFrame.minY();
    switch (status) {
        case 0:
            // Boards to be hidden are tested through their members, as the getters would create a
            // board only to hide it.
            if (emojiBoard_) emojiBoard_->setHidden(true);
            if (pluginBoard_) pluginBoard_->setHidden(true);
            top = bottom - barHeight;
            bar->originalPositionY = static_cast<float>(viewHeight - kBarHeight);
            break;
        case 1:
            if (emojiBoard_) emojiBoard_->setHidden(true);
            if (pluginBoard_) pluginBoard_->setHidden(true);
            // The bar itself was already moved by keyboardWillShowWithFrame; only the rest
            // position is worked out here, from the KeyboardFrame stored there. It counts with the
            // fixed 50, not with a bar grown by long text.
            bar->originalPositionY = static_cast<float>(viewHeight - kBarHeight - KeyboardFrame.height());
            break;
        case 2:
            if (emojiBoard_) emojiBoard_->setHidden(true);
            pluginBoardView()->setHidden(false);
            top = bottom - barHeight - kPluginBoardHeight;
            bar->originalPositionY = static_cast<float>(viewHeight - kBarHeight - kPluginBoardHeight);
            break;
        case 3:
            if (pluginBoard_) pluginBoard_->setHidden(true);
            emojiBoardView()->setHidden(false);
            top = bottom - barHeight - kEmojiBoardHeight;
            bar->originalPositionY = static_cast<float>(viewHeight - kBarHeight - kEmojiBoardHeight);
            break;
        case 4:
            if (emojiBoard_) emojiBoard_->setHidden(true);
            if (pluginBoard_) pluginBoard_->setHidden(true);
            break;
        default:
            break;
    }
    // The list keeps its top and ends where the bar begins: with a list from 64 and a bar top of
    // 427 its height becomes 363.
    collection_->setFrame({listFrame.minX(), listFrame.minY(), listFrame.width(), top - listFrame.minY()});
    bar->setFrame({barFrame.minX(), top, barFrame.width(), barFrame.height()});
    bar->currentPositionY = static_cast<float>(top);
    currentBottomBarStatus = status;
    scrollToBottomAnimated(true);
}

void KWConversationViewController::animationLayoutBottomBarWithStatus(long long status) {
    // The board is created before the animation starts, so that its first placing is not part of
    // what is animated.
    if (status == 2) pluginBoardView();
    if (status == 3) emojiBoardView();
    ui::animate(0.2, 0, ui::AnimationOptionCurveEaseOut, [this, status] { layoutBottomBarWithStatus(status); });
}

void KWConversationViewController::keyboardWillShowWithFrame(const gfx::Rect& keyboard) {
    auto& bar = chatSessionInputBarControl();
    const gfx::Rect f = bar->frame();
    // The bar is the text height plus 14, so a one-line text of 36 gives 50. In a view 667 high
    // with a keyboard of 258 the top is 667 - 50 - 258 = 359.
    const float top = static_cast<float>(view()->bounds().height()) - (bar->inputTextview_height + 14.0f) -
                      static_cast<float>(keyboard.height());
    bar->setFrame({f.minX(), top, f.width(), f.height()});
    // Both the bar's frame and KeyboardFrame must be set before the layout, as state 1 takes its
    // values from them.
    KeyboardFrame = keyboard;
    layoutBottomBarWithStatus(1);
}

void KWConversationViewController::keyboardWillHide() {
    auto& bar = chatSessionInputBarControl();
    if (bar->inputTextView()->isFirstResponder()) bar->inputTextView()->resignFirstResponder();
    layoutBottomBarWithStatus(0);
}

// The list alone is resized here, to end at the top of the given frame. The scroll is not
// animated, so the last message keeps up with the typing.
void KWConversationViewController::chatSessionInputBarControlContentSizeChanged(const gfx::Rect& frame) {
    const gfx::Rect list = collection_->frame();
    collection_->setFrame({list.minX(), list.minY(), list.width(), frame.minY() - list.minY()});
    scrollToBottomAnimated(false);
}

bool KWConversationViewController::didTouchKeyboardReturnKey(KWChatSessionInputBarControl&, const std::string& text) {
    sendMessage(KWTextMessage::messageWithContent(text), std::nullopt);
    // Sent, it is no draft any more.
    if (draftTimer_) draftTimer_->invalidate();
    // The timer is stopped first, so that it cannot fire after the empty draft is stored.
    storeDraft({});
    return true;
}

void KWConversationViewController::inputTextViewShouldChangeTextInRange(ui::TextView&, ui::TextRange,
                                                                        const std::string& text) {
    // A lone line break is not taken as an edit of the draft; a longer text that contains one is.
    if (text != "\n") draftChanged();
}

void KWConversationViewController::didTouchEmojiButton(ui::Button&) {
    if (currentBottomBarStatus != 3) animationLayoutBottomBarWithStatus(3);
}

void KWConversationViewController::didTouchAddtionalButton(ui::Button&) {
    if (currentBottomBarStatus != 2) animationLayoutBottomBarWithStatus(2);
}

void KWConversationViewController::didTouchSwitchButton(bool voiceMode) {
    // Only the switch to voice closes a board or the keyboard state; the switch back to text
    // changes nothing here.
    if (voiceMode && currentBottomBarStatus != 0) animationLayoutBottomBarWithStatus(0);
}

void KWConversationViewController::tap4ResetDefaultBottomBarStatus() {
    if (currentBottomBarStatus != 0) animationLayoutBottomBarWithStatus(0);
}

// Returns true only if a board was open and is now being closed, so the caller can tell whether
// the request was used up. An open keyboard, state 1, gives false.
bool KWConversationViewController::closeOverlay() {
    if (currentBottomBarStatus != 2 && currentBottomBarStatus != 3) return false;
    tap4ResetDefaultBottomBarStatus();
    return true;
}

void KWConversationViewController::didTouchEmojiView(KWEmojiBoardView&, const std::optional<std::string>& emoji) {
    auto& bar = chatSessionInputBarControl();
    auto& text = bar->inputTextView();
    draftChanged();
    // No emoji means the board's delete key.
    if (!emoji) {
        text->deleteBackward();
        keepCaretVisible();
        return;
    }
    // The emoji goes to the end of the text, not to the caret.
    text->setText(text->text() + *emoji);
    const double content = text->contentSize().height;
    // The height follows the content between 36 and 70: content of 30 gives 36, 50 gives 50 and 90
    // gives 70, beyond which the text scrolls.
    bar->applyTextHeight(content <= 36 ? 36 : std::min(content, 70.0), true);
    keepCaretVisible();
}

void KWConversationViewController::keepCaretVisible() {
    auto& text = chatSessionInputBarControl()->inputTextView();
    const gfx::Rect caret = text->caretRectForPosition(text->selectedRange().location);
    const double visibleBottom = text->contentOffset().y + text->bounds().height() - text->contentInset().bottom;
    // How far the caret's lower edge lies below the visible part. With no insets, an offset of 0,
    // a height of 36 and a caret ending at 50 it is 14, and the text scrolls to 14 + 7 = 21. Zero
    // or less means the caret shows, and nothing moves.
    const double overflow = caret.maxY() - (visibleBottom - text->contentInset().top);
    if (overflow <= 0) return;
    const gfx::Point offset{text->contentOffset().x, text->contentOffset().y + overflow + 7};
    ui::animate(0.2, [text, offset] { text->setContentOffset(offset); });
}

void KWConversationViewController::didSendButtonEvent(KWEmojiBoardView&, ui::Button&) {
    auto& bar = chatSessionInputBarControl();
    auto& text = bar->inputTextView();
    const std::string typed = text->text();
    // Empty text and text of only spaces and tabs are refused with an alert and stay in the field.
    // A line break counts as content.
    if (typed.find_first_not_of(" \t") == std::string::npos) {
        auto alert =
            std::make_shared<ui::AlertView>("", KWKitUtility::localized("whiteSpaceMessage"),
                                            std::weak_ptr<ui::AlertViewDelegate>{}, KWKitUtility::localized("OK"));
        alert->show();
        return;
    }
    sendMessage(KWTextMessage::messageWithContent(typed), std::nullopt);
    text->setText("");
    // With the text gone the bar returns to its smallest text height, which no typing event would
    // do here.
    bar->applyTextHeight(36, true);
    if (draftTimer_) draftTimer_->invalidate();
    storeDraft({});
}

// The tags are those given to the items in pluginBoardView; an unknown tag does nothing.
void KWConversationViewController::pluginBoardViewClickedItemWithTag(KWPluginBoardView&, long tag) {
    if (tag == kPluginAlbum) openSystemAlbum();
    if (tag == kPluginCamera) openSystemCamera();
    if (tag == kPluginLocation) openLocationPicker();
}
