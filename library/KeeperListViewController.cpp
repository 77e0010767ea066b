/*
 * Shows the shared keeper's favourites or its downloads in a table, while `ResourceListScreen`
 * supplies the row cells and the actions on them. `rows_` points at the keeper's own list, so the
 * data is current without being fetched again, but the table does not notice changes by itself.
 * For that `drawnRevision_` holds the keeper's revision at the last drawing, and `redrawIfChanged`
 * reloads when the two differ.
 */
#include "library/KeeperListViewController.h"

namespace library {

KeeperListViewController::KeeperListViewController(std::string title, bool favourites, Behaviour behaviour)
    : ResourceListScreen(behaviour), title_(std::move(title)), favourites_(favourites) {}

MyFavorViewController::MyFavorViewController()
    : KeeperListViewController(
          "我的收藏", true, Behaviour{.reloadsAtStart = false, .showsDownloadState = false, .opensLocalHtml = true}) {}

MyLibDownLoadViewController::MyLibDownLoadViewController()
    : KeeperListViewController("我的缓存", false,
                               Behaviour{.opensPresentCopy = false,
                                         .reloadsAtStart = false,
                                         .keepsDownload = false,
                                         .showsDownloadState = false,
                                         .opensLocalHtml = true,
                                         .buttonBackAfterStart = true}) {}

void KeeperListViewController::viewDidLoad() {
    ResourceListScreen::viewDidLoad();
    setTitle(title_);
    view()->setBackgroundColor(gfx::Color::white());
    addBackButton();
    // Fetched before the table is built, because `InitTableView` reloads at once and counts the
    // rows from `rows_`.
    GetArr();
    InitTableView();
    watchDownloads();
}

void KeeperListViewController::GetArr() {
    auto& keeper = SaveTreasuryMode::shareSaveTreasury();
    rows_ = favourites_ ? keeper.Favor() : keeper.DownLoadArr();
}

void KeeperListViewController::InitTableView() {
    TBTableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    // The way to both interfaces leads through this class, as they are bases separate from the
    // controller's.
    auto me = std::static_pointer_cast<KeeperListViewController>(shared_from_this());
    TBTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    TBTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    // The downloads list keeps the platform's empty separator lines.
    if (favourites_) TBTableView_->setTableFooterView(std::make_shared<ui::View>());
    TBTableView_->setBackgroundColor(gfx::Color::clear());
    view()->addSubview(TBTableView_);
    insetBelowBar(*TBTableView_);
    // Noted here so that the first `viewWillAppear` finds nothing new and does not reload a second
    // time.
    drawnRevision_ = SaveTreasuryMode::shareSaveTreasury().revision();
    TBTableView_->reloadData();
}

void KeeperListViewController::viewWillAppear(bool) { redrawIfChanged(); }

// Does nothing before the table exists. If the table was drawn at revision 4 and the keeper is at
// 5, it notes 5 and reloads; a further call then returns at once.
void KeeperListViewController::redrawIfChanged() {
    const unsigned long now = SaveTreasuryMode::shareSaveTreasury().revision();
    if (!TBTableView_ || now == drawnRevision_) return;
    drawnRevision_ = now;
    TBTableView_->reloadData();
}

void KeeperListViewController::CollectionLib(long row, bool favoured) {
    // The base class makes the change first, so the comparison after it sees the new revision.
    ResourceListScreen::CollectionLib(row, favoured);
    // Removing a favourite here takes its row out of this very list.
    redrawIfChanged();
}

void KeeperListViewController::resourceDownloadEnded(const std::string& libId, bool succeeded) {
    // What the keeper has changed up to here counts as drawn, so it causes no full reload the next
    // time the screen appears.
    drawnRevision_ = SaveTreasuryMode::shareSaveTreasury().revision();
    ResourceListScreen::resourceDownloadEnded(libId, succeeded);
}

long KeeperListViewController::numberOfRowsInSection(ui::TableView&, long) { return long(shownResources().size()); }

std::shared_ptr<ui::TableViewCell> KeeperListViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                   const ui::IndexPath& p) {
    return resourceCell(table, p.row, view()->frame().size.width * 50 / 360);
}

// Rows grow with the view's width: 50 points at 360, about 44.4 at 320. `cellForRowAtIndexPath`
// passes the same value to `resourceCell`.
std::optional<double> KeeperListViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return view()->frame().size.width * 50 / 360;
}

}  // namespace library
