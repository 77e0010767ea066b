/*
 * Shows the session's cameras as a two-column grid and plays the one tapped. viewDidLoad copies
 * the camera list before it wires the grid, and the grid's callbacks index that copy. A tap
 * escapes the camera's address and passes it to the movie presentation, which the screen keeps as
 * a member.
 */
#include "frame/views/CameraManageViewController.h"

#include "frame/ClassSelect.h"
#include "frame/views/BarInsets.h"
#include "frame/views/CameraManageCollectionViewCell.h"
#include "frame/views/Common.h"
#include "platform/base/Json.h"
#include "platform/net/UrlBuilder.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

namespace frame {

namespace {
// Used for the edge insets and the tile width. The two spacings set on the layout are written out
// as 5 and must stay equal to it, or the row no longer adds up.
constexpr double kTileGap = 5;
}

void CameraManageViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("看宝宝");
    view()->setBackgroundColor(gfx::Color::white());
    auto back = Common::GetButtonWithPic("NavBtn_back.png");
    back->setTag(kBackButtonTag);
    back->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { BackToPre(); });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
    // A copy, so a later change to the class context cannot shift the items under the grid's index
    // paths. Without a list the grid is empty.
    if (auto cameras = session_->classes().CamArr()) dataArr_ = *cameras;

    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->setMinimumInteritemSpacing(5);
    layout->setMinimumLineSpacing(5);
    // The tiles keep the gap between them at the screen's edges too, rather than
    // touching them.
    layout->setSectionInset({kTileGap, kTileGap, kTileGap, kTileGap});
    // The screen adjusts no insets by itself: the grid starts below the bars.
    grid_ = std::make_shared<ui::CollectionView>(belowBars(view()->bounds()), layout);
    grid_->setBackgroundColor(gfx::Color::white());
    grid_->registerCellClass("CameraManageCollectionViewCell",
                             [] { return std::make_shared<CameraManageCollectionViewCell>(); });
    // The screen must be owned by a shared_ptr by the time its view loads, since shared_from_this
    // needs an owner.
    auto self = std::static_pointer_cast<CameraManageViewController>(shared_from_this());
    grid_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    grid_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegateFlowLayout>(self));
    view()->addSubview(grid_);
}

std::string CameraManageViewController::locationOf(const CamMode& camera) {
    // The class id decides, not whether a class name is present: "0" gives the school's name, "12"
    // the class's. A missing name gives an empty string.
    const bool schoolWide = base::leadingInteger(camera.clsId.value_or("")) == 0;
    return (schoolWide ? camera.schoolname : camera.clsname).value_or("");
}

std::shared_ptr<ui::CollectionViewCell> CameraManageViewController::cellForItemAtIndexPath(ui::CollectionView& grid,
                                                                                           const ui::IndexPath& path) {
    auto cell = std::static_pointer_cast<CameraManageCollectionViewCell>(
        grid.dequeueReusableCell("CameraManageCollectionViewCell", path));
    const CamMode& camera = dataArr_.at(static_cast<size_t>(path.item()));
    // Missing values are written as empty text rather than skipped, so a reused tile cannot keep
    // the text of its earlier camera.
    cell->name()->setText(camera.cameraName.value_or(""));
    cell->num()->setText("摄像机号:" + camera.cameraId.value_or(""));
    cell->location()->setText(locationOf(camera));
    return cell;
}

std::optional<gfx::Size> CameraManageViewController::sizeForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) {
    // Three gaps come off the width, one at either edge and one between the tiles: (320 - 15) / 2
    // = 152.5. The grid is as wide as the view, because belowBars changes just the top and the
    // height.
    const double side = (view()->bounds().width() - 3 * kTileGap) / 2;
    return gfx::Size{side, side};
}

void CameraManageViewController::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& path) {
    const CamMode& camera = dataArr_.at(static_cast<size_t>(path.item()));
    // Escaping turns a space into %20 and Chinese characters into their percent-encoded UTF-8
    // bytes. A camera without an address still opens the player, with an empty one.
    createMPPlayerController(net::UrlBuilder::escapeAddress(camera.cameraUrl.value_or("")));
}

void CameraManageViewController::createMPPlayerController(const std::string& address) {
    movie_.present(*this, address, view()->bounds());
}

void CameraManageViewController::BackToPre() {
    // Does nothing when the screen is not in a navigation controller.
    if (auto nav = navigationController()) nav->popViewController(true);
}

}  // namespace frame
