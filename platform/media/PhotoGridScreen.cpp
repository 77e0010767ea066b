/*
 * Shows an album's assets as tiles, four across, and turns a tap into a callback or a change of
 * the marks. assets_ and thumbnails_ run in parallel by index, so they are replaced together, and
 * a thumbnail is made when its tile first needs it. With the camera tile on, rows stand one ahead
 * of assets_, and offset() converts between the two. Marks live in selected_ rather than in the
 * collection view, so after a tap the grid reloads and each tile works out its own number.
 */
#include "platform/media/PhotoGridScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace media {

namespace {

constexpr const char* kCell = "photo";
// cellForItemAtIndexPath finds the subviews by these tags, so each needs its own value.
constexpr int kTagImage = 1, kTagMark = 2, kTagLength = 3;

std::shared_ptr<ui::CollectionViewCell> makeCell() {
    auto cell = std::make_shared<ui::CollectionViewCell>();
    auto image = std::make_shared<ui::ImageView>();
    image->setTag(kTagImage);
    image->setContentMode(ui::ContentMode::ScaleAspectFill);
    image->setClipsToBounds(true);
    image->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    cell->contentView()->addSubview(image);
    auto length = std::make_shared<ui::Label>();
    length->setTag(kTagLength);
    length->setFont(gfx::Font::systemFont(10));
    length->setTextColor(gfx::Color::white());
    length->setTextAlignment(gfx::TextAlignment::Right);
    cell->contentView()->addSubview(length);
    auto mark = std::make_shared<ui::Label>();
    mark->setTag(kTagMark);
    mark->setFont(gfx::Font::systemFont(12));
    mark->setTextColor(gfx::Color::white());
    mark->setTextAlignment(gfx::TextAlignment::Center);
    mark->setBackgroundColor(gfx::Color::fromRGB(0, 122, 255));
    // Half of the mark's 22-point side, which makes it a circle.
    mark->setCornerRadius(11);
    mark->setClipsToBounds(true);
    cell->contentView()->addSubview(mark);
    return cell;
}

}  // namespace

PhotoGridScreen::PhotoGridScreen(std::shared_ptr<AssetsGroup> group)
    : ui::CollectionViewController(std::make_shared<ui::CollectionViewFlowLayout>()), group_(std::move(group)) {
    if (group_) setTitle(group_->name());
    setEdgesForExtendedLayout(ui::RectEdgeNone);  // rows start below the bar
    reload();
}

// Keeps the marks, unlike setAssets. They are matched by asset object and not by index, so a
// picture added in between does not shift them.
void PhotoGridScreen::reload() {
    assets_ = group_ ? group_->assets() : std::vector<std::shared_ptr<Asset>>{};
    thumbnails_.assign(assets_.size(), nullptr);
    if (isViewLoaded()) collectionView()->reloadData();
}

void PhotoGridScreen::setAssets(std::vector<std::shared_ptr<Asset>> assets) {
    assets_ = std::move(assets);
    thumbnails_.assign(assets_.size(), nullptr);
    selected_.clear();
    if (isViewLoaded()) collectionView()->reloadData();
}

std::shared_ptr<gfx::Image> PhotoGridScreen::thumbnailAt(size_t index) {
    if (index >= assets_.size()) return nullptr;
    // A thumbnail that came back null is asked for again the next time its tile is made.
    if (!thumbnails_[index]) thumbnails_[index] = assets_[index]->thumbnail();
    return thumbnails_[index];
}

void PhotoGridScreen::viewDidLoad() {
    auto cv = collectionView();
    cv->setBackgroundColor(gfx::Color::white());
    cv->setAllowsMultipleSelection(true);
    cv->registerCellClass(kCell, makeCell);
    auto layout = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(collectionViewLayout());
    // Five gaps: three between the tiles and one at each edge. A width of 320 gives (320 - 10) / 4
    // = 77.5, floored to 77; four tiles and the gaps then take 318, which leaves no room for a
    // fifth tile.
    const double side = std::floor((cv->bounds().size.width - kSpacing * 5) / 4);
    layout->setItemSize({side, side});
    layout->setMinimumLineSpacing(kSpacing);
    layout->setMinimumInteritemSpacing(kSpacing);
    layout->setSectionInset({kSpacing, kSpacing, kSpacing, kSpacing});
}

long PhotoGridScreen::numberOfItemsInSection(ui::CollectionView&, long) {
    return static_cast<long>(assets_.size() + offset());
}

std::shared_ptr<ui::CollectionViewCell> PhotoGridScreen::cellForItemAtIndexPath(ui::CollectionView& cv,
                                                                                const ui::IndexPath& p) {
    auto cell = cv.dequeueReusableCell(kCell, p);
    const gfx::Size size = cell->bounds().size;
    auto* image = dynamic_cast<ui::ImageView*>(cell->contentView()->viewWithTag(kTagImage));
    auto* length = dynamic_cast<ui::Label*>(cell->contentView()->viewWithTag(kTagLength));
    auto* mark = dynamic_cast<ui::Label*>(cell->contentView()->viewWithTag(kTagMark));
    image->setFrame({0, 0, size.width, size.height});
    length->setFrame({0, size.height - 16, size.width - 4, 14});
    mark->setFrame({size.width - 25, 3, 22, 22});
    if (showsCameraTile && p.row == 0) {
        image->setImage(gfx::Image::drawn({size.width, size.height}, [&](cairo_t* cr) {
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
            cairo_paint(cr);
            // The body reaches from 1.2 r above the centre to 1.4 r below it, so its middle lies
            // 0.1 r down, where the lens is drawn. In a tile 78 wide r is 13 and the body 52 by
            // 33.8.
            const double cx = size.width / 2, cy = size.height / 2, r = size.width / 6;
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, cx - 2 * r, cy - 1.2 * r, 4 * r, 2.6 * r);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
            cairo_arc(cr, cx, cy + 0.1 * r, r, 0, 2 * M_PI);
            cairo_fill(cr);
        }));
        // A reused cell may still carry a movie's length and a mark, so both are cleared.
        length->setText("");
        mark->setHidden(true);
        return cell;
    }
    // With the camera tile on, row 1 is asset 0; row 0 has already returned above.
    const size_t i = static_cast<size_t>(p.row) - offset();
    image->setImage(thumbnailAt(i));
    if (assets_[i]->type() == AssetType::Video) {
        // Rounded before it is split, so 59.6 seconds reads 1:00. Hours stay in the minutes: 3725
        // seconds reads 62:05.
        const long s = std::lround(assets_[i]->duration());
        char text[48];
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
        length->setText(text);
    } else {
        length->setText("");
    }
    auto at = std::find(selected_.begin(), selected_.end(), assets_[i]);
    mark->setHidden(!selectionMode || at == selected_.end());
    if (at != selected_.end()) mark->setText(std::to_string(at - selected_.begin() + 1));
    return cell;
}

std::optional<bool> PhotoGridScreen::shouldSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& p) {
    // Taps are handled here; the grid keeps no selection of its own.
    if (showsCameraTile && p.row == 0) {
        if (onCamera) onCamera();
    } else if (selectionMode) {
        toggle(static_cast<size_t>(p.row) - offset());
        // The whole grid is reloaded because unmarking one tile lowers the numbers of those marked
        // after it.
        cv.reloadData();
    } else if (onPick) {
        onPick(assets_[static_cast<size_t>(p.row) - offset()]);
    }
    return false;
}

// Unmarking is tried first, so it still works at the limit. With a maximum of 3 and three marked,
// a tap on a fourth calls onLimitReached and leaves the marks as they are, without
// onSelectionChanged.
void PhotoGridScreen::toggle(size_t index) {
    auto asset = assets_[index];
    auto at = std::find(selected_.begin(), selected_.end(), asset);
    if (at != selected_.end()) {
        selected_.erase(at);
    } else if (maximumSelection > 0 && static_cast<long>(selected_.size()) >= maximumSelection) {
        if (onLimitReached) onLimitReached();
        return;
    } else {
        selected_.push_back(asset);
    }
    if (onSelectionChanged) onSelectionChanged();
}

// Takes the list as given: the limit is not applied and onSelectionChanged is not called.
void PhotoGridScreen::setSelected(std::vector<std::shared_ptr<Asset>> assets) {
    selected_ = std::move(assets);
    if (isViewLoaded()) collectionView()->reloadData();
}

std::shared_ptr<ui::CollectionViewCell> PhotoGridScreen::cellForAsset(size_t index) {
    return collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(static_cast<long>(index + offset()), 0));
}

}  // namespace media
