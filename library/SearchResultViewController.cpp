/*
 * Searches by text and shows the albums and resources found in one grouped table. InitAlbumData()
 * sends key_, and the reply fills albums_, resources_ and sections_; the table's methods then go
 * by a section's title, not its number, because an empty group gets no section. DoBtn() takes new
 * text from the bar, adds it to the history and searches again. The bar lies on the navigation
 * controller's view, outside this page's own, so the page must show, hide and remove it itself as
 * pages come and go.
 */
#include "library/SearchResultViewController.h"

#include "frame/Helper.h"
#include "library/LibraryCodes.h"
#include "library/LibraryRequests.h"
#include "library/SearchDetailViewController.h"
#include "library/SearchHistory.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "frame/views/Palette.h"

namespace library {
namespace {

const gfx::Color kResultRose = frame::palette::rose();
const gfx::Color kOrange{1.0, 0.5, 0.0};

}  // namespace

SearchResultViewController::SearchResultViewController() : ResourceListScreen(Behaviour{}) {}

SearchResultViewController::~SearchResultViewController() {
    // The navigation controller's view holds the bar too, so it would stay on screen after the
    // page. There is no bar if the view never loaded.
    if (bar_.bar) bar_.bar->removeFromSuperview();
}

double SearchResultViewController::W() { return view()->frame().size.width; }

void SearchResultViewController::viewDidLoad() {
    ResourceListScreen::viewDidLoad();
    view()->setBackgroundColor(gfx::Color::white());
    addBackButton();
    auto me = std::static_pointer_cast<SearchResultViewController>(shared_from_this());
    const double w = W();
    // The height used outside a navigation controller; the bar is then built but laid over
    // nothing.
    double barHeight = 44;
    auto nav = navigationController();
    if (nav) barHeight = nav->navigationBar()->frame().size.height;
    bar_ = SearchBar::make(w, barHeight, {0.0125, padOr(15, 22), padOr(15, 22)}, "搜索");
    bar_.field->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(me));
    bar_.button->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { DoBtn(); });
    if (nav) bar_.showOver(*nav->view(), *session_);

    auto header = [w](const std::string& text, const gfx::Color& color) {
        // The height must match heightForHeaderInSection(): 52.8 on a page 400 wide.
        auto l = std::make_shared<ui::Label>(gfx::Rect{0, 0, w, 0.132 * w});
        l->setText(text);
        l->setTextColor(color);
        l->setBackgroundColor(gfx::Color::white());
        l->setFont(gfx::Font::named("Times New Roman", padOr(15, 22)));
        return l;
    };
    albumHeader_ = header("  专辑", kOrange);
    resourceHeader_ = header("  资源", kOrange);
    noneLab_ = header("", gfx::Color::black());
    noneLab_->setTextAlignment(gfx::TextAlignment::Center);

    table_ = std::make_shared<ui::TableView>(view()->frame(), ui::TableViewStyle::Grouped);
    table_->setBackgroundColor(gfx::Color::white());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    view()->addSubview(table_);
    insetBelowBar(*table_);

    auto doubleTap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
        if (editingBegan_ && bar_.field->isFirstResponder()) bar_.field->resignFirstResponder();
    });
    doubleTap->setNumberOfTapsRequired(2);
    view()->addGestureRecognizer(doubleTap);
    watchDownloads();
    // Comes last: it writes to noneLab_ at once and its reply reloads table_, so both must exist
    // by now.
    InitAlbumData();
}

// Runs at the first showing and again on the way back from an album. The field gets key_ back, so
// text typed but not searched for is lost. The bar that openAlbum() hid is shown again, and it is
// added only when it lies in no view, since showOver() has normally done that.
void SearchResultViewController::viewWillAppear(bool) {
    bar_.field->setText(key_);
    bar_.bar->setHidden(false);
    if (auto nav = navigationController(); nav && !bar_.bar->superview()) nav->view()->addSubview(bar_.bar);
}

void SearchResultViewController::InitAlbumData() {
    // Seen only while sections_ is empty, when noneLab_ serves as the header. On a repeated search
    // the earlier results stay up until the reply comes.
    SetNoneLab("请求数据中...", gfx::Color::white());
    std::weak_ptr<SearchResultViewController> weak =
        std::static_pointer_cast<SearchResultViewController>(shared_from_this());
    LibraryRequests::get(*session_,
                         LibraryRequests::command("getSearchResults")
                             .query("tokenId", session_->parent().token())
                             .query("topicName", key_)
                             .query("libraryType", LibraryCodes::kLibraryType)
                             .query("limitBegin", "0"),
                         [weak](const base::Json& reply) {
                             auto me = weak.lock();
                             if (!me) return;
                             // Both lists come from the same reply, and albums are pushed first so
                             // that they stand above the resources. Two albums and three resources
                             // give sections 0 and 1; no albums and three resources make the
                             // resources section 0.
                             me->sections_.clear();
                             me->albums_ = AlbumMode::listFromReply(reply);
                             if (!me->albums_.empty()) me->sections_.push_back("专辑");
                             me->resources_ = sharedResources(TCateLibMode::listFromReply(reply));
                             if (!me->resources_.empty()) me->sections_.push_back("资源");
                             if (me->sections_.empty()) me->SetNoneLab("没有符合条件的资源", kResultRose);
                             me->table_->reloadData();
                         });
}

void SearchResultViewController::SetNoneLab(const std::string& text, const gfx::Color& background) {
    noneLab_->setText(text);
    noneLab_->setTextColor(gfx::Color::black());
    noneLab_->setTextAlignment(gfx::TextAlignment::Center);
    noneLab_->setBackgroundColor(background);
}

void SearchResultViewController::DoBtn() {
    if (bar_.field->isFirstResponder()) bar_.field->resignFirstResponder();
    // Set before the two calls below, which both use it. An empty field is still searched for, but
    // the history ignores it.
    key_ = bar_.field->text();
    AddHistoryMode(key_);
    InitAlbumData();
}

void SearchResultViewController::AddHistoryMode(const std::string& query) {
    SearchHistory::add(session_->parent(), query);
}

void SearchResultViewController::BackToPre() {
    // Popping the page would not take the bar along, as it is not in the page's view; it goes
    // first so that it does not lie over the previous page during the animation.
    bar_.bar->removeFromSuperview();
    if (auto nav = navigationController()) nav->popViewController(true);
}

void SearchResultViewController::openAlbum(long index) {
    if (index < 0 || index >= long(albums_.size())) return;
    // Hidden and not removed, so that viewWillAppear() can simply show it again on return.
    bar_.bar->setHidden(true);
    auto album = std::make_shared<SearchDetailViewController>();
    // Given before the push, because the album page reads it when its view loads.
    album->initTopicKey(albums_[size_t(index)]);
    if (auto nav = navigationController()) nav->pushViewController(album, true);
}

std::string SearchResultViewController::sectionTitle(long section) const {
    // A section outside the list gives an empty title, which the callers treat as neither albums
    // nor resources.
    return section >= 0 && section < long(sections_.size()) ? sections_[size_t(section)] : std::string();
}

// 1 when albums stand above the resources, 0 when the resources stand alone; 0 is also the answer
// when there are no resources.
long SearchResultViewController::resourceSection() const {
    for (size_t i = 0; i < sections_.size(); ++i)
        if (sections_[i] == "资源") return long(i);
    return 0;
}

long SearchResultViewController::numberOfSectionsInTableView(ui::TableView&) {
    // With no results one section remains, without rows, so that the table still has a header in
    // which to show noneLab_.
    return sections_.empty() ? 1 : long(sections_.size());
}

long SearchResultViewController::numberOfRowsInSection(ui::TableView&, long section) {
    const std::string title = sectionTitle(section);
    if (title == "专辑") return long(albums_.size());
    if (title == "资源") return long(resources_.size());
    return 0;
}

std::shared_ptr<ui::TableViewCell> SearchResultViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                     const ui::IndexPath& p) {
    // Must stay equal to heightForRowAtIndexPath(): 80 on a page 400 wide.
    const double rowHeight = 0.2 * W();
    if (sectionTitle(p.section) == "资源") {
        // The reuse name differs from the albums' "AlbumMcell", so a cell built for one kind of
        // row is not taken for the other.
        auto cell = resourceCell(table, p.row, rowHeight, "ResourceCell");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return cell;
    }
    auto cell = table.dequeueReusableCell("AlbumMcell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "AlbumMcell");
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    if (p.row >= 0 && p.row < long(albums_.size())) {
        const auto& album = albums_[size_t(p.row)];
        cell->textLabel()->setText(album.cate3Name.value_or(""));
        // A count of "12" reads "12个资源"; without a count only "个资源" is left.
        cell->detailTextLabel()->setText(album.libraryCount.value_or("") + "个资源");
    }
    cell->textLabel()->setFont(gfx::Font::systemFont(padOr(18, 24)));
    cell->detailTextLabel()->setFont(gfx::Font::systemFont(padOr(12, 20)));
    return cell;
}

std::optional<double> SearchResultViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return 0.2 * W();
}

std::optional<double> SearchResultViewController::heightForHeaderInSection(ui::TableView&, long) { return 0.132 * W(); }

std::optional<double> SearchResultViewController::heightForFooterInSection(ui::TableView&, long) {
    return 0.0125 * W();
}

// The same label objects are handed out at each reload, so SetNoneLab() can change a header
// already on screen without reloading the table.
std::shared_ptr<ui::View> SearchResultViewController::viewForHeaderInSection(ui::TableView&, long section) {
    const std::string title = sectionTitle(section);
    if (title == "专辑") return albumHeader_;
    if (title == "资源") return resourceHeader_;
    return noneLab_;
}

std::shared_ptr<ui::View> SearchResultViewController::viewForFooterInSection(ui::TableView&, long) {
    // A new strip for each call: two sections can need footers at once, and a view can lie in only
    // one place.
    auto strip = std::make_shared<ui::View>(gfx::Rect{0, 0, W(), 0.0125 * W()});
    strip->setBackgroundColor(frame::palette::panelGrey());
    return strip;
}

void SearchResultViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) {
    // Only album rows are handled here; the other rows are resources, and the base class opens
    // them as it does for the other lists.
    if (sectionTitle(p.section) == "专辑")
        openAlbum(p.row);
    else
        ResourceListScreen::didSelectRowAtIndexPath(table, p);
}

bool SearchResultViewController::shouldChangeCharacters(ui::TextField& field, ui::TextRange, const std::string&) {
    // Asked before the edit is made, so this is the text without the new characters; returning
    // true lets the edit through.
    fieldText_ = field.text();
    bar_.buttonLabel->setText("搜索");
    return true;
}

bool SearchResultViewController::textFieldShouldClear(ui::TextField&) {
    // The field's clear button also leaves the page: the bar comes off and the page is popped.
    BackToPre();
    return true;
}

// The return key only puts the keys away; a new search starts from the bar's button, through
// DoBtn().
bool SearchResultViewController::textFieldShouldReturn(ui::TextField& field) {
    fieldText_ = field.text();
    field.resignFirstResponder();
    return false;
}

}  // namespace library
