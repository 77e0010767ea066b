// PhotoLibrary: the device's photo library, kept in a folder that the run chooses
// (configuration key "photoLibrary"; by default <app home>/Media/PhotoLibrary, filled
// with the sample set on first use). The folder holds the pictures and movies and
// "library.json", which lists the assets (file, kind, date) and the user's albums
// (name, creation date, members). The saved-photos album holds every asset.
//
// Order, as callers rely on it: groups come as the user's albums in the order they
// were made, then the saved-photos album last; the assets of a group come oldest
// first.
//
// Access is granted, denied or not yet decided (configuration key "photoAccess":
// "denied" or "notDetermined"; tests set it); without access every enumeration and
// write fails with kAccessDeniedCode. Results and failures are posted to the main run
// loop, never delivered inside the call. Every method may be called from any thread;
// a mutex guards the catalogue.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/graphics/Image.h"

namespace media {

class PhotoLibrary;

enum class AssetType { Photo, Video };

// One picture or movie. Immutable; any thread.
class Asset {
public:
    static constexpr double kThumbnailSide = 150;  // pixels
    static constexpr double kFullScreenWidth = 640, kFullScreenHeight = 1136;

    Asset(std::string id, AssetType type, std::filesystem::path file, double date);

    const std::string& id() const { return id_; }
    AssetType type() const { return type_; }
    // "assets-library://asset/asset.JPG?id=<id>&ext=JPG" (MOV for movies).
    std::string url() const;
    double date() const { return date_; }  // seconds since 1970
    // The file itself (the movie for a video asset).
    const std::filesystem::path& filePath() const { return file_; }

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
    std::shared_ptr<gfx::Image> imageForBox(double w, double h, bool covering) const;

    const std::string id_;
    const AssetType type_;
    const std::filesystem::path file_;
    const double date_;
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

    // The library of the configured folder (made, with the sample set, on first use).
    static std::shared_ptr<PhotoLibrary> shared();
    // Forgets the shared library (tests that switch folders).
    static void resetShared();
    // Opens a library folder; a folder without a catalogue starts empty. A damaged
    // catalogue is set aside and the library starts empty.
    static std::shared_ptr<PhotoLibrary> open(const std::filesystem::path& folder);
    // Writes the sample set into `folder`: two albums of pictures, a movie and a few
    // loose pictures, with fixed dates.
    static base::Status writeSampleLibrary(const std::filesystem::path& folder);

    static AuthorizationStatus authorizationStatus();
    static void setAuthorizationStatus(AuthorizationStatus status);
    // Back to what the configuration says.
    static void resetAuthorizationStatus();

    const std::filesystem::path& folder() const { return folder_; }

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

    const std::filesystem::path folder_;
    mutable std::mutex mutex_;                    // guards what follows
    std::vector<std::shared_ptr<Asset>> assets_;  // oldest first
    std::vector<Album> albums_;                   // in creation order
    std::shared_ptr<AssetsGroup> savedPhotos_;
    int nextId_ = 1;
};

}  // namespace media
