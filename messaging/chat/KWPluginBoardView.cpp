/*
 * Keeps a flat list of item records and shows it as pages of a collection view, where item k of
 * section s stands for record s * 8 + k. Changes to the list end in reloadData(), after which the
 * board answers for its section and item counts and the layout turns these into frames. Counting
 * the sections also brings the page marks up to date. The cells on screen are separate objects
 * from the records: a cell is filled from its record when asked for, and a tap goes back through
 * the same index to the record's tag.
 */
#include "messaging/chat/KWPluginBoardView.h"

#include <algorithm>

#include "platform/ui/ImageView.h"

namespace {
constexpr const char* kCellIdentifier = "KWPluginBoardCell";
constexpr double kItemWidth = 50, kItemHeight = 70;
}  // namespace

// ---- item ----

KWPluginBoardItem::KWPluginBoardItem(std::string t, std::shared_ptr<gfx::Image> i, int tag)
    : title(std::move(t)), image(std::move(i)) {
    setTag(tag);
}

// Reads title and image as they are now, so both must be set before the call. A reused cell still
// holds its earlier box, which is why the content is emptied first.
void KWPluginBoardItem::configure() {
    for (auto sub : contentView()->subviews()) sub->removeFromSuperview();
    auto box = std::make_shared<ui::View>(contentView()->bounds());
    box->setCornerRadius(5);
    auto picture = std::make_shared<ui::ImageView>(image);
    auto label = std::make_shared<ui::Label>();
    label->setText(title);
    label->setFont(gfx::Font::systemFont(12));
    label->setTextColor(gfx::Color::fromRGB(137, 137, 137));
    label->setTextAlignment(gfx::TextAlignment::Center);
    box->addSubview(picture);
    box->addSubview(label);
    contentView()->addSubview(box);
    const ui::ConstraintLayout::Views views{{"myView", box}, {"imageView", picture}, {"label", label}};
    // The content view outlives the box, so constraints naming the previous box have to go before
    // the new ones are added.
    contentView()->constraints().removeAll();
    contentView()->constraints().addVisualFormat("H:|[myView]|", {}, views);
    contentView()->constraints().addVisualFormat("V:|[myView]|", {}, views);
    box->constraints().addVisualFormat("H:|[imageView(50)]|", {}, views);
    box->constraints().addVisualFormat("H:|[label]|", {}, views);
    // In a 70 point high item the image takes 50 and the gap 5, which leaves 15 for the title.
    box->constraints().addVisualFormat("V:|[imageView(50)]-5-[label]|", {}, views);
    contentView()->setNeedsLayout();
    contentView()->layoutIfNeeded();
}

// ---- layout ----

KWPluginBoardHorizontalCollectionViewLayout::KWPluginBoardHorizontalCollectionViewLayout() {
    setItemSize({kItemWidth, kItemHeight});
    setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
}

// Works out all the frames at once from the collection view's counts and width; the two attribute
// queries below only search this result.
void KWPluginBoardHorizontalCollectionViewLayout::prepareLayout() {
    items_.clear();
    auto* cv = collectionView();
    if (!cv) return;
    const double w = cv->bounds().width();
    // Four items and a 15 point margin at either side leave three gaps: at width 320, (320 - 200 -
    // 30) / 3 = 30.
    const double gap = (w - 4 * kItemWidth - 30) / 3;
    const long sections = cv->numberOfSections();
    for (long s = 0; s < sections; ++s) {
        const long n = cv->numberOfItemsInSection(s);
        for (long k = 0; k < n; ++k) {
            ui::CollectionViewLayoutAttributes a;
            a.indexPath = ui::IndexPath::forItem(k, s);
            const long c = k % 4, r = k / 4;
            // Fills a page row by row, then shifts it by whole page widths. At width 320, item 5
            // of section 1 is in column 1, row 1: x = 15 + 80 + 320 = 415, y = 15 + 85 = 100.
            a.frame = {15 + c * (kItemWidth + gap) + s * w, 15.0 + r * (kItemHeight + 15), kItemWidth, kItemHeight};
            items_.push_back(a);
        }
    }
    // A partly filled last page still takes a full width, so paging can stop on it.
    contentSize_ = {sections * w, cv->bounds().height()};
}

gfx::Size KWPluginBoardHorizontalCollectionViewLayout::collectionViewContentSize() const { return contentSize_; }

std::vector<ui::CollectionViewLayoutAttributes>
KWPluginBoardHorizontalCollectionViewLayout::layoutAttributesForElementsInRect(const gfx::Rect& rect) const {
    std::vector<ui::CollectionViewLayoutAttributes> out;
    for (const auto& a : items_)
        if (a.frame.intersects(rect)) out.push_back(a);
    return out;
}

std::optional<ui::CollectionViewLayoutAttributes>
KWPluginBoardHorizontalCollectionViewLayout::layoutAttributesForItemAtIndexPath(const ui::IndexPath& path) const {
    for (const auto& a : items_)
        if (a.indexPath == path) return a;
    return std::nullopt;
}

// ---- board ----

std::shared_ptr<KWPluginBoardView> KWPluginBoardView::create(const gfx::Rect& frame) {
    // The board can be handed out as its own data source and delegate only once a shared_ptr owns
    // it, so this is done here and not in the constructor.
    auto board = std::make_shared<KWPluginBoardView>(frame);
    board->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(board));
    board->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(board));
    return board;
}

KWPluginBoardView::KWPluginBoardView(const gfx::Rect& frame)
    : ui::CollectionView(frame, std::make_shared<KWPluginBoardHorizontalCollectionViewLayout>()) {
    setPagingEnabled(true);
    setScrollEnabled(true);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setBackgroundColor(gfx::Color::fromRGB(248, 248, 248));
    registerCellClass(kCellIdentifier, [] { return std::make_shared<KWPluginBoardItem>(); });
}

void KWPluginBoardView::insertItemWithImage(std::shared_ptr<gfx::Image> image, const std::string& title, size_t index,
                                            int tag) {
    insertItem(std::make_shared<KWPluginBoardItem>(title, std::move(image), tag), index);
}

void KWPluginBoardView::insertItemWithImage(std::shared_ptr<gfx::Image> image, const std::string& title, int tag) {
    insertItemWithImage(std::move(image), title, items_.size(), tag);
}

void KWPluginBoardView::insertItem(std::shared_ptr<KWPluginBoardItem> item, size_t index) {
    if (!item) return;
    // An index past the end is cut to the size, so the item is appended: index 20 in a list of 3
    // inserts at 3.
    items_.insert(items_.begin() + static_cast<long>(std::min(index, items_.size())), std::move(item));
    reloadData();
}

void KWPluginBoardView::updateItemAtIndex(size_t index, std::shared_ptr<gfx::Image> image,
                                          std::optional<std::string> title) {
    if (index >= items_.size()) return;
    // A null image or an absent title leaves that part of the item as it was.
    if (image) items_[index]->image = std::move(image);
    if (title) items_[index]->title = std::move(*title);
    reloadData();
}

void KWPluginBoardView::updateItemWithTag(int tag, std::shared_ptr<gfx::Image> image,
                                          std::optional<std::string> title) {
    for (auto& item : items_) {
        if (item->tag() != tag) continue;
        // Copied, not moved, because several items may carry the same tag and each needs the
        // image.
        if (image) item->image = image;
        if (title) item->title = *title;
    }
    reloadData();
}

void KWPluginBoardView::removeItemWithTag(int tag) {
    // Removes every item with the tag, not just the first.
    std::erase_if(items_, [tag](const auto& item) { return item->tag() == tag; });
    reloadData();
}

void KWPluginBoardView::removeItemAtIndex(size_t index) {
    if (index >= items_.size()) return;
    items_.erase(items_.begin() + static_cast<long>(index));
    reloadData();
}

void KWPluginBoardView::removeAllItems() {
    items_.clear();
    reloadData();
}

void KWPluginBoardView::setPageTips(long pages) {
    // Runs on each section count, so an unchanged number of pages must not rebuild the labels.
    // shownPages_ starts at -1, so even a first count of 0 gets past this check.
    if (pages == shownPages_) return;
    shownPages_ = pages;
    for (auto& tip : tips_) tip->removeFromSuperview();
    tips_.clear();
    if (pages < 2) return;
    const double w = bounds().width();
    for (long i = 0; i < pages; ++i) {
        std::string marks;
        for (long k = 0; k < pages; ++k) marks += k == i ? "•" : "◦";
        // Placed in content coordinates, one label to a page, so each scrolls with its page; of
        // three pages the second reads "◦•◦".
        auto tip = std::make_shared<ui::Label>(gfx::Rect{i * w, bounds().height() - 10, w, 8});
        tip->setText(marks);
        tip->setTextAlignment(gfx::TextAlignment::Center);
        tip->setTextColor(gfx::Color::fromRGB(137, 137, 137));
        addSubview(tip);
        tips_.push_back(tip);
    }
}

long KWPluginBoardView::numberOfSectionsInCollectionView(ui::CollectionView&) {
    const long p = KWPluginBoardHorizontalCollectionViewLayout::kItemsPerSection;
    const long n = static_cast<long>(items_.size());
    // Rounds up: 0 items give 0 pages, 8 give 1 and 9 give 2.
    const long pages = n / p + (n % p ? 1 : 0);
    setPageTips(pages);
    return pages;
}

long KWPluginBoardView::numberOfItemsInSection(ui::CollectionView&, long s) {
    const long p = KWPluginBoardHorizontalCollectionViewLayout::kItemsPerSection;
    const long n = static_cast<long>(items_.size());
    // Full pages hold 8 and the last one the rest: with 11 items, section 0 has 8 and section 1
    // has 11 - 8 = 3. With exactly 8 the second branch also gives 8.
    return p * (s + 1) < n ? p : n - p * s;
}

std::shared_ptr<ui::CollectionViewCell> KWPluginBoardView::cellForItemAtIndexPath(ui::CollectionView&,
                                                                                  const ui::IndexPath& path) {
    auto cell = std::static_pointer_cast<KWPluginBoardItem>(dequeueReusableCell(kCellIdentifier, path));
    // The 8 here and in didSelectItemAtIndexPath must stay equal to kItemsPerSection, or cells and
    // taps would reach the wrong records. Item 2 of section 1 is record 10.
    const auto& item = items_.at(static_cast<size_t>(path.section * 8 + path.item()));
    cell->title = item->title;
    cell->image = item->image;
    cell->setTag(item->tag());
    cell->configure();
    return cell;
}

void KWPluginBoardView::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& path) {
    const size_t index = static_cast<size_t>(path.section * 8 + path.item());
    if (index >= items_.size()) return;
    // The delegate is held weakly; once it is gone, a tap does nothing.
    if (auto d = boardDelegate_.lock()) d->pluginBoardViewClickedItemWithTag(*this, items_[index]->tag());
}
