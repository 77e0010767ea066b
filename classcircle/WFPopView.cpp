/*
 * Builds a two-button strip and runs it through show, fold and removal. The flag showing_ changes
 * at once, while titles and removal wait for an animation to end, so the completion blocks check
 * the flag again before they act. A button press goes to operationDidClicked, which folds the
 * strip and then reports the tag.
 */
#include "classcircle/WFPopView.h"

#include "platform/ui/Animation.h"

namespace classcircle {

WFPopView::WFPopView() : ui::View(gfx::Rect{}) {
    setBackgroundColor(gfx::Color::white(0, 0.8));
    setCornerRadius(5);
    setClipsToBounds(true);
    int tag = 0;
    // The tag doubles as the column: tag 1 starts at x = 60.
    for (auto* button : {&replyButton_, &likeButton_}) {
        *button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        (*button)->setFrame({{60.0 * tag, 0}, {60, kHeight}});
        (*button)->setTag(tag);
        (*button)->setTitleColor(gfx::Color::white());
        (*button)->titleLabel().setFont(gfx::Font::systemFont(14));
        (*button)->addTarget(ui::ControlEventTouchUpInside, [this, tag](ui::Control&) { operationDidClicked(tag); });
        addSubview(*button);
        ++tag;
    }
}

void WFPopView::showAtView(ui::View& view, const gfx::Rect& rect, bool isFavour) {
    // Stored even when the strip is already up: it stays in place, but a later dismiss folds it
    // towards the newest rectangle.
    targetRect_ = rect;
    if (showing_) return;
    showing_ = true;
    setFrame({{rect.origin.x, rect.origin.y - 5}, {0, kHeight}});
    view.addSubview(shared_from_this());
    std::weak_ptr<ui::View> weak = weak_from_this();
    // The titles come only once the strip has grown.
    ui::animate(
        0.2, 0, ui::AnimationOptionCurveEaseIn,
        [this, rect] {
            setFrame({{rect.origin.x - kWidth, rect.origin.y - 5}, {kWidth, kHeight}});
        },
        [weak, isFavour](bool) {
            auto self = std::static_pointer_cast<WFPopView>(weak.lock());
            // A dismiss within the 0.2 s has cleared the titles, and they must not come back on a
            // folding strip.
            if (!self || !self->showing_) return;
            self->replyButton_->setTitle("评论");
            self->likeButton_->setTitle(isFavour ? "取消赞" : "赞");
        });
}

void WFPopView::dismiss() {
    if (!showing_) return;
    showing_ = false;
    std::weak_ptr<ui::View> weak = weak_from_this();
    const gfx::Rect r = targetRect_;
    ui::animate(
        0.25,
        [this, r] {
            replyButton_->setTitle(std::nullopt);
            likeButton_->setTitle(std::nullopt);
            setFrame({{r.origin.x, r.origin.y - 5}, {0, kHeight}});
        },
        [weak](bool) {
            auto self = std::static_pointer_cast<WFPopView>(weak.lock());
            // If the strip was shown again during the 0.25 s fold, removing it here would take
            // away the reopened one.
            if (self && !self->showing_) self->removeFromSuperview();
        });
}

void WFPopView::operationDidClicked(int tag) {
    // Folding first means the handler already sees isShowing() as false.
    dismiss();
    if (didSelectOperation) didSelectOperation(tag);
}

}  // namespace classcircle
