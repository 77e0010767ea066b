/*
 * Runs a photo picker as a navigation stack: the album list is the root, and opening an album
 * pushes a grid. The chosen assets live in the picker, not the grid, so they carry over when
 * another album is opened. Grid changes update that list and the done button, and a tap on the
 * button passes the list to the delegate. A camera picture is first saved, then looked up as an
 * asset, and then marked in the grid. Callbacks into the picker hold it weakly, so one that
 * arrives late does nothing.
 */
#include "platform/media/MultiImagePickerController.h"

#include "platform/base/Log.h"
#include "platform/media/ImagePickerController.h"
#include "platform/media/PhotoAlbumsScreen.h"
#include "platform/media/PhotoGridScreen.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

namespace media {

namespace {

// The camera picker inside the multiple picker reports to it through this.
class CameraRelay : public ImagePickerControllerDelegate {
public:
    std::function<void(std::shared_ptr<gfx::Image>)> taken;
    void didFinishPickingMedia(ImagePickerController& picker, const PickedMedia& media) override {
        // Copied out because the completion may run after this call, when media and perhaps the
        // relay are gone; the picture is handed on only from the completion of the camera's
        // dismissal.
        auto image = media.originalImage;
        auto done = taken;
        picker.dismissViewController(true, [done, image] {
            if (done) done(image);
        });
    }
    void didCancel(ImagePickerController& picker) override { picker.dismissViewController(true); }
};

}  // namespace

MultiImagePickerController::MultiImagePickerController(std::shared_ptr<PhotoLibrary> library)
    : library_(library ? std::move(library) : PhotoLibrary::shared()) {
    // The default saver. It captures the library rather than the picker, so a save can go on after
    // the picker closes. The picture goes to the saved photos first and is then added to the album
    // when there is an editable one; done gets the url even if the lookup finds no asset.
    captureSaver = [lib = library_](std::shared_ptr<gfx::Image> image, std::shared_ptr<AssetsGroup> album,
                                    std::function<void(base::Result<std::string>)> done) {
        lib->writeImageToSavedPhotosAlbum(image, [lib, album, done](base::Result<std::string> url) {
            if (!url || !album || !album->isEditable()) return done(url);
            lib->assetForURL(
                *url,
                [album, done, url](std::shared_ptr<Asset> asset) {
                    if (asset) album->addAsset(asset);
                    done(url);
                },
                [done](const base::Error& e) { done(e); });
        });
    };
}

std::shared_ptr<PhotoGridScreen> MultiImagePickerController::grid() const { return grid_.lock(); }

void MultiImagePickerController::viewDidLoad() {
    ui::NavigationController::viewDidLoad();
    // The screens are held by this controller's stack, so a strong pointer in their handlers would
    // form a cycle. shared_from_this needs a shared_ptr owner, which the constructor does not have
    // yet.
    std::weak_ptr<MultiImagePickerController> weak =
        std::static_pointer_cast<MultiImagePickerController>(shared_from_this());
    auto albums = std::make_shared<PhotoAlbumsScreen>(library_, filter);
    if (showsCancelButton)
        albums->navigationItem().setRightBarButtonItem(
            ui::BarButtonItem::withTitle(kCancelTitle, ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
                if (auto self = weak.lock()) self->cancel();
            }));
    albums->onOpen = [weak](std::shared_ptr<AssetsGroup> group) {
        if (auto self = weak.lock()) self->openAlbum(group);
    };
    pushViewController(albums, false);
}

void MultiImagePickerController::cancel() {
    if (auto d = delegate_.lock()) d->didCancel(*this);
}

bool MultiImagePickerController::closeOverlay() {
    // Cancels only from the album list; with a grid on top it returns false and leaves the request
    // to the caller.
    if (!showsCancelButton || viewControllers().size() != 1) return false;
    cancel();
    return true;
}

void MultiImagePickerController::openAlbum(std::shared_ptr<AssetsGroup> group, bool animated) {
    std::weak_ptr<MultiImagePickerController> weak =
        std::static_pointer_cast<MultiImagePickerController>(shared_from_this());
    auto grid = std::make_shared<PhotoGridScreen>(group);
    grid->selectionMode = true;
    grid->maximumSelection = allowsMultipleSelection ? maximumNumberOfSelection : 1;
    grid->showsCameraTile =
        showsCameraTile && ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera);
    // Set before onSelectionChanged is installed, so restoring the selection cannot come back
    // through the handler.
    grid->setSelected(selectedAssets);
    grid->onSelectionChanged = [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto g = self->grid()) self->selectedAssets = g->selected();
        self->updateDone();
    };
    grid->onCamera = [weak] {
        if (auto self = weak.lock()) self->openCamera();
    };
    grid->navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withTitle(kDoneTitle, ui::BarButtonItemStyle::Done, [weak](ui::BarButtonItem&) {
            if (auto self = weak.lock()) self->finish();
        }));
    grid_ = grid;
    pushViewController(grid, animated);
    updateDone();
}

void MultiImagePickerController::updateDone() {
    auto g = grid();
    if (!g) return;
    auto item = g->navigationItem().rightBarButtonItem();
    const long n = static_cast<long>(selectedAssets.size());
    if (item) {
        item->setTitle(n > 0 ? std::string(kDoneTitle) + "(" + std::to_string(n) + ")" : kDoneTitle);
        // With a minimum of 2, one asset shows "(1)" but the button stays disabled; with none it
        // is disabled even at a minimum of 0.
        item->setEnabled(n > 0 && n >= minimumNumberOfSelection);
    }
}

void MultiImagePickerController::finish() {
    const long n = static_cast<long>(selectedAssets.size());
    if (n == 0 || n < minimumNumberOfSelection) return;
    if (auto d = delegate_.lock()) d->didFinishPickingAssets(*this, selectedAssets);
}

void MultiImagePickerController::openCamera() {
    if (videoCaptureScreen) {
        // When a capture screen factory is set it replaces the camera, and a null screen from it
        // shows nothing.
        if (auto screen = videoCaptureScreen(*this)) presentViewController(screen, true);
        return;
    }
    auto camera = std::make_shared<ImagePickerController>(ImagePickerController::SourceType::Camera, library_);
    auto relay = std::make_shared<CameraRelay>();
    std::weak_ptr<MultiImagePickerController> weak =
        std::static_pointer_cast<MultiImagePickerController>(shared_from_this());
    relay->taken = [weak](std::shared_ptr<gfx::Image> image) {
        auto self = weak.lock();
        if (!self || !image) return;
        auto g = self->grid();
        auto album = g ? g->group() : nullptr;
        self->captureSaver(image, album, [weak](base::Result<std::string> url) {
            auto self = weak.lock();
            if (!self) return;
            if (!url) {
                LOG_WARN("the picture taken could not be saved: " + url.error().message);
                return;
            }
            self->library_->assetForURL(
                *url,
                [weak](std::shared_ptr<Asset> asset) {
                    auto self = weak.lock();
                    auto g = self ? self->grid() : nullptr;
                    if (!g) return;
                    g->reload();
                    if (asset) {
                        auto marked = self->selectedAssets;
                        // After the reload the new picture is matched by url, so the selection
                        // holds the grid's own object; if this album does not list it, the
                        // selection stays as it was.
                        for (const auto& a : g->assets())
                            if (a->url() == asset->url()) marked.push_back(a);
                        self->selectedAssets = marked;
                        g->setSelected(marked);
                    }
                    self->updateDone();
                },
                nullptr);
        });
    };
    camera->setDelegate(relay);
    cameraRelay_ = relay;
    presentViewController(camera, true);
}

void MultiImagePickerController::videoCaptureFinish(const std::filesystem::path& movie) {
    // Dismissing can drop the last owner of this picker, so self keeps it alive for the delegate
    // call below.
    auto self = std::static_pointer_cast<MultiImagePickerController>(shared_from_this());
    // The capture screen is still leaving; the presenter takes it with the picker.
    if (auto presenter = presentingViewController()) presenter->dismissViewController(true);
    if (auto d = delegate_.lock()) d->didCaptureVideo(*self, movie);
}

}  // namespace media
