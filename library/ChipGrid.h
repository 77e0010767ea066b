// ChipGrid: the grids of rounded "chips" the library lays four to a row (the
// category tabs' albums, the search page's recent searches): items 0.234 W by
// 0.0936 W with insets and spacing of 0.0125 W, W being the page's width, and the
// search chip's look. Free functions; main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"

namespace library {

// A vertical grid at `frame` whose cells are plain grid cells under "cell".
std::shared_ptr<ui::CollectionView> makeChipGrid(const gfx::Rect& frame, double W);

// A search chip: the text in black on white, rounded, with a faint shadow.
// `W` is the page's width (the chip's size is a share of it).
void styleChip(ui::CollectionViewCell& cell, const std::string& text, double fontSize, double W);

}  // namespace library
