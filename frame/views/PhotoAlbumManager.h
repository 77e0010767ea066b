// PhotoAlbumManager: saves a picture or a movie into the photo library and files it
// into a named album, making the album when no album has exactly that name. Every
// completion gets either the saved asset or the error; a completion not given is not
// called. The asset stays in the saved-photos album as well.
//
// One process-wide instance; its library is made on first use. Main thread only
// (the library's results arrive on the main run loop).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Result.h"
#include "platform/graphics/Image.h"
#include "platform/media/MultiImagePickerController.h"
#include "platform/media/PhotoLibrary.h"

namespace frame {

class PhotoAlbumManager {
public:
    using Completion = std::function<void(std::shared_ptr<media::Asset>, std::optional<base::Error>)>;

    static PhotoAlbumManager& sharedManager();

    std::shared_ptr<media::PhotoLibrary> assetsLibrary();
    void setAssetsLibrary(std::shared_ptr<media::PhotoLibrary> library) { library_ = std::move(library); }

    void saveImage(std::shared_ptr<gfx::Image> image, const std::string& album, Completion completion);
    void saveVideo(const std::filesystem::path& movie, const std::string& album, Completion completion);
    void addAssetURL(const std::string& url, const std::string& album, Completion completion);

    // Has the picker file each picture its camera takes into the album the picker
    // shows (the saved photos alone when it shows none), through the shared manager.
    static void saveCapturesOf(media::MultiImagePickerController& picker);
    // Files a movie recorded from the picker into the album it shows, as above.
    static void saveCapturedVideo(const media::MultiImagePickerController& picker, const std::filesystem::path& movie);

private:
    std::shared_ptr<media::PhotoLibrary> library_;
};

}  // namespace frame
