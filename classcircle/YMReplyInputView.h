// YMReplyInputView: the comment bar at the bottom of the feed: a text view with the
// placeholder "评论...", the send button "发表" and a black overlay in the host view
// that dims the feed and closes the bar when tapped. The bar rises with the keyboard
// and grows upward as the text wraps (44 points for one line, at most 78). Return
// sends, as "发表" does: a non-empty text goes to the delegate with the bar's reply
// tag (the post's row), then the bar closes and asks the host to remove it. A comment
// is at most kMaxLength long; a count under the send button shows how far it is. Made by
// the feed for one comment; main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace classcircle {

class InputDelegate {
public:
    virtual ~InputDelegate() = default;
    virtual void YMReplyInputWithReply(const std::string& text, long long tag) = 0;
    virtual void destorySelf() = 0;
};

class YMReplyInputView : public ui::View, public ui::TextViewDelegate {
public:
    static constexpr double kBarHeight = 44;  // one line of text
    static constexpr double kMaxHeight = 78;
    static constexpr double kTopGap = 8;
    // A comment travels in the request's address: past this many UTF-16 units the
    // server would refuse it as too long. The bar takes no more and shows the count.
    static constexpr size_t kMaxLength = 300;

    // Builds the bar with its overlay in `aboveView` and opens it: the overlay dims,
    // the text view takes the keyboard and the bar rises with it.
    static std::shared_ptr<YMReplyInputView> create(const gfx::Rect& frame, ui::View& aboveView);
    explicit YMReplyInputView(const gfx::Rect& frame);
    ~YMReplyInputView() override;
    std::string className() const override { return "YMReplyInputView"; }

    long long replyTag = 0;
    std::weak_ptr<InputDelegate> delegate;

    std::string text() const { return textView_->text(); }
    void setText(const std::string& text);
    // The bar's height for `text`: 44 while it fits one line, else its wrapped
    // height + 24, at most 78.
    double heightForText(const std::string& text) const;
    void adjustTextInputHeightForText(const std::string& text, bool animated);
    void fitText() { adjustTextInputHeightForText(text(), true); }

    void showCommentView();
    void disappear();
    // The bar and its dim lie over the feed: a desktop's escape closes them as a tap
    // on the dim does.
    bool closeOverlay() override {
        disappear();
        return true;
    }
    void sendButtonPressed();
    void beganEditing();
    void endedEditing();

    double keyboardHeight() const { return keyboardHeight_; }
    bool followsKeyboard() const { return autoResize_; }
    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }
    const std::shared_ptr<ui::Label>& placeholder() const { return lblPlaceholder_; }
    const std::shared_ptr<ui::Button>& sendButton() const { return sendButton_; }
    // "n/300" under the send button while there is text.
    const std::shared_ptr<ui::Label>& countLabel() const { return countLabel_; }
    const std::shared_ptr<ui::View>& tapView() const { return tapView_; }

    bool shouldChangeTextInRange(ui::TextView&, ui::TextRange range, const std::string& text) override;
    void textViewDidChange(ui::TextView&) override;
    void textViewDidChangeMarkedText(ui::TextView&) override;
    void textViewDidBeginEditing(ui::TextView&) override;
    void textViewDidEndEditing(ui::TextView&) override;

protected:
    void willMoveToSuperview(ui::View* newSuperview) override;
    void didMoveToSuperview() override;

private:
    void composeView();
    void updateKeyboardProperties(const base::Json& userInfo);
    void placeholderFollowsText();

    double keyboardHeight_ = 216;
    double keyboardAnimationDuration_ = 0.4;
    int keyboardAnimationCurve_ = 0;
    bool autoResize_ = false;
    std::shared_ptr<ui::View> tapView_;
    std::shared_ptr<ui::ImageView> inputBackgroundView_;
    std::shared_ptr<ui::TextField> textViewBackgroundView_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::Label> lblPlaceholder_;
    std::shared_ptr<ui::Button> sendButton_;
    std::shared_ptr<ui::Label> countLabel_;
    std::vector<base::NotificationCenter::Token> keyboardTokens_;
};

}  // namespace classcircle
