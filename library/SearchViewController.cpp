/*
 * Runs the search page as a small state machine whose state is the text of the bar's button: "取消"
 * makes a press leave the page, "搜索" makes it search. Typing, a tapped chip and a tapped hot topic
 * all set that text, and a search ends in DoSearch, which reads the field, stores the query and
 * pushes the results page. The bar hangs on the navigation controller's view instead of the page's
 * own, so the code itself hides it, shows it again and removes it as the page comes and goes.
 * viewDidLoad has to build the views before RefreshHistory or the hot topics' reply can fill them.
 */
#include "library/SearchViewController.h"

#include <utility>

#include "frame/Helper.h"
#include "frame/views/Common.h"
#include "library/ChipGrid.h"
#include "library/LibraryRequests.h"
#include "library/ResourceListScreen.h"
#include "library/SearchHistory.h"
#include "library/SearchResultViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "frame/views/Palette.h"

namespace library {
namespace {

const gfx::Color kPanelGrey = frame::palette::panelGrey();
const gfx::Color kHotRose = frame::palette::rose();

}  // namespace

// The bar is a subview of the navigation controller's view, so it would stay on screen after the
// page is gone if it were not taken off here. The bar is null when the view was never loaded,
// hence the test.
SearchViewController::~SearchViewController() {
    if (bar_.bar) bar_.bar->removeFromSuperview();
}

double SearchViewController::W() { return view()->frame().size.width; }

void SearchViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(gfx::Color::white());
    // shared_from_this needs the page to be owned by a shared_ptr already, so it works here but
    // would not in a constructor.
    auto me = std::static_pointer_cast<SearchViewController>(shared_from_this());
    std::weak_ptr<SearchViewController> weak = me;
    // The observer holds the page weakly: a notification that comes after the page has died finds
    // nothing to lock and does nothing, and the observer does not keep the page alive.
    keyboardShow_ = base::NotificationCenter::shared().observe(ui::kKeyboardWillShowNotification, nullptr,
                                                               [weak](const base::Notification& n) {
                                                                   auto self = weak.lock();
                                                                   auto frame = ui::Keyboard::endFrame(n.userInfo);
                                                                   if (!self || !frame) return;
                                                                   gfx::Rect f = self->view()->frame();
                                                                   // Lifts the whole page by the keyboard's height, cut
                                                                   // to whole points: a height of 216.7 gives an origin
                                                                   // of -216. It is set from zero, not added to the old
                                                                   // origin, so repeated show notifications do not push
                                                                   // the page further up.
                                                                   f.origin.y = -double(long(frame->size.height));
                                                                   self->view()->setFrame(f);
                                                               });
    keyboardHide_ = base::NotificationCenter::shared().observe(ui::kKeyboardWillHideNotification, nullptr,
                                                               [weak](const base::Notification&) {
                                                                   auto self = weak.lock();
                                                                   if (!self) return;
                                                                   gfx::Rect f = self->view()->frame();
                                                                   f.origin.y = 0;
                                                                   self->view()->setFrame(f);
                                                               });

    auto back = frame::Common::GetButtonWithPic("NavBtn_back.png");
    back->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { BackToPre(); });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));

    const double w = W();
    // Used only when the page stands outside a navigation controller; otherwise the real bar's
    // measures replace both.
    double barHeight = 44, navBottom = 64;
    auto nav = navigationController();
    if (nav) {
        barHeight = nav->navigationBar()->frame().size.height;
        navBottom = nav->navigationBar()->frame().maxY();
    }
    bar_ = SearchBar::make(w, barHeight, {0.0135, 16, 15}, "取消");
    bar_.field->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(me));
    bar_.button->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { DoBtn(); });
    if (nav) bar_.showOver(*nav->view(), *session_);

    panel_ = std::make_shared<ui::View>(gfx::Rect{0, 0, w, 0.0625 * w});
    panel_->setBackgroundColor(kPanelGrey);
    historyTitle_ = std::make_shared<ui::Label>(gfx::Rect{0.03 * w, 0, 0.5 * w, 0.09375 * w});
    historyTitle_->setText("历史搜索");
    historyTitle_->setTextColor(gfx::Color::fromRGB(241, 145, 73));
    historyTitle_->setFont(gfx::Font::systemFont(padOr(15, 22)));
    historyTitle_->setBackgroundColor(gfx::Color::clear());
    panel_->addSubview(historyTitle_);
    auto trash = frame::Common::GetButtonWithPic("Btn_trash.png");
    trash->setFrame({0.9075 * w, 0.015 * w, 0.0625 * w, 0.0625 * w});
    trash->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { TrashHistory(); });
    panel_->addSubview(trash);
    // Starts with no height, because the number of chips is not known yet; RefreshHistory gives
    // the grid its height.
    chips_ = makeChipGrid({0, historyTitle_->frame().size.height, w, 0}, w);
    chips_->setBackgroundColor(kPanelGrey);
    chips_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(me));
    chips_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(me));
    panel_->addSubview(chips_);

    hotTable_ = std::make_shared<ui::TableView>(gfx::Rect{0, navBottom, w, view()->frame().size.height},
                                                ui::TableViewStyle::Grouped);
    hotTable_->setBackgroundColor(gfx::Color::white());
    hotTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    hotTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    view()->addSubview(hotTable_);
    hotHeader_ = std::make_shared<ui::Label>(gfx::Rect{0, 0, w, 0.133 * w});
    hotHeader_->setText("   热门搜索");
    hotHeader_->setTextColor(kHotRose);
    hotHeader_->setBackgroundColor(gfx::Color::white());
    hotHeader_->setFont(gfx::Font::systemFont(padOr(15, 22)));

    // The flag stays true after the first edit, so it only rules out a page whose field was never
    // used. Whether the field has the caret now is checked in hideKeyboard.
    auto doubleTap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
        if (editingBegan_) hideKeyboard();
    });
    doubleTap->setNumberOfTapsRequired(2);
    view()->addGestureRecognizer(doubleTap);
    // Comes last because the reply handler reloads hotTable_, which must exist by then.
    InitHotData();
}

// Undoes what a search left behind: the old query, the "搜索" label and the bar hidden by
// EnterSearchResultView. The bar is added again only when it has no superview, as after BackToPre.
// The history is read afresh because it may have grown while another page was on top.
void SearchViewController::viewWillAppear(bool) {
    bar_.field->setText("");
    bar_.buttonLabel->setText("取消");
    bar_.bar->setHidden(false);
    if (auto nav = navigationController(); nav && !bar_.bar->superview()) nav->view()->addSubview(bar_.bar);
    RefreshHistory();
}

void SearchViewController::viewDidAppear(bool) {
    // The page opens with the caret in its field, as a desktop program's search does,
    // and its lists in sight: the on-screen keys stay down until she clicks the field
    // (a keyboard of the desktop's own types). Back from the results it takes no caret.
    if (std::exchange(opened_, true)) return;
    // Has to come before the field takes the caret, since becoming first responder is what would
    // bring up the on-screen keys.
    ui::Keyboard::shared().hardwareKeyTyped();
    bar_.field->becomeFirstResponder();
}

// Asks for the hot topics once per loaded view. The reply is appended to hot_, not swapped in, so
// a second call would list the topics twice.
void SearchViewController::InitHotData() {
    std::weak_ptr<SearchViewController> weak = std::static_pointer_cast<SearchViewController>(shared_from_this());
    LibraryRequests::get(
        *session_,
        LibraryRequests::command("getHottestLibrarySearchTopics").query("tokenId", session_->parent().token()),
        [weak](const base::Json& reply) {
            auto me = weak.lock();
            if (!me) return;
            for (auto& topic : SearchMode::listFromReply(reply)) me->hot_.push_back(std::move(topic));
            me->hotTable_->reloadData();
        });
}

// Reads the stored history again and refits everything that depends on its length. Every change to
// the history ends here, which keeps history_, the panel's height and the chips in step.
void SearchViewController::RefreshHistory() {
    history_ = SearchHistory::read(session_->parent());
    const double w = W();
    const size_t n = history_.size();
    // On a page 320 wide, the panel is 20 high when empty, 68 for one to four entries (60 + 8) and
    // 102 for five or more (90 + 12).
    double height = 0.0625 * w;
    if (n == 0) {
        panel_->setHidden(true);
    } else {
        panel_->setHidden(false);
        height = n <= 4 ? 0.1875 * w + 0.025 * w : 0.28125 * w + 0.0375 * w;
    }
    panel_->setFrame({0, 0, w, height});
    const double titleHeight = historyTitle_->frame().size.height;
    // The grid gets what the title leaves: at width 320 the title takes 30, so the chips have 38
    // or 72. For an empty history 20 - 30 is negative, and max turns it into 0.
    chips_->setFrame({0, titleHeight, chips_->frame().size.width, std::max(0.0, height - titleHeight)});
    // The panel is handed over again after its frame has changed, so the table gets it with the
    // new height.
    hotTable_->setTableHeaderView(panel_);
    // Goes back to the page's full frame first, so that placeBelowBar starts from the same
    // rectangle at each refresh and not from its own last result.
    hotTable_->setFrame(view()->frame());
    double navBottom = 64;
    if (auto nav = navigationController()) navBottom = nav->navigationBar()->frame().maxY();
    placeBelowBar(*hotTable_, navBottom);
    chips_->reloadData();
    hotTable_->reloadData();
}

void SearchViewController::AddHistoryMode(const std::string& query) {
    if (query.empty()) return;
    SearchHistory::add(session_->parent(), query);
    RefreshHistory();
}

void SearchViewController::TrashHistory() {
    SearchHistory::trash(session_->parent());
    RefreshHistory();
}

// The label itself decides what the press means, so the two texts compared here must stay the same
// as those set elsewhere on this page. With any other text the press does nothing.
void SearchViewController::DoBtn() {
    const std::string label = bar_.buttonLabel->text();
    if (label == "取消")
        BackToPre();
    else if (label == "搜索")
        DoSearch();
}

// The common end of the button, the return key and a hot topic. The label is set even though it
// usually reads so already, and the query is taken from the field, so whatever query_ held before
// does not matter.
void SearchViewController::DoSearch() {
    bar_.buttonLabel->setText("搜索");
    query_ = bar_.field->text();
    AddHistoryMode(query_);
    hideKeyboard();
    EnterSearchResultView();
}

// The bar would otherwise lie over the results page too, as both share the navigation controller's
// view; viewWillAppear shows it again. The key is set before the push so that the results page has
// it when its view loads.
void SearchViewController::EnterSearchResultView() {
    bar_.bar->setHidden(true);
    auto results = std::make_shared<SearchResultViewController>();
    results->InitSearchKey(query_);
    if (auto nav = navigationController()) nav->pushViewController(results, true);
}

// Popping takes away the page's view but not the bar, which has to be removed separately.
void SearchViewController::BackToPre() {
    auto nav = navigationController();
    if (nav) nav->popViewController(true);
    bar_.bar->removeFromSuperview();
}

void SearchViewController::hideKeyboard() {
    if (bar_.field->isFirstResponder()) bar_.field->resignFirstResponder();
}

// Only fills the field and arms the button; the user still has to press it or return to search.
// Contrast chooseHotTopic, which searches at once.
void SearchViewController::chooseChip(long index) {
    if (index < 0 || index >= long(history_.size())) return;
    bar_.field->setText(history_[size_t(index)]);
    bar_.buttonLabel->setText("搜索");
}

// The topic's name goes through the field because DoSearch takes its query from there. A topic
// without a name gives an empty text.
void SearchViewController::chooseHotTopic(long index) {
    if (index < 0 || index >= long(hot_.size())) return;
    bar_.field->setText(hot_[size_t(index)].topicName.value_or(""));
    bar_.buttonLabel->setText("搜索");
    DoSearch();
}

std::shared_ptr<ui::TableViewCell> SearchViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                               const ui::IndexPath& p) {
    auto cell = table.dequeueReusableCell("HotCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "HotCell");
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    // Rows count from 0 and the shown rank from 1, so row 0 reads "1", two spaces and the topic's
    // name.
    if (p.row >= 0 && p.row < long(hot_.size()))
        cell->textLabel()->setText(std::to_string(p.row + 1) + "  " + hot_[size_t(p.row)].topicName.value_or(""));
    cell->textLabel()->setFont(gfx::Font::systemFont(padOr(14, 21)));
    cell->detailTextLabel()->setText("");
    return cell;
}

std::optional<double> SearchViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return 0.133 * W();
}

// Measured from the label built in viewDidLoad, so the label's frame alone decides the header's
// height.
std::optional<double> SearchViewController::heightForHeaderInSection(ui::TableView&, long) {
    return hotHeader_->frame().size.height;
}

std::shared_ptr<ui::View> SearchViewController::viewForHeaderInSection(ui::TableView&, long) { return hotHeader_; }

void SearchViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) { chooseHotTopic(p.row); }

std::shared_ptr<ui::CollectionViewCell> SearchViewController::cellForItemAtIndexPath(ui::CollectionView& grid,
                                                                                     const ui::IndexPath& p) {
    auto cell = grid.dequeueReusableCell("cell", p);
    // An item past the end of history_ is drawn as an empty chip instead of reading outside the
    // vector.
    styleChip(*cell, p.item() < long(history_.size()) ? history_[size_t(p.item())] : "", padOr(14, 21), W());
    return cell;
}

void SearchViewController::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& p) {
    chooseChip(p.item());
}

// Runs before the edit is applied, so query_ holds the text without it: typing "c" after "ab"
// stores "ab". DoSearch reads the field again and so gets "abc".
bool SearchViewController::shouldChangeCharacters(ui::TextField& field, ui::TextRange, const std::string&) {
    query_ = field.text();
    bar_.buttonLabel->setText("搜索");
    return true;
}

void SearchViewController::textFieldDidBeginEditing(ui::TextField&) { editingBegan_ = true; }

void SearchViewController::textFieldDidEndEditing(ui::TextField& field) { query_ = field.text(); }

bool SearchViewController::textFieldShouldClear(ui::TextField&) {
    // Emptied here, with the keyboard let down: the field's own clearing would take
    // the caret back and the keys with it.
    bar_.field->setText("");
    // With nothing left to search for, the button means leaving the page again.
    bar_.buttonLabel->setText("取消");
    hideKeyboard();
    return false;
}

// query_ is taken first, and ending the edit in hideKeyboard writes the same text again. On an
// empty field, return only puts the keyboard down.
bool SearchViewController::textFieldShouldReturn(ui::TextField& field) {
    query_ = field.text();
    hideKeyboard();
    if (!query_.empty()) DoSearch();
    return false;
}

}  // namespace library
