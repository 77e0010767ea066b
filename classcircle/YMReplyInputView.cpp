#include "classcircle/YMReplyInputView.h"

#include "platform/graphics/Image.h"

namespace classcircle {

YMReplyInputView::YMReplyInputView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::fromRGB(245, 245, 245));
    const double w = frame.size.width;
    textView_ = std::make_shared<ui::TextView>(gfx::Rect{{6, 6}, {w - 80, kBarHeight - 12}});
    textView_->setFont(gfx::Font::systemFont(16));
    addSubview(textView_);
    sendButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    sendButton_->setFrame({{w - 68, 7}, {62, 30}});
    sendButton_->setBackgroundImage(gfx::Image::named("button_send_comment.png"));
    sendButton_->setTitle("发送");
    sendButton_->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) { sendButtonPressed(); });
    addSubview(sendButton_);
}

void YMReplyInputView::sendButtonPressed() {
    const std::string text = textView_->text();
    if (text.empty()) return;
    if (auto d = delegate.lock()) d->YMReplyInputWithReply(text, replyTag);
    disappear();
}

void YMReplyInputView::disappear() {
    if (auto d = delegate.lock()) d->destorySelf();
}

}  // namespace classcircle
