/*
 * Runs a comment bar that grows with its text, rides on the keyboard and hands the finished text
 * to its delegate. create builds it hidden from no one but without focus; entering a host view
 * subscribes it to the keyboard's notifications and then gives it the keyboard. Those
 * notifications supply the height and timing by which beganEditing lifts it. The lift is a
 * transform, so bounds and center go on describing the resting place that the height changes work
 * from. Sending and tapping outside both end in disappear, which tells the delegate to let go of
 * the bar.
 */
#include "classcircle/YMReplyInputView.h"

#include <cmath>

#include "platform/base/Json.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Text.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"

namespace classcircle {

namespace {
// Keeps the curve's two low bits and moves them to bits 16 and 17 of the animation options: 2
// becomes 2 << 16, and 7 is cut to 3.
unsigned curveOption(int curve) { return static_cast<unsigned>(curve & 3) << 16; }
}  // namespace

YMReplyInputView::YMReplyInputView(const gfx::Rect& frame) : ui::View(frame) {}

YMReplyInputView::~YMReplyInputView() = default;

// The way to make a bar: composeView calls shared_from_this(), which needs a shared_ptr to own the
// bar already. The backing view goes into aboveView here, while the caller adds the bar itself
// afterwards, so that it lies on top.
std::shared_ptr<YMReplyInputView> YMReplyInputView::create(const gfx::Rect& frame, ui::View& aboveView) {
    auto bar = std::make_shared<YMReplyInputView>(frame);
    bar->tapView_ =
        std::make_shared<ui::View>(gfx::Rect{{0, 0}, {frame.size.width, ui::Screen::main().bounds().size.height}});
    bar->tapView_->setBackgroundColor(gfx::Color::black());
    bar->tapView_->setHidden(true);
    // The bar holds the backing view and so its recognizer; a strong pointer in there would be a
    // cycle.
    std::weak_ptr<YMReplyInputView> weak = bar;
    bar->tapView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (g.state() != ui::GestureRecognizer::Recognized) return;
        if (auto b = weak.lock()) b->disappear();
    }));
    aboveView.addSubview(bar->tapView_);
    bar->composeView();
    return bar;
}

void YMReplyInputView::composeView() {
    const double W = ui::Screen::main().bounds().size.width;
    setBackgroundColor(gfx::Color::white());
    inputBackgroundView_ = std::make_shared<ui::ImageView>(bounds());
    inputBackgroundView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    inputBackgroundView_->setContentMode(ui::ContentMode::ScaleToFill);
    inputBackgroundView_->setBackgroundColor(gfx::Color::clear());
    addSubview(inputBackgroundView_);
    auto line = std::make_shared<ui::View>(gfx::Rect{{0, 0}, {W, 1}});
    line->setBackgroundColor(gfx::Color::fromRGB(227, 227, 229));
    addSubview(line);

    textView_ = std::make_shared<ui::TextView>(gfx::Rect{{5, kTopGap}, {W - 75, kBarHeight - 18}});
    textView_->setBackgroundColor(gfx::Color::clear());
    textView_->setContentInset({-4, -2, -4, 0});
    textView_->setShowsVerticalScrollIndicator(false);
    textView_->setShowsHorizontalScrollIndicator(false);
    textView_->setReturnKeyType(ui::ReturnKeyType::Send);
    textView_->setFont(gfx::Font::systemFont(15));
    textView_->setDelegate(
        std::static_pointer_cast<ui::TextViewDelegate>(std::static_pointer_cast<YMReplyInputView>(shared_from_this())));
    // Serves as the rounded border behind the text view. It is disabled and takes no touches, and
    // it is added first so that the typed text is drawn over it.
    textViewBackgroundView_ = std::make_shared<ui::TextField>(gfx::Rect{{5, kTopGap}, {W - 75, kBarHeight - 15}});
    textViewBackgroundView_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    textViewBackgroundView_->setUserInteractionEnabled(false);
    textViewBackgroundView_->setEnabled(false);
    addSubview(textViewBackgroundView_);
    addSubview(textView_);

    // The placeholder starts just right of the empty field's caret, which would otherwise
    // blink over its first character.
    const gfx::Rect caret = textView_->convertRectToView(textView_->caretRectForPosition(0), this);
    lblPlaceholder_ = std::make_shared<ui::Label>(gfx::Rect{{caret.maxX() + 1, kTopGap + 2}, {230, 20}});
    lblPlaceholder_->setFont(gfx::Font::systemFont(15));
    lblPlaceholder_->setText("评论...");
    lblPlaceholder_->setTextColor(gfx::Color::lightGray());
    lblPlaceholder_->setBackgroundColor(gfx::Color::clear());
    lblPlaceholder_->setUserInteractionEnabled(false);
    addSubview(lblPlaceholder_);

    sendButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    sendButton_->setFrame({{W - 65, kTopGap}, {55, 27}});
    sendButton_->setTitle("发表");
    sendButton_->setTitleColor(gfx::Color::white());
    sendButton_->titleLabel().setFont(gfx::Font::systemFont(15));
    if (auto image = gfx::Image::named("button_send_comment.png"))
        sendButton_->setBackgroundImage(image->stretchable({22, 3, 0, 0}));
    sendButton_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleTopMargin);
    sendButton_->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) { sendButtonPressed(); });
    addSubview(sendButton_);

    countLabel_ = std::make_shared<ui::Label>(gfx::Rect{{W - 65, kTopGap + 27}, {55, 9}});
    countLabel_->setFont(gfx::Font::systemFont(9));
    countLabel_->setTextColor(gfx::Color::gray());
    countLabel_->setTextAlignment(gfx::TextAlignment::Center);
    countLabel_->setBackgroundColor(gfx::Color::clear());
    countLabel_->setUserInteractionEnabled(false);
    countLabel_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleTopMargin);
    addSubview(countLabel_);

    // Both calls work on the subviews made above, so they come last. The bar has no host yet, so
    // showCommentView leaves the keyboard to didMoveToSuperview.
    adjustTextInputHeightForText("", false);
    showCommentView();
}

double YMReplyInputView::heightForText(const std::string& text) const {
    const gfx::Font& font = textView_->font();
    const double single = std::ceil(gfx::TextLayout::lineSize(text, font).height);
    const double wrapped =
        std::ceil(gfx::TextLayout::boundingSize(text, font, {textView_->frame().size.width - 16, 170}).height);
    const double h = wrapped == single ? kBarHeight : wrapped + 24;
    return std::min(h, kMaxHeight);
}

void YMReplyInputView::adjustTextInputHeightForText(const std::string& text, bool animated) {
    const double h = heightForText(text);
    // The resting frame (without the keyboard's lift): the bar keeps its bottom edge.
    const gfx::Size size = bounds().size;
    // Taken from center and bounds, as the frame would include the lift. A center at 546 with
    // height 44 puts the bottom at 568; growing to 60 moves the center to 538 and leaves the
    // bottom there.
    const double bottom = center().y + size.height / 2;
    auto apply = [this, h, bottom, width = size.width] {
        setBounds({{0, 0}, {width, h}});
        // Rounds the top edge, not the center, to a whole point.
        setCenter({center().x, std::round(bottom - h) + h / 2});
        inputBackgroundView_->setFrame({{0, 0}, {width, h}});
        const gfx::Rect tf = textView_->frame();
        textView_->setFrame({{tf.origin.x, kTopGap}, {tf.size.width, h - 18}});
        textViewBackgroundView_->setFrame({{tf.origin.x, kTopGap}, {tf.size.width, h - 15}});
    };
    if (animated)
        ui::animate(0.1, apply);
    else
        apply();
}

// Does for text set by code what textViewDidChange does for typed text.
void YMReplyInputView::setText(const std::string& text) {
    textView_->setText(text);
    placeholderFollowsText();
    fitText();
}

void YMReplyInputView::placeholderFollowsText() {
    const std::string& typed = textView_->text();
    // The hint also steps aside for an input method's composing text.
    lblPlaceholder_->setHidden(!typed.empty() || !textView_->markedText().empty());
    countLabel_->setHidden(typed.empty());
    // Counted in UTF-16 units, as shouldChangeTextInRange does, so the number shown and the cap
    // agree. A character outside the basic plane, such as most emoji, counts as two.
    const size_t length = base::Text::utf16Length(typed);
    countLabel_->setText(std::to_string(length) + "/" + std::to_string(kMaxLength));
    countLabel_->setTextColor(length >= kMaxLength ? gfx::Color::red() : gfx::Color::gray());
}

void YMReplyInputView::showCommentView() {
    setHidden(false);
    tapView_->setHidden(false);
    tapView_->setAlpha(0.6);
    autoResize_ = true;
    // A bar not yet in its host takes the keyboard when it is put there, so that it
    // hears the keyboard's notifications.
    if (superview()) textView_->becomeFirstResponder();
    beganEditing();
}

void YMReplyInputView::didMoveToSuperview() {
    // autoResize_ tells a bar that is meant to be open from one that disappear has closed, which
    // must not take the keyboard back.
    if (superview() && autoResize_ && !isHidden() && !textView_->isFirstResponder()) textView_->becomeFirstResponder();
}

// The order matters: endedEditing lowers the bar only while autoResize_ is set, and clearing it
// before the keyboard is given up keeps textViewDidEndEditing from lowering it again. The delegate
// comes last because it removes the bar.
void YMReplyInputView::disappear() {
    endedEditing();
    setHidden(true);
    tapView_->setHidden(true);
    tapView_->setAlpha(1.0);
    autoResize_ = false;
    textView_->resignFirstResponder();
    if (auto d = delegate.lock()) d->destorySelf();
}

void YMReplyInputView::sendButtonPressed() {
    const std::string typed = text();
    // An empty comment is not sent, and the bar stays open.
    if (typed.empty()) return;
    // The text goes over before disappear, whose destorySelf call ends the delegate's hold on this
    // bar.
    if (auto d = delegate.lock()) d->YMReplyInputWithReply(typed, replyTag);
    disappear();
}

// Lifts the bar by the last known keyboard height. It runs again when the keyboard has shown, so a
// first call made before the height is known is put right then.
void YMReplyInputView::beganEditing() {
    if (autoResize_) {
        const double lift = keyboardHeight_;
        ui::animate(keyboardAnimationDuration_, 0, curveOption(keyboardAnimationCurve_),
                    [this, lift] { setTransform(gfx::AffineTransform::translation(0, -lift)); });
    }
    fitText();
}

// The bar moves down and is fitted only while autoResize_ is set; the hint and the counter are
// brought up to date in either case.
void YMReplyInputView::endedEditing() {
    if (autoResize_) {
        ui::animate(keyboardAnimationDuration_, 0, curveOption(keyboardAnimationCurve_),
                    [this] { setTransform(gfx::AffineTransform::identity()); });
        fitText();
    }
    placeholderFollowsText();
}

bool YMReplyInputView::shouldChangeTextInRange(ui::TextView& view, ui::TextRange range, const std::string& text) {
    if (text != "\n" || view.typesLineBreak()) {
        // No edit takes the comment past its cap (deleting always passes).
        const size_t added = base::Text::utf16Length(text);
        // Counts what will remain after the edit. With a cap of 100, 98 units typed and 2 of them
        // selected, pasting 4 gives 100 and passes, while 5 is refused. The first test also lets a
        // text already over the cap be shortened.
        return added <= range.length || base::Text::utf16Length(view.text()) - range.length + added <= kMaxLength;
    }
    // Return sends, a moment later, as the send button does; it never enters the text.
    std::weak_ptr<YMReplyInputView> weak = std::static_pointer_cast<YMReplyInputView>(shared_from_this());
    // The bar may be closed and released within the delay, so it is held weakly.
    base::RunLoop::main().postAfter(0.1, [weak] {
        if (auto bar = weak.lock()) bar->sendButtonPressed();
    });
    return false;
}

void YMReplyInputView::textViewDidChange(ui::TextView&) {
    placeholderFollowsText();
    fitText();
}

// Composing text changes the hint but not yet the bar's height.
void YMReplyInputView::textViewDidChangeMarkedText(ui::TextView&) { placeholderFollowsText(); }

void YMReplyInputView::textViewDidBeginEditing(ui::TextView&) { beganEditing(); }

void YMReplyInputView::textViewDidEndEditing(ui::TextView&) {
    endedEditing();
    // Cleared after endedEditing, which needs it set to bring the bar down.
    autoResize_ = false;
}

// Each value is taken only if it is present and of the right kind; otherwise the last one is kept,
// so a sparse notification doesn't upset the next animation.
void YMReplyInputView::updateKeyboardProperties(const base::Json& userInfo) {
    if (!userInfo.is_object()) return;
    if (auto it = userInfo.find(ui::kKeyboardAnimationDurationUserInfoKey); it != userInfo.end() && it->is_number())
        keyboardAnimationDuration_ = it->get<double>();
    if (auto it = userInfo.find(ui::kKeyboardAnimationCurveUserInfoKey);
        it != userInfo.end() && it->is_number_integer())
        keyboardAnimationCurve_ = it->get<int>();
    if (auto end = ui::Keyboard::endFrame(userInfo)) keyboardHeight_ = convertRectFromView(*end, nullptr).size.height;
}

void YMReplyInputView::willMoveToSuperview(ui::View* newSuperview) {
    // The handlers hold a plain `this`, so the tokens are dropped whenever the bar changes or
    // leaves its host. Clearing first also keeps a move to another host from subscribing twice.
    keyboardTokens_.clear();
    if (!newSuperview) return;
    auto& center = base::NotificationCenter::shared();
    // Stores the height and timing before the keyboard is up; the lift itself waits for the
    // did-show handler below.
    keyboardTokens_.push_back(
        center.observe(ui::kKeyboardWillShowNotification, nullptr, [this](const base::Notification& n) {
            autoResize_ = true;
            updateKeyboardProperties(n.userInfo);
        }));
    keyboardTokens_.push_back(
        center.observe(ui::kKeyboardWillHideNotification, nullptr,
                       [this](const base::Notification& n) { updateKeyboardProperties(n.userInfo); }));
    keyboardTokens_.push_back(
        center.observe(ui::kKeyboardDidShowNotification, nullptr, [this](const base::Notification&) {
            // The keyboard may have come up for another field, in which case the bar stays where
            // it is.
            if (textView_->isFirstResponder()) beganEditing();
        }));
    keyboardTokens_.push_back(
        center.observe(ui::kKeyboardDidHideNotification, nullptr, [](const base::Notification&) {}));
}

}  // namespace classcircle
