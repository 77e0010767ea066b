// A table's batch updates: rows and sections inserted, deleted, moved and reloaded
// between beginUpdates and endUpdates, and the geometry carried across them.
#include <algorithm>

#include "platform/base/Log.h"
#include "platform/ui/TableUpdate.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace ui {

// --- updates ---------------------------------------------------------------------------------------

namespace {

// Maps indices across one change: `removed` are old indices that go, `added` new
// indices that come. Old index -> new index, or -1 when removed.
std::vector<long> indexMap(long oldCount, const std::set<long>& removed, const std::set<long>& added) {
    // With 4 old indices, removed {1} and added {0}, the result is 1, -1, 2, 3: the newcomer takes
    // 0, old 0 moves to 1, old 1 goes, and the last two keep their places.
    std::vector<long> map(std::max(0L, oldCount), -1);
    auto gone = removed.begin();
    auto come = added.begin();
    long n = 0;
    for (long old = 0; old < oldCount; ++old) {
        while (gone != removed.end() && *gone < old) ++gone;
        // A removed index keeps its -1 and uses up no new index, so the ones after it close the
        // gap.
        if (gone != removed.end() && *gone == old) continue;
        while (come != added.end() && *come < n) ++come;
        while (come != added.end() && *come == n) ++come, ++n;
        // n has just stepped past the added indices that lie here, so it is the first new index
        // free for a kept one.
        map[old] = n++;
    }
    return map;
}

}  // namespace

// Patches the row positions in place, for an update that leaves the sections themselves alone. The
// delegate is asked for the heights of the new rows and no others. The checks come before the
// first change, so a false return leaves the geometry as it was.
bool TableView::updateRowGeometry(const std::vector<std::set<long>>& removed, const std::vector<std::set<long>>& added,
                                  const std::vector<long>& expected) {
    auto ds = dataSource();
    auto d = tableDelegate();
    if (!ds || std::max(0L, ds->numberOfSectionsInTableView(*this)) != static_cast<long>(sections_.size()))
        return false;
    // The data source must already report the new counts. The largest added index has to be below
    // the count, or the height insertions further down would go past the end of the vector.
    for (long s = 0; s < static_cast<long>(sections_.size()); ++s) {
        const long count = std::max(0L, ds->numberOfRowsInSection(*this, s));
        if (count != expected[s] || (!added[s].empty() && *added[s].rbegin() >= count)) return false;
    }
    double shift = 0;  // how far the sections below the ones changed move
    for (long s = 0; s < static_cast<long>(sections_.size()); ++s) {
        SectionGeometry& g = sections_[s];
        if (shift != 0) {
            // Adding two rows of 44 to section 0 moves the later sections down by 88. The shift is
            // applied before this section's own changes, which then work from its final top.
            g.top += shift;
            for (double& top : g.rowTops) top += shift;
        }
        if (removed[s].empty() && added[s].empty()) continue;
        if (removed[s].size() == 1 && added[s].size() == 1) {
            // One row out and one in (a move, as a list's row going to the top): only
            // the rows between the two places shift, by the new row's height.
            auto& tops = g.rowTops;
            // rowTops has one entry more than there are rows, the last being the end of the last
            // row; so tops[from + 1] - tops[from] is the height of the row that leaves.
            const long from = *removed[s].begin(), to = *added[s].begin();
            std::optional<double> asked = d ? d->heightForRowAtIndexPath(*this, IndexPath{s, to}) : std::nullopt;
            const double h = std::max(0.0, asked.value_or(rowHeight_)), old = tops[from + 1] - tops[from];
            if (to <= from) {
                // Runs downwards because each entry is made from its left neighbour's old value.
                // With tops 0, 10, 20, 30, 40 and row 2 going to 0 at height 15, they become 0,
                // 15, 25, 35, 40, and the loop below makes the last one 45.
                for (long k = from + 1; k > to; --k) tops[k] = tops[k - 1] + h;
            } else {
                // Runs upwards because each entry needs its right neighbour's old value: the rows
                // in between move up by the height that left, and the new row follows them.
                for (long k = from + 1; k <= to; ++k) tops[k] = tops[k + 1] - old;
                tops[to + 1] = tops[to] + h;
            }
            // The entries past both places move only by the difference in height; for a row that
            // keeps its height they are already right.
            if (h != old)
                for (size_t k = static_cast<size_t>(std::max(from, to)) + 2; k < tops.size(); ++k) tops[k] += h - old;
            shift += h - old;
            continue;
        }
        // The general case goes through plain heights, where taking rows out and putting them in
        // is simple, and rebuilds the positions afterwards.
        std::vector<double> heights(g.rowTops.size() - 1);
        for (size_t r = 0; r < heights.size(); ++r) heights[r] = g.rowTops[r + 1] - g.rowTops[r];
        // Erased from the highest index down, so the old indices still to come stay valid: for {1,
        // 3}, row 3 goes first and row 1 is still at 1.
        for (auto it = removed[s].rbegin(); it != removed[s].rend(); ++it) heights.erase(heights.begin() + *it);
        // Added in ascending order after the removals, so each row lands at its final index. A
        // missing height falls back to the table's row height, and a negative one counts as 0.
        for (long r : added[s]) {
            std::optional<double> h = d ? d->heightForRowAtIndexPath(*this, IndexPath{s, r}) : std::nullopt;
            heights.insert(heights.begin() + r, std::max(0.0, h.value_or(rowHeight_)));
        }
        // The old end is read before the resize can drop it; the difference from the new end is
        // what the later sections move by.
        const double end = g.rowTops.back();
        g.rowTops.resize(heights.size() + 1);
        double y = g.rowTops.front();
        for (size_t r = 0; r < heights.size(); ++r) {
            g.rowTops[r] = y;
            y += heights[r];
        }
        g.rowTops.back() = y;
        shift += y - end;
    }
    // By now the shift is the sum of the changes of height in the sections, so the total follows
    // without measuring anything again.
    contentHeight_ += shift;
    return true;
}

// Handles updates that insert or delete sections by computing the geometry anew, while handing
// over the heights that are already known. The counts are checked after the geometry has been
// replaced, so after a false return it must be rebuilt; endUpdates does that with reloadData.
bool TableView::updateGeometry(const std::vector<long>& sectionMap, const std::vector<std::set<long>>& removed,
                               const std::vector<std::set<long>>& added, const std::vector<long>& expected,
                               const std::function<long(long, long)>& mapRow) {
    std::vector<std::vector<double>> known(expected.size());
    // Taken first, since computeGeometry replaces the positions these heights come from.
    const std::vector<std::vector<double>> heights = rowHeights();
    for (long s = 0; s < static_cast<long>(sectionMap.size()); ++s) {
        const long ns = sectionMap[s];
        if (ns < 0) continue;
        // NaN marks a row with no height carried over. A newly inserted section has no old section
        // mapping to it, so its list stays empty.
        known[ns].assign(static_cast<size_t>(expected[ns]), std::nan(""));
        for (long r = 0; r < static_cast<long>(heights[s].size()); ++r) {
            // A moved row is marked as removed as well, so its height is not carried to its new
            // place.
            if (removed[s].count(r)) continue;
            const long n = mapRow(s, r);
            // The bound protects the list when the announced changes do not add up.
            if (n >= 0 && n < expected[ns]) known[ns][n] = heights[s][r];
        }
    }
    computeGeometry(&known);
    std::vector<long> counts = currentCounts();
    if (counts.size() != expected.size()) return false;
    for (size_t s = 0; s < counts.size(); ++s) {
        // An expected count of -1 belongs to a new section, whose rows were not announced, so
        // whatever the data source says is accepted.
        if (expected[s] >= 0 && expected[s] != counts[s]) return false;
        if (!added[s].empty() && *added[s].rbegin() >= counts[s]) return false;
    }
    return true;
}

// Calls may nest: the outermost one starts a fresh record and the inner ones add to it. Each needs
// its own endUpdates, because the changes are applied when the depth is back at 0.
void TableView::beginUpdates() {
    if (updateDepth_++ == 0) pending_ = std::make_unique<TableUpdate>();
}

namespace {

// Where an update takes the sections and rows: old section -> new (or -1), each old
// section's rows that go and each new section's rows that come, and each new
// section's row count (-1: a new section, any count).
struct UpdatePlan {
    std::vector<long> sectionMap;
    long newSections = 0;
    // Starts at -1, becomes the old count less the removed rows for a section that stays, and then
    // grows by one per announced insertion or move into it. For 5 rows with two deleted and one
    // inserted that is 3, then 4.
    std::vector<long> expected;
    std::vector<std::set<long>> removedRows, addedRows;

    // A kept row's new index: its place among the kept rows, past the new rows before it.
    long mapRow(long s, long r) const {
        // With rows {1} gone and {0, 3} new, old row 3 first drops to 2, then rises to 3 for the
        // new row 0 and to 4 for the new row 3. Both loops rely on the sets being in ascending
        // order. The row itself must not be a removed one, and its section must be one that stays.
        long n = r;
        for (long gone : removedRows[s]) {
            if (gone >= r) break;
            --n;
        }
        for (long come : addedRows[sectionMap[s]]) {
            if (come > n) break;
            ++n;
        }
        return n;
    }
};

bool rowExists(const IndexPath& p, const std::vector<long>& counts) {
    return p.section >= 0 && p.section < static_cast<long>(counts.size()) && p.row >= 0 && p.row < counts[p.section];
}

// The update's deletions checked against the old shape and marked; what is wrong, or
// nothing.
std::optional<std::string> planRemovals(const TableUpdate& update, const std::vector<long>& oldCounts,
                                        UpdatePlan& plan) {
    const long oldSections = static_cast<long>(oldCounts.size());
    // Indexed by old section, unlike addedRows, which is indexed by new section.
    plan.removedRows.assign(oldCounts.size(), {});
    for (const auto& p : update.deletedRows) {
        if (!rowExists(p, oldCounts))
            return "deleting row " + std::to_string(p.row) + " of section " + std::to_string(p.section) +
                   ", which does not exist";
        plan.removedRows[p.section].insert(p.row);
    }
    for (const auto& [from, to] : update.movedRows) {
        if (!rowExists(from, oldCounts))
            return "moving row " + std::to_string(from.row) + " of section " + std::to_string(from.section) +
                   ", which does not exist";
        // A move is planned as a removal here and an addition later; the pairing of the two places
        // is restored in endUpdates, so the cell on screen can follow its row.
        plan.removedRows[from.section].insert(from.row);
    }
    // Runs after both loops, when the sets are complete. Taking the size of the set means that a
    // row both deleted and moved is subtracted once.
    for (long s = 0; s < oldSections; ++s)
        if (plan.sectionMap[s] >= 0)
            plan.expected[plan.sectionMap[s]] = oldCounts[s] - static_cast<long>(plan.removedRows[s].size());
    return std::nullopt;
}

// The update's insertions checked against the new shape and marked.
std::optional<std::string> planAdditions(const TableUpdate& update, UpdatePlan& plan) {
    auto addRow = [&plan](const IndexPath& p) {
        if (p.section < 0 || p.section >= plan.newSections) return false;
        plan.addedRows[p.section].insert(p.row);
        // In a new section the count stays at -1, because its rows are not limited to the
        // announced ones.
        if (plan.expected[p.section] >= 0) ++plan.expected[p.section];
        return true;
    };
    for (const auto& p : update.insertedRows)
        if (!addRow(p))
            return "inserting into section " + std::to_string(p.section) + ", which does not exist after the update";
    for (const auto& [from, to] : update.movedRows)
        if (!addRow(to))
            return "moving into section " + std::to_string(to.section) + ", which does not exist after the update";
    return std::nullopt;
}

// Validates the update's indices against the old and new shapes and plans it.
std::optional<std::string> planUpdate(const TableUpdate& update, const std::vector<long>& oldCounts, UpdatePlan& plan) {
    const long oldSections = static_cast<long>(oldCounts.size());
    // Checked first, because indexMap and the section count below rely on the deleted indices
    // being real ones.
    for (long s : update.deletedSections)
        if (s < 0 || s >= oldSections)
            return "deleting section " + std::to_string(s) + " of " + std::to_string(oldSections);
    // Deletions name old indices and insertions name new ones, as in the row changes. From 3
    // sections, deleting 0 and inserting 2 gives the map -1, 0, 1 and again 3 sections.
    plan.sectionMap = indexMap(oldSections, update.deletedSections, update.insertedSections);
    plan.newSections = oldSections - static_cast<long>(update.deletedSections.size()) +
                       static_cast<long>(update.insertedSections.size());
    plan.expected.assign(static_cast<size_t>(std::max(0L, plan.newSections)), -1);
    plan.addedRows.assign(static_cast<size_t>(std::max(0L, plan.newSections)), {});
    // Removals must come first: they set the expected counts that the additions then raise.
    if (auto error = planRemovals(update, oldCounts, plan)) return error;
    return planAdditions(update, plan);
}

}  // namespace

bool TableView::countsUnchanged(const std::vector<long>& oldCounts) {
    auto ds = dataSource();
    // Without a data source the table counts as having no sections. The loop stops at the first
    // difference, and asks for no rows at all if the number of sections already differs.
    const long sections = ds ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0;
    bool same = sections == static_cast<long>(oldCounts.size());
    for (long s = 0; same && s < sections; ++s)
        same = std::max(0L, ds->numberOfRowsInSection(*this, s)) == oldCounts[s];
    return same;
}

// Applies the collected changes when the outermost update closes. True means they were applied, or
// that there was nothing to do yet; false means they did not fit the data and the table was
// reloaded instead. The data source must have changed its data before this call.
bool TableView::endUpdates() {
    if (updateDepth_ == 0) return true;
    if (--updateDepth_ > 0) return true;
    hideDeleteButton();  // its row may move or go
    // The record is taken over and cleared before the data source and delegate are called, so
    // nothing more is added to it while it is being applied.
    TableUpdate update = std::move(*pending_);
    pending_.reset();
    // These counts come from the table's own geometry and so still describe the shape before the
    // update, while the data source already answers with the new one.
    std::vector<long> oldCounts = currentCounts();
    if (update.empty()) {
        // Nothing announced: nothing moves, as long as the data source agrees.
        if (countsUnchanged(oldCounts)) return true;
        LOG_ERROR("table: the data source's counts changed in an update that announced nothing; reloading");
        reloadData();
        return false;
    }

    UpdatePlan plan;
    if (auto error = planUpdate(update, oldCounts, plan)) {
        LOG_ERROR("table: " << *error);
        reloadData();
        return false;
    }
    auto mapRow = [&plan](long s, long r) { return plan.mapRow(s, r); };
    // With the sections unchanged the positions can be patched in place, which is much less work
    // for a long table than computing them again.
    if (!(update.deletedSections.empty() && update.insertedSections.empty()
              ? updateRowGeometry(plan.removedRows, plan.addedRows, plan.expected)
              : updateGeometry(plan.sectionMap, plan.removedRows, plan.addedRows, plan.expected, mapRow))) {
        LOG_ERROR("table: the data source's counts do not match the inserted and deleted rows; reloading");
        reloadData();
        return false;
    }

    std::map<IndexPath, IndexPath> moved;
    for (const auto& [from, to] : update.movedRows) moved[from] = to;
    carryOver([&](const IndexPath& old) -> std::optional<IndexPath> {
        // Must come before the check for removed rows: a moved row is in that set too, and its
        // cell would go to the reuse pool instead of to its new place.
        if (auto it = moved.find(old); it != moved.end()) return it->second;
        long ns = plan.sectionMap[old.section];
        if (ns < 0 || plan.removedRows[old.section].count(old.row)) return std::nullopt;
        return IndexPath{ns, plan.mapRow(old.section, old.row)};
    });
    return true;
}

// Carries cells and selection over to the new paths, after the geometry has been updated. mapPath
// gives nothing for a row that is gone: its cell is put up for reuse and its selection is dropped.
void TableView::carryOver(const std::function<std::optional<IndexPath>(const IndexPath&)>& mapPath) {
    std::map<IndexPath, std::shared_ptr<TableViewCell>> cells;
    for (auto& [path, cell] : visible_) {
        if (auto p = mapPath(path))
            cells[*p] = cell;
        else
            enqueueCell(cell, path);
    }
    // Filled as a separate map and swapped in at the end, because new paths can equal old ones
    // that have not been visited yet; renaming in place would overwrite them.
    visible_ = std::move(cells);
    std::set<IndexPath> selection;
    for (const auto& path : selected_)
        if (auto p = mapPath(path)) selection.insert(*p);
    selected_ = std::move(selection);
    // Headers and footers are kept by section index, which may now mean another section, so they
    // are dropped instead of being renumbered.
    for (auto& [s, v] : headerViews_) v->removeFromSuperview();
    for (auto& [s, v] : footerViews_) v->removeFromSuperview();
    headerViews_.clear();
    footerViews_.clear();
    // The content size comes before the layout, so that the layout works with the new height.
    setContentSize({bounds().size.width, contentHeight_});
    layoutTableViews();
    for (auto& [path, cell] : visible_) configureCell(*cell, path);
    // The rows that came into sight get their cells at the next layout (or the next
    // look at the cells), so a row reloaded right after it moved is configured once.
    setNeedsLayout();
}

// Inside a caller's beginUpdates the rows just join the open update, and true comes back before
// they are applied. On its own, this is a complete update, and the result says whether it fitted
// the data. The paths are positions after the update.
bool TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    beginUpdates();
    for (const auto& p : paths) (*pending_).insertedRows.insert(p);
    return endUpdates();
}

// The paths are positions before the update, also when rows are inserted in the same one.
bool TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    beginUpdates();
    for (const auto& p : paths) (*pending_).deletedRows.insert(p);
    return endUpdates();
}

bool TableView::insertSections(const std::vector<long>& sections, TableViewRowAnimation) {
    beginUpdates();
    for (long s : sections) (*pending_).insertedSections.insert(s);
    return endUpdates();
}

bool TableView::deleteSections(const std::vector<long>& sections, TableViewRowAnimation) {
    beginUpdates();
    for (long s : sections) (*pending_).deletedSections.insert(s);
    return endUpdates();
}

bool TableView::moveRowAtIndexPath(const IndexPath& from, const IndexPath& to) {
    beginUpdates();
    (*pending_).movedRows.emplace_back(from, to);
    // The source is a position before the update and the target one after it. The selection and
    // the visible cell go along with the row.
    return endUpdates();
}

bool TableView::moveSection(long from, long to) {
    // Moving a section is a delete and an insert (its rows are asked for again).
    beginUpdates();
    pending_->deletedSections.insert(from);
    pending_->insertedSections.insert(to);
    return endUpdates();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    // The reloaded rows are measured again; the others keep their heights, and the
    // geometry is made again only when a height changed.
    ensureGeometry();
    auto d = tableDelegate();
    bool moved = false;
    std::vector<std::pair<IndexPath, double>> heights;  // of the reloaded rows
    for (const auto& p : paths) {
        // Paths that name no existing section or row are skipped. rowTops has one entry more than
        // there are rows, hence the row + 1 in the second check.
        if (p.section < 0 || p.section >= static_cast<long>(sections_.size())) continue;
        const auto& tops = sections_[p.section].rowTops;
        if (p.row < 0 || p.row + 1 >= static_cast<long>(tops.size())) continue;
        std::optional<double> h = d ? d->heightForRowAtIndexPath(*this, p) : std::nullopt;
        const double height = std::max(0.0, h.value_or(rowHeight_));
        // Compared with the present positions, so reloading rows whose height stays the same skips
        // the geometry work entirely.
        moved = moved || height != tops[p.row + 1] - tops[p.row];
        heights.emplace_back(p, height);
    }
    if (moved) {
        // The rows just measured keep those heights: the delegate is not asked twice.
        std::vector<std::vector<double>> known = rowHeights();
        // The new heights go in after the measuring loop, since that loop still compares against
        // the old positions.
        for (const auto& [p, height] : heights) known[p.section][p.row] = height;
        computeGeometry(&known);
    }
    // Each reloaded row that is on screen gives up its cell, which makes the layout at the end
    // fetch one for it again. Rows out of sight have no cell to give up.
    for (const auto& p : paths) {
        auto it = visible_.find(p);
        if (it == visible_.end()) continue;
        auto cell = it->second;
        visible_.erase(it);
        enqueueCell(cell, p);
    }
    setContentSize({bounds().size.width, contentHeight_});
    layoutTableViews();
    // The cells are laid out at once here, whereas carryOver leaves that to the next layout.
    layoutCells();
}

void TableView::reloadSections(const std::vector<long>& sections, TableViewRowAnimation a) {
    std::vector<IndexPath> paths;
    // The paths are copied out first, because reloadRowsAtIndexPaths erases entries from visible_
    // and would upset a loop running over it.
    for (const auto& [p, cell] : visible_)
        if (std::find(sections.begin(), sections.end(), p.section) != sections.end()) paths.push_back(p);
    for (long s : sections) {
        if (auto it = headerViews_.find(s); it != headerViews_.end()) {
            it->second->removeFromSuperview();
            headerViews_.erase(it);
        }
        if (auto it = footerViews_.find(s); it != footerViews_.end()) {
            it->second->removeFromSuperview();
            footerViews_.erase(it);
        }
    }
    // Called even when no row of these sections is visible, because the layout at its end must
    // still follow the removal of the headers and footers.
    reloadRowsAtIndexPaths(paths, a);
}

}  // namespace ui
