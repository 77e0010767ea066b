/*
 * Builds a pop-up of a veil and a card with one button per type name, and closes it with a short
 * animation. A tap on a row goes through choose, which tells the delegate and then calls
 * removeSelf; a tap on the veil goes to removeSelf directly. The view must be owned by a
 * shared_ptr, because closing calls shared_from_this.
 */
#include "classcircle/MessageTypeView.h"

#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "frame/views/Palette.h"

namespace classcircle {

MessageTypeView::MessageTypeView(const gfx::Rect& frame, std::weak_ptr<MessageTypeDelegate> delegate,
                                 std::vector<std::string> names)
    : ui::View(frame), delegate_(std::move(delegate)), names_(std::move(names)) {
    const double W = frame.size.width, H = frame.size.height;
    auto veil = std::make_shared<ui::Control>();
    veil->setFrame(bounds());
    veil->setBackgroundColor(gfx::Color::white(0.5, 0.8));
    veil->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) { removeSelf(); });
    // Added before the card, so the card lies on top and the veil gets only the taps beside it.
    addSubview(veil);
    card_ = std::make_shared<ui::ImageView>(gfx::Image::named("Bg_pop.png"));
    card_->setFrame({{0.1 * W, 0.19 * H}, {0.82 * W, 0.6 * H}});
    card_->setBackgroundColor(gfx::Color::white());
    card_->setCornerRadius(15);
    card_->setClipsToBounds(true);
    card_->setUserInteractionEnabled(true);
    addSubview(card_);
    // Title and rows each take 0.12 of the card height, so the title and seven rows fit (0.96);
    // the card clips whatever lies below.
    const double cw = 0.82 * W, row = 0.12 * 0.6 * H;
    auto title = std::make_shared<ui::Label>(gfx::Rect{{0, 0}, {cw, row}});
    title->setText("请选择类别");
    title->setTextAlignment(gfx::TextAlignment::Center);
    title->setTextColor(gfx::Color::white());
    title->setFont(gfx::Font::systemFont(ui::Screen::main().isPad() ? 24 : 18));
    card_->addSubview(title);
    for (size_t i = 0; i < names_.size(); ++i) {
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        button->setFrame({{0, row * static_cast<double>(i + 1)}, {cw, row}});
        button->setTitle(names_[i]);
        button->setTitleColor(frame::palette::rose());
        button->addTarget(ui::ControlEventTouchUpInside, [this, i](ui::Control&) { choose(i); });
        card_->addSubview(button);
    }
}

// An index out of range does nothing and leaves the pop-up open. If the delegate is already gone,
// the pop-up still closes.
void MessageTypeView::choose(size_t index) {
    if (index >= names_.size()) return;
    if (auto d = delegate_.lock()) d->ChoseMessageType(names_[index]);
    removeSelf();
}

void MessageTypeView::removeSelf() {
    // The completion holds this reference, so the view outlives the animation and its own removal
    // from the superview.
    auto self = shared_from_this();
    ui::animate(
        0.2, [this] { setTransform(transform().scaled(0.1, 0.1)); }, [self](bool) { self->removeFromSuperview(); });
}

}  // namespace classcircle
