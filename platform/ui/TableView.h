// TableView: a vertically scrolling list of rows in sections, in the plain or the
// grouped style. Cells exist only for the rows that are visible: a row scrolled out
// of sight gives its cell back to a reuse pool keyed by the cell's reuse identifier,
// and the data source's cellForRow is asked again (and normally dequeues from that
// pool) when a row comes into sight. Row geometry is kept as running offsets, so
// finding the visible rows is a binary search, not a walk over every row.
//
// Row insertions, deletions and moves check the data source's new counts against
// the change (as the rows' indices must stay right); a mismatch is logged, answered
// with false, and the table reloads instead. An update asks the delegate for the
// heights of the rows it inserts, moves or reloads only: the other rows keep theirs
// (reloadData asks for every row again), so a change to a long list costs what it
// changes.
//
// Row editing: on a row the data source answers canEditRowAtIndexPath for (and the
// delegate gives the delete style), a drag to the left slides the row's content
// aside and shows its "删除" button; a tap on the button commits the delete through
// the data source's commitEditingStyle. One row at a time shows its button; a drag
// back to the right, a tap on any row, scrolling, a reload or an update put it away
// (the tap then selects nothing). deleteSelectedRow is the Delete key's way to the
// same commit.
//
// Owned like any view; the data source and the delegate are held weakly.
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"

namespace ui {

class PanGestureRecognizer;
class TableView;
class TableViewCell;
struct TableUpdate;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellSeparatorStyle { None, SingleLine };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(TableView&) { return 1; }
    virtual long numberOfRowsInSection(TableView&, long section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
    // nullopt: no title (and no default header height in the plain style).
    virtual std::optional<std::string> titleForHeaderInSection(TableView&, long /*section*/) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooterInSection(TableView&, long /*section*/) { return std::nullopt; }
    virtual bool canEditRowAtIndexPath(TableView&, const IndexPath&) { return false; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath&) {}
    virtual bool canMoveRowAtIndexPath(TableView&, const IndexPath&) { return false; }
    virtual void moveRowAtIndexPath(TableView&, const IndexPath& /*from*/, const IndexPath& /*to*/) {}
};

// Optional calls return std::nullopt (or null) when the delegate does not answer
// them; the table then uses its own property (rowHeight, sectionHeaderHeight...).
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<double> heightForHeaderInSection(TableView&, long) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView&, long) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, long) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, long) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, const IndexPath&) {}
    // Answering nullopt refuses the selection; the default keeps the row asked for.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& p) { return p; }
    virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView&, const IndexPath& p) { return p; }
    virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual bool shouldHighlightRowAtIndexPath(TableView&, const IndexPath&) { return true; }
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, const IndexPath&) {
        return TableViewCellEditingStyle::Delete;
    }
};

class TableView : public ScrollView {
public:
    explicit TableView(const gfx::Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;
    std::string className() const override { return "TableView"; }

    TableViewStyle style() const { return style_; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> ds);
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> d);

    // --- metrics ----------------------------------------------------------------
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h) {
        rowHeight_ = h;
        setNeedsReload();
    }
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double h) {
        sectionHeaderHeight_ = h;
        setNeedsReload();
    }
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double h) {
        sectionFooterHeight_ = h;
        setNeedsReload();
    }
    static constexpr double kDefaultRowHeight = 44;

    // --- decoration ---------------------------------------------------------------
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle s);
    const gfx::Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const gfx::Color& c);
    const gfx::EdgeInsets& separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const gfx::EdgeInsets& e);
    const gfx::EdgeInsets& layoutMargins() const { return layoutMargins_; }
    void setLayoutMargins(const gfx::EdgeInsets& e) { layoutMargins_ = e; }
    // Above the first section and below the last; a footer view (even an empty
    // one) also stops the plain style's separators under the last row.
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    static gfx::Color groupTableViewBackgroundColor();

    // --- cells ----------------------------------------------------------------------
    // Registers a maker for the identifier: dequeue with an index path then never
    // answers null.
    void registerCellClass(const std::string& identifier, std::function<std::shared_ptr<TableViewCell>()> make);
    // A cell from the reuse pool (prepared for reuse), or null when the pool is empty.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    // As above, but makes a registered cell when the pool is empty.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier, const IndexPath& path);
    // Only visible rows have cells: null for any other row.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& path) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    size_t reusePoolSize(const std::string& identifier) const;

    // --- data ---------------------------------------------------------------------
    // Forgets every count and height, gives all cells back, and asks again.
    void reloadData();
    long numberOfSections() const;
    long numberOfRowsInSection(long section) const;
    // Each of these returns false (and reloads) when the data source's new counts do
    // not match the change.
    void beginUpdates();
    bool endUpdates();
    bool insertRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    bool deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    bool insertSections(const std::vector<long>& sections, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    bool deleteSections(const std::vector<long>& sections, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    bool moveRowAtIndexPath(const IndexPath& from, const IndexPath& to);
    bool moveSection(long from, long to);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    void reloadSections(const std::vector<long>& sections, TableViewRowAnimation a = TableViewRowAnimation::Automatic);

    // --- geometry (content coordinates) ------------------------------------------------
    gfx::Rect rectForRowAtIndexPath(const IndexPath& path) const;
    gfx::Rect rectForSection(long section) const;
    gfx::Rect rectForHeaderInSection(long section) const;
    gfx::Rect rectForFooterInSection(long section) const;
    std::optional<IndexPath> indexPathForRowAtPoint(gfx::Point p) const;
    std::vector<IndexPath> indexPathsForRowsInRect(const gfx::Rect& r) const;
    void scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position, bool animated);
    // The header view shown for a section, if any is on screen.
    std::shared_ptr<View> headerViewForSection(long section) const;
    std::shared_ptr<View> footerViewForSection(long section) const;

    // --- selection ------------------------------------------------------------------------
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool on) { allowsMultipleSelection_ = on; }
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    // Programmatic selection: no delegate calls, as a user tap would make.
    void selectRowAtIndexPath(const IndexPath& path, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& path, bool animated);
    // What a tap on a row does: will-select, select (deselecting the others unless
    // multiple selection is on), did-select. Cells call it; so may tests.
    void userSelectRow(const IndexPath& path);

    // --- editing ----------------------------------------------------------------------
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);
    static constexpr double kDeleteButtonWidth = 74;
    static constexpr const char* kDeleteButtonTitle = "删除";
    // Whether the row can be deleted: the data source lets it be edited and the
    // delegate (by default) gives it the delete style.
    bool canDeleteRow(const IndexPath& path) const;
    // The row whose delete button is shown, if any.
    std::optional<IndexPath> indexPathForRowShowingDelete() const { return swipedRow_; }
    // Puts the shown delete button away.
    void hideDeleteButton();
    // Commits the delete of a row through the data source (false when it cannot be
    // deleted): what the delete button does.
    bool commitDeleteOfRow(const IndexPath& path);
    // The Delete key: commits the delete of the row showing its delete button, else
    // of the selected row; false when neither can be deleted.
    bool deleteSelectedRow();

    void layoutSubviews() override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

protected:
    void contentOffsetDidChange() override;

private:
    struct SectionGeometry {
        double top = 0;  // y of the header's top
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowTops;  // y of each row's top, plus one past the last row
    };
    void setNeedsReload() {
        geometryValid_ = false;
        setNeedsLayout();
    }
    void ensureGeometry() const;
    // Asks the data source and the delegate for the whole geometry; the heights in
    // `known` (by section and row, NaN for a row to ask) are taken as they are.
    void computeGeometry(const std::vector<std::vector<double>>* known = nullptr) const;
    // Each row's height, by section.
    std::vector<std::vector<double>> rowHeights() const;
    // The geometry after an update that keeps the sections: each section's rows
    // `removed` (old indices) and `added` (new indices, asked for their heights), the
    // others moved along. False, changing nothing, when the data source's counts are
    // not `expected`.
    bool updateRowGeometry(const std::vector<std::set<long>>& removed, const std::vector<std::set<long>>& added,
                           const std::vector<long>& expected);
    // The same for an update that also inserts or deletes sections (old section ->
    // new, or -1), the kept rows placed by `mapRow` (old section, old row).
    bool updateGeometry(const std::vector<long>& sectionMap, const std::vector<std::set<long>>& removed,
                        const std::vector<std::set<long>>& added, const std::vector<long>& expected,
                        const std::function<long(long, long)>& mapRow);
    // Whether the data source still counts the sections and rows `oldCounts` holds.
    bool countsUnchanged(const std::vector<long>& oldCounts);
    // Carries the visible cells and the selection over to their new index paths (none:
    // the row went) and lays the table out again.
    void carryOver(const std::function<std::optional<IndexPath>(const IndexPath&)>& mapPath);
    void layoutTableViews();
    void layoutCells();
    void enqueueCell(const std::shared_ptr<TableViewCell>& cell, const IndexPath& path);
    void configureCell(TableViewCell& cell, const IndexPath& path);
    // The drag that shows a row's delete button.
    void installRowSwipe(TableViewCell& cell);
    bool rowSwipeShouldBegin(TableViewCell& cell, PanGestureRecognizer& pan);
    void rowSwiped(TableViewCell& cell, PanGestureRecognizer& pan);
    void showDeleteButton(const IndexPath& path);
    std::vector<long> currentCounts() const;

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    double rowHeight_ = kDefaultRowHeight;
    double sectionHeaderHeight_;
    double sectionFooterHeight_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    gfx::Color separatorColor_;
    gfx::EdgeInsets separatorInset_{0, 15, 0, 0};
    gfx::EdgeInsets layoutMargins_{8, 8, 8, 8};
    std::shared_ptr<View> tableHeaderView_, tableFooterView_, backgroundView_;

    // Geometry is a cache over the data source's answers.
    mutable bool geometryValid_ = false;
    mutable std::vector<SectionGeometry> sections_;
    mutable double contentHeight_ = 0;

    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<long, std::shared_ptr<View>> headerViews_, footerViews_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
    std::map<std::string, std::function<std::shared_ptr<TableViewCell>()>> registered_;
    std::set<IndexPath> selected_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool editing_ = false;
    std::optional<IndexPath> swipedRow_;  // the row showing its delete button
    double swipeStartOffset_ = 0;         // the dragged cell's slide when the drag began
    int updateDepth_ = 0;
    std::unique_ptr<TableUpdate> pending_;  // changes between beginUpdates and endUpdates
    bool inLayout_ = false;
};

}  // namespace ui
