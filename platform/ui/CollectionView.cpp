/*
 * Shows the items and supplementary views that the layout places inside the bounds, getting them
 * from the data source as they scroll in and pooling them as they leave. Work runs in stages: the
 * counts (countsValid_), the prepared layout (layoutValid_), then the views in visible_, keyed by
 * kind and index path. A change clears the flags it affects and the later stages run again in that
 * order. Batch updates gather changes in an Update, check them against the data source's new
 * counts and renumber visible cells and selection; a mismatch ends in a full reload.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>

#include "platform/base/Log.h"

namespace ui {
namespace {

// Old index -> new index (or -1) across removals (old indexes) and additions
// (new indexes).
std::vector<long> indexMap(long oldCount, const std::set<long>& removed, const std::set<long>& added) {
    // Survivors keep their order and fill the new indexes that no addition has taken. With 4 old
    // entries, 1 removed and an addition at 0, the result is 1, -1, 2, 3.
    std::vector<long> map(oldCount, -1);
    long n = 0;
    for (long i = 0; i < oldCount; ++i) {
        if (removed.count(i)) continue;
        while (added.count(n)) ++n;
        map[i] = n++;
    }
    return map;
}

}  // namespace

struct CollectionView::Update {
    // Deletions and the first path of a move use the numbering before the change; insertions and
    // the second path of a move use the numbering after it.
    std::set<long> deletedSections, insertedSections;
    std::set<IndexPath> deletedItems, insertedItems;
    std::vector<std::pair<IndexPath, IndexPath>> moved;
};

CollectionView::CollectionView(const gfx::Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame), layout_(std::move(layout)) {
    if (layout_) layout_->collectionView_ = this;
    setBackgroundColor(gfx::Color::black());
}

CollectionView::~CollectionView() {
    // The layout may outlive this view or already serve another one, so its back pointer is
    // cleared only while it still points here.
    if (layout_ && layout_->collectionView_ == this) layout_->collectionView_ = nullptr;
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
    if (layout_ && layout_->collectionView_ == this) layout_->collectionView_ = nullptr;
    layout_ = std::move(layout);
    if (layout_) layout_->collectionView_ = this;
    invalidateLayoutNow();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> ds) {
    dataSource_ = std::move(ds);
    reloadData();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> d) {
    delegate_ = d;
    // The base class gets the same object under its own delegate type, so it can report scrolling
    // to it; an expired delegate clears both.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
    invalidateLayoutNow();
}

void CollectionView::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // Index 0 keeps it behind the cells, which layoutVisible() inserts at index 1 while there is a
    // background.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

// --- reuse --------------------------------------------------------------------------------

void CollectionView::registerCellClass(const std::string& identifier, CellMaker make) {
    cellMakers_[identifier] = std::move(make);
}

void CollectionView::registerSupplementaryViewClass(const std::string& kind, const std::string& identifier,
                                                    ViewMaker make) {
    // Maker, pool and the view's reuse identifier share this joined key, so kind "header" with
    // identifier "a" is "header/a" in all three.
    viewMakers_[kind + "/" + identifier] = std::move(make);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier,
                                                                        const IndexPath& path) {
    std::shared_ptr<CollectionViewCell> cell;
    auto& pool = pools_[identifier];
    // Searches from the view pooled last. The cast is needed because cells and supplementary views
    // share pools_, and a view that is no cell must not be handed out as one.
    for (auto it = pool.rbegin(); it != pool.rend(); ++it) {
        if (auto reused = std::dynamic_pointer_cast<CollectionViewCell>(*it)) {
            // A reverse iterator's base() lies one past its element, so next(it).base() is the
            // forward iterator to the element itself. The view survives the erase because reused
            // holds it.
            pool.erase(std::next(it).base());
            reused->prepareForReuse();
            cell = std::move(reused);
            break;
        }
    }
    if (!cell) {
        if (auto it = cellMakers_.find(identifier); it != cellMakers_.end()) cell = it->second();
        if (cell) {
            cell->setReuseIdentifier(identifier);
        } else {
            // An empty cell stands in for the kind. It is never reused: a class
            // registered for the kind later makes that kind's cells from then on.
            LOG_ERROR("collection: no cell class registered for \"" << identifier << "\"");
            cell = std::make_shared<CollectionViewCell>();
        }
    }
    // A cell is handed out already at its item's size, so that its data source can lay
    // out its content while configuring it.
    if (layout_)
        if (auto attrs = layout_->layoutAttributesForItemAtIndexPath(path)) cell->setFrame(attrs->frame);
    return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                                         const std::string& identifier,
                                                                                         const IndexPath&) {
    std::string key = kind + "/" + identifier;
    auto& pool = pools_[key];
    if (!pool.empty()) {
        auto view = pool.back();
        pool.pop_back();
        view->prepareForReuse();
        return view;
    }
    std::shared_ptr<CollectionReusableView> view;
    if (auto it = viewMakers_.find(key); it != viewMakers_.end()) view = it->second();
    if (!view) view = std::make_shared<CollectionReusableView>();
    // The joined key, not the bare identifier, is stored so that enqueue() returns the view to the
    // pool this method looks in.
    view->setReuseIdentifier(key);
    return view;
}

size_t CollectionView::reusePoolSize(const std::string& identifier) const {
    auto it = pools_.find(identifier);
    return it == pools_.end() ? 0 : it->second.size();
}

// Takes a view off screen and pools it. The delegate hears of it while the cell is still in place,
// before its links are cut. The caller must drop the entry from visible_ itself. A view without a
// reuse identifier is not pooled, so it goes away with its last owner.
void CollectionView::enqueue(const Key& key, const std::shared_ptr<CollectionReusableView>& view) {
    if (!key.supplementary) {
        if (auto d = collectionDelegate())
            d->didEndDisplayingCell(*this, static_cast<CollectionViewCell&>(*view), key.path);
    }
    view->removeFromSuperview();
    view->collectionView_ = nullptr;
    if (!view->reuseIdentifier().empty()) pools_[view->reuseIdentifier()].push_back(view);
}

// --- counts and layout ------------------------------------------------------------------------

void CollectionView::ensureCounts() const {
    if (countsValid_) return;
    // Set before the data source is asked, so a data source that asks this view for its counts
    // meanwhile gets those gathered so far instead of starting an endless recursion.
    countsValid_ = true;
    counts_.clear();
    auto ds = dataSource();
    if (!ds) return;
    auto* self = const_cast<CollectionView*>(this);
    long sections = std::max(0L, ds->numberOfSectionsInCollectionView(*self));
    for (long s = 0; s < sections; ++s) counts_.push_back(std::max(0L, ds->numberOfItemsInSection(*self, s)));
}

long CollectionView::numberOfSections() const {
    ensureCounts();
    return static_cast<long>(counts_.size());
}

long CollectionView::numberOfItemsInSection(long section) const {
    ensureCounts();
    // A section out of range counts as empty, so callers can test a row against this without
    // checking the section first.
    return section >= 0 && section < static_cast<long>(counts_.size()) ? counts_[section] : 0;
}

void CollectionView::ensureLayout() {
    if (layoutValid_ || !layout_) return;
    // Set first so that a call back into ensureLayout() during prepareLayout() returns at once.
    // The counts come before prepareLayout(), and the content size after it, because each step
    // builds on the one before.
    layoutValid_ = true;
    ensureCounts();
    layout_->prepareLayout();
    setContentSize(layout_->collectionViewContentSize());
}

void CollectionView::reloadData() {
    for (auto& [key, view] : visible_) enqueue(key, view);
    visible_.clear();
    // A reload forgets the selection without telling the delegate, since the old paths may now
    // name other items.
    selected_.clear();
    countsValid_ = false;
    invalidateLayoutNow();
}

void CollectionView::contentOffsetDidChange() {
    // Ignored while layoutSubviews() prepares the layout, as that method runs layoutVisible()
    // itself afterwards, and ignored without a valid layout, when there are no current positions
    // to scroll through.
    if (inLayout_ || !layoutValid_) return;
    if (layout_ && layout_->shouldInvalidateLayoutForBoundsChange(bounds())) layoutValid_ = false;
    ensureLayout();
    layoutVisible();
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // Setting the content size may move the offset; the flag keeps that from starting a second
    // pass in the middle of this one.
    inLayout_ = true;
    if (layout_ && layoutValid_ && layout_->shouldInvalidateLayoutForBoundsChange(bounds())) layoutValid_ = false;
    ensureLayout();
    inLayout_ = false;
    layoutVisible();
}

void CollectionView::layoutVisible() {
    // The bounds move with the content offset, so giving the background the bounds as its frame
    // keeps it still while the content scrolls.
    if (backgroundView_) backgroundView_->setFrame(bounds());
    auto ds = dataSource();
    if (!layout_ || !ds) return;
    auto d = collectionDelegate();
    std::vector<CollectionViewLayoutAttributes> wanted = layout_->layoutAttributesForElementsInRect(bounds());
    // Holds pointers into wanted, which must therefore stay unchanged until the end of the method.
    std::map<Key, const CollectionViewLayoutAttributes*> byKey;
    for (const auto& a : wanted) {
        bool supplementary = a.category == CollectionViewLayoutAttributes::Category::Supplementary;
        // Cells the counts do not cover are dropped, so the data source is not asked for them: in
        // a section of 3 items, row 3 is skipped.
        if (!supplementary && (a.indexPath.section >= numberOfSections() ||
                               a.indexPath.row >= numberOfItemsInSection(a.indexPath.section)))
            continue;
        byKey[Key{supplementary, a.kind, a.indexPath}] = &a;
    }
    // Views that left the bounds are pooled before new ones are requested, so the same pass can
    // reuse them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!byKey.count(it->first)) {
            // Copied because erase destroys the entry, and erased first so that visible_ no longer
            // lists the view when the delegate is called.
            auto key = it->first;
            auto view = it->second;
            it = visible_.erase(it);
            enqueue(key, view);
        } else {
            ++it;
        }
    }
    for (const auto& [key, attrs] : byKey) {
        auto it = visible_.find(key);
        std::shared_ptr<CollectionReusableView> view;
        bool fresh = it == visible_.end();
        if (!fresh) {
            view = it->second;
        } else if (key.supplementary) {
            view = ds->viewForSupplementaryElement(*this, key.kind, key.path);
            if (!view) continue;
        } else {
            view = ds->cellForItemAtIndexPath(*this, key.path);
            if (!view) {
                LOG_ERROR("collection: the data source gave no cell for item " << key.path.row << " of section "
                                                                               << key.path.section);
                view = std::make_shared<CollectionViewCell>();
            }
        }
        view->setFrame(attrs->frame);
        view->setAlpha(attrs->alpha);
        view->setHidden(attrs->hidden);
        // A view already on screen only takes its new frame, alpha and hidden flag; it is not
        // configured again.
        if (!fresh) continue;
        view->collectionView_ = this;
        // Goes in low, just above the background, so subviews that are already there stay on top
        // of it.
        insertSubview(view, backgroundView_ ? 1 : 0);
        visible_[key] = view;
        if (!key.supplementary) {
            auto& cell = static_cast<CollectionViewCell&>(*view);
            // A reused cell can still carry the selected state of its former item, so it is set
            // both ways. This also marks items that were selected while off screen.
            cell.setSelected(selected_.count(key.path) > 0);
            if (d) d->willDisplayCell(*this, cell, key.path);
        }
    }
}

// --- queries --------------------------------------------------------------------------------

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& path) const {
    const_cast<CollectionView*>(this)->layoutIfNeeded();
    // Cells are looked up with an empty kind, which relies on the layout leaving kind empty in its
    // cell attributes. An item outside the bounds has no cell, so the answer is null even though
    // the item exists.
    auto it = visible_.find(Key{false, "", path});
    return it == visible_.end() ? nullptr : std::static_pointer_cast<CollectionViewCell>(it->second);
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    for (const auto& [key, view] : visible_)
        if (!key.supplementary && view.get() == &cell) return key.path;
    return std::nullopt;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    const_cast<CollectionView*>(this)->layoutIfNeeded();
    std::vector<std::shared_ptr<CollectionViewCell>> out;
    for (const auto& [key, view] : visible_)
        if (!key.supplementary) out.push_back(std::static_pointer_cast<CollectionViewCell>(view));
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    const_cast<CollectionView*>(this)->layoutIfNeeded();
    std::vector<IndexPath> out;
    for (const auto& [key, view] : visible_)
        if (!key.supplementary) out.push_back(key.path);
    return out;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(gfx::Point p) const {
    auto* self = const_cast<CollectionView*>(this);
    self->ensureLayout();
    if (!layout_) return std::nullopt;
    // The layout answers for rectangles, so a 1 by 1 square around the point finds candidates and
    // contains() decides: for (10, 10) the square runs from 9.5 to 10.5. No cell needs to exist
    // for this.
    for (const auto& a : layout_->layoutAttributesForElementsInRect({p.x - 0.5, p.y - 0.5, 1, 1}))
        if (a.category == CollectionViewLayoutAttributes::Category::Cell && a.frame.contains(p)) return a.indexPath;
    return std::nullopt;
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(
    const IndexPath& path) const {
    const_cast<CollectionView*>(this)->ensureLayout();
    return layout_ ? layout_->layoutAttributesForItemAtIndexPath(path) : std::nullopt;
}

// --- updates ---------------------------------------------------------------------------------

bool CollectionView::apply(const Update& u) {
    ensureCounts();
    // Copied now because the counts are read anew further down, and the change is checked and
    // mapped against the numbers from before it.
    std::vector<long> oldCounts = counts_;
    long oldSections = static_cast<long>(oldCounts.size());
    // Each failed check leaves through here, before visible_ or selected_ has been renumbered, so
    // the reload starts from a consistent state.
    auto fail = [&](const std::string& why) {
        LOG_ERROR("collection: " << why << "; reloading");
        reloadData();
        return false;
    };
    for (long s : u.deletedSections)
        if (s < 0 || s >= oldSections) return fail("deleting a section that does not exist");
    std::vector<long> sectionMap = indexMap(oldSections, u.deletedSections, u.insertedSections);
    long newSections =
        oldSections - static_cast<long>(u.deletedSections.size()) + static_cast<long>(u.insertedSections.size());
    if (newSections < 0) return fail("more sections removed than there were");
    // A value of -1 marks an inserted section: nothing is known of its size, so whatever the data
    // source reports is accepted.
    std::vector<long> expected(newSections, -1);
    std::vector<std::set<long>> removed(oldSections), added(newSections);
    auto removeItem = [&](const IndexPath& p) {
        if (p.section < 0 || p.section >= oldSections || p.row < 0 || p.row >= oldCounts[p.section]) return false;
        // A set, so an item both deleted and moved away leaves its section only once.
        removed[p.section].insert(p.row);
        return true;
    };
    for (const auto& p : u.deletedItems)
        if (!removeItem(p)) return fail("deleting an item that does not exist");
    for (const auto& m : u.moved)
        if (!removeItem(m.first)) return fail("moving an item that does not exist");
    // A move counts as a removal here and as an addition below. A section of 5 with one deletion
    // and one move within it goes to 3, then back to 4, which the data source must report.
    for (long s = 0; s < oldSections; ++s)
        if (sectionMap[s] >= 0) expected[sectionMap[s]] = oldCounts[s] - static_cast<long>(removed[s].size());
    auto addItem = [&](const IndexPath& p) {
        if (p.section < 0 || p.section >= newSections) return false;
        added[p.section].insert(p.row);
        if (expected[p.section] >= 0) ++expected[p.section];
        return true;
    };
    for (const auto& p : u.insertedItems)
        if (!addItem(p)) return fail("inserting into a section that does not exist");
    for (const auto& m : u.moved)
        if (!addItem(m.second)) return fail("moving into a section that does not exist");

    // The data source must now say what the change says, as the code relies on it.
    countsValid_ = false;
    ensureCounts();
    if (static_cast<long>(counts_.size()) != newSections) return fail("the section count does not match the change");
    for (long s = 0; s < newSections; ++s) {
        if (expected[s] >= 0 && expected[s] != counts_[s]) return fail("the item count does not match the change");
        // New rows must exist in the new data: with 4 items now, an insertion at row 3 passes and
        // one at row 4 fails.
        for (long r : added[s])
            if (r < 0 || r >= counts_[s]) return fail("an inserted item lies past the end");
    }

    std::map<IndexPath, IndexPath> moved(u.moved.begin(), u.moved.end());
    // Gives an item's path after the change, or nothing if it is gone. Moves are tried first,
    // because their sources are also listed in removed. Of 4 items with row 0 deleted and a new
    // row 2, old rows 1, 2 and 3 become 0, 1 and 3.
    auto mapPath = [&](const IndexPath& old) -> std::optional<IndexPath> {
        if (auto it = moved.find(old); it != moved.end()) return it->second;
        if (old.section < 0 || old.section >= oldSections) return std::nullopt;
        long ns = sectionMap[old.section];
        if (ns < 0 || removed[old.section].count(old.row)) return std::nullopt;
        return IndexPath{ns, indexMap(oldCounts[old.section], removed[old.section], added[ns])[old.row]};
    };
    // Cells of surviving items move to their new keys and are not asked for again; layoutVisible()
    // then gives them their new frames.
    std::map<Key, std::shared_ptr<CollectionReusableView>> kept;
    for (auto& [key, view] : visible_) {
        if (key.supplementary) {
            enqueue(key, view);  // asked again for their new sections
            continue;
        }
        if (auto p = mapPath(key.path))
            kept[Key{false, "", *p}] = view;
        else
            enqueue(key, view);
    }
    visible_ = std::move(kept);
    std::set<IndexPath> selection;
    // The selection follows its items; deleted ones drop out with no call to the delegate.
    for (const auto& p : selected_)
        if (auto q = mapPath(p)) selection.insert(*q);
    selected_ = std::move(selection);
    layoutValid_ = false;
    ensureLayout();
    layoutVisible();
    return true;
}

bool CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
    // Only the outermost call applies anything; a nested one just adds to the open batch, and its
    // true means recorded, not applied. The data source must show the new state by the time the
    // outermost updates() returns.
    bool outer = !batch_;
    if (outer) batch_ = std::make_unique<Update>();
    if (updates) updates();
    if (!outer) return true;
    // Moved out before applying, so an update made from a data source callback or from the
    // completion opens a batch of its own.
    auto update = std::move(batch_);
    bool ok = apply(*update);
    if (completion) completion(ok);
    return ok;
}

bool CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
    // Called alone this is a batch of one; called inside performBatchUpdates() it joins that
    // batch. Either way batch_ is set when the lambda runs.
    return performBatchUpdates([&] { batch_->insertedItems.insert(paths.begin(), paths.end()); });
}

bool CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
    return performBatchUpdates([&] { batch_->deletedItems.insert(paths.begin(), paths.end()); });
}

bool CollectionView::insertSections(const std::vector<long>& sections) {
    return performBatchUpdates([&] { batch_->insertedSections.insert(sections.begin(), sections.end()); });
}

bool CollectionView::deleteSections(const std::vector<long>& sections) {
    return performBatchUpdates([&] { batch_->deletedSections.insert(sections.begin(), sections.end()); });
}

bool CollectionView::moveItemAtIndexPath(const IndexPath& from, const IndexPath& to) {
    return performBatchUpdates([&] { batch_->moved.emplace_back(from, to); });
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
    // Dropping a visible cell makes layoutVisible() ask the data source for it again; an item off
    // screen is asked for anyway when it scrolls in. The counts stay cached, so the number of
    // items must not have changed. The selection is kept and given to the new cell.
    for (const auto& p : paths) {
        auto it = visible_.find(Key{false, "", p});
        if (it == visible_.end()) continue;
        auto key = it->first;
        auto view = it->second;
        visible_.erase(it);
        enqueue(key, view);
    }
    layoutValid_ = false;
    ensureLayout();
    layoutVisible();
}

// --- selection --------------------------------------------------------------------------------

void CollectionView::selectItemAtIndexPath(const IndexPath& path, bool, CollectionViewScrollPosition position) {
    if (!allowsSelection_) return;
    if (!allowsMultipleSelection_) {
        // Loops over a copy because deselectItemAtIndexPath() erases from selected_. Selecting
        // from code does not ask or tell the delegate about the selection, unlike userTapItem().
        for (const auto& other : std::vector<IndexPath>(selected_.begin(), selected_.end()))
            if (!(other == path)) deselectItemAtIndexPath(other, false);
    }
    selected_.insert(path);
    if (auto cell = cellForItemAtIndexPath(path)) cell->setSelected(true);
    if (position != CollectionViewScrollPosition::None) scrollToItemAtIndexPath(path, position, false);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& path, bool) {
    selected_.erase(path);
    // Looks in visible_ directly, with no layout pass; an item off screen has no cell to change.
    auto it = visible_.find(Key{false, "", path});
    if (it != visible_.end()) std::static_pointer_cast<CollectionViewCell>(it->second)->setSelected(false);
}

void CollectionView::userHighlightItem(const IndexPath& path, bool on) {
    auto it = visible_.find(Key{false, "", path});
    if (it == visible_.end()) return;
    // The delegate can refuse a highlight but is not asked when one ends, so a cell cannot get
    // stuck highlighted. No answer counts as yes.
    if (on) {
        auto d = collectionDelegate();
        if (d && d->shouldHighlightItemAtIndexPath(*this, path).value_or(true) == false) return;
    }
    std::static_pointer_cast<CollectionViewCell>(it->second)->setHighlighted(on);
}

void CollectionView::userTapItem(const IndexPath& path) {
    if (!allowsSelection_) return;
    auto d = collectionDelegate();
    // An item that may not highlight may not be selected either.
    if (d && d->shouldHighlightItemAtIndexPath(*this, path).value_or(true) == false) return;
    // With multiple selection a tap on a selected item takes it out again. With single selection
    // such a tap runs on below, and the delegate is told of the selection once more.
    if (allowsMultipleSelection_ && selected_.count(path)) {
        if (d && d->shouldDeselectItemAtIndexPath(*this, path).value_or(true) == false) return;
        deselectItemAtIndexPath(path, false);
        if (d) d->didDeselectItemAtIndexPath(*this, path);
        return;
    }
    if (d && d->shouldSelectItemAtIndexPath(*this, path).value_or(true) == false) return;
    if (!allowsMultipleSelection_) {
        // The others go first, so the delegate hears each didDeselect before the didSelect; the
        // copy is needed because the loop erases from selected_.
        for (const auto& other : std::vector<IndexPath>(selected_.begin(), selected_.end())) {
            if (other == path) continue;
            deselectItemAtIndexPath(other, false);
            if (d) d->didDeselectItemAtIndexPath(*this, other);
        }
    }
    selected_.insert(path);
    if (auto cell = cellForItemAtIndexPath(path)) cell->setSelected(true);
    if (d) d->didSelectItemAtIndexPath(*this, path);
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& path, CollectionViewScrollPosition position,
                                             bool animated) {
    auto attrs = layoutAttributesForItemAtIndexPath(path);
    if (!attrs) return;
    gfx::Rect r = attrs->frame;
    gfx::Size b = bounds().size;
    gfx::Point o = contentOffset();
    // Each position changes one axis and leaves the other at the current offset. Centring an item
    // at y 500, 100 high, in a view 400 high gives 550 - 200 = 350.
    switch (position) {
        case CollectionViewScrollPosition::Top:
            o.y = r.minY();
            break;
        case CollectionViewScrollPosition::CenteredVertically:
            o.y = r.midY() - b.height / 2;
            break;
        case CollectionViewScrollPosition::Bottom:
            o.y = r.maxY() - b.height;
            break;
        case CollectionViewScrollPosition::Left:
            o.x = r.minX();
            break;
        case CollectionViewScrollPosition::CenteredHorizontally:
            o.x = r.midX() - b.width / 2;
            break;
        case CollectionViewScrollPosition::Right:
            o.x = r.maxX() - b.width;
            break;
        case CollectionViewScrollPosition::None:
            scrollRectToVisible(r, animated);
            return;
    }
    // Items near an end cannot reach the wanted position: if the largest offset is 600, Top for an
    // item at 900 stops at 600.
    gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    o = {std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
    setContentOffset(o, animated);
}

}  // namespace ui
