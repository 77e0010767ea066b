// PhotoGridScreen: one album of the photo library as a grid of square thumbnails,
// four to a row, oldest first; movies carry their length. The pickers push it and
// decide what a tap means: in single mode a tap picks the asset (onPick); in
// selection mode a tap marks or unmarks it, in the order marked, up to a limit.
// An optional camera tile comes first (onCamera). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/media/PhotoLibrary.h"
#include "platform/ui/CollectionViewController.h"

namespace media {

class PhotoGridScreen : public ui::CollectionViewController {
public:
    static constexpr double kSpacing = 2;

    explicit PhotoGridScreen(std::shared_ptr<AssetsGroup> group);
    std::string className() const override { return "PhotoGridScreen"; }

    const std::shared_ptr<AssetsGroup>& group() const { return group_; }
    const std::vector<std::shared_ptr<Asset>>& assets() const { return assets_; }
    // Reads the album again (after a new picture was filed into it).
    void reload();
    // Shows these assets instead of the album's (a caller that listed them itself).
    void setAssets(std::vector<std::shared_ptr<Asset>> assets);

    bool selectionMode = false;
    long maximumSelection = 0;  // 0: no limit
    bool showsCameraTile = false;
    std::function<void(std::shared_ptr<Asset>)> onPick;
    std::function<void()> onSelectionChanged;
    std::function<void()> onCamera;
    // Refuses a mark past the limit; true when the mark was made.
    std::function<void()> onLimitReached;

    // Marked assets in the order they were marked.
    const std::vector<std::shared_ptr<Asset>>& selected() const { return selected_; }
    void setSelected(std::vector<std::shared_ptr<Asset>> assets);
    // The tile of an asset (tests and the tour tap it).
    std::shared_ptr<ui::CollectionViewCell> cellForAsset(size_t index);

    void viewDidLoad() override;
    long numberOfItemsInSection(ui::CollectionView&, long) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& cv,
                                                                   const ui::IndexPath& p) override;
    std::optional<bool> shouldSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;

protected:
    // The square thumbnail of asset `index`, made once and kept.
    std::shared_ptr<gfx::Image> thumbnailAt(size_t index);

private:
    void toggle(size_t index);
    size_t offset() const { return showsCameraTile ? 1 : 0; }

    std::shared_ptr<AssetsGroup> group_;
    std::vector<std::shared_ptr<Asset>> assets_;
    std::vector<std::shared_ptr<gfx::Image>> thumbnails_;  // made on first show
    std::vector<std::shared_ptr<Asset>> selected_;
};

}  // namespace media
