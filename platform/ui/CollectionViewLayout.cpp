/*
 * Supplies default lookups built on the two queries a subclass must write, the content size and
 * the elements in a rect. Each lookup requests everything within the content size and returns the
 * first match, so a subclass with its own index may want to override it.
 */
#include "platform/ui/CollectionViewLayout.h"

#include "platform/ui/CollectionView.h"

namespace ui {

std::optional<CollectionViewLayoutAttributes> CollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& path) const {
    // The general answer: look through everything the layout places.
    gfx::Size size = collectionViewContentSize();
    for (const auto& a : layoutAttributesForElementsInRect({0, 0, size.width, size.height}))
        if (a.category == CollectionViewLayoutAttributes::Category::Cell && a.indexPath == path) return a;
    return std::nullopt;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewLayout::layoutAttributesForSupplementaryView(
    const std::string& kind, const IndexPath& path) const {
    gfx::Size size = collectionViewContentSize();
    for (const auto& a : layoutAttributesForElementsInRect({0, 0, size.width, size.height}))
        if (a.category == CollectionViewLayoutAttributes::Category::Supplementary && a.kind == kind &&
            a.indexPath == path)
            return a;
    return std::nullopt;
}

// A subclass whose frames depend on the bounds must override this.
bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const gfx::Rect&) const { return false; }

void CollectionViewLayout::invalidateLayout() {
    // Null until a collection view takes the layout, so properties can be set beforehand.
    if (collectionView_) collectionView_->invalidateLayoutNow();
}

}  // namespace ui
