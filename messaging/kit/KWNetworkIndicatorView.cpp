#include "messaging/kit/KWNetworkIndicatorView.h"

#include "messaging/kit/KWKitUtility.h"
#include "platform/graphics/Image.h"

KWNetworkIndicatorView::KWNetworkIndicatorView(const std::string& text) {
    image_ = std::make_shared<ui::ImageView>(KWKitUtility::imageNamed("network_status_warning", "Kestwin.bundle"));
    label_ = std::make_shared<ui::Label>();
    label_->setTextColor(gfx::Color::white(140.0 / 255));
    label_->setFont(gfx::Font::systemFont(15));
    label_->setText(text);
    label_->setNumberOfLines(1);
    label_->setBackgroundColor(gfx::Color::clear());
    addSubview(image_);
    addSubview(label_);
}

void KWNetworkIndicatorView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Picture 10 from the left at its natural size, 5 from the top; the text 10 to its
    // right, level with its top, ending 5 from the right edge.
    const auto natural = image_->image() ? image_->image()->size() : gfx::Size{0, 0};
    image_->setFrame({10, 5, natural.width, natural.height});
    const double x = 10 + natural.width + 10;
    const double lineHeight = label_->sizeThatFits({bounds().width(), 1000}).height;
    label_->setFrame({x, 5, std::max(0.0, bounds().width() - x - 5), lineHeight});
}
