/*
 * Tests the collection view end to end through a fixture that joins it to a flow layout and to
 * Items, which is both data source and delegate. A test sets the counts first and then calls
 * attach(), which runs the first layout; later changes to the counts have to be announced by a
 * reload or an update call. The expected numbers follow from items of 70 by 70 and insets of 10 in
 * a view of 320 by 568: columns at 10, 125 and 240, and a new line every 80 points.
 */
#include "platform/ui/CollectionView.h"

#include <gtest/gtest.h>

#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

class Items : public CollectionViewDataSource, public CollectionViewDelegateFlowLayout {
public:
    // Items per section. Changing it does not notify the view, which lets a test make the source
    // and the view disagree.
    std::vector<long> counts{0};
    std::string kind = "cell";
    // Counts the cells built by the registered factory, not those handed out, so reuse shows as a
    // low number.
    int made = 0;
    std::optional<bool> highlight;
    std::vector<IndexPath> selected;
    std::map<IndexPath, gfx::Size> sizes;

    long numberOfSectionsInCollectionView(CollectionView&) override { return static_cast<long>(counts.size()); }
    long numberOfItemsInSection(CollectionView&, long s) override { return counts[s]; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& cv, const IndexPath& p) override {
        auto cell = cv.dequeueReusableCell(kind, p);
        // The tag ties a cell to its row, so a reused cell that was not set up again would be
        // noticed.
        cell->setTag(static_cast<int>(p.row));
        return cell;
    }
    std::optional<bool> shouldHighlightItemAtIndexPath(CollectionView&, const IndexPath&) override { return highlight; }
    void didSelectItemAtIndexPath(CollectionView&, const IndexPath& p) override { selected.push_back(p); }
    std::optional<gfx::Size> sizeForItemAtIndexPath(CollectionView&, const IndexPath& p) override {
        auto it = sizes.find(p);
        // No entry means no answer, and the layout's itemSize applies.
        if (it == sizes.end()) return std::nullopt;
        return it->second;
    }
};

class CollectionViewTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        layout_ = std::make_shared<CollectionViewFlowLayout>();
        layout_->setItemSize({70, 70});
        layout_->setSectionInset({10, 10, 10, 10});
        cv_ = std::make_shared<CollectionView>(gfx::Rect{0, 0, 320, 568}, layout_);
        // The factory reads items_ when it is called, so made counts on whichever Items the
        // fixture holds then.
        cv_->registerCellClass("cell", [this] {
            ++items_->made;
            return std::make_shared<CollectionViewCell>();
        });
        window_->addSubview(cv_);
    }
    // Kept out of SetUp so that a test can choose counts, cell kind or another layout before the
    // first layout runs.
    void attach() {
        cv_->setDelegate(items_);
        cv_->setDataSource(items_);
        cv_->layoutIfNeeded();
    }
    std::shared_ptr<Items> items_ = std::make_shared<Items>();
    std::shared_ptr<CollectionViewFlowLayout> layout_;
    std::shared_ptr<CollectionView> cv_;
};

TEST_F(CollectionViewTest, FlowLayoutSpreadsFullLinesAndLeftAlignsTheLast) {
    items_->counts = {6};
    attach();
    // 300 points between the insets hold 3 items of 70 with the minimum spacing of
    // 10 (4 would need 310); the spare space goes between them: (300 - 210) / 2 = 45.
    struct Case {
        long item;
        double x, y;
    };
    // The second line starts at 10 + 70 + 10 = 90. It is as full as the first, so it is spread the
    // same way.
    const Case cases[] = {{0, 10, 10}, {1, 125, 10}, {2, 240, 10}, {3, 10, 90}, {4, 125, 90}, {5, 240, 90}};
    for (const auto& c : cases) {
        auto a = cv_->layoutAttributesForItemAtIndexPath({0, c.item});
        ASSERT_TRUE(a) << c.item;
        EXPECT_EQ(a->frame, (gfx::Rect{c.x, c.y, 70, 70})) << c.item;
    }
    // The height is 10 + 70 + 10 + 70 + 10 = 170, both insets included.
    EXPECT_EQ(cv_->contentSize(), (gfx::Size{320, 170}));
    items_->counts = {4};
    cv_->reloadData();
    cv_->layoutIfNeeded();
    // The fourth item is alone on the last line and stays at the left inset.
    EXPECT_EQ(cv_->layoutAttributesForItemAtIndexPath({0, 3})->frame, (gfx::Rect{10, 90, 70, 70}));
    // Item 1 covers x from 125 to 195; the gap before it runs from 80 to 125.
    ASSERT_TRUE(cv_->indexPathForItemAtPoint({130, 20}));
    EXPECT_EQ(*cv_->indexPathForItemAtPoint({130, 20}), (IndexPath{0, 1}));
    EXPECT_FALSE(cv_->indexPathForItemAtPoint({100, 20}));  // in a gap
}

TEST_F(CollectionViewTest, OnlyVisibleItemsHaveCellsAndCellsAreReused) {
    items_->counts = {1000};
    attach();
    size_t first = cv_->indexPathsForVisibleItems().size();
    // Line starts are 10 + 80k: the seventh is at 490, the eighth at 570, just below the view.
    EXPECT_EQ(first, 3u * 7);  // 7 lines of 80 points start inside 568
    // Steps of 250 are shorter than the view's 568, so neighbouring positions share lines.
    for (double y = 0; y < 20000; y += 250) cv_->setContentOffset({0, y});
    EXPECT_LE(items_->made, 3 * 9);
    for (const auto& p : cv_->indexPathsForVisibleItems()) {
        auto cell = cv_->cellForItemAtIndexPath(p);
        ASSERT_TRUE(cell);
        // A match shows that recycled cells were configured for their new rows.
        EXPECT_EQ(cell->tag(), p.row);
        EXPECT_EQ(cell->frame(), cv_->layoutAttributesForItemAtIndexPath(p)->frame);
    }
    EXPECT_FALSE(cv_->cellForItemAtIndexPath({0, 0}));
}

// A kind asked for before its class is registered gets plain cells, which never go
// back to that kind's pool: once the class is registered, every item has its cell.
TEST_F(CollectionViewTest, AnUnregisteredKindGetsEmptyCellsUntilItsClassIsRegistered) {
    class Card : public CollectionViewCell {};
    items_->counts = {30};
    items_->kind = "card";
    attach();
    auto cardsShown = [&] {
        size_t cards = 0;
        for (const auto& cell : cv_->visibleCells()) cards += std::dynamic_pointer_cast<Card>(cell) != nullptr;
        return cards;
    };
    // Without this check, the zero below would also pass with no cells on screen at all.
    ASSERT_FALSE(cv_->visibleCells().empty());
    EXPECT_EQ(cardsShown(), 0u);

    cv_->registerCellClass("card", [] { return std::make_shared<Card>(); });
    cv_->reloadData();
    cv_->layoutIfNeeded();
    EXPECT_EQ(cardsShown(), cv_->visibleCells().size());
}

TEST_F(CollectionViewTest, InsertAndDeleteCheckTheCounts) {
    items_->counts = {5};
    attach();
    cv_->selectItemAtIndexPath({0, 3}, false, CollectionViewScrollPosition::None);
    // The source changes before the call, because the view compares its old count plus the inserts
    // with the new count: 5 + 2 = 7.
    items_->counts = {7};
    EXPECT_TRUE(cv_->insertItemsAtIndexPaths({{0, 0}, {0, 1}}));
    // Both inserts land ahead of the selected row 3, which becomes row 5.
    EXPECT_EQ(cv_->indexPathsForSelectedItems(), (std::vector<IndexPath>{IndexPath{0, 5}}));
    items_->counts = {6};
    // One insert on top of 7 would need 8, but the source reports 6. The call fails and the view
    // still adopts the source's count.
    EXPECT_FALSE(cv_->insertItemsAtIndexPaths({{0, 0}}));  // the source shrank instead
    EXPECT_EQ(cv_->numberOfItemsInSection(0), 6);
    items_->counts = {5};
    bool completed = false;
    // The delete matches the source, 6 - 1 = 5, so the batch succeeds and reports it to the
    // completion.
    EXPECT_TRUE(cv_->performBatchUpdates(
        [&] {
            cv_->deleteItemsAtIndexPaths({{0, 0}});
        },
        [&](bool ok) { completed = ok; }));
    EXPECT_TRUE(completed);
}

TEST_F(CollectionViewTest, TapSelectsUnlessTheDelegateRefusesTheHighlight) {
    items_->counts = {4};
    attach();
    // The centre of item 1, whose frame starts at 125, 10.
    window_->tapAt({125 + 35, 10 + 35});
    EXPECT_EQ(items_->selected, (std::vector<IndexPath>{IndexPath{0, 1}}));
    items_->highlight = false;
    window_->tapAt({10 + 35, 10 + 35});
    // The refused tap on item 0 adds no selection; the one entry is from the first tap.
    EXPECT_EQ(items_->selected.size(), 1u);
}

// A layout of its own: one item per row, full width, 100 high.
class ListLayout : public CollectionViewLayout {
public:
    // Reads the collection view's bounds and counts on each call, so there is nothing to prepare,
    // but the layout must belong to a view before it is queried.
    gfx::Size collectionViewContentSize() const override {
        return {collectionView()->bounds().size.width, 100.0 * collectionView()->numberOfItemsInSection(0)};
    }
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const gfx::Rect& r) const override {
        std::vector<CollectionViewLayoutAttributes> out;
        for (long i = 0; i < collectionView()->numberOfItemsInSection(0); ++i) {
            CollectionViewLayoutAttributes a;
            a.indexPath = {0, i};
            a.frame = {0, 100.0 * i, collectionView()->bounds().size.width, 100};
            if (a.frame.intersects(r)) out.push_back(a);
        }
        return out;
    }
};

TEST_F(CollectionViewTest, CustomLayoutPlacesTheCells) {
    items_->counts = {50};
    // Set before attach() so that the first layout already uses it.
    cv_->setCollectionViewLayout(std::make_shared<ListLayout>());
    attach();
    EXPECT_EQ(cv_->contentSize().height, 5000);
    // Rows starting at 0, 100, up to 500 lie within 568, which makes six.
    EXPECT_EQ(cv_->indexPathsForVisibleItems().size(), 6u);
    cv_->scrollToItemAtIndexPath({0, 20}, CollectionViewScrollPosition::Top, false);
    // Row 20 starts at 20 * 100 = 2000, well short of the largest offset, 5000 - 568 = 4432, so
    // the end of the content does not limit the scroll.
    EXPECT_EQ(cv_->contentOffset().y, 2000);
    EXPECT_EQ(cv_->cellForItemAtIndexPath({0, 20})->frame().origin.y, 2000);
}

}  // namespace
}  // namespace ui
