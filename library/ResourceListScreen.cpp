/*
 * Connects the rows of a resource list to the downloads, the local copies and the viewers. A
 * download tap goes from DownLoadLib to downloadFileURL, which opens a present copy or starts
 * ResourceDownloads; a row tap goes through openResourceAt to LocalPlayer or OnLine. Progress
 * comes back through a handler tied to the cell, and resourceDownloadEnded reloads the table when
 * a download ends. Subclasses supply the list and table, and must call watchDownloads to hear of
 * those ends.
 */
#include "library/ResourceListScreen.h"

#include <algorithm>
#include <cctype>

#include "frame/Helper.h"
#include "frame/StringHelper.h"
#include "frame/views/Common.h"
#include "library/HtmlViewViewController.h"
#include "library/LibraryRequests.h"
#include "library/LocalCopy.h"
#include "platform/base/Log.h"
#include "platform/graphics/Image.h"
#include "platform/media/MoviePlayerViewController.h"
#include "platform/net/Url.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

namespace library {
namespace {

// Lowered for choosing a viewer only, so "MP4" plays like "mp4"; LocalCopy keeps the suffix as
// given in the file name. The unsigned char parameter matters because std::tolower is undefined
// for negative values.
std::string lowerSuffix(const TCateLibMode& record) {
    std::string s = record.fileSuffix.value_or("");
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool playsInMoviePlayer(const std::string& suffix) { return suffix == "mp4" || suffix == "mov" || suffix == "mp3"; }

void showAlert(const std::string& message) {
    auto alert = std::make_shared<ui::AlertView>("", message, std::weak_ptr<ui::AlertViewDelegate>{}, "确定");
    alert->setTag(0);
    alert->show();
}

// The movie player is handed an address for local and online files alike; a path that gives no URL
// is passed on as it is.
std::string fileAddress(const std::string& path) {
    auto url = net::Url::fromFilePath(path);
    return url ? url->str() : path;
}

}  // namespace

ResourceListScreen::~ResourceListScreen() = default;

// Needs the screen to be owned by a shared_ptr already, so it cannot run in a constructor. Call it
// once per screen: addObserver does not look for duplicates, and a second call would make each end
// arrive twice.
void ResourceListScreen::watchDownloads() {
    ResourceDownloads::shared().addObserver(std::dynamic_pointer_cast<ResourceDownloads::Observer>(shared_from_this()));
}

// Returns null for a row outside the list, which callers must check. The returned reference shares
// ownership, so the record outlives its removal from the list during a call.
ResourceRef ResourceListScreen::resourceAt(long row) {
    auto& list = shownResources();
    if (row < 0 || row >= long(list.size())) return nullptr;
    return list[size_t(row)];
}

std::shared_ptr<TLibTableViewCell> ResourceListScreen::resourceCell(ui::TableView& table, long row, double rowHeight,
                                                                    const std::string& reuseIdentifier) {
    auto cell = std::dynamic_pointer_cast<TLibTableViewCell>(table.dequeueReusableCell(reuseIdentifier));
    if (!cell) {
        cell = std::make_shared<TLibTableViewCell>(*session_, ui::TableViewCellStyle::Value1, reuseIdentifier,
                                                   gfx::Rect{0, 0, view()->frame().size.width, rowHeight},
                                                   std::dynamic_pointer_cast<TLibDownloadDelegate>(shared_from_this()));
    }
    auto record = resourceAt(row);
    // A row beyond the list still gets a cell, though an unfilled one, because the table needs
    // something to show.
    if (!record) return cell;
    cell->SetShowWithMode(*record, std::to_string(row), row);
    if (behaviour_.showsDownloadState) {
        // A download of this file may have been started by another list or for an
        // earlier copy of the record: the row shows it all the same.
        if (ResourceDownloads::shared().isRunning(session_->parent(), *record)) record->isDowning = true;
        // Comes after the flag is corrected above, since the cell draws its state from the record.
        cell->SetCellDownStatus(*record);
        hookProgress(*cell, *record);
    }
    return cell;
}

// Moves the running download's progress to this cell. The handler holds the cell weakly and
// compares libId, so a cell that is gone or now shows another resource is left alone. When no
// download runs, hook() returns false and nothing is drawn.
void ResourceListScreen::hookProgress(TLibTableViewCell& cell, const TCateLibMode& record) {
    std::weak_ptr<TLibTableViewCell> weak = std::static_pointer_cast<TLibTableViewCell>(cell.shared_from_this());
    const std::string libId = record.libId.value_or("");
    if (!ResourceDownloads::shared().hook(session_->parent(), record, [weak, libId](float expected, float read) {
            // A row reused for another resource no longer shows this download.
            if (auto c = weak.lock(); c && c->shownLibId() == libId) c->SetDownExpecteToRead(expected, read);
        }))
        return;
    auto [expected, read] = ResourceDownloads::shared().progressOf(session_->parent(), record);
    // Draws the latest figures at once instead of waiting for the next progress call. A total
    // still at -1 or 0 is skipped, as it gives no proportion.
    if (expected > 0) cell.SetDownExpecteToRead(float(expected), float(read));
}

void ResourceListScreen::CollectionLib(long row, bool favoured) {
    LOG_INFO("收藏资源" << row);
    auto record = resourceAt(row);
    if (!record) return;
    // The record changes before the request is sent, so a row filled meanwhile already shows the
    // new state.
    record->isFavoured = favoured ? "1" : "0";
    SaveTreasuryMode::shareSaveTreasury().SaveFavor(*session_, record, favoured);
}

void ResourceListScreen::DownLoadLib(long row) {
    auto record = resourceAt(row);
    // Asks ResourceDownloads rather than the record's isDowning, which buttonBackAfterStart clears
    // while the download is still running.
    if (!record || ResourceDownloads::shared().isRunning(session_->parent(), *record)) return;
    downloadFileURL(LibraryRequests::downloadUrl(session_->parent().token(), record->libId.value_or("")), record, row);
    if (behaviour_.keepsDownload) SaveTreasuryMode::shareSaveTreasury().SaveDownLoad(record);
}

void ResourceListScreen::downloadFileURL(const std::string& url, const ResourceRef& record, long row) {
    ui::TableView* table = resourceTable();
    // The cell may be null, for instance when there is no table. The download then starts all the
    // same, and its handler draws nothing until resourceCell hooks a cell to it.
    auto cell = table ? std::dynamic_pointer_cast<TLibTableViewCell>(
                            table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, resourceSection())))
                      : nullptr;
    auto target = LocalCopy::path(session_->parent(), *record);
    if (!target) return;
    if (behaviour_.opensPresentCopy && LocalCopy::exists(session_->parent(), *record)) {
        // Passes false for html, so a download tap on a present page opens nothing; only the row
        // tap may open it, by way of LocalPlayer.
        openPresent(*record, target->string(), false);
        return;
    }
    std::weak_ptr<TLibTableViewCell> weak = cell;
    const std::string libId = record->libId.value_or("");
    const bool started =
        ResourceDownloads::shared().start(*session_, record, url, [weak, libId](float expected, float read) {
            if (auto c = weak.lock(); c && c->shownLibId() == libId) c->SetDownExpecteToRead(expected, read);
        });
    if (!started) return;
    // start() has set isDowning by now, so the cell changes to its downloading state.
    if (cell) cell->SetCellDownStatus(*record);
    // Only the record's flag and the button go back; the download itself continues, and
    // isRunning() still refuses a second one.
    if (behaviour_.buttonBackAfterStart) {
        record->isDowning = false;
        if (cell) cell->SetCellDown(false);
    }
    // Reloading refills the rows through resourceCell, which, if the behaviour shows download
    // state, hooks the progress to whichever cell now shows the record.
    if (behaviour_.reloadsAtStart && table) table->reloadData();
}

void ResourceListScreen::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    // Rows of other sections are ignored, since their numbers do not index the resource list.
    if (path.section == resourceSection()) openResourceAt(path.row);
}

void ResourceListScreen::openResourceAt(long row) {
    LOG_INFO("本地播放");
    auto record = resourceAt(row);
    // A file on its way is neither opened nor played online meanwhile.
    if (!record || ResourceDownloads::shared().isRunning(session_->parent(), *record)) return;
    if (LocalCopy::exists(session_->parent(), *record))
        LocalPlayer(*record);
    else
        OnLine(*record);
}

// Repeats the checks of openResourceAt because it is public and can be called without them. A
// record with unsafe name parts, no file or a running download gets the alert.
void ResourceListScreen::LocalPlayer(const TCateLibMode& record) {
    LOG_INFO("本地播放");
    auto target = LocalCopy::path(session_->parent(), record);
    if (!target || !LocalCopy::exists(session_->parent(), record) ||
        ResourceDownloads::shared().isRunning(session_->parent(), record)) {
        LOG_INFO("本地无资源");
        showAlert("该资源不支持在线播放");
        return;
    }
    openPresent(record, target->string(), behaviour_.opensLocalHtml);
}

void ResourceListScreen::openPresent(const TCateLibMode& record, const std::string& path, bool withHtml) {
    const std::string suffix = lowerSuffix(record);
    if (playsInMoviePlayer(suffix)) {
        createMPPlayerController(fileAddress(path));
    } else if (suffix == "jpg") {
        showDownLoadPic(path);
    } else if (suffix == "html" && withHtml) {
        auto page = std::make_shared<HtmlViewViewController>();
        page->initUrl(net::Url::fromFilePath(path));
        pushPage(page);
    }
}

// Without an address the alert asks for a download instead. Otherwise html goes to the web page
// screen and audio or video to the movie player; other suffixes open nothing.
void ResourceListScreen::OnLine(const TCateLibMode& record) {
    const std::string fileUrl = record.fileUrl.value_or("");
    if (fileUrl.empty()) {
        LOG_INFO("不支持在线播放");
        showAlert("不支持在线播放请下载至本地");
        return;
    }
    LOG_INFO("支持在线播放");
    // Addresses that are already escaped stay as they are.
    const std::string address = net::UrlBuilder::escapeAddress(fileUrl);
    const std::string suffix = lowerSuffix(record);
    if (suffix == "html") {
        auto page = std::make_shared<HtmlViewViewController>();
        page->initUrl(net::Url::parse(address));
        pushPage(page);
    } else if (playsInMoviePlayer(suffix)) {
        createMPPlayerController(address);
    }
}

void ResourceListScreen::pushPage(std::shared_ptr<ui::ViewController> page) {
    if (auto nav = navigationController()) nav->pushViewController(std::move(page), true);
}

double ResourceListScreen::navigationBarBottom() const {
    if (auto nav = navigationController()) {
        const gfx::Rect bar = nav->navigationBar()->frame();
        return bar.origin.y + bar.size.height;
    }
    return 64;
}

void ResourceListScreen::insetBelowBar(ui::TableView& table) const { placeBelowBar(table, navigationBarBottom()); }

// With a bar bottom of 64, a table at y 0 and height 480 moves to y 64 and height 416, so it still
// ends at 480. A table already at y 1 or lower is left alone, which makes a second call harmless.
// A table shorter than the bar gets height 0, not a negative one.
void placeBelowBar(ui::View& table, double barBottom) {
    gfx::Rect f = table.frame();
    if (f.origin.y >= 1) return;
    f.origin.y = barBottom;
    f.size.height = std::max(0.0, f.size.height - barBottom);
    table.setFrame(f);
}

void ResourceListScreen::addBackButton() {
    auto back = frame::Common::GetButtonWithPic("NavBtn_back.png");
    back->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { BackToPre(); });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
}

void ResourceListScreen::BackToPre() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void ResourceListScreen::createMPPlayerController(const std::string& url) {
    // A tab's screen presents from the controller the navigation shows.
    ui::ViewController* presenter = this;
    if (auto tabs = tabBarController()) presenter = tabs.get();
    movie_.present(*presenter, url, view()->bounds());
}

void ResourceListScreen::movieFinishedCallback() { movie_.finish(); }

// The viewer is made once and reused. A new one starts a full view height below the visible area,
// so the animation slides it up into place.
void ResourceListScreen::showDownLoadPic(const std::string& path) {
    const gfx::Rect b = view()->bounds();
    if (!scanIV_) {
        scanIV_ = std::make_shared<frame::ScanImageView>(
            gfx::Rect{0, b.size.height, b.size.width, b.size.height},
            std::dynamic_pointer_cast<frame::ScanImageDelegate>(shared_from_this()));
    }
    view()->addSubview(scanIV_);
    scanIV_->imageV()->setImage(gfx::Image::fromFile(path));
    auto viewer = scanIV_;
    ui::animate(0.3, [viewer, b] { viewer->setFrame(b); });
}

void ResourceListScreen::RemoveView() {
    // The viewer is only taken off the view; scanIV_ keeps it for the next picture.
    if (scanIV_ && scanIV_->superview()) scanIV_->removeFromSuperview();
}

// ResourceDownloads clears the flag only on the record that started the download. This list may
// hold another object for the same resource, so each match by libId is cleared before the rows are
// redrawn.
void ResourceListScreen::resourceDownloadEnded(const std::string& libId, bool) {
    for (auto& record : shownResources())
        if (record && SaveTreasuryMode::sameLibId(record->libId.value_or(""), libId)) record->isDowning = false;
    if (auto table = resourceTable()) table->reloadData();
}

}  // namespace library
