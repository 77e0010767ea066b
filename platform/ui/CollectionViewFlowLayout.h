// CollectionViewFlowLayout: items in lines, like words in a paragraph. In the
// vertical direction each line runs left to right within the section insets; a
// line's items are spread so the first and last touch the insets; a last line
// shorter than the first keeps the minimum spacing, left aligned. Headers and footers take their
// reference size's height above and below each section. The horizontal direction
// is the same turned a quarter.
//
// Sizes and spacings come from the delegate when it answers
// (CollectionViewDelegateFlowLayout), else from these properties.
// Main thread only.
#pragma once

#include <vector>

#include "platform/ui/CollectionViewLayout.h"

namespace ui {

enum class CollectionViewScrollDirection { Vertical, Horizontal };

class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    gfx::Size itemSize() const { return itemSize_; }
    void setItemSize(gfx::Size s) {
        itemSize_ = s;
        invalidateLayout();
    }
    double minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(double s) {
        lineSpacing_ = s;
        invalidateLayout();
    }
    double minimumInteritemSpacing() const { return interitemSpacing_; }
    void setMinimumInteritemSpacing(double s) {
        interitemSpacing_ = s;
        invalidateLayout();
    }
    const gfx::EdgeInsets& sectionInset() const { return sectionInset_; }
    void setSectionInset(const gfx::EdgeInsets& e) {
        sectionInset_ = e;
        invalidateLayout();
    }
    CollectionViewScrollDirection scrollDirection() const { return direction_; }
    void setScrollDirection(CollectionViewScrollDirection d) {
        direction_ = d;
        invalidateLayout();
    }
    gfx::Size headerReferenceSize() const { return headerSize_; }
    void setHeaderReferenceSize(gfx::Size s) {
        headerSize_ = s;
        invalidateLayout();
    }
    gfx::Size footerReferenceSize() const { return footerSize_; }
    void setFooterReferenceSize(gfx::Size s) {
        footerSize_ = s;
        invalidateLayout();
    }

    void prepareLayout() override;
    gfx::Size collectionViewContentSize() const override { return contentSize_; }
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const gfx::Rect& rect) const override;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& path) const override;
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) const override;

private:
    gfx::Size itemSize_{50, 50};
    double lineSpacing_ = 10;
    double interitemSpacing_ = 10;
    gfx::EdgeInsets sectionInset_;
    CollectionViewScrollDirection direction_ = CollectionViewScrollDirection::Vertical;
    gfx::Size headerSize_, footerSize_;

    gfx::Size contentSize_;
    double preparedWidth_ = -1;
    std::vector<CollectionViewLayoutAttributes> all_;  // every element, in order
    std::vector<std::vector<size_t>> itemIndex_;       // section, item -> index in all_
};

}  // namespace ui
