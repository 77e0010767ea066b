/*
 * Loads one album's resources and shows them as the rows of a single table. viewDidLoad() builds
 * the table and starts the first load; pulling the table down runs initLibData() again, and a
 * reply replaces the whole list before the table is redrawn. initTopicKey() has to be called
 * before the view loads, since the title and the first request both read the album.
 */
#include "library/SearchDetailViewController.h"

#include "frame/Helper.h"
#include "library/LibraryCodes.h"
#include "library/LibraryRequests.h"

namespace library {

SearchDetailViewController::SearchDetailViewController() : ResourceListScreen(Behaviour{}) {}

void SearchDetailViewController::viewDidLoad() {
    ResourceListScreen::viewDidLoad();
    view()->setBackgroundColor(gfx::Color::white());
    setTitle(album_.cate3Name.value_or(""));
    addBackButton();
    auto me = std::static_pointer_cast<SearchDetailViewController>(shared_from_this());
    table_ = std::make_shared<ui::TableView>(view()->frame(), ui::TableViewStyle::Plain);
    table_->setBackgroundColor(gfx::Color::clear());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    view()->addSubview(table_);
    insetBelowBar(*table_);
    refresh_ = std::make_shared<ui::RefreshControl>();
    refresh_->addTarget(this, ui::ControlEventValueChanged, [this](ui::Control&) { initLibData(); });
    table_->addSubview(refresh_);
    watchDownloads();
    initLibData();
}

void SearchDetailViewController::initLibData() {
    // Weak, so a request under way does not keep the screen alive; a reply that comes after the
    // screen is gone finds nothing to lock and is dropped.
    std::weak_ptr<SearchDetailViewController> weak =
        std::static_pointer_cast<SearchDetailViewController>(shared_from_this());
    // Only cate3Id tells one album's request from another's; an album without an id sends an empty
    // text.
    LibraryRequests::get(
        *session_,
        LibraryRequests::command("getLibraryByCate3")
            .query("tokenId", session_->parent().token())
            .query("ageCate", LibraryCodes::kAllAgesCode)
            .query("cate1Id", "0")
            .query("cate2Id", "0")
            .query("cate3Id", album_.cate3Id.value_or(""))
            .query("libraryType", LibraryCodes::kLibraryType),
        [weak](const base::Json& reply) {
            auto me = weak.lock();
            if (!me) return;
            // The list is replaced before reloadData(), because the table asks
            // numberOfRowsInSection() for its size again.
            me->resources_ = sharedResources(TCateLibMode::listFromReply(reply));
            me->table_->reloadData();
        },
        [weak] {
            if (auto me = weak.lock()) me->refresh_->endRefreshing();
        });
}

std::shared_ptr<ui::TableViewCell> SearchDetailViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                     const ui::IndexPath& p) {
    // Must stay equal to what heightForRowAtIndexPath() returns, so that the cell is built for the
    // height its row gets: 88 in a view 800 high.
    return resourceCell(table, p.row, 0.11 * view()->frame().size.height);
}

std::optional<double> SearchDetailViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return 0.11 * view()->frame().size.height;
}

// Both are zeroed so that the separator line starts at the row's left edge; the margins alone
// could still push it in.
void SearchDetailViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
    cell.setSeparatorInset({});
    cell.setLayoutMargins({});
}

}  // namespace library
