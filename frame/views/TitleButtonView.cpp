/*
 * Lays out a centred text with an arrow after it and passes taps on the pair to the delegate. The
 * constructor builds the views, with the tap button added last so it lies above the others and
 * covers the whole view. Title() then measures the text and narrows that button to the pair.
 */
#include "frame/views/TitleButtonView.h"

#include "frame/views/Common.h"
#include "platform/ui/Screen.h"

namespace frame {

namespace {
double titleFontSize() { return ui::Screen::main().isPad() ? 24 : 18; }
}  // namespace

TitleButtonView::TitleButtonView(const gfx::Rect& frame, std::weak_ptr<TitleButtonViewDelegate> delegate)
    : ui::View(frame), delegate_(std::move(delegate)) {
    const double w = frame.width(), h = frame.height();
    title_ = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{0, 0, w, h});
    titleText_ = std::make_shared<ui::Label>(gfx::Rect{0, 0, w, h});
    titleText_->setTextAlignment(gfx::TextAlignment::Center);
    titleText_->setFont(gfx::Font::named("HelveticaNeue-Bold", titleFontSize()));
    titleText_->setTextColor(gfx::Color::white());
    title_->addSubview(titleText_);
    down_ = std::make_shared<ui::ImageView>(gfx::Image::named("Pic_down.png"));
    title_->addSubview(down_);
    addSubview(title_);

    btn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{0, 0, w, h});
    btn_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { ShowView(); });
    addSubview(btn_);
}

void TitleButtonView::Title(const std::string& text) {
    const double w = bounds().width(), h = bounds().height();
    titleText_->setText(text);
    const gfx::Size size = Common::getSizeFor(text, static_cast<float>(w), gfx::Font::systemFont(titleFontSize()));
    const double tw = size.width, th = size.height;
    // The 20-wide arrow follows the text, so the text shifts left by 10: with w 320 and tw 80 the
    // pair spans 110 to 210, centred on 160.
    title_->setFrame({w / 2 - tw / 2 - 10, h / 2 - th / 2, tw, th});
    titleText_->setFrame({0, 0, tw, th});
    down_->setFrame({tw, th / 2 - 10, 20, 20});
    // The arrow starts at title_'s right edge, outside its frame, so this button must cover both.
    btn_->setFrame({title_->frame().x(), 0, tw + 20, h});
}

void TitleButtonView::ShowView() {
    if (auto d = delegate()) d->showview();
}

}  // namespace frame
