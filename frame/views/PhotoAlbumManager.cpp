/*
 * Saves a picture or a movie to the saved photos, then looks the new asset up by its address and
 * adds it to the group with the wanted name. saveImage and saveVideo differ just in the library
 * call they start with; both go on to addAssetURL, which finds or makes the group and leaves the
 * rest to fileInto. Outcomes on this path end in finish, which hands over the asset or an error.
 * The two picker functions take the same path through the shared manager, or write straight to the
 * library when the picker shows no album.
 */
#include "frame/views/PhotoAlbumManager.h"

#include "platform/base/Log.h"
#include "platform/media/PhotoGridScreen.h"

namespace frame {
namespace {

// Calling an empty std::function throws, so this one test lets the library callbacks report an
// outcome without checking for a completion themselves.
void finish(const PhotoAlbumManager::Completion& completion, std::shared_ptr<media::Asset> asset,
            std::optional<base::Error> error) {
    if (completion) completion(std::move(asset), std::move(error));
}

// Looks the asset up and adds it to the group.
void fileInto(const std::shared_ptr<media::PhotoLibrary>& library, const std::string& url,
              const std::shared_ptr<media::AssetsGroup>& group, const PhotoAlbumManager::Completion& completion) {
    library->assetForURL(
        url,
        [group, completion](std::shared_ptr<media::Asset> asset) {
            // The lookup can succeed and still bring no asset; that is turned into an error here,
            // before the group is touched.
            if (!asset) return finish(completion, nullptr, base::fail("no asset at that address"));
            group->addAsset(asset);
            finish(completion, asset, std::nullopt);
        },
        [completion](const base::Error& error) { finish(completion, nullptr, error); });
}

}  // namespace

PhotoAlbumManager& PhotoAlbumManager::sharedManager() {
    // Made on first use and never deleted, so callbacks that hold its address stay valid until the
    // process ends.
    static PhotoAlbumManager* manager = new PhotoAlbumManager();
    return *manager;
}

std::shared_ptr<media::PhotoLibrary> PhotoAlbumManager::assetsLibrary() {
    // After setAssetsLibrary(nullptr) the next call fetches the shared library again.
    if (!library_) library_ = media::PhotoLibrary::shared();
    return library_;
}

void PhotoAlbumManager::saveImage(std::shared_ptr<gfx::Image> image, const std::string& album, Completion completion) {
    // The callback keeps a bare this, so the manager must outlive the write. The album name is
    // copied because the caller's reference may be gone by then.
    assetsLibrary()->writeImageToSavedPhotosAlbum(std::move(image),
                                                  [this, album, completion](base::Result<std::string> url) {
                                                      if (!url) return finish(completion, nullptr, url.error());
                                                      addAssetURL(*url, album, completion);
                                                  });
}

void PhotoAlbumManager::saveVideo(const std::filesystem::path& movie, const std::string& album, Completion completion) {
    assetsLibrary()->writeVideoToSavedPhotosAlbum(movie, [this, album, completion](base::Result<std::string> url) {
        if (!url) return finish(completion, nullptr, url.error());
        addAssetURL(*url, album, completion);
    });
}

// The library is held by the callbacks, so replacing it on the manager midway does not split the
// work between two libraries.
void PhotoAlbumManager::addAssetURL(const std::string& url, const std::string& album, Completion completion) {
    auto library = assetsLibrary();
    // The enumeration reports every group and then the end; the first match, or the
    // end without one, settles it and the rest is ignored.
    auto settled = std::make_shared<bool>(false);
    library->enumerateGroups(
        media::AssetsGroup::All,
        [library, url, album, completion, settled](std::shared_ptr<media::AssetsGroup> group) {
            // With groups "A", "Class" and then the end, and "Class" wanted, the second call files
            // the asset and the end returns here. Without this test the end would make a second
            // "Class".
            if (*settled) return;
            if (group && group->name() == album) {
                *settled = true;
                fileInto(library, url, group, completion);
            } else if (!group) {
                *settled = true;
                library->addAssetsGroupAlbum(
                    album,
                    [library, url, completion](std::shared_ptr<media::AssetsGroup> created) {
                        if (!created) return finish(completion, nullptr, base::fail("the album could not be made"));
                        fileInto(library, url, created, completion);
                    },
                    [completion](const base::Error& error) { finish(completion, nullptr, error); });
            }
        },
        [completion](const base::Error& error) { finish(completion, nullptr, error); });
}

void PhotoAlbumManager::saveCapturesOf(media::MultiImagePickerController& picker) {
    // Nothing is captured: the shared manager is asked at each capture, so a library set on it
    // later is the one used.
    picker.captureSaver = [](std::shared_ptr<gfx::Image> image, std::shared_ptr<media::AssetsGroup> album,
                             std::function<void(base::Result<std::string>)> done) {
        auto& manager = sharedManager();
        if (!album) return manager.assetsLibrary()->writeImageToSavedPhotosAlbum(std::move(image), done);
        manager.saveImage(std::move(image), album->name(),
                          [done](std::shared_ptr<media::Asset> asset, std::optional<base::Error> error) {
                              // The completion's pair becomes one Result: no asset means failure,
                              // with a general message if no error came along, and an asset
                              // becomes its address.
                              if (!asset) return done(error.value_or(base::fail("the picture was not saved")));
                              done(asset->url());
                          });
    };
}

void PhotoAlbumManager::saveCapturedVideo(const media::MultiImagePickerController& picker,
                                          const std::filesystem::path& movie) {
    auto grid = picker.grid();
    // A picker without a grid counts as one that shows no album.
    auto album = grid ? grid->group() : nullptr;
    auto& manager = sharedManager();
    auto logged = [](std::shared_ptr<media::Asset>, std::optional<base::Error> error) {
        // A failure goes to the log alone; the caller gets no answer.
        if (error) LOG_WARN("the movie recorded could not be saved: " + error->message);
    };
    if (album)
        manager.saveVideo(movie, album->name(), logged);
    else
        manager.assetsLibrary()->writeVideoToSavedPhotosAlbum(movie, [logged](base::Result<std::string> url) {
            if (!url) logged(nullptr, url.error());
        });
}

}  // namespace frame
