/*
 * Checks the table view on a 320 by 568 table: which rows get cells, where rows sit, how updates,
 * taps, pulls and row drags change it, and how the disclosure chevron is drawn. The table pulls
 * rows and heights from a source object that doubles as its delegate and records what was asked
 * and reported. A test changes the source's rows first and then announces the change to the table,
 * since the table compares the two counts. Helpers then hold the visible cells against the
 * source's rows. The chevron test at the end needs no table and compares two renderings byte by
 * byte.
 */
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/ui/Label.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

// Rows from a list of strings per section; counts the cells it had to make.
class ListSource : public TableViewDataSource, public TableViewDelegate {
public:
    // Starts with one empty section, so a test can fill `sections[0]` without adding a section
    // first.
    std::vector<std::vector<std::string>> sections{{}};
    // Holds just the rows that differ from the default height; a path missing here is answered
    // with no value, and the geometry test expects 44 for it.
    std::map<IndexPath, double> heights;
    std::vector<IndexPath> asked;  // the rows whose heights the table asked for
    // Goes up only when the reuse queue had no cell to give, so it measures reuse and not the
    // number of calls for a cell.
    int made = 0;
    std::vector<IndexPath> selected;
    std::vector<std::string> log;

    long numberOfSectionsInTableView(TableView&) override { return static_cast<long>(sections.size()); }
    long numberOfRowsInSection(TableView&, long s) override { return static_cast<long>(sections[s].size()); }
    // A reused cell still carries the text of the row it showed before, so the text is set on both
    // paths, after the cell is either taken from the queue or made.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
        auto cell = t.dequeueReusableCell("row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "row");
            ++made;
        }
        cell->textLabel()->setText(sections[p.section][p.row]);
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath& p) override {
        // Recorded before the lookup, so a row without a height of its own counts as asked too.
        asked.push_back(p);
        auto it = heights.find(p);
        if (it == heights.end()) return std::nullopt;
        return it->second;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& p) override { selected.push_back(p); }
    void scrollViewWillBeginDragging(ScrollView&) override { log.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView& s, bool decelerate) override {
        // The flag prints as 1 or 0, and the cast drops any fraction of the offset, so a pull to
        // -100 with deceleration logs "didEndDragging 1 -100".
        log.push_back("didEndDragging " + std::to_string(decelerate) + " " + std::to_string(int(s.contentOffset().y)));
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { log.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView& s) override {
        log.push_back("didEndDecelerating " + std::to_string(int(s.contentOffset().y)));
    }
};

// Gives "row 0" to "row n-1" by default. The heights test reads the number back from the fifth
// character on, so the default prefix must stay four characters long there.
std::vector<std::string> numbered(int n, const std::string& prefix = "row ") {
    std::vector<std::string> rows;
    for (int i = 0; i < n; ++i) rows.push_back(prefix + std::to_string(i));
    return rows;
}

class TableViewTest : public testing::UiTest {
protected:
    // The table goes into the window without a source; each test fills `source_` first and then
    // calls `attach()`, so that the first layout already sees its rows.
    void SetUp() override {
        UiTest::SetUp();
        source_ = std::make_shared<ListSource>();
        table_ = std::make_shared<TableView>(gfx::Rect{0, 0, 320, 568});
        window_->addSubview(table_);
    }
    void attach() {
        table_->setDelegate(source_);
        table_->setDataSource(source_);
        table_->layoutIfNeeded();
    }
    // Every visible cell sits at its row's rect and shows its row's text.
    void expectCellsMatchModel() {
        // Goes over the visible rows only, so it passes without checking anything when none are
        // visible. A failed ASSERT leaves this helper but not the test that called it. It reads
        // `source_`, so it fits only tests whose table is attached to that object.
        for (const IndexPath& p : table_->indexPathsForVisibleRows()) {
            auto cell = table_->cellForRowAtIndexPath(p);
            ASSERT_TRUE(cell) << p;
            EXPECT_EQ(cell->frame(), table_->rectForRowAtIndexPath(p)) << p;
            EXPECT_EQ(cell->textLabel()->text(), source_->sections[p.section][p.row]) << p;
        }
    }
    // Counts the cells that hang directly in the table. Comparing this with the number of visible
    // rows shows whether cells scrolled off the screen were really taken out.
    size_t cellSubviews() const {
        size_t n = 0;
        for (auto& v : table_->subviews())
            if (dynamic_cast<TableViewCell*>(v.get()) && v->superview() == table_.get()) ++n;
        return n;
    }
    std::shared_ptr<ListSource> source_;
    std::shared_ptr<TableView> table_;
};

TEST_F(TableViewTest, OnlyVisibleRowsHaveCellsAndScrolledOutCellsAreReused) {
    source_->sections[0] = numbered(1000);
    attach();
    // 568 / 44: rows 0..12 are on screen, the 13th only in part.
    EXPECT_EQ(table_->indexPathsForVisibleRows().size(), 13u);
    EXPECT_EQ(source_->made, 13);
    EXPECT_EQ(cellSubviews(), 13u);
    EXPECT_EQ(table_->contentSize().height, 1000 * 44);
    EXPECT_FALSE(table_->cellForRowAtIndexPath({0, 13}));

    // Scroll through the whole list a third of a screen at a time.
    for (double y = 0; y <= 1000 * 44 - 568; y += 190) {
        // The offsets are no multiples of 44 as a rule, so rows are cut at both edges. At 190 the
        // screen spans 190 to 758, which touches rows 4 to 17: 14 rows, the most that can show at
        // once and the bound checked below.
        table_->setContentOffset({0, y});
        auto rows = table_->indexPathsForVisibleRows();
        ASSERT_FALSE(rows.empty());
        // Together with the next check this says the visible rows leave no gap: the first starts
        // at or above the top edge and the last ends beyond the final point of the screen.
        EXPECT_LE(rows.front().row * 44, y);
        EXPECT_GT((rows.back().row + 1) * 44, y + 567);
        EXPECT_LE(rows.size(), 14u);
        EXPECT_EQ(cellSubviews(), rows.size());
    }
    expectCellsMatchModel();
    EXPECT_LE(source_->made, 15);  // cells left the screen and came back as others
    EXPECT_FALSE(table_->cellForRowAtIndexPath({0, 0}));

    table_->reloadData();
    table_->layoutIfNeeded();
    EXPECT_LE(source_->made, 15);  // a reload reuses the cells it gave back
    expectCellsMatchModel();
}

TEST_F(TableViewTest, GeometryFollowsHeightsAndSections) {
    // The empty middle section must take up no height: row {2, 0} starts at 188, right where {0,
    // 2} ends (0 + 44 + 100 + 44).
    source_->sections = {numbered(3, "a"), {}, numbered(2, "c")};
    source_->heights[{0, 1}] = 100;
    source_->heights[{2, 0}] = 10;
    attach();
    struct Case {
        IndexPath path;
        double y, h;
    };
    const Case cases[] = {{{0, 0}, 0, 44}, {{0, 1}, 44, 100}, {{0, 2}, 144, 44}, {{2, 0}, 188, 10}, {{2, 1}, 198, 44}};
    for (const auto& c : cases) {
        gfx::Rect r = table_->rectForRowAtIndexPath(c.path);
        EXPECT_EQ(r.origin.y, c.y) << c.path;
        EXPECT_EQ(r.size.height, c.h) << c.path;
        // Asks for the row at the middle of each rect, so finding a row by point and finding a
        // rect by row must agree with each other.
        auto hit = table_->indexPathForRowAtPoint({10, c.y + c.h / 2});
        ASSERT_TRUE(hit) << c.path;
        EXPECT_EQ(*hit, c.path);
    }
    // The rows end at 198 + 44 = 242, so a point at 250 is below the last one and belongs to no
    // row.
    EXPECT_FALSE(table_->indexPathForRowAtPoint({10, 250}));
    EXPECT_EQ(table_->numberOfRowsInSection(1), 0);
    // A path with no row behind it gives an empty rect.
    EXPECT_EQ(table_->rectForRowAtIndexPath({1, 0}), gfx::Rect{});

    table_->scrollToRowAtIndexPath({0, 2}, TableViewScrollPosition::Top, false);
    EXPECT_EQ(table_->contentOffset().y, 0);  // content shorter than the screen: stays put
}

TEST_F(TableViewTest, InsertAndDeleteKeepCellsAndSelectionOnTheirRows) {
    source_->sections[0] = numbered(30);
    attach();
    table_->selectRowAtIndexPath({0, 5}, false, TableViewScrollPosition::None);
    // Kept so that the same object can be recognised after the insertion; comparing texts would
    // not tell a moved cell from a new one with the same content.
    auto cellOfRow3 = table_->cellForRowAtIndexPath({0, 3});

    auto& rows = source_->sections[0];
    rows.insert(rows.begin(), "new 0");
    // Index 2 already counts the row inserted just above, which matches the paths announced to the
    // table: both are positions in the finished list. Old row 3 ends up at 5 and the selected row
    // 5 at 7.
    rows.insert(rows.begin() + 2, "new 2");
    ASSERT_TRUE(table_->insertRowsAtIndexPaths({{0, 0}, {0, 2}}));
    expectCellsMatchModel();
    EXPECT_EQ(table_->indexPathForSelectedRow(), (IndexPath{0, 7}));
    EXPECT_EQ(table_->cellForRowAtIndexPath({0, 5}), cellOfRow3);  // the same cell moved down
    EXPECT_TRUE(table_->cellForRowAtIndexPath({0, 7})->isSelected());

    // The higher index goes first, so that 7 still means the row it meant before the deletions;
    // the table is given both paths in those old indices.
    rows.erase(rows.begin() + 7);  // the selected row goes
    rows.erase(rows.begin());
    ASSERT_TRUE(table_->deleteRowsAtIndexPaths({{0, 0}, {0, 7}}));
    expectCellsMatchModel();
    EXPECT_FALSE(table_->indexPathForSelectedRow());
    EXPECT_EQ(table_->numberOfRowsInSection(0), 30);

    // A batch: deletions count in old indices, insertions in new ones.
    rows.erase(rows.begin() + 1);        // old row 1
    rows.insert(rows.begin() + 4, "x");  // new row 4
    table_->beginUpdates();
    table_->deleteRowsAtIndexPaths({{0, 1}});
    table_->insertRowsAtIndexPaths({{0, 4}});
    ASSERT_TRUE(table_->endUpdates());
    expectCellsMatchModel();

    // Sections shift too.
    source_->sections.insert(source_->sections.begin(), numbered(2, "s"));
    ASSERT_TRUE(table_->insertSections({0}));
    expectCellsMatchModel();
    EXPECT_EQ(table_->numberOfSections(), 2);
}

// An update asks for the heights of the rows it moves, inserts or reloads only; the
// rows that stay keep theirs, moved along with them. A reload asks for every row.
TEST_F(TableViewTest, UpdatesAskForTheHeightsOfTheRowsTheyChangeOnly) {
    auto& rows = source_->sections[0];
    // `rows` is a reference into the source, so every change to it below changes what the table is
    // told.
    rows = numbered(1000);
    // Heights go with the rows' texts: 40, 50 or 60 by the number in the text.
    auto heightsFollowRows = [&] {
        // Heights are keyed by position while they belong to the texts, so the map is rebuilt
        // after each change of the rows; otherwise a shifted row would find its neighbour's
        // height. For example "row 17" gives 17 % 3 = 2 and so 60.
        source_->heights.clear();
        for (long r = 0; r < static_cast<long>(rows.size()); ++r)
            source_->heights[{0, r}] = 40 + std::stoi(rows[r].substr(4)) % 3 * 10;
    };
    // Adds up the heights from the top and compares each rect exactly, so one stale height or a
    // missed shift shows at the first row it affects. It needs a height for each row, which
    // `heightsFollowRows` has to supply beforehand.
    auto expectRowsStacked = [&] {
        double y = 0;
        for (long r = 0; r < static_cast<long>(rows.size()); ++r) {
            ASSERT_EQ(table_->rectForRowAtIndexPath({0, r}), (gfx::Rect{0, y, 320, source_->heights[{0, r}]})) << r;
            y += source_->heights[{0, r}];
        }
    };
    heightsFollowRows();
    attach();

    // The last row moved to the top and reloaded there, as a received message does to
    // the conversation list.
    source_->asked.clear();
    rows.insert(rows.begin(), rows.back());
    rows.pop_back();
    heightsFollowRows();
    ASSERT_TRUE(table_->moveRowAtIndexPath({0, 999}, {0, 0}));
    table_->reloadRowsAtIndexPaths({{0, 0}});
    // Two questions for the same row: one from the move and one from the reload. The 999 rows
    // pushed down by one are not asked about.
    EXPECT_EQ(source_->asked, (std::vector<IndexPath>{{0, 0}, {0, 0}}));
    expectRowsStacked();
    expectCellsMatchModel();

    // Deletions and insertions, as one batch each: the rows between shift, those below
    // move by the difference of the heights.
    struct Case {
        std::vector<long> deleted;   // old indices
        std::vector<long> inserted;  // new indices
    };
    // The cases run one after another on the same list. Its length goes from 1000 to 999 at {1, 4}
    // against {0}, then to 1001, and back to 1000 with the last case, which is the number the full
    // reload below must ask for. Positions 0 and 998 cover both ends of the list.
    const Case cases[] = {{{5}, {7}}, {{9}, {2}}, {{3}, {3}}, {{1, 4}, {0}}, {{}, {0, 998}}, {{998}, {}}};
    // New rows get numbers from 2001 on, so their texts differ from those already present while
    // the height rule still applies to them.
    int serial = 2000;
    for (const Case& c : cases) {
        source_->asked.clear();
        // Deletes from the highest index down, so each old index still points at its own row; this
        // relies on `deleted` being in ascending order. The insertions then run upwards, so each
        // new index is already the final one.
        for (auto it = c.deleted.rbegin(); it != c.deleted.rend(); ++it) rows.erase(rows.begin() + *it);
        for (long r : c.inserted) rows.insert(rows.begin() + r, "row " + std::to_string(++serial));
        heightsFollowRows();
        table_->beginUpdates();
        for (long r : c.deleted) table_->deleteRowsAtIndexPaths({{0, r}});
        for (long r : c.inserted) table_->insertRowsAtIndexPaths({{0, r}});
        ASSERT_TRUE(table_->endUpdates());
        std::vector<IndexPath> inserted;
        for (long r : c.inserted) inserted.push_back({0, r});
        // The inserted rows are the only ones asked about, in the order they were announced;
        // deleted and shifted rows must not appear. With nothing inserted the list is empty.
        EXPECT_EQ(source_->asked, inserted);
        expectRowsStacked();
        expectCellsMatchModel();
    }

    source_->asked.clear();
    table_->reloadData();
    table_->layoutIfNeeded();
    EXPECT_EQ(source_->asked.size(), 1000u);
}

// A plain table without a footer lines the space below its last row like rows of the
// default height; a footer view, even an empty one, ends it at its last row.
TEST_F(TableViewTest, AFooterViewEndsThePlainTableAtItsLastRow) {
    source_->sections = {numbered(3)};
    attach();
    // Draws the table into an image and returns the y of each line crossing column x. That column
    // must miss the row texts, since the pixels of letters would count as lines as well.
    auto linesAt = [&](double x) {
        table_->layoutIfNeeded();
        Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 320, 568), cairo_surface_destroy);
        cairo_t* cr = cairo_create(s.get());
        table_->renderInContext(cr);
        cairo_destroy(cr);
        // Cairo may still hold drawing back, so the surface is flushed before its memory is read
        // directly.
        cairo_surface_flush(s.get());
        // The tops of the runs of pixels that are not the white background, down one column.
        std::vector<int> tops;
        const int stride = cairo_image_surface_get_stride(s.get());
        const unsigned char* data = cairo_image_surface_get_data(s.get());
        bool inRun = false;
        for (int y = 0; y < 568; ++y) {
            // The top byte of an RGB24 pixel is unused and may hold anything, so it is masked off
            // before the comparison with white.
            const auto pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + int(x) * 4) & 0xFFFFFF;
            if (pixel != 0xFFFFFF && !inRun) tops.push_back(y);
            inRun = pixel != 0xFFFFFF;
        }
        return tops;
    };
    const auto bare = linesAt(200);
    ASSERT_GT(bare.size(), 3u);
    // Each line lies on the last point of its 44 high row: 44 - 1 = 43, 88 - 1 = 87, 132 - 1 =
    // 131. Without a footer more lines must follow below these three, as the size check above
    // demands.
    EXPECT_EQ(std::vector<int>(bare.begin(), bare.begin() + 3), (std::vector<int>{43, 87, 131}));
    // The footer has no height, so its mere presence must end the lines.
    table_->setTableFooterView(std::make_shared<View>(gfx::Rect{0, 0, 320, 0}));
    EXPECT_EQ(linesAt(200), (std::vector<int>{43, 87, 131}));
    // With no rows at all and a footer, no line.
    source_->sections = {{}};
    table_->reloadData();
    EXPECT_EQ(linesAt(200), std::vector<int>{});
}

TEST_F(TableViewTest, CountMismatchIsRefusedAndReloads) {
    source_->sections[0] = numbered(10);
    attach();
    source_->sections[0].push_back("one");
    source_->sections[0].push_back("two");
    // Ten old rows and one announced make 11, but the source reports 12. The update is refused and
    // the table takes over the source's count.
    EXPECT_FALSE(table_->insertRowsAtIndexPaths({{0, 10}}));  // two came, one announced
    EXPECT_EQ(table_->numberOfRowsInSection(0), 12);          // the table reloaded
    table_->layoutIfNeeded();
    expectCellsMatchModel();
    // Row 40 does not exist among the 12, and a deletion of it is refused as well.
    EXPECT_FALSE(table_->deleteRowsAtIndexPaths({{0, 40}}));
}

TEST_F(TableViewTest, TapOnARowSelectsItThroughTheDelegate) {
    source_->sections[0] = numbered(100);
    attach();
    table_->setContentOffset({0, 440});  // row 10 at the top
    // The tap is at 108 on the screen and so at 548 in the content, which falls into row 12 (528
    // to 572).
    window_->tapAt({100, 44 * 2 + 20});
    ASSERT_EQ(source_->selected.size(), 1u);
    EXPECT_EQ(source_->selected[0], (IndexPath{0, 12}));
    EXPECT_TRUE(table_->cellForRowAtIndexPath({0, 12})->isSelected());  // rows stay selected
    table_->deselectRowAtIndexPath({0, 12}, true);
    // The selection is already gone here although the deselection was asked for with animation; no
    // time has passed.
    EXPECT_FALSE(table_->cellForRowAtIndexPath({0, 12})->isSelected());
}

TEST_F(TableViewTest, DraggingPastTheTopReportsThePulledOffsetThenSettles) {
    source_->sections[0] = numbered(5);
    attach();
    auto refresh = std::make_shared<RefreshControl>();
    int refreshes = 0;
    refresh->addTarget(ControlEventValueChanged, [&](Control&) { ++refreshes; });
    table_->addSubview(refresh);

    table_->beginDragging();
    table_->dragBy(0, 100);
    // The offset follows the finger past the top by the full 100, without damping.
    EXPECT_EQ(table_->contentOffset().y, -100);
    table_->endDragging();
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(refresh->isRefreshing());
    // The offset takes its resting value as soon as the drag ends, while the delegate hears of the
    // end of the deceleration only once its duration has passed. That is why the log is read after
    // the clock has been moved on.
    EXPECT_EQ(table_->contentOffset().y, -RefreshControl::kHeight);  // held open while refreshing
    advance(ScrollView::kDecelerationDuration);
    // The end of the drag is logged with the pulled offset of -100, before the table settles; the
    // last entry has the height at which the control is held open.
    EXPECT_EQ(source_->log, (std::vector<std::string>{"willBeginDragging", "didEndDragging 1 -100",
                                                      "willBeginDecelerating", "didEndDecelerating -60"}));
    refresh->endRefreshing();
    advance(1);
    EXPECT_EQ(table_->contentOffset().y, 0);

    // A short pull does not refresh.
    table_->beginDragging();
    table_->dragBy(0, 30);
    table_->endDragging();
    // Still the one refresh of the first pull: 30 points are too few to start another, and the
    // table is back at 0 without time passing.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(table_->contentOffset().y, 0);
}

TEST_F(TableViewTest, PanThroughTheWindowScrollsTheTable) {
    source_->sections[0] = numbered(100);
    attach();
    window_->touchBegan(1, {100, 400});
    // Twenty moves of 10 points, 200 in all. The check below asks for more than 150 only, so some
    // of the way may pass before the table begins to scroll.
    for (int y = 390; y >= 200; y -= 10) window_->touchMoved(1, {100, double(y)});
    window_->touchEnded(1, {100, 200});
    EXPECT_EQ(source_->log.front(), "willBeginDragging");
    EXPECT_GT(table_->contentOffset().y, 150);
    EXPECT_TRUE(source_->selected.empty());  // a drag is no tap
}

// Rows named "fixed" cannot be edited; a delete takes the row out of the list.
class EditableSource : public ListSource {
public:
    std::vector<IndexPath> commits;
    bool canEditRowAtIndexPath(TableView&, const IndexPath& p) override {
        return sections[p.section][p.row] != "fixed";
    }
    void commitEditingStyle(TableView& t, TableViewCellEditingStyle style, const IndexPath& p) override {
        ASSERT_EQ(style, TableViewCellEditingStyle::Delete);
        commits.push_back(p);
        // The row leaves the list before the table is told, because the table compares its
        // announced count with the source's and refuses a deletion that does not match.
        sections[p.section].erase(sections[p.section].begin() + p.row);
        t.deleteRowsAtIndexPaths({p}, TableViewRowAnimation::Fade);
    }
};

class TableRowEditingTest : public TableViewTest {
protected:
    // The base class has already made a plain `source_`, but the table is attached to `editable_`
    // instead. `expectCellsMatchModel` reads `source_` and so does not fit the tests built on this
    // fixture.
    void SetUp() override {
        TableViewTest::SetUp();
        editable_ = std::make_shared<EditableSource>();
        editable_->sections[0] = numbered(30);
        // Replaces the text of row 4 and adds no row, so the list stays at 30 and each other row's
        // number still equals its index.
        editable_->sections[0][4] = "fixed";
        table_->setDelegate(editable_);
        table_->setDataSource(editable_);
        table_->layoutIfNeeded();
    }
    // A finger across row `row` (44 high, from the top) from x0 to x1.
    bool dragRow(long row, double x0, double x1) {
        // The middle of the row, turned from content into window coordinates: row 1 is at 66 while
        // the table is at the top. The row has to be on the screen for the finger to reach it.
        const double y = 44.0 * row + 22 - table_->contentOffset().y;
        return driver_.drag({x0, y}, {x1, y});
    }
    void tapRow(long row, double x) { window_->tapAt({x, 44.0 * row + 22 - table_->contentOffset().y}); }
    // Dereferences the cell without a check, so `row` must be visible.
    double offsetOf(long row) { return table_->cellForRowAtIndexPath({0, row})->editingOffset(); }
    std::shared_ptr<EditableSource> editable_;
    TestDriver driver_;
};

TEST_F(TableRowEditingTest, ALeftDragShowsDeleteAndATapOnItDeletesThroughTheDataSource) {
    ASSERT_TRUE(dragRow(1, 250, 100));
    EXPECT_EQ(table_->indexPathForRowShowingDelete(), (IndexPath{0, 1}));
    EXPECT_EQ(offsetOf(1), -TableView::kDeleteButtonWidth);
    EXPECT_EQ(table_->contentOffset().y, 0) << "the table did not scroll";
    auto cell = table_->cellForRowAtIndexPath({0, 1});
    EXPECT_EQ(cell->contentView()->frame().origin.x, -TableView::kDeleteButtonWidth);
    auto seen = driver_.sightOfText("删除");
    ASSERT_TRUE(seen.seen()) << seen.describe("删除");
    // The text may be found on the button or on the label inside it; either shows that it belongs
    // to this cell.
    EXPECT_TRUE(seen.view == cell->deleteConfirmationButton().get() ||
                seen.view == &cell->deleteConfirmationButton()->titleLabel());
    EXPECT_TRUE(editable_->commits.empty());

    ASSERT_TRUE(driver_.tapText("删除"));
    // The inner parentheses keep the macro from splitting its arguments at the comma within the
    // braces.
    EXPECT_EQ(editable_->commits, std::vector<IndexPath>{(IndexPath{0, 1})});
    EXPECT_TRUE(editable_->selected.empty());
    EXPECT_FALSE(table_->indexPathForRowShowingDelete());
    // Row 2 has moved up into the gap. The loop that follows makes sure no visible cell, reused or
    // not, is still pushed aside.
    EXPECT_EQ(table_->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "row 2");
    for (const IndexPath& p : table_->indexPathsForVisibleRows()) EXPECT_EQ(offsetOf(p.row), 0) << p;
    EXPECT_FALSE(driver_.sightOfText("删除").seen());
}

TEST_F(TableRowEditingTest, TheButtonShowsOnlyOnADeliberateLeftDragOfAnEditableRowAndGoesAwayOnAnyOtherTouch) {
    struct Case {
        const char* what;
        std::function<void()> touch;
        std::optional<IndexPath> showing;
    };
    // The cases share one table and depend on their order: each "open" sets up the touch after it,
    // and a case starts from whatever the one before left showing. The short drag covers 30
    // points, the ones that open a row 150.
    const Case cases[] = {
        {"a short drag springs back", [&] { dragRow(1, 250, 220); }, std::nullopt},
        {"a drag to the right opens nothing", [&] { dragRow(1, 100, 250); }, std::nullopt},
        {"a row that cannot be edited", [&] { dragRow(4, 250, 100); }, std::nullopt},
        {"open", [&] { dragRow(1, 250, 100); }, IndexPath{0, 1}},
        {"a tap on another row only closes it", [&] { tapRow(3, 100); }, std::nullopt},
        {"open", [&] { dragRow(1, 250, 100); }, IndexPath{0, 1}},
        {"a drag on another row moves it there", [&] { dragRow(2, 250, 100); }, IndexPath{0, 2}},
        {"a drag back to the right closes it", [&] { dragRow(2, 100, 250); }, std::nullopt},
        {"open", [&] { dragRow(2, 250, 100); }, IndexPath{0, 2}},
        {"a tap on its own content closes it", [&] { tapRow(2, 60); }, std::nullopt},
        {"open", [&] { dragRow(3, 250, 100); }, IndexPath{0, 3}},
        {"a reload closes it", [&] { table_->reloadData(); }, std::nullopt},
        {"open", [&] { dragRow(8, 250, 100); }, IndexPath{0, 8}},
        {"scrolling closes it",
         [&] {
             driver_.drag({160, 500}, {160, 420});
         },
         std::nullopt},
        {"a drag down the rows scrolls instead",
         [&] {
             // Goes 20 points to the left but 200 up, so the larger direction has to win and no
             // button may show.
             driver_.drag({250, 500}, {230, 300});
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        editable_->selected.clear();
        c.touch();
        // Brings the cells up to date first, since after the reload the loop below could otherwise
        // look at cells not yet laid out.
        table_->layoutIfNeeded();
        EXPECT_EQ(table_->indexPathForRowShowingDelete(), c.showing);
        for (const IndexPath& p : table_->indexPathsForVisibleRows())
            EXPECT_EQ(offsetOf(p.row), c.showing == p ? -TableView::kDeleteButtonWidth : 0) << p;
        EXPECT_TRUE(editable_->selected.empty());
    }
    EXPECT_GT(table_->contentOffset().y, 0) << "the drags down the rows scrolled";
    EXPECT_TRUE(editable_->commits.empty());
}

TEST_F(TableRowEditingTest, TheDeleteKeyDeletesTheSelectedRow) {
    EXPECT_FALSE(table_->deleteSelectedRow()) << "nothing selected";
    table_->selectRowAtIndexPath({0, 4}, false, TableViewScrollPosition::None);
    EXPECT_FALSE(table_->deleteSelectedRow()) << "a row that cannot be edited";
    table_->selectRowAtIndexPath({0, 6}, false, TableViewScrollPosition::None);
    EXPECT_TRUE(table_->deleteSelectedRow());
    // Only row 6 is committed, so the refused attempt on row 4 never reached the source.
    EXPECT_EQ(editable_->commits, std::vector<IndexPath>{(IndexPath{0, 6})});
    EXPECT_EQ(editable_->sections[0][6], "row 7");
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// A disclosure chevron comes out with the pixels of the stroke it stands for, at each
// scale, over each background, cut by a clip of whole pixels or not or under no clip,
// on whole device pixels or between them, drawn once or again.
TEST(TableViewCellDrawing, DisclosureChevronHasTheStrokesPixels) {
    struct Case {
        double scale, dy;
        bool selected;
        std::optional<gfx::Color> background;
        double clipBottom;
    };
    // The chevron reaches from about 15.5 to 28.5, so the clips at 25 and 25.3 cut through it. At
    // scale 2 the first ends on device pixel 50 and the second at 50.6, between two pixels; a
    // shift of 0.25 likewise moves everything by half a device pixel. A `clipBottom` of 0 stands
    // for no clip.
    const Case cases[] = {
        {2, 0, false, std::nullopt, 100},
        {1, 3, false, std::nullopt, 100},
        {3, 44, false, std::nullopt, 100},
        {2, 44, true, std::nullopt, 100},
        {2, 0, false, gfx::Color::fromRGB(30, 160, 90), 100},
        {2, 0, false, std::nullopt, 25},
        {2, 0.25, false, std::nullopt, 100},
        {2, 0, false, std::nullopt, 25.3},
        {2, 0, false, std::nullopt, 0},
        {3, 0.5, false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        // Renders the cell either with its own chevron or, for type None, without one and with the
        // stroke drawn over it by hand. Everything else is the same in both, so any difference in
        // the bytes comes from the chevron.
        auto render = [&](TableViewCellAccessoryType type) {
            auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "row");
            cell->setFrame({0, 0, 320, 44});
            if (c.background) cell->setBackgroundColor(*c.background);
            cell->setSelected(c.selected, false);
            cell->setAccessoryType(type);
            cell->layoutIfNeeded();
            ui::Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(320 * c.scale), int(100 * c.scale)),
                          cairo_surface_destroy);
            cairo_t* cr = cairo_create(s.get());
            cairo_scale(cr, c.scale, c.scale);
            // An opaque colour goes under the cell, so that its soft edges and any part it leaves
            // clear blend with something visible.
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.9);
            cairo_paint(cr);
            if (c.clipBottom > 0) {  // else no clip at all
                cairo_rectangle(cr, 0, 0, 320, c.clipBottom);
                cairo_clip(cr);
            }
            cairo_translate(cr, 0, c.dy);
            // The second pass draws over the first, which also catches a chevron that comes out
            // differently when it is drawn again.
            for (int i = 0; i < 2; ++i) {
                cell->renderInContext(cr);
                if (type != TableViewCellAccessoryType::None) continue;
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                cairo_set_source_rgb(cr, 199 / 255.0, 199 / 255.0, 204 / 255.0);
                cairo_set_line_width(cr, 2);
                // The line runs from (298, 15.5) over the tip at (304, 22) to (298, 28.5), centred
                // in the 44 high cell. With a width of 2 and a round join the ink at the tip ends
                // at 305, 15 short of the right edge.
                cairo_move_to(cr, 305 - 7, 22 - 6.5);
                cairo_line_to(cr, 305 - 1, 22);
                cairo_line_to(cr, 305 - 7, 22 + 6.5);
                cairo_stroke(cr);
            }
            cairo_destroy(cr);
            cairo_surface_flush(s.get());
            return s;
        };
        ui::Surface drawn = render(TableViewCellAccessoryType::DisclosureIndicator);
        ui::Surface stroked = render(TableViewCellAccessoryType::None);
        const int h = cairo_image_surface_get_height(drawn.get()), stride = cairo_image_surface_get_stride(drawn.get());
        int differing = 0;
        // Compares single bytes and not pixels, so one wrong pixel can count up to four times; the
        // test allows none.
        for (int i = 0; i < h * stride; ++i)
            differing += cairo_image_surface_get_data(drawn.get())[i] != cairo_image_surface_get_data(stroked.get())[i];
        EXPECT_EQ(differing, 0) << "scale " << c.scale << " dy " << c.dy << " clip " << c.clipBottom;
    }
}

}  // namespace
}  // namespace ui
