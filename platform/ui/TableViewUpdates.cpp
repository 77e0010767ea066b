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
    std::vector<long> map(std::max(0L, oldCount), -1);
    auto gone = removed.begin();
    auto come = added.begin();
    long n = 0;
    for (long old = 0; old < oldCount; ++old) {
        while (gone != removed.end() && *gone < old) ++gone;
        if (gone != removed.end() && *gone == old) continue;
        while (come != added.end() && *come < n) ++come;
        while (come != added.end() && *come == n) ++come, ++n;
        map[old] = n++;
    }
    return map;
}

}  // namespace

bool TableView::updateRowGeometry(const std::vector<std::set<long>>& removed, const std::vector<std::set<long>>& added,
                                  const std::vector<long>& expected) {
    auto ds = dataSource();
    auto d = tableDelegate();
    if (!ds || std::max(0L, ds->numberOfSectionsInTableView(*this)) != static_cast<long>(sections_.size()))
        return false;
    for (long s = 0; s < static_cast<long>(sections_.size()); ++s) {
        const long count = std::max(0L, ds->numberOfRowsInSection(*this, s));
        if (count != expected[s] || (!added[s].empty() && *added[s].rbegin() >= count)) return false;
    }
    double shift = 0;  // how far the sections below the ones changed move
    for (long s = 0; s < static_cast<long>(sections_.size()); ++s) {
        SectionGeometry& g = sections_[s];
        if (shift != 0) {
            g.top += shift;
            for (double& top : g.rowTops) top += shift;
        }
        if (removed[s].empty() && added[s].empty()) continue;
        if (removed[s].size() == 1 && added[s].size() == 1) {
            // One row out and one in (a move, as a list's row going to the top): only
            // the rows between the two places shift, by the new row's height.
            auto& tops = g.rowTops;
            const long from = *removed[s].begin(), to = *added[s].begin();
            std::optional<double> asked = d ? d->heightForRowAtIndexPath(*this, IndexPath{s, to}) : std::nullopt;
            const double h = std::max(0.0, asked.value_or(rowHeight_)), old = tops[from + 1] - tops[from];
            if (to <= from) {
                for (long k = from + 1; k > to; --k) tops[k] = tops[k - 1] + h;
            } else {
                for (long k = from + 1; k <= to; ++k) tops[k] = tops[k + 1] - old;
                tops[to + 1] = tops[to] + h;
            }
            if (h != old)
                for (size_t k = static_cast<size_t>(std::max(from, to)) + 2; k < tops.size(); ++k) tops[k] += h - old;
            shift += h - old;
            continue;
        }
        std::vector<double> heights(g.rowTops.size() - 1);
        for (size_t r = 0; r < heights.size(); ++r) heights[r] = g.rowTops[r + 1] - g.rowTops[r];
        for (auto it = removed[s].rbegin(); it != removed[s].rend(); ++it) heights.erase(heights.begin() + *it);
        for (long r : added[s]) {
            std::optional<double> h = d ? d->heightForRowAtIndexPath(*this, IndexPath{s, r}) : std::nullopt;
            heights.insert(heights.begin() + r, std::max(0.0, h.value_or(rowHeight_)));
        }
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
    contentHeight_ += shift;
    return true;
}

bool TableView::updateGeometry(const std::vector<long>& sectionMap, const std::vector<std::set<long>>& removed,
                               const std::vector<std::set<long>>& added, const std::vector<long>& expected,
                               const std::function<long(long, long)>& mapRow) {
    std::vector<std::vector<double>> known(expected.size());
    const std::vector<std::vector<double>> heights = rowHeights();
    for (long s = 0; s < static_cast<long>(sectionMap.size()); ++s) {
        const long ns = sectionMap[s];
        if (ns < 0) continue;
        known[ns].assign(static_cast<size_t>(expected[ns]), std::nan(""));
        for (long r = 0; r < static_cast<long>(heights[s].size()); ++r) {
            if (removed[s].count(r)) continue;
            const long n = mapRow(s, r);
            if (n >= 0 && n < expected[ns]) known[ns][n] = heights[s][r];
        }
    }
    computeGeometry(&known);
    std::vector<long> counts = currentCounts();
    if (counts.size() != expected.size()) return false;
    for (size_t s = 0; s < counts.size(); ++s) {
        if (expected[s] >= 0 && expected[s] != counts[s]) return false;
        if (!added[s].empty() && *added[s].rbegin() >= counts[s]) return false;
    }
    return true;
}

void TableView::beginUpdates() {
    if (updateDepth_++ == 0) pending_ = std::make_unique<TableUpdate>();
}

bool TableView::endUpdates() {
    if (updateDepth_ == 0) return true;
    if (--updateDepth_ > 0) return true;
    hideDeleteButton();  // its row may move or go
    TableUpdate update = std::move(*pending_);
    pending_.reset();
    std::vector<long> oldCounts = currentCounts();
    long oldSections = static_cast<long>(oldCounts.size());
    if (update.empty()) {
        // Nothing announced: nothing moves, as long as the data source agrees.
        auto ds = dataSource();
        const long sections = ds ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0;
        bool same = sections == oldSections;
        for (long s = 0; same && s < sections; ++s)
            same = std::max(0L, ds->numberOfRowsInSection(*this, s)) == oldCounts[s];
        if (same) return true;
        LOG_ERROR("table: the data source's counts changed in an update that announced nothing; reloading");
        reloadData();
        return false;
    }

    // Validate the indices against the old and new shapes.
    for (long s : update.deletedSections)
        if (s < 0 || s >= oldSections) {
            LOG_ERROR("table: deleting section " << s << " of " << oldSections);
            reloadData();
            return false;
        }
    std::vector<long> sectionMap = indexMap(oldSections, update.deletedSections, update.insertedSections);
    long newSections = oldSections - static_cast<long>(update.deletedSections.size()) +
                       static_cast<long>(update.insertedSections.size());
    std::vector<long> expected(std::max(0L, newSections), -1);  // -1: a new section, any count
    std::vector<std::set<long>> removedRows(oldSections), addedRows(std::max(0L, newSections));
    for (const auto& p : update.deletedRows) {
        if (p.section < 0 || p.section >= oldSections || p.row < 0 || p.row >= oldCounts[p.section]) {
            LOG_ERROR("table: deleting row " << p.row << " of section " << p.section << ", which does not exist");
            reloadData();
            return false;
        }
        removedRows[p.section].insert(p.row);
    }
    for (const auto& [from, to] : update.movedRows) {
        if (from.section < 0 || from.section >= oldSections || from.row < 0 || from.row >= oldCounts[from.section]) {
            LOG_ERROR("table: moving row " << from.row << " of section " << from.section << ", which does not exist");
            reloadData();
            return false;
        }
        removedRows[from.section].insert(from.row);
    }
    for (long s = 0; s < oldSections; ++s)
        if (sectionMap[s] >= 0) expected[sectionMap[s]] = oldCounts[s] - static_cast<long>(removedRows[s].size());
    auto addRow = [&](const IndexPath& p) {
        if (p.section < 0 || p.section >= newSections) return false;
        addedRows[p.section].insert(p.row);
        if (expected[p.section] >= 0) ++expected[p.section];
        return true;
    };
    for (const auto& p : update.insertedRows)
        if (!addRow(p)) {
            LOG_ERROR("table: inserting into section " << p.section << ", which does not exist after the update");
            reloadData();
            return false;
        }
    for (const auto& [from, to] : update.movedRows)
        if (!addRow(to)) {
            LOG_ERROR("table: moving into section " << to.section << ", which does not exist after the update");
            reloadData();
            return false;
        }

    // A kept row's new index: its place among the kept rows, past the new rows before it.
    auto mapRow = [&](long s, long r) {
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
    };
    if (!(update.deletedSections.empty() && update.insertedSections.empty()
              ? updateRowGeometry(removedRows, addedRows, expected)
              : updateGeometry(sectionMap, removedRows, addedRows, expected, mapRow))) {
        LOG_ERROR("table: the data source's counts do not match the inserted and deleted rows; reloading");
        reloadData();
        return false;
    }

    // Carry the visible cells and the selection over to their new index paths.
    std::map<IndexPath, IndexPath> moved;
    for (const auto& [from, to] : update.movedRows) moved[from] = to;
    auto mapPath = [&](const IndexPath& old) -> std::optional<IndexPath> {
        if (auto it = moved.find(old); it != moved.end()) return it->second;
        long ns = sectionMap[old.section];
        if (ns < 0 || removedRows[old.section].count(old.row)) return std::nullopt;
        return IndexPath{ns, mapRow(old.section, old.row)};
    };
    std::map<IndexPath, std::shared_ptr<TableViewCell>> cells;
    for (auto& [path, cell] : visible_) {
        if (auto p = mapPath(path))
            cells[*p] = cell;
        else
            enqueueCell(cell, path);
    }
    visible_ = std::move(cells);
    std::set<IndexPath> selection;
    for (const auto& path : selected_)
        if (auto p = mapPath(path)) selection.insert(*p);
    selected_ = std::move(selection);
    for (auto& [s, v] : headerViews_) v->removeFromSuperview();
    for (auto& [s, v] : footerViews_) v->removeFromSuperview();
    headerViews_.clear();
    footerViews_.clear();
    setContentSize({bounds().size.width, contentHeight_});
    layoutTableViews();
    for (auto& [path, cell] : visible_) configureCell(*cell, path);
    // The rows that came into sight get their cells at the next layout (or the next
    // look at the cells), so a row reloaded right after it moved is configured once.
    setNeedsLayout();
    return true;
}

bool TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    beginUpdates();
    for (const auto& p : paths) (*pending_).insertedRows.insert(p);
    return endUpdates();
}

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
        if (p.section < 0 || p.section >= static_cast<long>(sections_.size())) continue;
        const auto& tops = sections_[p.section].rowTops;
        if (p.row < 0 || p.row + 1 >= static_cast<long>(tops.size())) continue;
        std::optional<double> h = d ? d->heightForRowAtIndexPath(*this, p) : std::nullopt;
        const double height = std::max(0.0, h.value_or(rowHeight_));
        moved = moved || height != tops[p.row + 1] - tops[p.row];
        heights.emplace_back(p, height);
    }
    if (moved) {
        // The rows just measured keep those heights: the delegate is not asked twice.
        std::vector<std::vector<double>> known = rowHeights();
        for (const auto& [p, height] : heights) known[p.section][p.row] = height;
        computeGeometry(&known);
    }
    for (const auto& p : paths) {
        auto it = visible_.find(p);
        if (it == visible_.end()) continue;
        auto cell = it->second;
        visible_.erase(it);
        enqueueCell(cell, p);
    }
    setContentSize({bounds().size.width, contentHeight_});
    layoutTableViews();
    layoutCells();
}

void TableView::reloadSections(const std::vector<long>& sections, TableViewRowAnimation a) {
    std::vector<IndexPath> paths;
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
    reloadRowsAtIndexPaths(paths, a);
}

}  // namespace ui
