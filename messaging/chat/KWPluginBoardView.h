// KWPluginBoardView: the board of extra inputs under the chat input bar (album,
// camera, location): items of an image over a title, eight to a page in four columns
// and two rows, paged sideways, with page marks when there is more than one page. It
// reports a tapped item's tag to its delegate; the host decides what items and tags
// mean. It is its own data source and delegate.
//
// KWPluginBoardItem: an item's cell and also the item's record in the board's list.
// KWPluginBoardHorizontalCollectionViewLayout: the paged layout (one section a page).
//
// Made with create(); owned by the chat screen's view; the delegate is held weakly.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Label.h"

class KWPluginBoardView;

class KWPluginBoardViewDelegate {
public:
    virtual ~KWPluginBoardViewDelegate() = default;
    virtual void pluginBoardViewClickedItemWithTag(KWPluginBoardView&, long tag) = 0;
};

class KWPluginBoardItem : public ui::CollectionViewCell {
public:
    KWPluginBoardItem() = default;
    KWPluginBoardItem(std::string title, std::shared_ptr<gfx::Image> image, int tag);
    std::string className() const override { return "KWPluginBoardItem"; }
    std::string title;
    std::shared_ptr<gfx::Image> image;
    // Rebuilds the content: the 50 x 50 image with the title 5 points under it.
    void configure();
};

class KWPluginBoardHorizontalCollectionViewLayout : public ui::CollectionViewFlowLayout {
public:
    static constexpr int kItemsPerSection = 8;
    KWPluginBoardHorizontalCollectionViewLayout();
    int itemsPerSection() const { return kItemsPerSection; }
    void prepareLayout() override;
    gfx::Size collectionViewContentSize() const override;
    std::vector<ui::CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const gfx::Rect& rect) const override;
    std::optional<ui::CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const ui::IndexPath& path) const override;
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect&) const override { return true; }

private:
    std::vector<ui::CollectionViewLayoutAttributes> items_;
    gfx::Size contentSize_;
};

class KWPluginBoardView : public ui::CollectionView,
                          public ui::CollectionViewDataSource,
                          public ui::CollectionViewDelegate {
public:
    static std::shared_ptr<KWPluginBoardView> create(const gfx::Rect& frame);
    explicit KWPluginBoardView(const gfx::Rect& frame);
    std::string className() const override { return "KWPluginBoardView"; }

    const std::vector<std::shared_ptr<KWPluginBoardItem>>& allItems() const { return items_; }
    void setPluginBoardDelegate(std::weak_ptr<KWPluginBoardViewDelegate> d) { boardDelegate_ = std::move(d); }

    void insertItemWithImage(std::shared_ptr<gfx::Image> image, const std::string& title, size_t index, int tag);
    void insertItemWithImage(std::shared_ptr<gfx::Image> image, const std::string& title, int tag);
    void insertItem(std::shared_ptr<KWPluginBoardItem> item, size_t index);
    void updateItemAtIndex(size_t index, std::shared_ptr<gfx::Image> image, std::optional<std::string> title);
    void updateItemWithTag(int tag, std::shared_ptr<gfx::Image> image, std::optional<std::string> title);
    void removeItemWithTag(int tag);
    void removeItemAtIndex(size_t index);
    void removeAllItems();
    // The page marks: one row of dots a page ("•" this page, "◦" the others), none
    // for a single page.
    void setPageTips(long pages);
    const std::vector<std::shared_ptr<ui::Label>>& pageTips() const { return tips_; }

    long numberOfSectionsInCollectionView(ui::CollectionView&) override;
    long numberOfItemsInSection(ui::CollectionView&, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    std::optional<bool> shouldSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override { return true; }
    void didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& path) override;

private:
    std::vector<std::shared_ptr<KWPluginBoardItem>> items_;
    std::weak_ptr<KWPluginBoardViewDelegate> boardDelegate_;
    std::vector<std::shared_ptr<ui::Label>> tips_;
    long shownPages_ = -1;
};
