// KWAssetHelper: the kit's one way to the device's photo library: it lists the albums
// and the photos of an album, and shows the access alert when the library may not be
// read. One instance for the process (shareAssetHelper), holding the library for the
// rest of the run. Called on the main thread; results come on the main run loop.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/media/PhotoLibrary.h"

class KWAssetHelper {
public:
    static KWAssetHelper& shareAssetHelper();
    // Tests give the helper their own library; null goes back to the shared one.
    static void setLibraryForTesting(std::shared_ptr<media::PhotoLibrary> library);

    const std::shared_ptr<media::PhotoLibrary>& assetLibrary() const { return library_; }

    // Each album of the given types, then null once at the end. When the library
    // refuses access the completion is never called and the access alert shows.
    void getGroupsWithALAssetsGroupType(unsigned types,
                                        std::function<void(std::shared_ptr<media::AssetsGroup>)> resultCompletion);
    // The album's photos in the album's own order. Filters the album to photos for
    // good, so its count counts photos from then on. A null album calls nothing.
    void getPhotosOfGroup(const std::shared_ptr<media::AssetsGroup>& group,
                          std::function<void(std::vector<std::shared_ptr<media::Asset>>)> results);

    explicit KWAssetHelper(std::shared_ptr<media::PhotoLibrary> library);

private:
    std::shared_ptr<media::PhotoLibrary> library_;
};
