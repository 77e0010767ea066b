/*
 * Stacks a spinner and a percentage label on a dimmed view, both placed from the current bounds by
 * centre(), which runs at construction and again after each setFrame().
 */
#include "messaging/chat/KWImageMessageProgressView.h"

KWImageMessageProgressView::KWImageMessageProgressView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::black());
    setAlpha(kAlpha);
    indicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
    indicator_->setFrame({0, 0, 30, 30});
    addSubview(indicator_);
    label_ = std::make_shared<ui::Label>(gfx::Rect{0, 0, 50, 30});
    label_->setTextAlignment(gfx::TextAlignment::Center);
    label_->setTextColor(gfx::Color::white());
    label_->setBackgroundColor(gfx::Color::clear());
    label_->setText("0%");
    addSubview(label_);
    centre();
}

void KWImageMessageProgressView::centre() {
    // The label is made after the spinner, so testing it alone shows that both exist.
    if (!label_) return;
    const gfx::Size s = bounds().size;
    // With bounds of 135 x 135 the label starts at (42.5, 65.5) and the spinner at (52.5, 39.5),
    // so their middles lie 13 below and 13 above the centre.
    label_->setFrame({s.width / 2 - 25, s.height / 2 + 13 - 15, 50, 30});
    indicator_->setFrame({s.width / 2 - 15, s.height / 2 - 13 - 15, 30, 30});
}

void KWImageMessageProgressView::setFrame(const gfx::Rect& frame) {
    ui::View::setFrame(frame);
    centre();
}

void KWImageMessageProgressView::updateProgress(long progress) { label_->setText(std::to_string(progress) + "%"); }

void KWImageMessageProgressView::startAnimating() {
    if (!indicator_->isAnimating()) indicator_->startAnimating();
}

void KWImageMessageProgressView::stopAnimating() {
    if (indicator_->isAnimating()) indicator_->stopAnimating();
}
