// PhotoLibrary: the device's photo library. It is one of two kinds, chosen by the
// configuration key "photoLibrary":
//  - "" (the default): her pictures folder (PicturesFolder::location()). The
//    saved-photos album holds every picture and movie in it and in its subfolders;
//    each subfolder right below it is an album of that name, holding what is in it.
//    Saving writes into the folder itself; filing into an album moves a file of the
//    folder itself into the album's subfolder (a file already in another album gets a
//    link there instead), and a new album is a new subfolder. Thumbnails are kept in
//    a ThumbnailCache. The folder is read again whenever the groups are enumerated.
//  - "sample", or a folder's path: the generated sample set (a fixture for tests and
//    tours), kept in that folder (for "sample": <app home>/Media/PhotoLibrary) and
//    written there on first use. The folder holds the pictures and movies and
//    "library.json", which lists the assets (file, kind, date) and the user's albums
//    (name, creation date, members). The saved-photos album holds every asset.
//
// Order, as callers rely on it: groups come as the user's albums in the order they
// were made (her subfolders by name), then the saved-photos album last; the assets of
// a group come oldest first, so the newest is last.
//
// Access is granted, denied or not yet decided (configuration key "photoAccess":
// "denied" or "notDetermined"; tests set it); without access every enumeration and
// write fails with kAccessDeniedCode. Results and failures are posted to the main run
// loop, never delivered inside the call. Every method may be called from any thread;
// a mutex guards the catalogue.
#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/graphics/Image.h"

namespace media {

class PhotoLibrary;
class ThumbnailCache;

enum class AssetType { Photo, Video };

// One picture or movie. Only its file's place changes (when the library files it into
// an album); any thread.
class Asset {
public:
    static constexpr double kThumbnailSide = 150;  // pixels
    static constexpr double kFullScreenWidth = 640, kFullScreenHeight = 1136;

    // With a cache, the thumbnail is the one kept there under `thumbnailKey`.
    Asset(std::string id, AssetType type, std::filesystem::path file, double date,
          std::shared_ptr<const ThumbnailCache> cache = nullptr, std::string thumbnailKey = {});

    const std::string& id() const { return id_; }
    AssetType type() const { return type_; }
    // "assets-library://asset/asset.JPG?id=<id>&ext=JPG" (MOV for movies).
    std::string url() const;
    double date() const { return date_; }  // seconds since 1970
    // The file itself (the movie for a video asset).
    std::filesystem::path filePath() const;

    // A square thumbnail, cut from the middle.
    std::shared_ptr<gfx::Image> thumbnail() const;
    // The whole picture fitted in a thumbnail square.
    std::shared_ptr<gfx::Image> aspectRatioThumbnail() const;
    // Fitted within the screen's pixels; null when the file cannot be read.
    std::shared_ptr<gfx::Image> fullScreenImage() const;
    std::shared_ptr<gfx::Image> fullResolutionImage() const;
    // Seconds, for a video; 0 for a photo.
    double duration() const;

private:
    friend class PhotoLibrary;
    std::shared_ptr<gfx::Image> imageForBox(double w, double h, bool covering) const;
    void setFilePath(std::filesystem::path file);

    const std::string id_;
    const AssetType type_;
    const double date_;
    const std::shared_ptr<const ThumbnailCache> cache_;
    const std::string thumbnailKey_;
    mutable std::mutex mutex_;  // guards file_
    std::filesystem::path file_;
};

enum class AssetsFilter { AllAssets, AllPhotos, AllVideos };

// An album. Shared with the library that made it; any thread.
class AssetsGroup {
public:
    enum Type : unsigned { Album = 1u << 0, SavedPhotos = 1u << 4, All = 0xFFFFFFFFu };

    AssetsGroup(std::weak_ptr<PhotoLibrary> library, std::string name, Type type, double created);

    const std::string& name() const { return name_; }
    Type type() const { return type_; }
    std::string persistentID() const;
    double creationDate() const { return created_; }
    bool isEditable() const { return type_ == Album; }

    // A lasting change: counts and enumerations obey it from then on.
    void setAssetsFilter(AssetsFilter filter);
    AssetsFilter assetsFilter() const;
    long numberOfAssets() const;
    // The newest asset's thumbnail, or null for an empty group.
    std::shared_ptr<gfx::Image> posterImage() const;
    // The assets that pass the filter, oldest first.
    std::vector<std::shared_ptr<Asset>> assets() const;
    // Adds an asset of this library to an editable album; false otherwise.
    bool addAsset(const std::shared_ptr<Asset>& asset);

private:
    friend class PhotoLibrary;
    const std::weak_ptr<PhotoLibrary> library_;
    const std::string name_;
    const Type type_;
    const double created_;
    mutable std::mutex mutex_;  // guards filter_
    AssetsFilter filter_ = AssetsFilter::AllAssets;
};

class PhotoLibrary : public std::enable_shared_from_this<PhotoLibrary> {
public:
    static constexpr int kAccessDeniedCode = -3311;
    enum class AuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };

    // The library the configuration chooses (the sample set made on first use).
    static std::shared_ptr<PhotoLibrary> shared();
    // Forgets the shared library (tests that switch folders).
    static void resetShared();
    // Opens a library folder; a folder without a catalogue starts empty. A damaged
    // catalogue is set aside and the library starts empty.
    static std::shared_ptr<PhotoLibrary> open(const std::filesystem::path& folder);
    // Her pictures folder (or another folder read the same way), with its thumbnails
    // kept in `cache`. A missing folder is an empty library, made when she saves.
    static std::shared_ptr<PhotoLibrary> openPictures(const std::filesystem::path& folder,
                                                      std::shared_ptr<const ThumbnailCache> cache);
    // Writes the sample set into `folder`: two albums of pictures, a movie and a few
    // loose pictures, with fixed dates.
    static base::Status writeSampleLibrary(const std::filesystem::path& folder);

    static AuthorizationStatus authorizationStatus();
    static void setAuthorizationStatus(AuthorizationStatus status);
    // Back to what the configuration says.
    static void resetAuthorizationStatus();

    const std::filesystem::path& folder() const { return folder_; }
    // True for a pictures folder, false for the sample set.
    bool isPicturesFolder() const { return cache_ != nullptr; }
    // Reads a pictures folder again (the sample set has nothing to read).
    void refresh();

    using GroupBlock = std::function<void(std::shared_ptr<AssetsGroup>)>;  // null: the end
    using FailureBlock = std::function<void(const base::Error&)>;
    using AssetBlock = std::function<void(std::shared_ptr<Asset>)>;  // null: not found
    using UrlBlock = std::function<void(base::Result<std::string>)>;

    // Every group of the given types, then null.
    void enumerateGroups(unsigned types, GroupBlock each, FailureBlock failure);
    void assetForURL(const std::string& url, AssetBlock result, FailureBlock failure);
    // Writes the picture as a JPEG into the saved-photos album; gives its URL.
    void writeImageToSavedPhotosAlbum(std::shared_ptr<gfx::Image> image, UrlBlock completion);
    // Copies a movie into the saved-photos album; gives its URL.
    void writeVideoToSavedPhotosAlbum(const std::filesystem::path& movie, UrlBlock completion);
    // A new album; null to `result` when one of that exact name exists.
    void addAssetsGroupAlbum(const std::string& name, GroupBlock result, FailureBlock failure);

    // Synchronous reads for screens that already hold access (pickers).
    std::vector<std::shared_ptr<AssetsGroup>> groups() const;

    explicit PhotoLibrary(std::filesystem::path folder);

private:
    friend class AssetsGroup;
    struct Album {
        std::shared_ptr<AssetsGroup> group;
        std::vector<std::string> members;
    };
    base::Status load();
    base::Status save() const;  // with mutex_ held
    std::vector<std::shared_ptr<Asset>> membersOf(const AssetsGroup& group) const;
    bool addMember(const AssetsGroup& group, const std::shared_ptr<Asset>& asset);
    base::Result<std::string> addFile(const std::string& bytes, AssetType type, const std::string& ext);
    bool allowed(const FailureBlock& failure) const;
    // The pictures folder's versions of the above.
    base::Result<std::string> addPicturesFile(const std::string& bytes, AssetType type, const std::string& ext);
    bool fileIntoSubfolder(const Album& album, const std::shared_ptr<Asset>& asset);  // with mutex_ held
    base::Status makeSubfolder(const std::string& name) const;

    const std::filesystem::path folder_;
    std::shared_ptr<const ThumbnailCache> cache_;  // set by openPictures before sharing
    mutable std::mutex mutex_;                     // guards what follows
    std::vector<std::shared_ptr<Asset>> assets_;   // oldest first
    std::vector<Album> albums_;                    // in creation order
    std::shared_ptr<AssetsGroup> savedPhotos_;
    int nextId_ = 1;
    // A pictures folder's assets by their file's (device, inode): a file filed into an
    // album, or linked there, stays the same asset.
    std::map<std::pair<uint64_t, uint64_t>, std::shared_ptr<Asset>> byFile_;
};

}  // namespace media
