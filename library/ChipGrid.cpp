/*
 * Sets up the four-column chip grid and fills single cells of it. Both functions work out the item
 * size from `W` on their own, so a change to 0.234 or 0.0936 in one has to be made in the other.
 */
#include "library/ChipGrid.h"

#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Label.h"

namespace library {

std::shared_ptr<ui::CollectionView> makeChipGrid(const gfx::Rect& frame, double W) {
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->setScrollDirection(ui::CollectionViewScrollDirection::Vertical);
    // Four items and five gaps take 4 x 0.234 + 5 x 0.0125 = 0.9985 of `W`; were they a little
    // wider, the fourth would wrap.
    layout->setItemSize({0.234 * W, 0.0936 * W});
    const double e = 0.0125 * W;
    layout->setSectionInset({e, e, e, e});
    layout->setMinimumLineSpacing(e);
    layout->setMinimumInteritemSpacing(e);
    auto grid = std::make_shared<ui::CollectionView>(frame, layout);
    grid->registerCellClass("cell", [] { return std::make_shared<ui::CollectionViewCell>(); });
    return grid;
}

void styleChip(ui::CollectionViewCell& cell, const std::string& text, double fontSize, double W) {
    auto content = cell.contentView();
    // A reused cell still holds its earlier label. The loop walks a copy of the list, as removing
    // a subview changes the content view's own.
    for (auto& sub : std::vector<std::shared_ptr<ui::View>>(content->subviews())) sub->removeFromSuperview();
    auto label = std::make_shared<ui::Label>(gfx::Rect{0, 0, 0.234 * W, 0.0936 * W});
    label->setText(text);
    label->setTextColor(gfx::Color::black());
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setBackgroundColor(gfx::Color::white());
    label->setFont(gfx::Font::systemFont(fontSize));
    label->setBorderWidth(1);
    label->setBorderColor(gfx::Color::white());
    label->setCornerRadius(5);
    label->setClipsToBounds(true);
    content->addSubview(label);
    content->setCornerRadius(5);
    // The shadow is set here and not on the label, which clips to its bounds.
    content->setShadowColor(gfx::Color::black());
    content->setShadowOffset({0.1, 0.2});
    content->setShadowOpacity(0.1);
}

}  // namespace library
