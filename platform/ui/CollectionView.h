// CollectionView: a scrolling view of items placed by a layout object. As with the
// table, only the items (and supplementary views) in the visible rect have views;
// the rest go back to reuse pools keyed by identifier, and cells are registered by
// class (a maker function) so dequeue never comes back empty: a kind with no class
// registered is logged and answered with a plain, empty cell that is never reused.
//
// Item insertions, deletions and moves check the data source's new counts against
// the change; a mismatch is logged, answered with false, and the view reloads.
//
// Owned like any view; the data source and delegate are held weakly.
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/ScrollView.h"

namespace ui {

class CollectionView;

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual long numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual long numberOfItemsInSection(CollectionView&, long section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView&, const IndexPath&) = 0;
    virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView&,
                                                                                const std::string& /*kind*/,
                                                                                const IndexPath&) {
        return nullptr;
    }
};

// nullopt answers mean "not implemented" (the default behaviour applies).
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<bool> shouldHighlightItemAtIndexPath(CollectionView&, const IndexPath&) {
        return std::nullopt;
    }
    virtual std::optional<bool> shouldSelectItemAtIndexPath(CollectionView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<bool> shouldDeselectItemAtIndexPath(CollectionView&, const IndexPath&) {
        return std::nullopt;
    }
    virtual void didSelectItemAtIndexPath(CollectionView&, const IndexPath&) {}
    virtual void didDeselectItemAtIndexPath(CollectionView&, const IndexPath&) {}
    virtual void willDisplayCell(CollectionView&, CollectionViewCell&, const IndexPath&) {}
    virtual void didEndDisplayingCell(CollectionView&, CollectionViewCell&, const IndexPath&) {}
};

// The flow layout's per-section questions.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
public:
    virtual std::optional<gfx::Size> sizeForItemAtIndexPath(CollectionView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<gfx::EdgeInsets> insetForSectionAtIndex(CollectionView&, long) { return std::nullopt; }
    virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView&, long) { return std::nullopt; }
    virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView&, long) {
        return std::nullopt;
    }
    virtual std::optional<gfx::Size> referenceSizeForHeaderInSection(CollectionView&, long) { return std::nullopt; }
    virtual std::optional<gfx::Size> referenceSizeForFooterInSection(CollectionView&, long) { return std::nullopt; }
};

enum class CollectionViewScrollPosition { None, Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };

class CollectionView : public ScrollView {
public:
    CollectionView(const gfx::Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
    ~CollectionView() override;
    std::string className() const override { return "CollectionView"; }

    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> ds);
    std::shared_ptr<CollectionViewDelegate> collectionDelegate() const { return delegate_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<CollectionViewDelegate> d);
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);

    // --- cells ----------------------------------------------------------------------
    using CellMaker = std::function<std::shared_ptr<CollectionViewCell>()>;
    using ViewMaker = std::function<std::shared_ptr<CollectionReusableView>()>;
    void registerCellClass(const std::string& identifier, CellMaker make);
    void registerSupplementaryViewClass(const std::string& kind, const std::string& identifier, ViewMaker make);
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier, const IndexPath& path);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind,
                                                                             const std::string& identifier,
                                                                             const IndexPath& path);
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& path) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::optional<IndexPath> indexPathForItemAtPoint(gfx::Point p) const;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& path) const;
    size_t reusePoolSize(const std::string& identifier) const;

    // --- data -----------------------------------------------------------------------------
    void reloadData();
    long numberOfSections() const;
    long numberOfItemsInSection(long section) const;
    bool insertItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    bool deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    bool insertSections(const std::vector<long>& sections);
    bool deleteSections(const std::vector<long>& sections);
    bool moveItemAtIndexPath(const IndexPath& from, const IndexPath& to);
    void reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    // The changes made inside `updates` apply together (deletions in old indexes,
    // insertions in new ones); the completion gets whether they applied.
    bool performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = {});

    // --- selection --------------------------------------------------------------------------
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool on) { allowsMultipleSelection_ = on; }
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }
    void selectItemAtIndexPath(const IndexPath& path, bool animated, CollectionViewScrollPosition position);
    void deselectItemAtIndexPath(const IndexPath& path, bool animated);
    // What a tap on an item does (cells call it; tests may too).
    void userTapItem(const IndexPath& path);
    void userHighlightItem(const IndexPath& path, bool on);

    void scrollToItemAtIndexPath(const IndexPath& path, CollectionViewScrollPosition position, bool animated);

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;

private:
    friend class CollectionViewLayout;
    struct Update;
    struct Key {
        bool supplementary;
        std::string kind;
        IndexPath path;
        auto operator<=>(const Key&) const = default;
    };
    void invalidateLayoutNow() {
        layoutValid_ = false;
        setNeedsLayout();
    }
    void ensureCounts() const;
    void ensureLayout();
    void layoutVisible();
    void enqueue(const Key& key, const std::shared_ptr<CollectionReusableView>& view);
    bool apply(const Update& update);

    std::shared_ptr<CollectionViewLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    std::shared_ptr<View> backgroundView_;
    std::map<std::string, CellMaker> cellMakers_;
    std::map<std::string, ViewMaker> viewMakers_;  // key: kind + "/" + identifier
    std::map<std::string, std::vector<std::shared_ptr<CollectionReusableView>>> pools_;
    std::map<Key, std::shared_ptr<CollectionReusableView>> visible_;
    std::set<IndexPath> selected_;
    mutable std::vector<long> counts_;
    mutable bool countsValid_ = false;
    bool layoutValid_ = false;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool inLayout_ = false;
    std::unique_ptr<Update> batch_;
};

}  // namespace ui
