// MultiImagePickerController: the picker with multiple selection and a photo
// browser: albums, then an album's grid where pictures are marked in order, between
// a minimum and a maximum count; "完成" reports the marked assets in the order they
// were marked. With a camera, the grid starts with a camera tile: the picture taken
// is saved into the album on show (through captureSaver, which a caller sets to file
// it as it wishes; the default writes it to the saved photos) and comes back marked.
// Reports go to the delegate; dismissing is left to the presenter. Presented
// modally; main thread only; the delegate is held weakly.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/media/PhotoLibrary.h"
#include "platform/ui/NavigationController.h"

namespace media {

class MultiImagePickerController;
class PhotoGridScreen;

class MultiImagePickerControllerDelegate {
public:
    virtual ~MultiImagePickerControllerDelegate() = default;
    virtual void didFinishPickingAssets(MultiImagePickerController& picker,
                                        const std::vector<std::shared_ptr<Asset>>& assets) = 0;
    virtual void didCancel(MultiImagePickerController& /*picker*/) {}
    // A movie recorded on the picker's video capture screen (videoCaptureScreen).
    virtual void didCaptureVideo(MultiImagePickerController& /*picker*/, const std::filesystem::path& /*movie*/) {}
};

class MultiImagePickerController : public ui::NavigationController {
public:
    static constexpr const char* kDoneTitle = "完成";
    static constexpr const char* kCancelTitle = "取消";

    explicit MultiImagePickerController(std::shared_ptr<PhotoLibrary> library = nullptr);
    std::string className() const override { return "MultiImagePickerController"; }

    void setDelegate(std::weak_ptr<MultiImagePickerControllerDelegate> d) { delegate_ = std::move(d); }
    bool showsCancelButton = true;
    bool allowsMultipleSelection = true;
    long minimumNumberOfSelection = 0;
    long maximumNumberOfSelection = 0;  // 0: no limit
    AssetsFilter filter = AssetsFilter::AllPhotos;
    bool showsCameraTile = true;                         // only when the run has a camera
    std::vector<std::shared_ptr<Asset>> selectedAssets;  // preset and current marks

    // Files a picture taken with the camera into `album`; calls `done` with the new
    // asset's URL or an error.
    using Saver = std::function<void(std::shared_ptr<gfx::Image> image, std::shared_ptr<AssetsGroup> album,
                                     std::function<void(base::Result<std::string>)> done)>;
    Saver captureSaver;

    // Makes the screen that records a video, for callers that take recorded videos;
    // when set, the camera tile opens it instead of the still camera. The screen
    // hands its movie back through videoCaptureFinish().
    std::function<std::shared_ptr<ui::ViewController>(MultiImagePickerController&)> videoCaptureScreen;
    // The capture screen's movie: the picker closes itself and passes it on to its
    // delegate as a captured video.
    void videoCaptureFinish(const std::filesystem::path& movie);

    // The grid on show, if any.
    std::shared_ptr<PhotoGridScreen> grid() const;
    // Opens an album's grid (what a tap on its row does).
    void openAlbum(std::shared_ptr<AssetsGroup> group, bool animated = true);
    // What "完成" does; refused below the minimum.
    void finish();

    void viewDidLoad() override;
    // On the albums, which have no back, a desktop's escape does what "取消" does.
    bool closeOverlay() override;
    // What "取消" does: the delegate's didCancel (its owner takes the picker down).
    void cancel();

private:
    void updateDone();
    void openCamera();

    std::shared_ptr<PhotoLibrary> library_;
    std::weak_ptr<MultiImagePickerControllerDelegate> delegate_;
    std::weak_ptr<PhotoGridScreen> grid_;
    std::shared_ptr<void> cameraRelay_;  // the camera picker's delegate while it shows
};

}  // namespace media
