/*
 * Draws a dark rounded tile with three centred lines of text, one under the other. The constructor
 * makes the labels without frames, and layoutSubviews places them from the tile's current size.
 */
#include "frame/views/CameraManageCollectionViewCell.h"

#include "platform/ui/ImageView.h"
#include "frame/views/Palette.h"

namespace frame {

CameraManageCollectionViewCell::CameraManageCollectionViewCell(const gfx::Rect& frame) : ui::CollectionViewCell(frame) {
    contentView()->setBackgroundColor(gfx::Color::fromRGB(60, 60, 70));
    contentView()->setCornerRadius(6);
    contentView()->setClipsToBounds(true);
    auto make = [this](double size, const gfx::Color& color) {
        auto label = std::make_shared<ui::Label>();
        label->setFont(gfx::Font::systemFont(size));
        label->setTextColor(color);
        label->setTextAlignment(gfx::TextAlignment::Center);
        contentView()->addSubview(label);
        return label;
    };
    name_ = make(20, gfx::Color::white());
    num_ = make(14, gfx::Color::lightGray());
    location_ = make(14, frame::palette::rose());
}

void CameraManageCollectionViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    // Offsets count from a quarter of the height: in a tile 152.5 high the lines start at 38.125,
    // 72.125 and 96.125. Below a height of 104 the last line no longer fits.
    name_->setFrame({0, b.height() * 0.25, b.width(), 28});
    num_->setFrame({0, b.height() * 0.25 + 34, b.width(), 20});
    location_->setFrame({0, b.height() * 0.25 + 58, b.width(), 20});
}

}  // namespace frame
