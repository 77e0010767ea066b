/*
 * Insets the text of an attributed label by fixed margins. The size the label asks for grows by
 * the same margins that the text rectangle loses, so the two methods must change together or the
 * text would no longer fit.
 */
#include "messaging/chat/KWTipLabel.h"

std::shared_ptr<KWTipLabel> KWTipLabel::greyTipLabel() {
    auto label = std::make_shared<KWTipLabel>();
    label->setMarginInsets({5, 5, 5, 5});
    label->setTextColor(gfx::Color::white());
    label->setNumberOfLines(0);
    label->setLineBreakMode(gfx::LineBreakMode::CharWrap);
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setFont(gfx::Font::systemFont(12.5));
    label->setClipsToBounds(true);
    label->setCornerRadius(5);
    label->setBackgroundColor(gfx::Color::fromRGB(187, 187, 187));
    return label;
}

void KWTipLabel::setMarginInsets(const gfx::EdgeInsets& margins) {
    margins_ = margins;
    // New margins change both the wanted size and the place of the text, so layout and drawing are
    // both renewed.
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

gfx::Rect KWTipLabel::textRectForBounds(const gfx::Rect& b, int numberOfLines) const {
    // With margins of 5, bounds of 100 x 30 leave 90 x 20 for the text, starting 5 points in.
    const gfx::Rect inner{b.minX() + margins_.left, b.minY() + margins_.top,
                          b.width() - (margins_.left + margins_.right), b.height() - (margins_.top + margins_.bottom)};
    return KWAttributedLabel::textRectForBounds(inner, numberOfLines);
}

gfx::Size KWTipLabel::intrinsicContentSize() const {
    gfx::Size s = KWAttributedLabel::intrinsicContentSize();
    return {s.width + margins_.left + margins_.right, s.height + margins_.top + margins_.bottom};
}
