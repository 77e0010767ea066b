// YMReplyInputView: the comment input bar at the bottom of the feed: a text view and
// a send button. A non-empty text goes to the delegate with the bar's reply tag (the
// post's row), then the bar asks to be removed. Owned by the feed's view while open;
// main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace classcircle {

class InputDelegate {
public:
    virtual ~InputDelegate() = default;
    virtual void YMReplyInputWithReply(const std::string& text, long long tag) = 0;
    virtual void destorySelf() = 0;
};

class YMReplyInputView : public ui::View {
public:
    static constexpr double kBarHeight = 44;

    explicit YMReplyInputView(const gfx::Rect& frame);
    std::string className() const override { return "YMReplyInputView"; }

    long long replyTag = 0;
    std::weak_ptr<InputDelegate> delegate;
    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }
    // Sends a non-empty text (blanks count) and closes the bar.
    void sendButtonPressed();
    void disappear();

private:
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::Button> sendButton_;
};

}  // namespace classcircle
