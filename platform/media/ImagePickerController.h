// ImagePickerController: the system picker: from the photo library (albums, then an
// album's grid; a tap picks) or from the camera (CameraCaptureScreen). It reports
// the picked picture (and, for a library asset, its reference URL; for a movie its
// file) or a cancel to its delegate, and leaves dismissing to the presenter.
//
// The library offers the kinds of media in mediaTypes, pictures alone unless a
// caller asks for movies too: the albums count, show on their covers and list only
// those.
// Presented modally; main thread only; the delegate is held weakly.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/NavigationController.h"

namespace media {

class ImagePickerController;

struct PickedMedia {
    static constexpr const char* kImage = "public.image";
    static constexpr const char* kMovie = "public.movie";
    std::string mediaType = kImage;
    std::shared_ptr<gfx::Image> originalImage;
    std::optional<std::string> referenceURL;        // library assets only
    std::optional<std::filesystem::path> mediaURL;  // movies only
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void didFinishPickingMedia(ImagePickerController& picker, const PickedMedia& media) = 0;
    virtual void didCancel(ImagePickerController& picker) = 0;
};

class ImagePickerController : public ui::NavigationController {
public:
    enum class SourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

    // Whether this run offers the source (no camera: Camera is not available).
    static bool isSourceTypeAvailable(SourceType type);

    explicit ImagePickerController(SourceType source = SourceType::PhotoLibrary,
                                   std::shared_ptr<PhotoLibrary> library = nullptr);
    std::string className() const override { return "ImagePickerController"; }

    SourceType sourceType() const { return source_; }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> d) { delegate_ = std::move(d); }
    bool allowsEditing = false;  // kept; the stand-in offers no editor
    // PickedMedia::kImage, kMovie or both; read when the picker is shown.
    std::vector<std::string> mediaTypes{PickedMedia::kImage};

    void viewDidLoad() override;
    // On the albums, which have no back, a desktop's escape does what "取消" does.
    bool closeOverlay() override;
    // What "取消" does: the delegate's didCancel (its owner takes the picker down).
    void cancel();

private:
    void pick(const std::shared_ptr<Asset>& asset);
    void taken(std::shared_ptr<gfx::Image> image);

    const SourceType source_;
    std::shared_ptr<PhotoLibrary> library_;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
};

}  // namespace media
