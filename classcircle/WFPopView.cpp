#include "classcircle/WFPopView.h"

#include "platform/ui/Animation.h"

namespace classcircle {

WFPopView::WFPopView() : ui::View(gfx::Rect{}) {
    setBackgroundColor(gfx::Color::fromRGB(50, 50, 50));
    setCornerRadius(5);
    setClipsToBounds(true);
    int tag = 0;
    for (auto* button : {&replyButton_, &likeButton_}) {
        *button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        (*button)->setFrame({{60.0 * tag, 0}, {60, kHeight}});
        (*button)->setTag(tag);
        (*button)->setTitleColor(gfx::Color::white());
        (*button)->addTarget(ui::ControlEventTouchUpInside, [this, tag](ui::Control&) { operationDidClicked(tag); });
        addSubview(*button);
        ++tag;
    }
}

void WFPopView::showAtView(ui::View& view, const gfx::Rect& rect, bool isFavour) {
    showing_ = true;
    replyButton_->setTitle(std::nullopt);
    likeButton_->setTitle(std::nullopt);
    setFrame({{rect.origin.x, rect.origin.y - 5}, {0, kHeight}});
    view.addSubview(shared_from_this());
    std::weak_ptr<ui::View> weak = weak_from_this();
    ui::animate(0.2, 0, ui::AnimationOptionCurveEaseIn,
                [this, rect] { setFrame({{rect.origin.x - kWidth, rect.origin.y - 5}, {kWidth, kHeight}}); },
                [weak, isFavour](bool) {
                    auto self = std::static_pointer_cast<WFPopView>(weak.lock());
                    if (!self) return;
                    self->replyButton_->setTitle("评论");
                    self->likeButton_->setTitle(isFavour ? "取消赞" : "赞");
                });
}

void WFPopView::dismiss() {
    if (!showing_) return;
    showing_ = false;
    std::weak_ptr<ui::View> weak = weak_from_this();
    const gfx::Rect f = frame();
    ui::animate(0.25, [this, f] { setFrame({{f.origin.x + f.size.width, f.origin.y}, {0, kHeight}}); },
                [weak](bool) {
                    auto self = std::static_pointer_cast<WFPopView>(weak.lock());
                    if (self && !self->showing_) self->removeFromSuperview();
                });
}

void WFPopView::operationDidClicked(int tag) {
    dismiss();
    if (didSelectOperation) didSelectOperation(tag);
}

}  // namespace classcircle
