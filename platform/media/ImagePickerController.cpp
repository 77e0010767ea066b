/*
 * Runs picking as a navigation stack: the camera source gets a single capture screen, the others
 * an album list that opens a grid for the chosen group. A picked asset goes through pick(), a
 * captured image through taken() and giving up through cancel(). These only report to the delegate
 * and do not dismiss the picker themselves. mediaTypes is read once, in viewDidLoad(), so it must
 * be set before the view loads.
 */
#include "platform/media/ImagePickerController.h"

#include <algorithm>

#include "platform/media/CameraCaptureScreen.h"
#include "platform/media/PhotoAlbumsScreen.h"
#include "platform/media/PhotoGridScreen.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

namespace media {

bool ImagePickerController::isSourceTypeAvailable(SourceType type) {
    return type != SourceType::Camera || CaptureDevice::defaultVideoDevice() != nullptr;
}

// A null library selects the shared one.
ImagePickerController::ImagePickerController(SourceType source, std::shared_ptr<PhotoLibrary> library)
    : source_(source), library_(library ? std::move(library) : PhotoLibrary::shared()) {}

void ImagePickerController::viewDidLoad() {
    ui::NavigationController::viewDidLoad();
    // The screens pushed below keep these callbacks, and this controller keeps the screens; a
    // strong pointer would form a cycle that never frees either. shared_from_this() also needs the
    // picker to be owned by a shared_ptr by now.
    std::weak_ptr<ImagePickerController> weak = std::static_pointer_cast<ImagePickerController>(shared_from_this());
    // A factory rather than one item, so the album list and each grid get a Cancel button of their
    // own.
    auto cancelItem = [weak] {
        return ui::BarButtonItem::withTitle("取消", ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            if (auto self = weak.lock()) self->cancel();
        });
    };
    if (source_ == SourceType::Camera) {
        auto camera = std::make_shared<CameraCaptureScreen>();
        camera->onTaken = [weak](std::shared_ptr<gfx::Image> image) {
            if (auto self = weak.lock()) self->taken(std::move(image));
        };
        camera->onCancel = [weak] {
            if (auto self = weak.lock()) self->cancel();
        };
        setNavigationBarHidden(true, false);
        pushViewController(camera, false);
        return;
    }
    auto offers = [this](const char* type) {
        return std::find(mediaTypes.begin(), mediaTypes.end(), type) != mediaTypes.end();
    };
    // Images only gives AllPhotos, movies only AllVideos, both AllAssets. An empty list also gives
    // AllPhotos, since the missing movie type is tested first.
    const AssetsFilter filter = !offers(PickedMedia::kMovie)   ? AssetsFilter::AllPhotos
                                : !offers(PickedMedia::kImage) ? AssetsFilter::AllVideos
                                                               : AssetsFilter::AllAssets;
    auto albums = std::make_shared<PhotoAlbumsScreen>(library_, filter);
    albums->navigationItem().setRightBarButtonItem(cancelItem());
    albums->onOpen = [weak, cancelItem](std::shared_ptr<AssetsGroup> group) {
        auto self = weak.lock();
        if (!self) return;
        auto grid = std::make_shared<PhotoGridScreen>(group);
        grid->navigationItem().setRightBarButtonItem(cancelItem());
        grid->onPick = [weak](std::shared_ptr<Asset> asset) {
            if (auto self = weak.lock()) self->pick(asset);
        };
        self->pushViewController(grid, true);
    };
    pushViewController(albums, false);
    // The album list is already on the stack, so going back from the grid leads to it. Without a
    // SavedPhotos group the user simply stays on the list.
    if (source_ == SourceType::SavedPhotosAlbum) {
        for (auto& g : library_->groups())
            if (g->type() == AssetsGroup::SavedPhotos && albums->onOpen) albums->onOpen(g);
    }
}

// A video is passed on as a file path with no image, a photo as its full-resolution image with
// mediaType left at its default; both carry the asset's URL.
void ImagePickerController::pick(const std::shared_ptr<Asset>& asset) {
    PickedMedia media;
    media.referenceURL = asset->url();
    if (asset->type() == AssetType::Video) {
        media.mediaType = PickedMedia::kMovie;
        media.mediaURL = asset->filePath();
    } else {
        media.originalImage = asset->fullResolutionImage();
    }
    // The delegate is held weakly: if it is gone, the result is dropped.
    if (auto d = delegate_.lock()) d->didFinishPickingMedia(*this, media);
}

void ImagePickerController::taken(std::shared_ptr<gfx::Image> image) {
    PickedMedia media;
    media.originalImage = std::move(image);
    if (auto d = delegate_.lock()) d->didFinishPickingMedia(*this, media);
}

// Cancels only while the album list stands alone. With a grid open the stack holds two
// controllers, so this returns false and leaves the picker as it is, as it does for the camera
// source.
bool ImagePickerController::closeOverlay() {
    if (source_ == SourceType::Camera || viewControllers().size() != 1) return false;
    cancel();
    return true;
}

void ImagePickerController::cancel() {
    if (auto d = delegate_.lock()) d->didCancel(*this);
}

}  // namespace media
