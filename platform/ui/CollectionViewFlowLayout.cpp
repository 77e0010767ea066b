/*
 * Places items in lines with one running position along the scroll axis, section by section:
 * header, leading inset, lines of items, trailing inset, footer. prepareLayout() does the
 * measuring and stores a flat list of attributes, an index from section and row into that list,
 * and the content size. The queries only read these, so they answer from the last preparation and
 * find nothing before the first.
 */
#include "platform/ui/CollectionViewFlowLayout.h"

#include <algorithm>

#include "platform/ui/CollectionView.h"

namespace ui {
namespace {

// Works in "main" (the scroll direction) and "cross" axes so one routine serves
// both directions.
struct Axes {
    bool vertical;
    double cross(gfx::Size s) const { return vertical ? s.width : s.height; }
    double main(gfx::Size s) const { return vertical ? s.height : s.width; }
    // Turns a cross/main position back into x and y. The size is passed on unturned, since sizes
    // stay in width and height throughout.
    gfx::Rect rect(double crossPos, double mainPos, gfx::Size s) const {
        return vertical ? gfx::Rect{crossPos, mainPos, s.width, s.height}
                        : gfx::Rect{mainPos, crossPos, s.width, s.height};
    }
};

}  // namespace

void CollectionViewFlowLayout::prepareLayout() {
    // Cleared before the early return, so a layout without a collection view answers queries with
    // nothing instead of old frames.
    all_.clear();
    itemIndex_.clear();
    CollectionView* cv = collectionView();
    if (!cv) {
        contentSize_ = {};
        return;
    }
    // Null when the delegate is absent or lacks the flow interface. Each lookup below then falls
    // back to the layout's own property, as it does when the delegate answers nullopt.
    auto flow = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(cv->collectionDelegate());
    Axes ax{direction_ == CollectionViewScrollDirection::Vertical};
    gfx::Size bounds = cv->bounds().size;
    preparedWidth_ = ax.cross(bounds);
    double crossExtent = ax.cross(bounds);
    double pos = 0;  // along the main axis
    long sections = cv->numberOfSections();
    itemIndex_.resize(sections);
    for (long s = 0; s < sections; ++s) {
        gfx::EdgeInsets inset = (flow ? flow->insetForSectionAtIndex(*cv, s) : std::nullopt).value_or(sectionInset_);
        double lineSpacing =
            (flow ? flow->minimumLineSpacingForSectionAtIndex(*cv, s) : std::nullopt).value_or(lineSpacing_);
        double itemSpacing =
            (flow ? flow->minimumInteritemSpacingForSectionAtIndex(*cv, s) : std::nullopt).value_or(interitemSpacing_);
        gfx::Size header = (flow ? flow->referenceSizeForHeaderInSection(*cv, s) : std::nullopt).value_or(headerSize_);
        gfx::Size footer = (flow ? flow->referenceSizeForFooterInSection(*cv, s) : std::nullopt).value_or(footerSize_);
        double insetBefore = ax.vertical ? inset.top : inset.left,
               insetAfter = ax.vertical ? inset.bottom : inset.right;
        double crossStart = ax.vertical ? inset.left : inset.top;
        double crossEnd = crossExtent - (ax.vertical ? inset.right : inset.bottom);

        // A header with no length along the scroll axis gets no attributes and takes no space.
        // Otherwise it spans the whole cross extent, outside the section insets.
        if (ax.main(header) > 0) {
            CollectionViewLayoutAttributes a;
            a.category = CollectionViewLayoutAttributes::Category::Supplementary;
            a.kind = kCollectionElementKindSectionHeader;
            a.indexPath = {s, 0};
            a.frame = ax.vertical ? gfx::Rect{0, pos, crossExtent, header.height}
                                  : gfx::Rect{pos, 0, header.width, crossExtent};
            all_.push_back(a);
            pos += ax.main(header);
        }
        // Added even when the section has no items, so an empty section still takes up its two
        // insets.
        pos += insetBefore;
        long items = cv->numberOfItemsInSection(s);
        itemIndex_[s].resize(items);
        // Lines of items: fill each line, then spread its items across it.
        long i = 0;
        size_t fullLine = 0;  // how many items the section's first line holds
        while (i < items) {
            std::vector<gfx::Size> line;
            double used = 0;
            for (long j = i; j < items; ++j) {
                gfx::Size size = (flow ? flow->sizeForItemAtIndexPath(*cv, {s, j}) : std::nullopt).value_or(itemSize_);
                double need = used + (line.empty() ? 0 : itemSpacing) + ax.cross(size);
                // The first item is taken however wide it is, so every line advances i and the
                // loop ends. The 1e-9 keeps rounding from pushing out an item that fits exactly.
                if (!line.empty() && need > crossEnd - crossStart + 1e-9) break;
                used = need;
                line.push_back(size);
            }
            bool last = i + static_cast<long>(line.size()) >= items;
            // With lines of 3, six items give a second line of 3, which is spread, while five give
            // one of 2, which keeps the minimum spacing. The i > 0 test leaves a section's only
            // line at the minimum spacing too.
            if (fullLine == 0) fullLine = line.size();
            // A last line as full as the first is spread like the others, so grids align.
            if (last && line.size() == fullLine && i > 0) last = false;
            double lineMain = 0;
            double sum = 0;
            for (auto& sz : line) {
                lineMain = std::max(lineMain, ax.main(sz));
                sum += ax.cross(sz);
            }
            double gap = itemSpacing;
            double start = crossStart;
            // Two items of 80 in 200 points get a gap of (200 - 160) / 1 = 40. The size test also
            // avoids dividing by zero for a single item.
            if (line.size() > 1 && !last) gap = (crossEnd - crossStart - sum) / (line.size() - 1);
            double c = start;
            for (size_t k = 0; k < line.size(); ++k) {
                CollectionViewLayoutAttributes a;
                a.indexPath = {s, i + static_cast<long>(k)};
                // Items of a line are centred on the line's middle.
                double offset = (lineMain - ax.main(line[k])) / 2;
                a.frame = ax.rect(c, pos + offset, line[k]);
                // Recorded before the push, when the list's size is the slot this item is about to
                // take.
                itemIndex_[s][a.indexPath.row] = all_.size();
                all_.push_back(a);
                c += ax.cross(line[k]) + gap;
            }
            i += static_cast<long>(line.size());
            pos += lineMain;
            // Line spacing goes between lines only; after the last one the section's inset follows
            // directly.
            if (i < items) pos += lineSpacing;
        }
        pos += insetAfter;
        if (ax.main(footer) > 0) {
            CollectionViewLayoutAttributes a;
            a.category = CollectionViewLayoutAttributes::Category::Supplementary;
            a.kind = kCollectionElementKindSectionFooter;
            a.indexPath = {s, 0};
            a.frame = ax.vertical ? gfx::Rect{0, pos, crossExtent, footer.height}
                                  : gfx::Rect{pos, 0, footer.width, crossExtent};
            all_.push_back(a);
            pos += ax.main(footer);
        }
    }
    contentSize_ = ax.vertical ? gfx::Size{crossExtent, pos} : gfx::Size{pos, crossExtent};
}

// Scans every element, so the result keeps placement order: header, items, footer, section by
// section.
std::vector<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const gfx::Rect& rect) const {
    std::vector<CollectionViewLayoutAttributes> out;
    for (const auto& a : all_)
        if (a.frame.intersects(rect)) out.push_back(a);
    return out;
}

// Replaces the base class's search with two index lookups. Negative or too large sections and rows
// give nullopt.
std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& path) const {
    if (path.section < 0 || path.section >= static_cast<long>(itemIndex_.size())) return std::nullopt;
    const auto& items = itemIndex_[path.section];
    if (path.row < 0 || path.row >= static_cast<long>(items.size())) return std::nullopt;
    return all_[items[path.row]];
}

// Lines depend only on the extent across the scroll direction, so a plain scroll keeps the layout.
// preparedWidth_ holds the height when scrolling horizontally, and starts at -1 so that a real
// extent differs before the first preparation.
bool CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) const {
    double cross = direction_ == CollectionViewScrollDirection::Vertical ? newBounds.size.width : newBounds.size.height;
    return cross != preparedWidth_;
}

}  // namespace ui
