/*
 * Builds a chat input bar in one of two forms, a plain input row or a public-service form that
 * swaps between a menu row and that input row, and reports touches, sends and size changes to its
 * delegate. Whether textView_ is hidden is the record of voice or text mode, and whether
 * container_ is hidden tells menu from input. Text changes pass through changeInputViewFrame,
 * which picks a text height from 36 to 70, and on to applyTextHeight, which resizes the bar
 * upwards from originalPositionY. The form is built only after construction, because its children
 * need a shared pointer to the bar.
 */
#include "messaging/chat/KWChatSessionInputBarControl.h"

#include <algorithm>

#include "messaging/chat/KWTextMeasure.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/Text.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Keyboard.h"

namespace {

constexpr const char* kInputBarBundle = "Kestwin.bundle";

std::shared_ptr<gfx::Image> inputBarImage(const char* name) { return KWKitUtility::imageNamed(name, kInputBarBundle); }

// The horizontal chains of the nine styles; a button 0 wide is there but unseen.
constexpr const char* kStyleFormats[9] = {
    "H:|-10-[_switchButton(30)]-10-[_recordButton]-10-[_emojiButton(30)]-10-[_additionalButton(30)]-10-|",
    "H:|-10-[_additionalButton(30)]-10-[_recordButton]-10-[_emojiButton(30)]-10-[_switchButton(30)]-10-|",
    "H:|-10-[_recordButton]-10-[_emojiButton(30)]-10-[_switchButton(30)]-10-[_additionalButton(30)]-10-|",
    "H:|-10-[_recordButton]-10-[_emojiButton(30)]-10-[_additionalButton(30)]-10-[_switchButton(30)]-10-|",
    "H:|-10-[_switchButton(30)]-10-[_recordButton]-10-[_emojiButton(30)]-10-[_additionalButton(0)]-0-|",
    "H:|-10-[_recordButton]-10-[_emojiButton(30)]-10-[_switchButton(30)]-10-[_additionalButton(0)]-0-|",
    "H:|-10-[_additionalButton(30)]-10-[_recordButton]-10-[_emojiButton(30)]-10-[_switchButton(0)]-0-|",
    "H:|-10-[_recordButton]-10-[_emojiButton(30)]-10-[_additionalButton(30)]-10-[_switchButton(0)]-0-|",
    "H:|-0-[_switchButton(0)]-10-[_recordButton]-10-[_emojiButton(30)]-10-[_additionalButton(0)]-0-|",
};

// Blanks are spaces and tabs; line breaks count as text.
bool isBlank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

// The size of `text` at `maxSize`, reading no more of it than it takes to pass that
// height by a few lines: the bar is three lines high at most, so a keystroke costs
// the same however long the text is.
gfx::Size measureHead(std::u16string_view text, double fontSize, gfx::Size maxSize) {
    constexpr unsigned kOptions = gfx::kUsesLineFragmentOrigin | gfx::kUsesFontLeading;
    // With a height of 70 and a 16-point font this is 70 + 96 = 166, well past the tallest text
    // the bar shows.
    const double enough = maxSize.height + 6 * fontSize;
    // The head grows from 256 to 1024 to 4096 units until it is tall enough or the text runs out,
    // so a text of up to 256 units is measured whole at once.
    for (size_t n = 256;; n *= 4) {
        if (n >= text.size()) return kwchat::measure(base::Text::toUtf8(text), fontSize, maxSize, kOptions);
        const size_t cut = (text[n] & 0xFC00) == 0xDC00 ? n + 1 : n;  // never half a surrogate pair
        const std::string head = base::Text::toUtf8(text.substr(0, cut));
        if (kwchat::measure(head, fontSize, {maxSize.width, 0}, kOptions).height > enough)
            return kwchat::measure(head, fontSize, maxSize, kOptions);
    }
}

// Rounds up to one of three fixed heights, so the bar doesn't creep by single points: 36 stays 36,
// 40 becomes 55, and 56 or more becomes 70.
double heightStep(double h) {
    if (h <= 36) return 36;
    if (h <= 55) return 55;
    return 70;
}

}  // namespace

// setInputBarType has to wait until make_shared has returned: it calls shared_from_this, which
// throws while no shared pointer owns the bar, as is the case inside the constructor.
std::shared_ptr<KWChatSessionInputBarControl> KWChatSessionInputBarControl::create(
    const gfx::Rect& frame, std::shared_ptr<ui::View> contextView, int type, int style) {
    auto bar = std::make_shared<KWChatSessionInputBarControl>(frame);
    bar->contextView_ = contextView;
    bar->setInputBarType(type, style);
    return bar;
}

KWChatSessionInputBarControl::KWChatSessionInputBarControl(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::fromRGB(248, 248, 248));
    setBorderWidth(0.5);
    setBorderColor(gfx::Color::fromRGB(191, 191, 191));
    // The y given at construction is the anchor for all later resizing; applyTextHeight computes
    // the top from originalPositionY, not from the present frame.
    currentPositionY = originalPositionY = static_cast<float>(frame.minY());
    inputTextview_height = 36;
}

KWChatSessionInputBarControl::~KWChatSessionInputBarControl() = default;

// Takes the bar back to an empty view so that setInputBarType can be called again with another
// type or style. The constraints go first, while the views they refer to still exist. popupMenu_
// is kept and used again by the next form.
void KWChatSessionInputBarControl::resetInputBar() {
    if (container_) container_->constraints().removeAll();
    for (auto* v : {&pubSwitchButton_, &switchButton_, &recordButton_, &emojiButton_, &additionalButton_}) {
        if (*v) (*v)->removeFromSuperview();
        v->reset();
    }
    if (textView_) textView_->removeFromSuperview();
    textView_.reset();
    if (container_) container_->removeFromSuperview();
    container_.reset();
    if (menuContainer_) menuContainer_->removeFromSuperview();
    menuContainer_.reset();
}

// Types other than 0 and 1 leave the bar without controls, though it still observes the keyboard.
void KWChatSessionInputBarControl::setInputBarType(int type, int style) {
    resetInputBar();
    type_ = type;
    style_ = style;
    if (type == 0) {
        container_ = std::make_shared<ui::View>(bounds());
        addSubview(container_);
        configInputContainerView();
        setLayoutForInputContainerView(style);
    } else if (type == 1) {
        buildPublicServiceForm(style);
    }
    registerForNotifications();
}

// Needs container_ to exist already, as the controls are added to it at the end. It creates them
// without positions; setLayoutForInputContainerView must follow to place them. The handlers hold a
// bare this, since the controls belong to the bar.
void KWChatSessionInputBarControl::configInputContainerView() {
    switchButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    switchButton_->setTag(kSwitchButtonTag);
    switchButton_->setImage(inputBarImage("chat_setmode_voice_btn_normal"));
    switchButton_->setImage(inputBarImage("chat_setmode_voice_btn_selected"), ui::ControlStateHighlighted);
    switchButton_->setExclusiveTouch(true);
    switchButton_->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) { switchInputBoxOrRecord(); });

    textView_ = std::make_shared<KWTextView>();
    textView_->setFont(gfx::Font::systemFont(16));
    textView_->setTextColor(gfx::Color::black());
    textView_->setReturnKeyType(ui::ReturnKeyType::Send);
    textView_->setEnablesReturnKeyAutomatically(true);
    textView_->setBackgroundColor(gfx::Color::fromRGB(248, 248, 248));
    textView_->setCornerRadius(4);
    textView_->setClipsToBounds(true);
    textView_->setBorderWidth(0.3);
    textView_->setBorderColor(gfx::Color::fromRGB(164, 164, 164));
    textView_->setAccessibilityLabel("chat_input_textView");
    textView_->setExclusiveTouch(true);
    textView_->setDelegate(std::static_pointer_cast<KWChatSessionInputBarControl>(shared_from_this()));

    recordButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    // The bar starts in text mode, with the record button hidden beneath the same spot as the text
    // view; switchInputBoxOrRecord shows one and hides the other.
    recordButton_->setHidden(true);
    recordButton_->setBackgroundImage(inputBarImage("press_for_audio"));
    recordButton_->setBackgroundImage(inputBarImage("press_for_audio_down"), ui::ControlStateHighlighted);
    recordButton_->setTitle(KWKitUtility::localized("hold_to_talk_title"));
    recordButton_->setTitle(KWKitUtility::localized("release_to_send_title"), ui::ControlStateHighlighted);
    recordButton_->setTitleColor(gfx::Color::black());
    recordButton_->setExclusiveTouch(true);
    // The delegate receives the raw event for each of the six, so that it can tell pressing,
    // sliding off, sliding back, releasing and cancelling apart. The event is captured by value
    // because the loop variable changes.
    for (unsigned event : {ui::ControlEventTouchDown, ui::ControlEventTouchDragEnter, ui::ControlEventTouchDragExit,
                           ui::ControlEventTouchUpInside, ui::ControlEventTouchUpOutside, ui::ControlEventTouchCancel})
        recordButton_->addTarget(event, [this, event](ui::Control&) {
            if (auto d = delegate()) d->didTouchRecordButon(*recordButton_, event);
        });

    emojiButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    emojiButton_->setImage(inputBarImage("chatting_biaoqing_btn_normal"));
    emojiButton_->setImage(inputBarImage("chatting_biaoqing_btn_selected"), ui::ControlStateSelected);
    emojiButton_->setExclusiveTouch(true);
    emojiButton_->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) {
        // In voice mode the bar first returns to text, so the delegate hears
        // didTouchSwitchButton(false) before didTouchEmojiButton.
        if (textView_->isHidden()) switchInputBoxOrRecord();
        if (auto d = delegate()) d->didTouchEmojiButton(*emojiButton_);
    });

    additionalButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    additionalButton_->setImage(inputBarImage("chat_setmode_add_btn_normal"));
    additionalButton_->setExclusiveTouch(true);
    additionalButton_->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) {
        if (textView_->isHidden()) switchInputBoxOrRecord();
        if (auto d = delegate()) d->didTouchAddtionalButton(*additionalButton_);
    });

    container_->addSubview(switchButton_);
    container_->addSubview(textView_);
    container_->addSubview(recordButton_);
    container_->addSubview(emojiButton_);
    container_->addSubview(additionalButton_);
}

// The record button takes whatever width the fixed parts leave. In a container 320 wide, style 0
// uses 140 for buttons and gaps, giving the record button 180 at x 50; style 8 uses 60 and gives
// it 260.
void KWChatSessionInputBarControl::setLayoutForInputContainerView(int style) {
    // Decision: a style outside the nine is laid out as the plain style 0.
    if (style < 0 || style > 8) style = 0;
    const ui::ConstraintLayout::Views views{{"_switchButton", switchButton_},
                                            {"_inputTextView", textView_},
                                            {"_recordButton", recordButton_},
                                            {"_emojiButton", emojiButton_},
                                            {"_additionalButton", additionalButton_}};
    auto& c = container_->constraints();
    c.removeAll();
    c.addVisualFormat(kStyleFormats[style], {}, views);
    c.addVisualFormat("V:|-10-[_switchButton(30)]", {}, views);
    c.addVisualFormat("V:|-7-[_recordButton(36)]", {}, views);
    c.addVisualFormat("V:|-10-[_emojiButton(30)]", {}, views);
    c.addVisualFormat("V:|-10-[_additionalButton(30)]", {}, views);
    layoutIfNeeded();
    container_->setNeedsLayout();
    container_->layoutIfNeeded();
    // The text view has no constraints of its own and copies the record button's frame, so the
    // layout pass above must have run. Its height is then free to change in applyTextHeight
    // without the constraints pulling it back.
    textView_->setFrame(recordButton_->frame());
}

// Grows the bar upwards with its bottom edge fixed at originalPositionY + 50. For h 55 and an
// original y of 500, the top becomes 500 - 19 = 481 and the height 55 + 14 = 69, so the bottom
// stays at 550. The 14 is the margin of 7 above and below the text. The delegate is told last,
// when frame() already holds the new values.
void KWChatSessionInputBarControl::applyTextHeight(double h, bool notify) {
    inputTextview_height = static_cast<float>(h);
    gfx::Rect tf = textView_->frame();
    textView_->setFrame({tf.minX(), 7, tf.width(), h});
    const gfx::Rect f = frame();
    const double top = originalPositionY - (h - 36);
    setFrame({f.minX(), top, f.width(), h + 14});
    const gfx::Rect cf = container_->frame();
    container_->setFrame({cf.minX(), cf.minY(), cf.width(), h + 14});
    currentPositionY = static_cast<float>(top);
    if (notify)
        if (auto d = delegate()) d->chatSessionInputBarControlContentSizeChanged(frame());
}

void KWChatSessionInputBarControl::switchInputBoxOrRecord() {
    double h = 36;
    if (textView_->isHidden()) {
        recordButton_->setHidden(true);
        textView_->setHidden(false);
        // Text typed before the switch to voice is still there, so its height is restored within
        // 36 to 70. In the other direction h stays 36, the height of the record button.
        const double content = textView_->contentSize().height;
        if (content > 36 && content < 70) h = content;
        if (content >= 70) h = 70;
    } else {
        textView_->setHidden(true);
        recordButton_->setHidden(false);
        if (textView_->isFirstResponder()) textView_->resignFirstResponder();
    }
    applyTextHeight(h, true);
    // Read after the toggle, so it names the new mode. The button shows the mode that the next tap
    // leads to: the keyboard picture while in voice mode.
    const bool voice = textView_->isHidden();
    switchButton_->setImage(inputBarImage(voice ? "chat_setmode_key_btn_normal" : "chat_setmode_voice_btn_normal"));
    switchButton_->setImage(inputBarImage(voice ? "chat_setmode_key_btn_selected" : "chat_setmode_voice_btn_selected"),
                            ui::ControlStateHighlighted);
    if (auto d = delegate()) d->didTouchSwitchButton(voice);
}

// Measures the whole text, unlike measureHead, so it suits short strings such as the menu titles.
gfx::Size KWChatSessionInputBarControl::TextViewAutoCalculateRectWith(const std::string& text, double fontSize,
                                                                      gfx::Size maxSize) {
    return kwchat::measure(text, fontSize, maxSize, gfx::kUsesLineFragmentOrigin | gfx::kUsesFontLeading);
}

// `text` is either the replacement about to go in at `range` or, from textViewDidChange, the whole
// text with an empty range at its end. The text view's present content height is the starting
// guess, and the tests below override it in turn.
void KWChatSessionInputBarControl::changeInputViewFrame(std::u16string_view text, ui::TextRange range) {
    const double width = textView_->bounds().width();
    const double content = textView_->contentSize().height;
    double h = 36;
    if (content > 36 && content < 70) h = content;
    if (content >= 70) h = 70;
    const double h1 = measureHead(text, 16, {width, 70}).height;
    const std::u16string& current = textView_->textUtf16();
    const double w2 = measureHead(current, 16, {width, 70}).width;
    // At the very start a short text means one line. Elsewhere a short replacement says nothing
    // about the total, so the content height stands; one taller than a line sets the height by its
    // own size.
    if (range.location == 0 && h1 <= 36)
        h = 36;
    else if (h1 > 36)
        h = heightStep(h1);
    // An empty replacement away from the start is a deletion. When a single character is deleted
    // from text that fills the width, the content height is kept instead. A call from
    // textViewDidChange can't get here, since an empty text there puts the location at 0.
    if (range.location != 0 && text.empty() && !(range.length == 1 && w2 >= width)) {
        // A deletion: the height of what will be left.
        std::u16string left = current.substr(0, std::min(range.location, current.size()));
        // Joins what lies before and after the range: deleting {1, 2} from "abcd" leaves "ad". The
        // min above and this test keep both substr calls inside the string, as a start past its
        // end would throw.
        if (range.end() < current.size()) left += std::u16string_view(current).substr(range.end());
        h = heightStep(measureHead(left, 16, {width, 70}).height);
    }
    ui::animate(0.5, [this, h] { applyTextHeight(h, true); });
}

// The delegate hears of each change first, the return key included. Return then acts as send: the
// typed text goes to the delegate unless it is blank, and the field is emptied and set back to one
// line in either case. Returning false keeps the line break itself out of the text view. When
// typesLineBreak() is true, the break is treated as ordinary text.
bool KWChatSessionInputBarControl::shouldChangeTextInRange(ui::TextView& view, ui::TextRange range,
                                                           const std::string& text) {
    auto d = delegate();
    if (d) d->inputTextViewShouldChangeTextInRange(view, range, text);
    if (text == "\n" && !view.typesLineBreak()) {
        const std::string typed = textView_->text();
        if (d && !isBlank(typed)) d->didTouchKeyboardReturnKey(*this, typed);
        textView_->setText("");
        currentPositionY = originalPositionY;
        applyTextHeight(36, true);
        return false;
    }
    changeInputViewFrame(base::Text::toUtf16(text), range);
    return true;
}

void KWChatSessionInputBarControl::textViewDidChange(ui::TextView& view) {
    // Keep the caret in sight as the text grows past the view's height.
    const gfx::Rect caret = view.caretRectForPosition(view.selectedRange().location);
    // Measures how far the caret's bottom lies below the visible area. With a caret bottom of 60,
    // no scroll, a height of 36 and insets of 8 and 8, the overflow is 60 - 20 = 40, and the view
    // scrolls to 47, the extra 7 leaving some room under the caret.
    const double overflow = caret.maxY() - (view.contentOffset().y + view.bounds().height() -
                                            view.contentInset().bottom - view.contentInset().top);
    if (overflow > 0) {
        const gfx::Point offset{view.contentOffset().x, view.contentOffset().y + overflow + 7};
        ui::animate(0.2, [&view, offset] { view.setContentOffset(offset); });
    }
    // By now the text view holds the new text, so this pass corrects the height that
    // shouldChangeTextInRange chose before the edit. A location at the end of the text is 0 only
    // when the text is empty, which brings the bar back to 36.
    changeInputViewFrame(view.textUtf16(), {view.textUtf16().size(), 0});
}

void KWChatSessionInputBarControl::registerForNotifications() {
    auto& center = base::NotificationCenter::shared();
    showToken_ = center.observe(ui::kKeyboardWillShowNotification, nullptr,
                                [this](const base::Notification& n) { keyboardNotification(n, true); });
    hideToken_ = center.observe(ui::kKeyboardWillHideNotification, nullptr,
                                [this](const base::Notification& n) { keyboardNotification(n, false); });
}

void KWChatSessionInputBarControl::keyboardNotification(const base::Notification& n, bool show) {
    auto d = delegate();
    if (!d) return;
    if (!show) {
        d->keyboardWillHide();
        return;
    }
    const auto end = ui::Keyboard::endFrame(n.userInfo);
    if (!end) return;
    auto& keyboard = ui::Keyboard::shared();
    // Moves the two curve bits up to bit 16, where the animation options carry the curve: curve 2
    // becomes 131072. With this and the keyboard's own duration, whatever the delegate moves in
    // its callback keeps pace with the keyboard.
    const unsigned curve = static_cast<unsigned>(keyboard.animationCurve() & 3) << 16;
    ui::animate(keyboard.animationDuration(), 0, curve, [d, frame = *end] { d->keyboardWillShowWithFrame(frame); });
}

// ---- the public-service form --------------------------------------------------------

void KWChatSessionInputBarControl::buildPublicServiceForm(int style) {
    // The popup is attached to clientView and not to the bar, so clientView must be set before
    // this form is built for the popup to be added here.
    if (auto client = clientView.lock()) client->addSubview(publicServicePopupMenu());
    // Decision: the two rows sit at the top of the bar (y 0); placed at the bar's own
    // y within the bar, they would lie below it, out of sight.
    const gfx::Rect row{40, 0, bounds().width() - 40, bounds().height()};
    container_ = std::make_shared<ui::View>(row);
    menuContainer_ = std::make_shared<ui::View>(row);
    container_->setHidden(true);
    menuContainer_->setHidden(true);
    addSubview(container_);
    addSubview(menuContainer_);
    pubSwitchButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    pubSwitchButton_->setFrame({0, 0, 40, 50});
    pubSwitchButton_->setImage(inputBarImage("pub_menu"));
    pubSwitchButton_->setExclusiveTouch(true);
    pubSwitchButton_->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) { pubSwitchValueChanged(); });
    menuContainer_->setHidden(false);
    addSubview(pubSwitchButton_);
    configInputContainerView();
    setLayoutForInputContainerView(style);
}

// Created on first use with an empty frame, whose height of 0 is what onMenuGroupPushed takes to
// mean closed. Like create, it needs the bar to be owned by a shared pointer.
const std::shared_ptr<KWPublicServicePopupMenuView>& KWChatSessionInputBarControl::publicServicePopupMenu() {
    if (!popupMenu_) {
        popupMenu_ = std::make_shared<KWPublicServicePopupMenuView>(gfx::Rect{});
        popupMenu_->delegate = std::static_pointer_cast<KWChatSessionInputBarControl>(shared_from_this());
    }
    return popupMenu_;
}

void KWChatSessionInputBarControl::dismissPublicServiceMenuPopupView() {
    if (popupMenu_) popupMenu_->resignFirstResponder();
}

void KWChatSessionInputBarControl::pubSwitchValueChanged() {
    if (!menuContainer_ || !container_) return;
    if (menuContainer_->isHidden()) {
        menuContainer_->setHidden(false);
        container_->setHidden(true);
        // Going back to the menu discards any typed text and shrinks the bar to one line, so the
        // menu row is never shown in a taller bar.
        textView_->setText("");
        currentPositionY = originalPositionY;
        applyTextHeight(36, true);
    } else {
        menuContainer_->setHidden(true);
        container_->setHidden(false);
    }
    const bool menuShowing = container_->isHidden();
    pubSwitchButton_->setImage(inputBarImage(menuShowing ? "pub_input" : "pub_menu"));
    if (auto d = delegate()) d->didTouchPubSwitchButton(menuShowing);
    dismissPublicServiceMenuPopupView();
}

// Stores the menu and rebuilds the row from it. Without a menu row, as in type 0, the call is
// ignored and the menu isn't kept. A null or empty menu leaves the row blank.
void KWChatSessionInputBarControl::setPublicServiceMenu(std::shared_ptr<KWPublicServiceMenu> menu) {
    if (!menuContainer_) return;
    // Goes through a copy of the list, because removing a view changes the container's own list
    // during the loop.
    for (auto sub = menuContainer_->subviews(); auto& v : sub) v->removeFromSuperview();
    publicServiceMenu_ = std::move(menu);
    if (!publicServiceMenu_ || publicServiceMenu_->menuItems.empty()) return;
    const auto& items = publicServiceMenu_->menuItems;
    const double n = static_cast<double>(items.size());
    const double W = menuContainer_->frame().width(), h = menuContainer_->frame().height();
    // Shares out the width after taking 1 point for each line between cells. For a width of 302
    // and 3 items, w is (302 - 2) / 3 = 100, the cells start at 0, 101 and 202, and the lines
    // stand at x 100 of the first two.
    const double w = (W - (n - 1)) / n;
    for (size_t i = 0; i < items.size(); ++i) {
        auto cell = std::make_shared<ui::View>(gfx::Rect{(w + 1) * static_cast<double>(i), 0, w + 1, h});
        // The tag is the item's index, by which onMenuGroupPushed finds the item again.
        cell->setTag(static_cast<int>(i));
        // The cell owns the recogniser and so its handler; a strong capture would make a cycle and
        // the cell would never be freed.
        std::weak_ptr<ui::View> weakCell = cell;
        cell->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this, weakCell](ui::GestureRecognizer&) {
            if (auto c = weakCell.lock()) onMenuGroupPushed(*c);
        }));
        auto label = std::make_shared<ui::Label>();
        label->setNumberOfLines(1);
        label->setFont(gfx::Font::systemFont(16));
        label->setTextColor(gfx::Color::black());
        label->setTextAlignment(gfx::TextAlignment::Center);
        label->setText(items[i]->name.value_or(""));
        const gfx::Size t = TextViewAutoCalculateRectWith(label->text(), 16, {w, 2000});
        if (items[i]->type == KWPublicServiceMenuItem::Group) {
            auto icon = std::make_shared<ui::ImageView>();
            icon->setImage(inputBarImage("public_serive_menu_icon"));
            const gfx::Size is = icon->image() ? icon->image()->size() : gfx::Size{};
            // Centres icon, gap of 3 and title as one block. With w 100, a title of 40 and an icon
            // of 10, x is 23.5 and the title starts at 36.5, leaving 23.5 on the right. If the
            // image can't be loaded, its size counts as 0.
            const double x = (w - t.width - is.width - 3) / 2;
            icon->setFrame({x, (h - is.height) / 2, is.width, is.height});
            label->setFrame({is.width + x + 3, (h - t.height) / 2, t.width, t.height});
            cell->addSubview(icon);
        } else {
            label->setFrame({(w - t.width) / 2, (h - t.height) / 2, t.width, t.height});
        }
        cell->addSubview(label);
        if (i + 1 < items.size()) {
            auto line = std::make_shared<ui::Label>();
            line->setBackgroundColor(gfx::Color::fromRGB(221, 221, 221));
            line->setFrame({w, 0, 1, h});
            cell->addSubview(line);
        }
        menuContainer_->addSubview(cell);
    }
}

void KWChatSessionInputBarControl::onMenuGroupPushed(const ui::View& cell) {
    if (!publicServiceMenu_) return;
    const auto& items = publicServiceMenu_->menuItems;
    // Guards against a tag that no longer fits the current menu.
    if (cell.tag() < 0 || static_cast<size_t>(cell.tag()) >= items.size()) return;
    const auto& item = items[static_cast<size_t>(cell.tag())];
    auto client = clientView.lock();
    const gfx::Rect f = cell.convertRectToView(cell.bounds(), client.get());
    auto& popup = publicServicePopupMenu();
    // While the popup is open, a tap on whichever cell only closes it; a second tap is needed to
    // open another group or choose an item.
    if (popup->frame().height() > 0) {
        dismissPublicServiceMenuPopupView();
        return;
    }
    // A group opens its sub-items above the cell's top edge position, inset by 6 on each side: a
    // cell at x 141 and 101 wide gives x 147 and width 89. A group without sub-items passes an
    // empty list. Other items go straight to the delegate.
    if (item->type == KWPublicServiceMenuItem::Group)
        popup->displayMenuItems(item->subMenuItems.value_or(KWPublicServiceMenuItems{}), {f.minX() + 6, f.minY()},
                                f.width() - 12);
    else
        onPublicServiceMenuItemSelected(item);
}

void KWChatSessionInputBarControl::onPublicServiceMenuItemSelected(
    const std::shared_ptr<const KWPublicServiceMenuItem>& item) {
    if (auto d = delegate()) d->onPublicServiceMenuItemSelected(item);
}
