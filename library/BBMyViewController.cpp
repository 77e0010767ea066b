/*
 * Builds a fixed menu of four rows and opens a new screen for the row tapped. Titles, pictures and
 * target screens are matched by row number alone. The counts in the first two rows are not held
 * here: each appearance sends two requests, their replies fill the shared SaveTreasuryMode keeper,
 * and the table is reloaded to read the counts from it. Until a reply comes, the rows show what
 * the keeper already holds.
 */
#include "library/BBMyViewController.h"

#include "frame/Helper.h"
#include "frame/views/Common.h"
#include "library/AgeBandListViewController.h"
#include "library/KeeperListViewController.h"
#include "library/LibraryRequests.h"
#include "library/ResourceListScreen.h"
#include "library/SaveTreasuryMode.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace library {
namespace {

// Indexed by row, so the order and number of entries must match the titles in InitTableView; the
// switch in didSelectRowAtIndexPath follows the same order.
const char* const kImages[] = {"Btn_Mystore.png", "Btn_Myload.png", "Btn_Education.png", "Btn_Teaching.png"};

}  // namespace

void BBMyViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("我的");
    view()->setBackgroundColor(gfx::Color::white());
    double navBottom = 64;
    if (auto nav = navigationController()) navBottom = nav->navigationBar()->frame().maxY();
    // Must be set before InitTableView, which uses it as the table's top: the bar's lower edge on
    // system 7, 0 on others.
    H_ = ui::Screen::main().systemMajorVersion() == 7 ? navBottom : 0;
    InitTableView();
    // Other systems inset the rows below the bar by themselves.
    placeBelowBar(*TBMyTableView_, navBottom);
}

void BBMyViewController::InitTableView() {
    TBMyDataArr_ = {"我的收藏", "我的缓存", "育儿经", "教研通"};
    const gfx::Rect b = view()->bounds();
    TBMyTableView_ = std::make_shared<ui::TableView>(gfx::Rect{b.origin.x, H_, b.size.width, b.size.height},
                                                     ui::TableViewStyle::Grouped);
    auto me = std::static_pointer_cast<BBMyViewController>(shared_from_this());
    TBMyTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    TBMyTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    TBMyTableView_->setTableFooterView(std::make_shared<ui::View>());
    view()->addSubview(TBMyTableView_);
    TBMyTableView_->reloadData();
}

void BBMyViewController::viewWillAppear(bool) {
    GetMyFavorList();
    GetMyLibDownList();
}

void BBMyViewController::GetMyFavorList() { getList("getFavouredLibraryList", true); }

void BBMyViewController::GetMyLibDownList() { getList("getDownloadedLibraryList", false); }

// Both lists take the same path and differ only in the command and the keeper slot they fill. The
// callback holds the screen weakly, so a pending request does not keep it alive; if the screen has
// gone, the keeper is still updated and only the reload is skipped.
void BBMyViewController::getList(const char* command, bool favourites) {
    std::weak_ptr<BBMyViewController> weak = std::static_pointer_cast<BBMyViewController>(shared_from_this());
    LibraryRequests::get(*session_, LibraryRequests::command(command), [weak, favourites](const base::Json& reply) {
        auto records = sharedResources(TCateLibMode::listFromReply(reply));
        auto& keeper = SaveTreasuryMode::shareSaveTreasury();
        if (favourites)
            keeper.setFavor(std::move(records));
        else
            keeper.setDownLoadArr(std::move(records));
        if (auto me = weak.lock(); me && me->TBMyTableView_) me->TBMyTableView_->reloadData();
    });
}

std::shared_ptr<ui::TableViewCell> BBMyViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                             const ui::IndexPath& p) {
    auto cell = table.dequeueReusableCell("PersonalCenter");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "PersonalCenter");
    // Guards both lookups below; kImages is a plain array with no range check of its own.
    if (p.row < 0 || p.row >= long(TBMyDataArr_.size())) return cell;
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    // The pictures are drawn at twice the row's point size.
    cell->imageView()->setImage(frame::Common::GetPicWithName(kImages[p.row], 30, 30));
    const auto& keeper = SaveTreasuryMode::shareSaveTreasury();
    std::string detail;
    if (p.row == 0) detail = "你收藏了" + std::to_string(keeper.Favor()->size()) + "个资源";
    if (p.row == 1) detail = "你缓存了" + std::to_string(keeper.DownLoadArr()->size()) + "个资源";
    // Set for every valid row, with empty text for the last two, because a reused cell may still
    // carry another row's count.
    cell->detailTextLabel()->setText(detail);
    cell->textLabel()->setText(TBMyDataArr_[size_t(p.row)]);
    cell->textLabel()->setFont(gfx::Font::systemFont(20));
    return cell;
}

void BBMyViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) {
    table.deselectRowAtIndexPath(p, true);
    std::shared_ptr<ui::ViewController> next;
    switch (p.row) {
        case 0:
            next = std::make_shared<MyFavorViewController>();
            break;
        case 1:
            next = std::make_shared<MyLibDownLoadViewController>();
            break;
        case 2:
            next = std::make_shared<TreasuryOfKnowledgeViewController>();
            break;
        case 3:
            next = std::make_shared<TeachingResearchViewController>();
            break;
        default:
            // Leaves before the push, since next is still null for an unknown row.
            return;
    }
    if (auto nav = navigationController()) nav->pushViewController(next, true);
}

}  // namespace library
