// MessageTypeView: the post-type pop-up of the feed: a grey veil with a card titled
// "请选择类别" listing the types; choosing one tells the delegate, tapping the veil
// closes it. Owned by the feed's view while shown; main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace classcircle {

class MessageTypeDelegate {
public:
    virtual ~MessageTypeDelegate() = default;
    virtual void ChoseMessageType(const std::string& name) = 0;
};

class MessageTypeView : public ui::View {
public:
    MessageTypeView(const gfx::Rect& frame, std::weak_ptr<MessageTypeDelegate> delegate,
                    std::vector<std::string> names);
    std::string className() const override { return "MessageTypeView"; }
    // Shrinks the card away in 0.2 s, then leaves its superview.
    void removeSelf();
    // Closes as a tap on the dimmed area does.
    bool closeOverlay() override {
        removeSelf();
        return true;
    }
    // Chooses the row `index` as a tap on it does.
    void choose(size_t index);

private:
    std::weak_ptr<MessageTypeDelegate> delegate_;
    std::vector<std::string> names_;
    std::shared_ptr<ui::View> card_;
};

}  // namespace classcircle
