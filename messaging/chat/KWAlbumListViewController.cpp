/*
 * Lists the albums in libraryList and leads from a tapped row to that album's photo grid. A tap
 * asks the asset helper for the photos and pushes the grid on a later turn of the main queue. This
 * list makes itself the grid's delegate, so the chosen pictures come back here and are passed on
 * to its own delegate. Callbacks that may outlive the screen hold it weakly.
 */
#include "messaging/chat/KWAlbumListViewController.h"

#include <algorithm>

#include "messaging/chat/KWAlbumListCell.h"
#include "messaging/chat/KWAssetHelper.h"
#include "messaging/chat/KWDismissModal.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"

KWAlbumListViewController::KWAlbumListViewController() : ui::TableViewController(ui::TableViewStyle::Plain) {
    setEdgesForExtendedLayout(ui::RectEdgeNone);  // rows start below the bar
}

void KWAlbumListViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    auto table = tableView();
    // Has to be registered before the table asks for rows, because cellForRowAtIndexPath dequeues
    // by this identifier.
    table->registerCellClass(kCellIdentifier, [] { return std::make_shared<KWAlbumListCell>(kCellIdentifier); });
    setTitle(KWKitUtility::localized("Albums"));
    // The button belongs to this controller's own navigation item, so a strong pointer in its
    // handler would form a cycle and keep the screen alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
        KWKitUtility::localized("Cancel"), ui::BarButtonItemStyle::Done, [weak](ui::BarButtonItem&) {
            if (auto self = std::static_pointer_cast<KWAlbumListViewController>(weak.lock()))
                self->dismissCurrentModelViewController();
        }));
    table->setSeparatorInset({0, 0, 0, 0});
    table->setTableFooterView(std::make_shared<ui::View>());  // no empty rows under the albums
}

void KWAlbumListViewController::dismissCurrentModelViewController() { KWDismissModal(*this); }

std::shared_ptr<ui::TableViewCell> KWAlbumListViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                    const ui::IndexPath& p) {
    auto cell = table.dequeueReusableCell(kCellIdentifier, p);
    // Rows and albums share one index, as numberOfRowsInSection returns the list's size. If
    // libraryList shrinks without a table reload, at() throws instead of reading past the end.
    const auto& album = libraryList.at(static_cast<size_t>(p.row));
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    // The row speaks of what the album's grid offers, its photos (its videos are not
    // shown): their count, and the newest of them as the poster.
    const auto assets = album->assets();
    const auto isPhoto = [](const auto& a) { return a->type() == media::AssetType::Photo; };
    // Counted here by type, so an album with three photos and two videos reads "name (3)", whether
    // or not a tap has already set the photo filter on the group.
    const auto photos = std::count_if(assets.begin(), assets.end(), isPhoto);
    // Searches from the back, which takes the album's assets to be in order from oldest to newest.
    const auto newest = std::find_if(assets.rbegin(), assets.rend(), isPhoto);
    // Without a photo in the album the group's own poster is used, and that may be null too, hence
    // the check before resizing.
    auto poster = newest != assets.rend() ? (*newest)->thumbnail() : album->posterImage();
    // The library's thumbnails are in pixels; the row shows the poster at point size
    // that fits the row.
    cell->imageView()->setImage(poster ? poster->resized({kRowHeight, kRowHeight}) : nullptr);
    cell->textLabel()->setText(album->name() + " (" + std::to_string(photos) + ")");
    return cell;
}

void KWAlbumListViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) {
    auto album = libraryList.at(static_cast<size_t>(p.row));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    KWAssetHelper::shareAssetHelper().getPhotosOfGroup(
        album, [weak, album](std::vector<std::shared_ptr<media::Asset>> photos) {
            // An album without photos, for instance one holding only videos, still has a row, but
            // tapping it opens nothing.
            if (photos.empty()) return;
            // The helper calls back before getPhotosOfGroup returns, so without this step the push
            // would happen inside the table's selection call. The screen may close in between, so
            // the weak pointer is locked only when the block runs.
            base::DispatchQueue::main()->async([weak, album, photos] {
                auto self = std::static_pointer_cast<KWAlbumListViewController>(weak.lock());
                if (!self) return;
                auto grid = KWImagePickerViewController::imagePickerViewController();
                grid->setPhotos(photos);
                // Ties the grid's Send to imagePickerViewController below; without it the
                // selection would not get back to the chat.
                grid->delegate = std::static_pointer_cast<KWImagePickerViewControllerDelegate>(self);
                grid->setTitle(album->name());
                if (auto nav = self->navigationController()) nav->pushViewController(grid, true);
            });
        });
}

// Passes the selection on with this list as the sender, in place of the grid. It returns true even
// when the delegate has gone, in which case the pictures are dropped.
bool KWAlbumListViewController::imagePickerViewController(
    KWImagePickerViewController&, const std::vector<std::shared_ptr<gfx::Image>>& selectedImages,
    bool isSendFullImage) {
    if (auto d = delegate.lock()) d->albumListViewController(*this, selectedImages, isSendFullImage);
    return true;
}
