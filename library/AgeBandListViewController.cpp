/*
 * Lists the library resources of one first-level category for one age band, with a button in the
 * navigation bar to change the band. viewDidLoad fills the request fields in ReqInfArr_, and each
 * appearance then sends them and builds a new table from the reply. Picking a band in the pop-up
 * comes back through the delegate call, which changes the caption, stores the band's code and
 * fetches again. The code stays in ReqInfArr_, so a later appearance asks for the band last
 * chosen. The fields must be filled before the first fetch.
 */
#include "library/AgeBandListViewController.h"

#include "frame/Helper.h"
#include "library/LibraryRequests.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace library {

// Sizes the button from the bar: a height of 44 gives about 64.4 by 26.8 points. The label is
// handed out through `caption` so that the caller can change the text later without searching the
// button's subviews.
std::shared_ptr<ui::Button> makeAgeButton(double barHeight, std::shared_ptr<ui::Label>& caption) {
    const gfx::Rect frame{0, 0, 1.464 * barHeight, 0.61 * barHeight};
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, frame);
    button->setClipsToBounds(true);
    button->setCornerRadius(5);
    button->setBorderWidth(1);
    button->setBorderColor(gfx::Color::white());
    caption = std::make_shared<ui::Label>(frame);
    caption->setText(std::string(LibraryCodes::kAgeBands[0]));
    caption->setFont(gfx::Font::systemFont(ui::Screen::main().isPad() ? 24 : 18));
    caption->setTextAlignment(gfx::TextAlignment::Center);
    caption->setTextColor(gfx::Color::white());
    caption->setBackgroundColor(gfx::Color::clear());
    // The label covers the whole button, so it must let touches through or the button would not
    // get the tap.
    caption->setUserInteractionEnabled(false);
    button->addSubview(caption);
    return button;
}

// BLcateId_ is read from the parameter and not from category_, so it does not depend on the order
// in which the members are initialised.
AgeBandListViewController::AgeBandListViewController(FirstLevelCategory category, bool heightRows)
    : ResourceListScreen(Behaviour{.opensPresentCopy = false, .reloadsAtStart = false, .opensLocalHtml = true}),
      category_(category),
      heightRows_(heightRows),
      BLcateId_(category.code) {}

void AgeBandListViewController::viewDidLoad() {
    ResourceListScreen::viewDidLoad();
    setTitle(std::string(category_.title));
    view()->setBackgroundColor(gfx::Color::white());
    // Used when the screen is not inside a navigation controller and there is no bar to measure.
    double barHeight = 44;
    if (auto nav = navigationController()) barHeight = nav->navigationBar()->frame().size.height;
    auto age = makeAgeButton(barHeight, AgeBtnText_);
    age->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { ChoseAge(); });
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(age));
    addBackButton();
    // Top of the table: the lower edge of the bar from system version 7 on, and 0 before that.
    H_ = ui::Screen::main().systemMajorVersion() >= 7 ? navigationBarBottom() : 0;
    // The first age code has to agree with the first band that makeAgeButton shows as its caption.
    // The token is read once here and reused by each later fetch.
    ReqInfArr_ = {{"tokenId", session_->parent().token()},
                  {"ageCate", std::string(LibraryCodes::kFirstAgeCode)},
                  {"cate1Id", BLcateId_}};
    watchDownloads();
}

// Fetches on every appearance, so coming back from another screen also replaces the table.
void AgeBandListViewController::viewWillAppear(bool) { GetCate2Data(); }

void AgeBandListViewController::GetCate2Data() {
    // The reply may arrive after the screen has gone. A weak pointer neither keeps the screen
    // alive for it nor leaves the callback with a dangling one.
    std::weak_ptr<AgeBandListViewController> weak =
        std::static_pointer_cast<AgeBandListViewController>(shared_from_this());
    // The category is taken from BLcateId_, so changing the "cate1Id" entry of ReqInfArr_ would
    // not alter this request. The token and age code do come from the map.
    LibraryRequests::get(*session_,
                         LibraryRequests::command("getLibraryByCate2")
                             .query("tokenId", ReqInfArr_["tokenId"])
                             .query("ageCate", ReqInfArr_["ageCate"])
                             .query("cate1Id", BLcateId_)
                             .query("cate2Id", LibraryCodes::kAnyLevel2)
                             .query("libraryType", LibraryCodes::kLibraryType),
                         [weak](const base::Json& reply) {
                             auto me = weak.lock();
                             if (!me) return;
                             me->BLCate2LibaryArr_ = sharedResources(TCateLibMode::listFromReply(reply));
                             me->LibTableViewWith(me->BLCate2LibaryArr_);
                         });
}

void AgeBandListViewController::LibTableViewWith(const ResourceList& list) {
    BLShowLibArr_ = list;
    // Each reply gets a new table. Without this the old ones would pile up underneath, and the
    // list starts again from the top.
    if (TBTableView_) TBTableView_->removeFromSuperview();
    const gfx::Rect screen = ui::Screen::main().bounds();
    // The height gives up what the top offset takes: on a 480 point screen with H_ at 64 the table
    // is 416 high.
    TBTableView_ = std::make_shared<ui::TableView>(gfx::Rect{0, H_, screen.size.width, screen.size.height - H_},
                                                   ui::TableViewStyle::Plain);
    auto me = std::static_pointer_cast<AgeBandListViewController>(shared_from_this());
    TBTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    TBTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    TBTableView_->setTableFooterView(std::make_shared<ui::View>());
    TBTableView_->setBackgroundColor(gfx::Color::clear());
    view()->addSubview(TBTableView_);
    insetBelowBar(*TBTableView_);
    TBTableView_->reloadData();
}

// Only opens the pop-up over the whole view. Nothing is fetched until the chosen band arrives at
// the overload below.
void AgeBandListViewController::ChoseAge() {
    std::vector<std::string> bands(LibraryCodes::kAgeBands.begin(), LibraryCodes::kAgeBands.end());
    popUp_ =
        ChoseAgeView::make(view()->bounds(), std::dynamic_pointer_cast<ChoseAgeDelegate>(shared_from_this()), bands);
    view()->addSubview(popUp_);
}

void AgeBandListViewController::ChoseAge(const std::string& band) {
    AgeBtnText_->setText(band);
    SetAge(band);
}

void AgeBandListViewController::SetAge(const std::string& band) {
    // A band without a known code leaves the previous code in place, and the fetch still runs with
    // it.
    if (auto code = LibraryCodes::ageCodeForBand(band)) ReqInfArr_["ageCate"] = std::string(*code);
    GetCate2Data();
}

// Either 11% of the view's height, 52.8 for 480, or 50/360 of its width, about 44.4 for 320. The
// cell and the table's row height both come from here, so they agree.
double AgeBandListViewController::rowHeight() {
    return heightRows_ ? view()->frame().size.height * 0.11 : view()->frame().size.width * 50 / 360;
}

std::shared_ptr<ui::TableViewCell> AgeBandListViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                    const ui::IndexPath& p) {
    return resourceCell(table, p.row, rowHeight());
}

std::optional<double> AgeBandListViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return rowHeight();
}

}  // namespace library
