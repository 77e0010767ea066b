/*
 * Drives a three-level browser in which each level's reply or tap fills the next. GetCate1Data
 * fetches the categories, categoryReply selects the first, SetLevelTwoButons draws the bar, and
 * SetLevelThreeButons fills the grid and calls GetCate2Data for the resource rows; a tap on an
 * album goes to GetCate3DataWith instead. Both end in LibTableViewWith, which places the table
 * below the grid. ReqInfArr_ holds the parameters shared by the resource requests, so age and
 * category changes are written there before asking. The views must exist before the first request,
 * because the replies draw into them.
 */
#include "library/CategoryTabViewController.h"

#include <cmath>

#include "frame/AppNames.h"
#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "frame/views/Common.h"
#include "library/ChipGrid.h"
#include "frame/AppServerReply.h"
#include "library/LibraryRequests.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "frame/views/Palette.h"

namespace library {
namespace {

const gfx::Color kGridGrey = frame::palette::panelGrey();
const gfx::Color kUnderline = frame::palette::rose();

// Categories are matched by the leading integer of their id text, which lets ids be compared with
// button tags; a missing id is read as empty text.
long long idOf(const std::optional<std::string>& id) { return base::leadingInteger(id.value_or("")); }

}  // namespace

CategoryTabViewController::CategoryTabViewController(FirstLevelCategory category, bool pagedBar)
    : ResourceListScreen(Behaviour{}), BLcateId_(category.code), pagedBar_(pagedBar) {}

// Needs the screen to be owned by a shared_ptr already, so it cannot be used from the constructor;
// the views that need it are made in viewDidLoad.
std::shared_ptr<CategoryTabViewController> CategoryTabViewController::self() {
    return std::dynamic_pointer_cast<CategoryTabViewController>(shared_from_this());
}

double CategoryTabViewController::W() const { return ui::Screen::main().bounds().size.width; }

double CategoryTabViewController::navBottom() const {
    if (auto nav = navigationController()) {
        const gfx::Rect bar = nav->navigationBar()->frame();
        return bar.origin.y + bar.size.height;
    }
    return 64;
}

void CategoryTabViewController::viewDidLoad() {
    ResourceListScreen::viewDidLoad();
    view()->setBackgroundColor(gfx::Color::white());
    CateBtn2View();
    CateBtn3View();
    LibTableView();
    // Filled before GetCate1Data, because the reply to that request sets off another one that
    // reads this map. cate2Id stays empty until SetLevelThreeButons writes it.
    ReqInfArr_ = {
        {"tokenId", session_->parent().token()}, {"ageCate", pendingAgeCate_}, {"cate1Id", BLcateId_}, {"cate2Id", ""}};
    watchDownloads();
    GetCate1Data();
}

// Also called for each redraw of the bar: the old scroll view is dropped with its buttons and a
// new one starts at offset zero, so a caller that wants to keep the scroll position must save it
// first.
void CategoryTabViewController::CateBtn2View() {
    if (BtnCate2BtnView_) BtnCate2BtnView_->removeFromSuperview();
    BtnCate2BtnView_ = std::make_shared<ui::ScrollView>(gfx::Rect{0, navBottom(), W(), 0.125 * W()});
    BtnCate2BtnView_->setBackgroundColor(gfx::Color::white());
    BtnCate2BtnView_->setDirectionalLockEnabled(true);
    BtnCate2BtnView_->setPagingEnabled(pagedBar_);
    BtnCate2BtnView_->setShowsVerticalScrollIndicator(false);
    BtnCate2BtnView_->setIndicatorStyle(ui::ScrollViewIndicatorStyle::White);
    view()->addSubview(BtnCate2BtnView_);
}

void CategoryTabViewController::CateBtn3View() {
    BtnCate3BtnView_ = makeChipGrid({0, navBottom() + 0.125 * W(), W(), 0.1186 * W()}, W());
    BtnCate3BtnView_->setBackgroundColor(kGridGrey);
    auto me = self();
    BtnCate3BtnView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(me));
    BtnCate3BtnView_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(me));
    view()->addSubview(BtnCate3BtnView_);
}

void CategoryTabViewController::LibTableView() {
    TBTableView_ = std::make_shared<ui::TableView>(gfx::Rect{}, ui::TableViewStyle::Plain);
    auto me = self();
    TBTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    TBTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    TBTableView_->setBackgroundColor(gfx::Color::clear());
    TBTableView_->setTableFooterView(std::make_shared<ui::View>());
    view()->addSubview(TBTableView_);
    TBTableView_->setSeparatorInset({});
    TBTableView_->setLayoutMargins({});
}

void CategoryTabViewController::GetCate1Data() {
    std::weak_ptr<CategoryTabViewController> weak = self();
    LibraryRequests::get(*session_,
                         LibraryRequests::command("getCagetInfo")
                             .query("tokenId", session_->parent().token())
                             .query("cate1Id", BLcateId_),
                         [weak](const base::Json& reply) {
                             if (auto me = weak.lock()) me->categoryReply(reply);
                         });
}

void CategoryTabViewController::categoryReply(const base::Json& reply) {
    LOG_INFO("获取到的数据为：" << LibraryRequests::forLog(reply));
    const auto parsed = frame::AppServerReply::fromJson(reply);
    if (!parsed.numberIsZero()) {
        const std::string& text = parsed.code;
        // This code ends the handling before anything is cleared, so the categories on screen
        // stay. Other non-zero codes go on to rebuild the lists from the reply.
        if (text == "10005") {
            auto alert = std::make_shared<ui::AlertView>("提示", "您的账号在其他终端登录,您已下线,是否重新登录！",
                                                         std::static_pointer_cast<ui::AlertViewDelegate>(self()), "否",
                                                         std::vector<std::string>{"是"});
            alert->setTag(1);
            reloginAsked_ = frame::SignInGeneration::now();
            alert->show();
            return;
        }
        if (text == "10001") frame::FrameAlerts::current()->showProgressError("服务器异常");
    }
    TBCate2BtnArr_.clear();
    for (auto& entry : TreasuryMode::level2ListFromReply(reply))
        TBCate2BtnArr_.push_back(std::make_shared<TreasuryMode>(std::move(entry)));
    if (!TBCate2BtnArr_.empty()) TBCate2BtnArr_.front()->Selected = true;
    SetLevelTwoButons();
    SetLevelThreeButons(TBCate2BtnArr_.empty() ? std::string() : TBCate2BtnArr_.front()->TCateId.value_or(""));
}

void CategoryTabViewController::SetLevelTwoButons() {
    LOG_INFO("显示二级目录");
    CateBtn2View();
    const double w = W();
    BtnCate2BtnView_->setContentSize({double(TBCate2BtnArr_.size()) * 0.25 * w, 0.125 * w});
    const double font = ui::Screen::main().isPad() ? 24 : 18;
    for (size_t i = 0; i < TBCate2BtnArr_.size(); ++i) {
        const auto& entry = TBCate2BtnArr_[i];
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom,
                                                   gfx::Rect{double(i) * 0.25 * w, 0, 0.25 * w, 0.125 * w});
        button->setTag(int(idOf(entry->TCateId)));
        button->setBackgroundImage(frame::Common::createImageWithColor(gfx::Color::white()), ui::ControlStateNormal);
        button->setBackgroundImage(frame::Common::createImageWithColor(kUnderline), ui::ControlStateSelected);
        button->addTarget(this, ui::ControlEventTouchUpInside,
                          [this](ui::Control& c) { Cate2But(static_cast<ui::Button&>(c)); });
        button->setCornerRadius(1);
        button->setClipsToBounds(true);
        // The title covers the button except for a strip at the bottom, where the background image
        // shows as an underline, rose when selected. At a width of 320 the title is 37.98 high in
        // a 40-point button, which leaves about 2 points.
        auto title = std::make_shared<ui::Label>(gfx::Rect{0, 0, 0.25 * w, 0.1187 * w});
        title->setText(entry->TCateIdName.value_or(""));
        title->setTextAlignment(gfx::TextAlignment::Center);
        title->setTextColor(gfx::Color::black());
        title->setBackgroundColor(gfx::Color::white());
        title->setFont(gfx::Font::systemFont(font));
        title->setUserInteractionEnabled(false);
        button->addSubview(title);
        button->setSelected(entry->Selected);
        BtnCate2BtnView_->addSubview(button);
    }
}

// The selection lives in the entries, not in the button: SetLevelTwoButons replaces the whole bar,
// this button included, and draws it from Selected. The offset and tag are therefore read before
// the rebuild, and the offset is put back on the new scroll view so the bar does not jump to its
// start.
void CategoryTabViewController::Cate2But(ui::Button& button) {
    const gfx::Point offset = BtnCate2BtnView_->contentOffset();
    button.setSelected(!button.isSelected());
    const int tag = button.tag();
    for (auto& entry : TBCate2BtnArr_) entry->Selected = idOf(entry->TCateId) == tag;
    SetLevelTwoButons();
    BtnCate2BtnView_->setContentOffset(offset, false);
    SetLevelThreeButons(std::to_string(tag));
}

// Makes cate2Id the current category for later requests and collects the albums of the entries
// with that id. TBCate3BtnArr_ holds all of them, TBCate3BtnPartArr_ the chips on show; they share
// the same entry objects, so a Selected flag set through one list is seen through the other.
void CategoryTabViewController::SetLevelThreeButons(const std::string& cate2Id) {
    TBCate3BtnPartArr_.clear();
    TBCate3BtnArr_.clear();
    ReqInfArr_["cate2Id"] = cate2Id;
    const long long id = base::leadingInteger(cate2Id);
    for (const auto& entry : TBCate2BtnArr_) {
        if (idOf(entry->TCateId) != id) continue;
        for (auto& level3 : entry->level3List())
            TBCate3BtnArr_.push_back(std::make_shared<TreasuryMode>(std::move(level3)));
    }
    const size_t n = TBCate3BtnArr_.size();
    const double w = W(), top = navBottom() + 0.125 * w;
    if (n == 0) {
        BtnCate3BtnView_->setBackgroundColor(gfx::Color::white());
    } else {
        BtnCate3BtnView_->setBackgroundColor(kGridGrey);
        if (n <= 8) {
            TBCate3BtnPartArr_ = TBCate3BtnArr_;
        } else {
            // Beyond eight, the last place goes to a chip that opens the rest: 9 albums show as 7
            // plus that chip. Its id of -1 is how didSelectItemAtIndexPath tells it from an album.
            TBCate3BtnPartArr_.assign(TBCate3BtnArr_.begin(), TBCate3BtnArr_.begin() + 7);
            auto more = std::make_shared<TreasuryMode>();
            more->TCateId = "-1";
            more->TCateIdName = "更多>>";
            TBCate3BtnPartArr_.push_back(more);
        }
        // Four chips make a row: 0.1061 of the width per row plus 0.0125 gives 0.1186 for one row
        // and 0.2247 for two, the same sum used when the grid is opened fully.
        BtnCate3BtnView_->setFrame({0, top, w, (n <= 4 ? 0.1186 : 0.2247) * w});
    }
    BtnCate3BtnView_->reloadData();
    GetCate2Data();
}

void CategoryTabViewController::GetCate2Data() {
    std::weak_ptr<CategoryTabViewController> weak = self();
    LibraryRequests::get(*session_,
                         LibraryRequests::command("getLibraryByCate2")
                             .query("tokenId", ReqInfArr_["tokenId"])
                             .query("ageCate", ReqInfArr_["ageCate"])
                             .query("cate1Id", ReqInfArr_["cate1Id"])
                             .query("cate2Id", ReqInfArr_["cate2Id"])
                             .query("libraryType", LibraryCodes::kLibraryType),
                         [weak](const base::Json& reply) {
                             auto me = weak.lock();
                             if (!me) return;
                             me->BLCate2LibaryArr_ = sharedResources(TCateLibMode::listFromReply(reply));
                             LOG_INFO("分类二已经存满" << me->BLCate2LibaryArr_.size());
                             // The new rows belong to the whole category, so no album may stay
                             // highlighted; the grid is then reloaded to show the change.
                             for (auto& entry : me->TBCate3BtnPartArr_) entry->Selected = false;
                             me->BtnCate3BtnView_->reloadData();
                             me->LibTableViewWith(me->BLCate2LibaryArr_);
                         });
}

// cate3Id is passed in and not kept in ReqInfArr_, so a later SetAge goes back to the whole
// category. The caller sets Selected beforehand, and the reply only reloads the grid to show it.
void CategoryTabViewController::GetCate3DataWith(const std::string& cate3Id) {
    std::weak_ptr<CategoryTabViewController> weak = self();
    LibraryRequests::get(*session_,
                         LibraryRequests::command("getLibraryByCate3")
                             .query("tokenId", ReqInfArr_["tokenId"])
                             .query("ageCate", ReqInfArr_["ageCate"])
                             .query("cate1Id", ReqInfArr_["cate1Id"])
                             .query("cate2Id", ReqInfArr_["cate2Id"])
                             .query("cate3Id", cate3Id)
                             .query("libraryType", LibraryCodes::kLibraryType),
                         [weak](const base::Json& reply) {
                             auto me = weak.lock();
                             if (!me) return;
                             me->BLCate3LibaryArr_ = sharedResources(TCateLibMode::listFromReply(reply));
                             LOG_INFO("分类三已经存满" << me->BLCate3LibaryArr_.size());
                             me->BtnCate3BtnView_->reloadData();
                             me->LibTableViewWith(me->BLCate3LibaryArr_);
                         });
}

void CategoryTabViewController::LibTableViewWith(const ResourceList& list) {
    BLShowLibArr_ = list;
    const gfx::Rect grid = BtnCate3BtnView_->frame();
    const double w = W();
    // Runs from the grid's lower edge to 50 points above the screen's bottom. On a 320 by 568
    // screen, with the bar ending at 64 and one row of chips, the height is 568 - 64 - 40 - 37.95
    // - 50 = 376.05 from a top of 141.95. It is worked out for each list because the grid's height
    // changes with the number of chips.
    TBTableView_->setFrame(
        {0, grid.maxY(), w, ui::Screen::main().bounds().size.height - navBottom() - 0.125 * w - grid.size.height - 50});
    TBTableView_->reloadData();
}

void CategoryTabViewController::SetAge(const std::string& band) {
    if (!isViewLoaded()) {
        // Kept for the view's first requests.
        if (auto code = LibraryCodes::ageCodeForBand(band)) pendingAgeCate_ = std::string(*code);
        return;
    }
    // A band with no code leaves the previous ageCate in place, and the category is asked for
    // again either way.
    if (auto code = LibraryCodes::ageCodeForBand(band)) ReqInfArr_["ageCate"] = std::string(*code);
    GetCate2Data();
}

std::shared_ptr<ui::TableViewCell> CategoryTabViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                    const ui::IndexPath& p) {
    return resourceCell(table, p.row, 0.11 * view()->frame().size.height);
}

std::optional<double> CategoryTabViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return 0.11 * view()->frame().size.height;
}

// The insets are cleared on each cell as well as on the table in LibTableView, so that the
// separators run the full width.
void CategoryTabViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
    cell.setSeparatorInset({});
    cell.setLayoutMargins({});
}

std::shared_ptr<ui::CollectionViewCell> CategoryTabViewController::cellForItemAtIndexPath(ui::CollectionView& grid,
                                                                                          const ui::IndexPath& p) {
    auto cell = grid.dequeueReusableCell("cell", p);
    auto content = cell->contentView();
    // A reused cell still holds its old label. The loop runs over a copy because removing a view
    // changes the cell's own list.
    for (auto& sub : std::vector<std::shared_ptr<ui::View>>(content->subviews())) sub->removeFromSuperview();
    if (p.item() < 0 || p.item() >= long(TBCate3BtnPartArr_.size())) return cell;
    const auto& entry = TBCate3BtnPartArr_[size_t(p.item())];
    auto label = std::make_shared<ui::Label>(gfx::Rect{0, 0, 0.234 * W(), 0.0936 * W()});
    label->setText(entry->TCateIdName.value_or(""));
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setFont(gfx::Font::systemFont(ui::Screen::main().isPad() ? 22 : 15));
    label->setBorderWidth(1);
    label->setCornerRadius(5);
    label->setClipsToBounds(true);
    // The colour is chosen by position, not by album: the third chip asks with "2". Without an
    // answer it falls back to the underline colour.
    const gfx::Color c = frame::Common::SetBtnTitleColor(base::Json(std::to_string(p.item()))).value_or(kUnderline);
    if (entry->Selected) {
        label->setTextColor(gfx::Color::white());
        label->setBackgroundColor(c);
        label->setBorderColor(c);
    } else {
        label->setTextColor(c);
        label->setBackgroundColor(gfx::Color::white());
        label->setBorderColor(gfx::Color::white());
    }
    content->addSubview(label);
    content->setCornerRadius(5);
    content->setShadowColor(gfx::Color::black());
    content->setShadowOffset({0.1, 0.2});
    content->setShadowOpacity(0.1);
    cell->setTag(int(idOf(entry->TCateId)));
    return cell;
}

void CategoryTabViewController::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& p) {
    LOG_INFO("选择" << p.item());
    if (p.item() < 0 || p.item() >= long(TBCate3BtnPartArr_.size())) return;
    const auto chosen = TBCate3BtnPartArr_[size_t(p.item())];
    if (idOf(chosen->TCateId) != -1) {
        for (auto& entry : TBCate3BtnPartArr_) entry->Selected = idOf(entry->TCateId) == idOf(chosen->TCateId);
        GetCate3DataWith(chosen->TCateId.value_or(""));
        return;
    }
    // Opening the grid also selects the eighth album, the one whose place the chip had taken. The
    // grid is reloaded and the table moved when that album's resources arrive.
    TBCate3BtnPartArr_ = TBCate3BtnArr_;
    const double w = W();
    // For example, 10 albums need ceil(10 / 4) = 3 rows, so the height is 3 * 0.1061 + 0.0125 =
    // 0.3308 of the width.
    const double rows = std::ceil(double(TBCate3BtnArr_.size()) / 4.0);
    BtnCate3BtnView_->setFrame({0, navBottom() + 0.125 * w, w, rows * 0.1061 * w + 0.0125 * w});
    if (TBCate3BtnArr_.size() < 8) return;
    const auto eighth = TBCate3BtnArr_[7];
    for (auto& entry : TBCate3BtnArr_) entry->Selected = idOf(entry->TCateId) == idOf(eighth->TCateId);
    GetCate3DataWith(eighth->TCateId.value_or(""));
}

void CategoryTabViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, long index) {
    if (alert.tag() != 1 || !reloginAsked_ || !reloginAsked_->isCurrent()) return;
    // Index 0 is "否", the cancel title, and is only logged; "是" asks for a new sign-in through the
    // notification.
    if (index != 0) {
        LOG_INFO("重新登录");
        base::NotificationCenter::shared().post(frame::note::kRelogin);
    } else {
        LOG_INFO("登出");
    }
}

}  // namespace library
