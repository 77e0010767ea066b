// CollectionViewLayout: where a collection view's items and supplementary views
// go. The collection view asks prepareLayout() after an invalidation, then the
// content size and the attributes of the elements in the visible rect. Subclass it
// for custom layouts; CollectionViewFlowLayout is the line-by-line grid.
// Owned by its collection view (shared_ptr); main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/IndexPath.h"

namespace ui {

class CollectionView;

inline constexpr const char* kCollectionElementKindSectionHeader = "SectionHeader";
inline constexpr const char* kCollectionElementKindSectionFooter = "SectionFooter";

struct CollectionViewLayoutAttributes {
    enum class Category { Cell, Supplementary };
    Category category = Category::Cell;
    std::string kind;  // the supplementary kind
    IndexPath indexPath;
    gfx::Rect frame;
    double alpha = 1;
    bool hidden = false;
    int zIndex = 0;
};

class CollectionViewLayout {
public:
    virtual ~CollectionViewLayout() = default;
    CollectionView* collectionView() const { return collectionView_; }

    // Recomputes from the collection view's counts (and the delegate's sizes).
    virtual void prepareLayout() {}
    virtual gfx::Size collectionViewContentSize() const = 0;
    virtual std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const gfx::Rect& rect) const = 0;
    virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& path) const;
    virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryView(
        const std::string& kind, const IndexPath& path) const;
    // A bounds change (a scroll, a resize) re-prepares the layout when this says so.
    virtual bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) const;
    // Marks the layout stale; the collection view prepares it again before use.
    void invalidateLayout();

private:
    friend class CollectionView;
    CollectionView* collectionView_ = nullptr;
};

}  // namespace ui
