/*
 * Shows a scrolling list of sections and rows while placing cells only for the rows on screen.
 * Counts and heights from the data source and delegate fill a cache of vertical positions; layout
 * uses it to find the rows at the current scroll offset, returns cells that left to a pool and
 * asks the data source for the missing ones. Visible cells, the selection and the row showing its
 * delete button are all keyed by index path, so they hold good only for the current data, and
 * reloadData clears them.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/base/Log.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableUpdate.h"
#include "platform/ui/TableViewCell.h"

namespace ui {
namespace {

// A section header made from the data source's title.
std::shared_ptr<View> titleHeader(const std::string& title, bool grouped) {
    auto view = std::make_shared<View>();
    auto label = std::make_shared<Label>();
    label->setText(title);
    label->setFont(gfx::Font::systemFont(grouped ? 14 : 15));
    label->setTextColor(grouped ? gfx::Color::fromRGB(109, 109, 114) : gfx::Color::black());
    // The label has no frame yet; placeHeaderLabel finds it by this tag and sizes it on each
    // layout.
    label->setTag(1);
    if (!grouped) view->setBackgroundColor(gfx::Color::fromRGB(247, 247, 247));
    view->addSubview(label);
    return view;
}

void placeHeaderLabel(View& header, bool grouped, bool footer) {
    // Views supplied by the delegate come through here too, and one without a view tagged 1 inside
    // is left as it is. The second test stops a header that itself bears tag 1 from being placed
    // as its own label.
    if (View* label = header.viewWithTag(1); label && label != &header) {
        gfx::Rect b = header.bounds();
        double h = grouped ? 20 : b.size.height;
        // In a grouped header 38 high the label starts at 38 - 20 - 6 = 12, near the rows below
        // it. A grouped footer's label starts at 6, near the rows above, and a plain one fills the
        // height.
        double y = grouped && !footer ? b.size.height - h - 6 : (grouped ? 6 : 0);
        label->setFrame({15, y, b.size.width - 30, h});
    }
}

// Lets a row's drag begin only when the table says so.
class RowSwipeGate : public GestureRecognizerDelegate {
public:
    explicit RowSwipeGate(std::function<bool(GestureRecognizer&)> shouldBegin) : shouldBegin_(std::move(shouldBegin)) {}
    bool gestureRecognizerShouldBegin(GestureRecognizer& g) override { return shouldBegin_(g); }

private:
    std::function<bool(GestureRecognizer&)> shouldBegin_;
};

// A release faster than this (points per second) decides by its direction.
constexpr double kSwipeFlickVelocity = 300;

}  // namespace

TableView::TableView(const gfx::Rect& frame, TableViewStyle style)
    : ScrollView(frame), style_(style), separatorColor_(gfx::Color::fromRGB(200, 199, 204)) {
    // Fallback heights for sections where the delegate gives none; computeGeometry has its own
    // fixed values for a titled grouped header and for the first grouped one.
    sectionHeaderHeight_ = style == TableViewStyle::Grouped ? 18 : 22;
    sectionFooterHeight_ = style == TableViewStyle::Grouped ? 18 : 22;
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == TableViewStyle::Grouped ? groupTableViewBackgroundColor() : gfx::Color::white());
}

TableView::~TableView() = default;

gfx::Color TableView::groupTableViewBackgroundColor() { return gfx::Color::fromRGB(239, 239, 244); }

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> ds) {
    dataSource_ = std::move(ds);
    reloadData();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
    tableDelegate_ = d;
    // One object gets both the table's and the scroll view's callbacks. If it is already gone, the
    // scroll view gets an empty pointer.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
    setNeedsReload();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle s) {
    separatorStyle_ = s;
    // Each cell on screen carries its own separator settings, so they are passed on again here.
    // The redraw is for the lines that draw() adds below the last row.
    for (auto& [path, cell] : visible_) configureCell(*cell, path);
    setNeedsDisplay();
}

void TableView::setSeparatorColor(const gfx::Color& c) {
    separatorColor_ = c;
    for (auto& [path, cell] : visible_) configureCell(*cell, path);
}

void TableView::setSeparatorInset(const gfx::EdgeInsets& e) {
    separatorInset_ = e;
    for (auto& [path, cell] : visible_) configureCell(*cell, path);
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(v);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    // The header's height decides where the first section starts, so the position of every row
    // depends on it.
    setNeedsReload();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(v);
    if (tableFooterView_) addSubview(tableFooterView_);
    setNeedsReload();
}

void TableView::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // Index 0 puts it behind everything else; layoutCells counts on that when it inserts cells at
    // index 1.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

// --- cells ---------------------------------------------------------------------------

void TableView::registerCellClass(const std::string& identifier, std::function<std::shared_ptr<TableViewCell>()> make) {
    registered_[identifier] = std::move(make);
}

// Hands out the cell most recently returned for this identifier, reset by prepareForReuse. Null
// means that the pool has none, not that the identifier is unknown; the overload taking a path
// then makes a cell.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto it = reusePool_.find(identifier);
    if (it == reusePool_.end() || it->second.empty()) return nullptr;
    auto cell = std::move(it->second.back());
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier, const IndexPath& path) {
    (void)path;
    if (auto cell = dequeueReusableCell(identifier)) return cell;
    auto it = registered_.find(identifier);
    if (it == registered_.end()) {
        // Never reused, so a class registered for the kind later makes its rows.
        LOG_ERROR("table: no cell class registered for \"" << identifier << "\"");
        return std::make_shared<TableViewCell>(TableViewCellStyle::Default);
    }
    auto cell = it->second();
    // enqueueCell drops cells without an identifier, so a new cell that has none takes the one it
    // was asked for by and can be reused later.
    if (cell && cell->reuseIdentifier().empty()) cell->setReuseIdentifier(identifier);
    return cell;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& path) const {
    // visible_ may be out of date while a layout is pending, so that layout runs first, here and
    // in the similar lookups below. A const call can therefore reach the data source and the
    // delegate. A row that is off screen gives null.
    const_cast<TableView*>(this)->layoutIfNeeded();
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    const_cast<TableView*>(this)->layoutIfNeeded();
    for (const auto& [path, c] : visible_)
        if (c.get() == &cell) return path;
    return std::nullopt;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    const_cast<TableView*>(this)->layoutIfNeeded();
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (const auto& [path, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    const_cast<TableView*>(this)->layoutIfNeeded();
    std::vector<IndexPath> out;
    for (const auto& [path, c] : visible_) out.push_back(path);
    return out;
}

size_t TableView::reusePoolSize(const std::string& identifier) const {
    auto it = reusePool_.find(identifier);
    return it == reusePool_.end() ? 0 : it->second.size();
}

void TableView::enqueueCell(const std::shared_ptr<TableViewCell>& cell, const IndexPath& path) {
    // The delegate hears of it while the cell still has its superview and its table pointer.
    if (auto d = tableDelegate()) d->didEndDisplayingCell(*this, *cell, path);
    cell->removeFromSuperview();
    // With no table set, the cell's swipe handlers do nothing while it waits in the pool.
    cell->tableView_ = nullptr;
    // A cell without an identifier could not be found again, so the table does not keep it.
    if (!cell->reuseIdentifier().empty()) reusePool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::configureCell(TableViewCell& cell, const IndexPath& path) {
    bool lastInGroupedSection =
        style_ == TableViewStyle::Grouped && path.row + 1 == numberOfRowsInSection(path.section);
    bool show = separatorStyle_ != TableViewCellSeparatorStyle::None;
    gfx::EdgeInsets inset = separatorInset_;
    // The line under the last row of a grouped section starts at the left edge, not at the inset.
    if (lastInGroupedSection) inset.left = 0;
    cell.setSeparator(show, inset, separatorColor_);
    const bool deletable = canDeleteRow(path);
    if (deletable) installRowSwipe(cell);
    // A recogniser stays with its cell for good, so a cell reused for a row that cannot be deleted
    // has it switched off.
    if (cell.swipe_) cell.swipe_->setEnabled(deletable);
    // Set in both cases: a reused cell must not stay slid aside for another row, and the row
    // showing its button must open again when it gets a new cell.
    cell.setEditingOffset(swipedRow_ == path ? -kDeleteButtonWidth : 0);
}

// --- row editing ---------------------------------------------------------------------------

bool TableView::canDeleteRow(const IndexPath& path) const {
    auto ds = dataSource();
    // The range check comes first so that the data source is not asked about a row it does not
    // have, for instance through a path kept from older data.
    if (!ds || path.section < 0 || path.row < 0 || path.section >= numberOfSections() ||
        path.row >= numberOfRowsInSection(path.section))
        return false;
    auto* self = const_cast<TableView*>(this);
    if (!ds->canEditRowAtIndexPath(*self, path)) return false;
    auto d = tableDelegate();
    // Without a delegate an editable row counts as deletable; with one, its editing style must be
    // Delete.
    return !d || d->editingStyleForRowAtIndexPath(*self, path) == TableViewCellEditingStyle::Delete;
}

void TableView::installRowSwipe(TableViewCell& cell) {
    // Cells are configured many times over their life, and this keeps each of them to one
    // recogniser.
    if (cell.swipe_) return;
    // The recogniser and its gate live in the cell: a plain pointer back is safe, and
    // the table is whichever shows the cell when the finger moves.
    TableViewCell* raw = &cell;
    cell.swipeGate_ = std::make_shared<RowSwipeGate>([raw](GestureRecognizer& g) {
        return raw->tableView_ && raw->tableView_->rowSwipeShouldBegin(*raw, static_cast<PanGestureRecognizer&>(g));
    });
    cell.swipe_ = std::make_shared<PanGestureRecognizer>();
    cell.swipe_->setMaximumNumberOfTouches(1);
    cell.swipe_->setDelegate(cell.swipeGate_);
    cell.swipe_->addTarget([raw](GestureRecognizer& g) {
        if (raw->tableView_) raw->tableView_->rowSwiped(*raw, static_cast<PanGestureRecognizer&>(g));
    });
    cell.addGestureRecognizer(cell.swipe_);
}

// A drag mostly sideways: to the left on any deletable row, either way on the row
// already showing its button. Anything else is left to the table's scrolling.
bool TableView::rowSwipeShouldBegin(TableViewCell& cell, PanGestureRecognizer& pan) {
    if (editing_) return false;
    auto path = indexPathForCell(cell);
    if (!path || !canDeleteRow(*path)) return false;
    const gfx::Point t = pan.translationInView(nullptr);
    // A move of (-12, 5) can begin a swipe, while (-5, 12) or an even (-8, 8) cannot. A move of
    // (12, 5) begins one only on the row that is already open.
    if (std::fabs(t.x) <= std::fabs(t.y)) return false;
    return t.x < 0 || swipedRow_ == *path;
}

void TableView::rowSwiped(TableViewCell& cell, PanGestureRecognizer& pan) {
    using State = GestureRecognizer::State;
    auto path = indexPathForCell(cell);
    if (!path) return;
    switch (pan.state()) {
        case State::Began:
            // At most one row shows its button, so a drag on another row closes the open one
            // first.
            if (swipedRow_ && !(*swipedRow_ == *path)) hideDeleteButton();
            // Measuring from the present offset lets an open row follow the finger from where it
            // is instead of jumping shut. The fall-through then applies the movement made so far.
            swipeStartOffset_ = cell.editingOffset();
            [[fallthrough]];
        case State::Changed: {
            const double x = swipeStartOffset_ + pan.translationInView(nullptr).x;
            // The row can neither move right of its resting place nor slide further than the
            // button is wide.
            cell.setEditingOffset(std::clamp(x, -kDeleteButtonWidth, 0.0));
            break;
        }
        case State::Ended: {
            const double v = pan.velocityInView(nullptr).x;
            // Speed wins over position: at -400 the row opens and at 400 it closes, wherever it
            // is. At 300 or slower, either way, it opens only if more than half of the button's
            // width is uncovered.
            const bool open = v < -kSwipeFlickVelocity  ? true
                              : v > kSwipeFlickVelocity ? false
                                                        : cell.editingOffset() < -kDeleteButtonWidth / 2;
            if (open) {
                showDeleteButton(*path);
            } else {
                if (swipedRow_ == *path) swipedRow_.reset();
                cell.setEditingOffset(0);
            }
            break;
        }
        case State::Cancelled:
        case State::Failed:
            // Puts the row back as it was before the drag, open or closed, since swipedRow_
            // changes only when a drag ends.
            cell.setEditingOffset(swipedRow_ == *path ? -kDeleteButtonWidth : 0);
            break;
        default:
            break;
    }
}

void TableView::showDeleteButton(const IndexPath& path) {
    if (swipedRow_ && !(*swipedRow_ == path)) hideDeleteButton();
    // Recorded even if the row is off screen; configureCell then slides its cell aside when it
    // appears.
    swipedRow_ = path;
    if (auto it = visible_.find(path); it != visible_.end()) it->second->setEditingOffset(-kDeleteButtonWidth);
}

void TableView::hideDeleteButton() {
    if (!swipedRow_) return;
    // Copied because the reset on the next line destroys the stored path.
    const IndexPath path = *swipedRow_;
    swipedRow_.reset();
    if (auto it = visible_.find(path); it != visible_.end()) it->second->setEditingOffset(0);
}

// Returns true once the deletion has been put to the data source, whether or not the row is really
// gone afterwards.
bool TableView::commitDeleteOfRow(const IndexPath& path) {
    if (!canDeleteRow(path)) return false;
    // Done before the data source is called, because afterwards the same path may stand for a
    // different row.
    hideDeleteButton();
    // The data source usually deletes the row, which may give this cell back.
    auto keep = weak_from_this().lock();
    // If a shared pointer owns the table, keep holds it alive until this call returns, even if the
    // data source lets go of it.
    if (auto ds = dataSource()) ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, path);
    return true;
}

bool TableView::deleteSelectedRow() {
    // The row showing its button goes before the selection. With neither, or with a row that
    // cannot be deleted, the result is false.
    const std::optional<IndexPath> path = swipedRow_ ? swipedRow_ : indexPathForSelectedRow();
    return path && commitDeleteOfRow(*path);
}

// --- data --------------------------------------------------------------------------------

void TableView::reloadData() {
    swipedRow_.reset();  // its cell goes back to the pool, which puts its content back
    for (auto& [path, cell] : visible_) enqueueCell(cell, path);
    visible_.clear();
    // layoutCells asks for a header or footer only when it holds none for that section, so the old
    // ones must go for new titles to show.
    for (auto& [s, v] : headerViews_) v->removeFromSuperview();
    for (auto& [s, v] : footerViews_) v->removeFromSuperview();
    headerViews_.clear();
    footerViews_.clear();
    // The old paths may stand for other rows in the new data, so no selection outlives a reload.
    selected_.clear();
    setNeedsReload();
}

long TableView::numberOfSections() const {
    ensureGeometry();
    return static_cast<long>(sections_.size());
}

long TableView::numberOfRowsInSection(long section) const {
    ensureGeometry();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return 0;
    // rowTops has one entry more than there are rows, the last being the bottom of the last row.
    // Three rows of 44 starting at 20 give 20, 64, 108 and 152, so 4 - 1 = 3.
    return static_cast<long>(sections_[section].rowTops.size()) - 1;
}

std::vector<long> TableView::currentCounts() const {
    std::vector<long> counts;
    for (long s = 0; s < numberOfSections(); ++s) counts.push_back(numberOfRowsInSection(s));
    return counts;
}

void TableView::ensureGeometry() const {
    if (!geometryValid_) computeGeometry();
}

std::vector<std::vector<double>> TableView::rowHeights() const {
    ensureGeometry();
    std::vector<std::vector<double>> heights(sections_.size());
    for (size_t s = 0; s < sections_.size(); ++s) {
        const auto& tops = sections_[s].rowTops;
        // computeGeometry adds a closing entry even to an empty section, so the size is at least 1
        // and the subtraction cannot wrap round.
        heights[s].resize(tops.size() - 1);
        // Turns tops back into heights, such as 20, 64, 108 into 44, 44, in the shape
        // computeGeometry accepts as its known heights.
        for (size_t r = 0; r + 1 < tops.size(); ++r) heights[s][r] = tops[r + 1] - tops[r];
    }
    return heights;
}

void TableView::computeGeometry(const std::vector<std::vector<double>>* known) const {
    auto* self = const_cast<TableView*>(this);
    // Set before the data source and delegate are asked, so that a call from them back into the
    // table, such as numberOfSections, does not start this computation again.
    geometryValid_ = true;
    sections_.clear();
    auto ds = dataSource();
    auto d = tableDelegate();
    double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
    // With no data source there are no sections, and the content is just the table's own header
    // and footer.
    if (!ds) {
        contentHeight_ = y + (tableFooterView_ ? tableFooterView_->frame().height() : 0);
        return;
    }
    // A negative count is taken as none, here and for the rows, because it becomes a vector size.
    long count = std::max(0L, ds->numberOfSectionsInTableView(*self));
    sections_.resize(count);
    bool grouped = style_ == TableViewStyle::Grouped;
    for (long s = 0; s < count; ++s) {
        SectionGeometry& g = sections_[s];
        g.top = y;
        std::optional<double> header = d ? d->heightForHeaderInSection(*self, s) : std::nullopt;
        if (!header) {
            bool titled = ds->titleForHeaderInSection(*self, s).has_value();
            // The view is fetched only to see whether there is one and is not kept; layoutCells
            // asks again when the header comes on screen.
            bool viewed = d && d->viewForHeaderInSection(*self, s) != nullptr;
            // A grouped section gets space even without a title: 38 with one, 35 for an untitled
            // first section, otherwise the default height. A plain one gets space only if there is
            // a title or a view to show.
            if (grouped)
                header = titled ? 38.0 : (s == 0 ? 35.0 : sectionHeaderHeight_);
            else
                header = titled || viewed ? sectionHeaderHeight_ : 0.0;
        }
        // Negative heights count as zero, which keeps the tops in rising order for the binary
        // searches further down.
        g.headerHeight = std::max(0.0, *header);
        y += g.headerHeight;
        long rows = std::max(0L, ds->numberOfRowsInSection(*self, s));
        g.rowTops.reserve(rows + 1);
        // Heights known from before the update are kept (NaN: ask); a section whose
        // count is not the one expected is asked whole.
        const std::vector<double>* kept =
            known && s < static_cast<long>(known->size()) && static_cast<long>((*known)[s].size()) == rows
                ? &(*known)[s]
                : nullptr;
        for (long r = 0; r < rows; ++r) {
            g.rowTops.push_back(y);
            // With kept heights of 44, NaN and 60, only the middle row is asked of the delegate.
            if (kept && !std::isnan((*kept)[r])) {
                y += (*kept)[r];
                continue;
            }
            std::optional<double> h = d ? d->heightForRowAtIndexPath(*self, IndexPath{s, r}) : std::nullopt;
            y += std::max(0.0, h.value_or(rowHeight_));
        }
        // The closing entry is added even when there are no rows; the footer's position, the row
        // count and each row's height are all read from it.
        g.rowTops.push_back(y);
        std::optional<double> footer = d ? d->heightForFooterInSection(*self, s) : std::nullopt;
        if (!footer) {
            bool titled = ds->titleForFooterInSection(*self, s).has_value();
            if (grouped)
                footer = sectionFooterHeight_;
            else
                footer = titled ? sectionFooterHeight_ : 0.0;
        }
        g.footerHeight = std::max(0.0, *footer);
        y += g.footerHeight;
    }
    contentHeight_ = y + (tableFooterView_ ? tableFooterView_->frame().height() : 0);
}

// --- geometry ------------------------------------------------------------------------------

gfx::Rect TableView::rectForRowAtIndexPath(const IndexPath& p) const {
    ensureGeometry();
    if (p.section < 0 || p.section >= static_cast<long>(sections_.size())) return {};
    const auto& tops = sections_[p.section].rowTops;
    // The closing entry is not a row: with 4 entries the last valid row is 2. A path out of range
    // gives an empty rect at the origin, which scrollToRowAtIndexPath tests for.
    if (p.row < 0 || p.row + 1 >= static_cast<long>(tops.size())) return {};
    return {0, tops[p.row], bounds().size.width, tops[p.row + 1] - tops[p.row]};
}

gfx::Rect TableView::rectForSection(long s) const {
    ensureGeometry();
    if (s < 0 || s >= static_cast<long>(sections_.size())) return {};
    const auto& g = sections_[s];
    return {0, g.top, bounds().size.width, g.headerHeight + (g.rowTops.back() - g.rowTops.front()) + g.footerHeight};
}

gfx::Rect TableView::rectForHeaderInSection(long s) const {
    ensureGeometry();
    if (s < 0 || s >= static_cast<long>(sections_.size())) return {};
    return {0, sections_[s].top, bounds().size.width, sections_[s].headerHeight};
}

gfx::Rect TableView::rectForFooterInSection(long s) const {
    ensureGeometry();
    if (s < 0 || s >= static_cast<long>(sections_.size())) return {};
    return {0, sections_[s].rowTops.back(), bounds().size.width, sections_[s].footerHeight};
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const gfx::Rect& r) const {
    ensureGeometry();
    std::vector<IndexPath> out;
    for (long s = 0; s < static_cast<long>(sections_.size()); ++s) {
        const auto& tops = sections_[s].rowTops;
        // Passes over sections without rows and those wholly above or below the rect; merely
        // touching its edge does not count.
        if (tops.size() < 2 || tops.back() <= r.minY() || tops.front() >= r.maxY()) continue;
        // First row whose bottom is below the rect's top.
        auto first = std::upper_bound(tops.begin() + 1, tops.end(), r.minY());
        // The iterator stands at a row's bottom and the entry before it is that row's top. With
        // tops 0, 44, 88, 132 and a rect from 50 to 100 it starts at 88, which gives rows 1 and 2.
        for (auto it = first; it != tops.end() && *(it - 1) < r.maxY(); ++it) {
            if (*it == *(it - 1) && *it == r.minY()) continue;
            out.push_back(IndexPath{s, static_cast<long>(it - tops.begin()) - 1});
        }
    }
    return out;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(gfx::Point p) const {
    ensureGeometry();
    if (p.x < 0 || p.x >= bounds().size.width) return std::nullopt;
    for (long s = 0; s < static_cast<long>(sections_.size()); ++s) {
        const auto& tops = sections_[s].rowTops;
        if (tops.size() < 2 || p.y < tops.front() || p.y >= tops.back()) continue;
        // A point on a boundary belongs to the lower row: with tops 0, 44, 88 and y = 44 the
        // search stops at 88, index 2, so the row is 1. Points on headers and footers were ruled
        // out by the check above.
        auto it = std::upper_bound(tops.begin(), tops.end(), p.y);
        return IndexPath{s, static_cast<long>(it - tops.begin()) - 1};
    }
    return std::nullopt;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position, bool animated) {
    gfx::Rect r = rectForRowAtIndexPath(path);
    // An empty rect at 0 is what a path that does not exist gives. Row 0 of section 0 is let
    // through, since a first row of zero height can have the same rect.
    if (r.size.height == 0 && r.origin.y == 0 && !(path.section == 0 && path.row == 0)) return;
    double visibleHeight = bounds().size.height;
    double y = contentOffset().y;
    switch (position) {
        case TableViewScrollPosition::Top:
            y = r.minY() - contentInset().top;
            break;
        case TableViewScrollPosition::Middle:
            // For a row from 440 to 484 in a table 400 high, this gives 462 - 200 = 262.
            y = r.midY() - visibleHeight / 2;
            break;
        case TableViewScrollPosition::Bottom:
            y = r.maxY() - visibleHeight + contentInset().bottom;
            break;
        case TableViewScrollPosition::None:
            scrollRectToVisible(r, animated);
            return;
    }
    ensureGeometry();
    // The size is brought up to date before the clamp below asks the scroll view for its offset
    // limits.
    setContentSize({bounds().size.width, contentHeight_});
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

std::shared_ptr<View> TableView::headerViewForSection(long section) const {
    const_cast<TableView*>(this)->layoutIfNeeded();
    auto it = headerViews_.find(section);
    return it == headerViews_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(long section) const {
    const_cast<TableView*>(this)->layoutIfNeeded();
    auto it = footerViews_.find(section);
    return it == footerViews_.end() ? nullptr : it->second;
}

// --- layout ---------------------------------------------------------------------------------

void TableView::contentOffsetDidChange() {
    // Only a drag by the user puts the button away; scrolling from code leaves it open.
    if (swipedRow_ && isDragging()) hideDeleteButton();
    // Setting the content size inside layoutSubviews may move the offset, and layoutSubviews lays
    // out the cells itself afterwards. Without valid geometry the work is left to the next layout.
    if (!inLayout_ && geometryValid_) layoutCells();
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    inLayout_ = true;
    bool recompute = !geometryValid_;
    ensureGeometry();
    // Needed only after a recomputation, since contentHeight_ changes nowhere else.
    if (recompute) setContentSize({bounds().size.width, contentHeight_});
    inLayout_ = false;
    layoutTableViews();
    layoutCells();
}

void TableView::layoutTableViews() {
    double w = bounds().size.width;
    // Placed at the content offset, so that it fills the visible part instead of lying at the top
    // of the content.
    if (backgroundView_) backgroundView_->setFrame({contentOffset(), bounds().size});
    if (tableHeaderView_) {
        gfx::Rect f = tableHeaderView_->frame();
        tableHeaderView_->setFrame({0, 0, w, f.height()});
    }
    if (tableFooterView_) {
        gfx::Rect f = tableFooterView_->frame();
        // contentHeight_ already includes the footer, so taking its height off gives its top.
        tableFooterView_->setFrame({0, contentHeight_ - f.height(), w, f.height()});
    }
}

void TableView::layoutCells() {
    ensureGeometry();
    auto ds = dataSource();
    auto d = tableDelegate();
    gfx::Rect visibleRect{0, contentOffset().y, bounds().size.width, bounds().size.height};
    // Without a data source nothing is wanted, so all cells go back to the pool and the loop that
    // calls ds has nothing to run through.
    std::vector<IndexPath> wanted = ds ? indexPathsForRowsInRect(visibleRect) : std::vector<IndexPath>{};
    std::set<IndexPath> wantedSet(wanted.begin(), wanted.end());

    // Cells that left the screen go back to the pool before new ones are asked for,
    // so a scroll by one row reuses the cell that just left.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!wantedSet.count(it->first)) {
            // Cell and path are copied because erase destroys the entry. The entry goes first, so
            // the delegate called from enqueueCell no longer finds the cell among the visible
            // ones.
            auto cell = it->second;
            auto path = it->first;
            it = visible_.erase(it);
            enqueueCell(cell, path);
        } else {
            ++it;
        }
    }
    for (const IndexPath& path : wanted) {
        gfx::Rect frame = rectForRowAtIndexPath(path);
        auto it = visible_.find(path);
        if (it != visible_.end()) {
            // A cell already on screen is only moved; its content is not asked for again.
            it->second->setFrame(frame);
            continue;
        }
        auto cell = ds->cellForRowAtIndexPath(*this, path);
        if (!cell) {
            LOG_ERROR("table: the data source gave no cell for row " << path.row << " of section " << path.section);
            // The empty identifier keeps this blank cell from entering the pool.
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
        }
        // Set before the cell is used, because its swipe handlers reach the table through this
        // pointer.
        cell->tableView_ = this;
        cell->setFrame(frame);
        configureCell(*cell, path);
        // The selection is kept by path in the table, so a row that scrolls back in, or was
        // selected while off screen, gets its look here.
        cell->setSelected(selected_.count(path) > 0, false);
        // Cells stay below the section headers and the table's own header and footer.
        size_t index = backgroundView_ ? 1 : 0;
        insertSubview(cell, index);
        visible_[path] = cell;
        // Laid out first, so that the delegate is given a cell with its subviews in place.
        cell->layoutIfNeeded();
        if (d) d->willDisplayCell(*this, *cell, path);
    }

    // Section headers and footers of the sections on screen.
    bool plain = style_ == TableViewStyle::Plain;
    for (long s = 0; s < static_cast<long>(sections_.size()); ++s) {
        for (int kind = 0; kind < 2; ++kind) {
            bool footer = kind == 1;
            auto& views = footer ? footerViews_ : headerViews_;
            gfx::Rect r = footer ? rectForFooterInSection(s) : rectForHeaderInSection(s);
            gfx::Rect shown = r;
            if (plain && !footer && r.height() > 0) {
                // Plain headers stay pinned to the top while their section is on screen.
                gfx::Rect section = rectForSection(s);
                double top = contentOffset().y + contentInset().top;
                // For a section from 100 to 400 with a header 22 high, the header sits at 100
                // until the top passes it, at 250 when the top is 250, and stops at 378, where the
                // section's end pushes it away. The inner max keeps the range in order, as clamp
                // requires.
                double y = std::clamp(top, r.minY(), std::max(r.minY(), section.maxY() - r.height()));
                shown.origin.y = y;
            }
            // Tests the pinned position, not the original one, or a header would vanish once its
            // own place had scrolled off.
            bool onScreen = r.height() > 0 && shown.intersects(visibleRect);
            auto it = views.find(s);
            if (!onScreen) {
                if (it != views.end()) {
                    it->second->removeFromSuperview();
                    views.erase(it);
                }
                continue;
            }
            if (it == views.end()) {
                std::shared_ptr<View> v =
                    d ? (footer ? d->viewForFooterInSection(*this, s) : d->viewForHeaderInSection(*this, s)) : nullptr;
                if (!v && ds) {
                    auto title = footer ? ds->titleForFooterInSection(*this, s) : ds->titleForHeaderInSection(*this, s);
                    if (title) v = titleHeader(*title, !plain);
                }
                // A section may have header space but nothing to put there, such as an untitled
                // grouped one. The space stays empty, and the question is put again at the next
                // layout.
                if (!v) continue;
                it = views.emplace(s, v).first;
                addSubview(v);
            } else {
                bringSubviewToFront(it->second.get());
            }
            it->second->setFrame(shown);
            placeHeaderLabel(*it->second, !plain, footer);
        }
    }
    // Brought forward last, so pinned section headers pass beneath the table's own header and
    // footer.
    if (tableHeaderView_) bringSubviewToFront(tableHeaderView_.get());
    if (tableFooterView_) bringSubviewToFront(tableFooterView_.get());
}

void TableView::draw(cairo_t* cr, const gfx::Rect& rect) {
    ScrollView::draw(cr, rect);
    // The plain style lines the empty space below the last row like rows of the
    // default height, unless a footer view ends the table.
    if (style_ != TableViewStyle::Plain || separatorStyle_ == TableViewCellSeparatorStyle::None || tableFooterView_)
        return;
    ensureGeometry();
    if (sections_.empty()) return;
    double y = sections_.back().rowTops.back() + sections_.back().footerHeight;
    double bottom = contentOffset().y + bounds().size.height;
    // A step of zero would keep the loop below from ever reaching the bottom.
    double step = rowHeight_ > 0 ? rowHeight_ : kDefaultRowHeight;
    cairo_save(cr);
    separatorColor_.setSource(cr);
    cairo_set_line_width(cr, 0.5);
    bool hasRows = sections_.back().rowTops.size() > 1;
    for (double line = hasRows ? y + step : y + step; line < bottom; line += step) {
        if (line < contentOffset().y) continue;
        // A stroke 0.5 wide centred 0.25 above the position fills exactly the half point that ends
        // there.
        cairo_move_to(cr, separatorInset_.left, line - 0.25);
        cairo_line_to(cr, bounds().size.width - separatorInset_.right, line - 0.25);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// --- selection ---------------------------------------------------------------------------------

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // With several rows selected this is the first in index path order, not the one selected
    // first.
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

void TableView::selectRowAtIndexPath(const IndexPath& path, bool animated, TableViewScrollPosition position) {
    // Selecting from code sends no will-select or did-select calls; userSelectRow sends those
    // around this method.
    if (!allowsSelection_ || path.section < 0 || path.row < 0 || path.section >= numberOfSections() ||
        path.row >= numberOfRowsInSection(path.section))
        return;
    if (!allowsMultipleSelection_) {
        // Loops over a copy, because each deselection erases from selected_.
        for (const IndexPath& other : std::vector<IndexPath>(selected_.begin(), selected_.end()))
            if (!(other == path)) deselectRowAtIndexPath(other, animated);
    }
    selected_.insert(path);
    if (auto it = visible_.find(path); it != visible_.end()) it->second->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(path, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& path, bool animated) {
    selected_.erase(path);
    if (auto it = visible_.find(path); it != visible_.end()) it->second->setSelected(false, animated);
}

void TableView::userSelectRow(const IndexPath& requested) {
    // A tap while a delete button shows only puts it away.
    if (swipedRow_) {
        hideDeleteButton();
        return;
    }
    if (!allowsSelection_ || editing_) return;
    auto d = tableDelegate();
    std::optional<IndexPath> path = requested;
    // With multiple selection, a tap on a selected row deselects it.
    if (allowsMultipleSelection_ && selected_.count(requested)) {
        // The delegate may return another path to act on instead, or nothing to refuse.
        if (d) path = d->willDeselectRowAtIndexPath(*this, requested);
        if (!path) return;
        deselectRowAtIndexPath(*path, false);
        if (d) d->didDeselectRowAtIndexPath(*this, *path);
        return;
    }
    // The delegate can redirect the tap to another row here, so the code below uses its answer and
    // not the row tapped.
    if (d) path = d->willSelectRowAtIndexPath(*this, requested);
    if (!path) return;
    if (!allowsMultipleSelection_) {
        for (const IndexPath& other : std::vector<IndexPath>(selected_.begin(), selected_.end())) {
            if (other == *path) continue;
            std::optional<IndexPath> deselect = d ? d->willDeselectRowAtIndexPath(*this, other) : other;
            if (!deselect) continue;
            deselectRowAtIndexPath(*deselect, false);
            if (d) d->didDeselectRowAtIndexPath(*this, *deselect);
        }
    }
    selectRowAtIndexPath(*path, false, TableViewScrollPosition::None);
    // Sent last, so the delegate already sees the new selection in the table.
    if (d) d->didSelectRowAtIndexPath(*this, *path);
}

void TableView::setEditing(bool editing, bool animated) {
    (void)animated;
    // An open delete button does not carry over into or out of editing; while editing is on,
    // rowSwipeShouldBegin refuses new swipes.
    hideDeleteButton();
    editing_ = editing;
    for (auto& [path, cell] : visible_) cell->setEditing(editing, animated);
}

}  // namespace ui
