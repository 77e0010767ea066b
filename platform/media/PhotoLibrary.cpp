/*
 * Keeps photos and movies as files and serves them as dated assets in albums, in one of two modes
 * told apart by cache_. Without a cache, a JSON catalogue in the folder names the assets and
 * albums, and save() rewrites it after a change. With one, the folder itself is the record:
 * refresh() scans it, and its subfolders are the albums. Groups hold no assets but ask the library
 * for them through a weak pointer. mutex_ guards the lists, and callbacks are posted to the main
 * run loop instead of being called under it.
 */
#include "platform/media/PhotoLibrary.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <unordered_set>

#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/Digest.h"
#include "platform/base/RunLoop.h"
#include "platform/media/PicturesFolder.h"
#include "platform/media/SampleScene.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/ThumbnailCache.h"
#include "platform/media/VideoAsset.h"
#include "platform/media/VideoThumbnail.h"

namespace media {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCatalogue = "library.json";
constexpr const char* kSavedPhotosName = "相机胶卷";

// Not recursive: shared() holds it while a library is opened, so nothing on that path may call
// authorizationStatus() or shared().
std::mutex gSharedMutex;
std::shared_ptr<PhotoLibrary> gShared;                            // guarded by gSharedMutex
std::optional<PhotoLibrary::AuthorizationStatus> gAuthorization;  // guarded by gSharedMutex

void onMain(std::function<void()> work) { base::RunLoop::main().post(std::move(work)); }

// Scales a picture down to fit the box in pixels, keeping its proportions; the 1.0 in the minimum
// means it is never enlarged. A 4000 by 3000 picture in a 1000 by 1000 box gets s = 0.25 and
// becomes 1000 by 750. A very thin picture keeps at least one pixel a side, and the division by
// scale() turns pixels back into the image's own units.
std::shared_ptr<gfx::Image> fitted(const std::shared_ptr<gfx::Image>& image, double maxW, double maxH) {
    if (!image) return nullptr;
    const double w = image->pixelWidth(), h = image->pixelHeight();
    const double s = std::min({1.0, maxW / w, maxH / h});
    if (s >= 1.0) return image;
    return image->resized(
        {std::max(1.0, std::floor(w * s)) / image->scale(), std::max(1.0, std::floor(h * s)) / image->scale()});
}

}  // namespace

// --- Asset -------------------------------------------------------------------------

Asset::Asset(std::string id, AssetType type, fs::path file, double date, std::shared_ptr<const ThumbnailCache> cache,
             std::string thumbnailKey)
    : id_(std::move(id)),
      type_(type),
      date_(date),
      cache_(std::move(cache)),
      thumbnailKey_(std::move(thumbnailKey)),
      file_(std::move(file)) {}

// Returns a copy under the lock, because filing a picture into an album can change the path while
// another thread reads it.
fs::path Asset::filePath() const {
    std::lock_guard lock(mutex_);
    return file_;
}

void Asset::setFilePath(fs::path file) {
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
}

// The extension follows the asset's type, not its file name: a photo with id A1 ends in
// "?id=A1&ext=JPG". assetForURL compares the whole string, so a change of this form breaks URLs
// that callers have kept.
std::string Asset::url() const {
    const char* ext = type_ == AssetType::Video ? "MOV" : "JPG";
    return std::string("assets-library://asset/asset.") + ext + "?id=" + id_ + "&ext=" + ext;
}

std::shared_ptr<gfx::Image> Asset::fullResolutionImage() const {
    if (type_ == AssetType::Photo) return ThumbnailCache::decode(filePath(), ThumbnailCache::Kind::Picture, {}, false);
    return VideoThumbnail::uprightFrameAtStart(filePath()).image;
}

// A photo that is only shown smaller is decoded no larger than that needs.
std::shared_ptr<gfx::Image> Asset::imageForBox(double w, double h, bool covering) const {
    // Only a photo is decoded to the size of the box. A movie's frame comes back at full size,
    // which is why the callers still fit or cut the result.
    if (type_ == AssetType::Photo)
        return ThumbnailCache::decode(filePath(), ThumbnailCache::Kind::Picture, {w, h}, covering);
    return fullResolutionImage();
}

std::shared_ptr<gfx::Image> Asset::fullScreenImage() const {
    return fitted(imageForBox(kFullScreenWidth, kFullScreenHeight, false), kFullScreenWidth, kFullScreenHeight);
}

std::shared_ptr<gfx::Image> Asset::aspectRatioThumbnail() const {
    return fitted(imageForBox(kThumbnailSide, kThumbnailSide, false), kThumbnailSide, kThumbnailSide);
}

// The cache is asked first, and a library opened on a catalogue has none. Otherwise the picture is
// decoded to cover the square, not to fit inside it, so that the cut has no empty edges.
std::shared_ptr<gfx::Image> Asset::thumbnail() const {
    if (cache_)
        if (auto kept = cache_->thumbnail(thumbnailKey_)) return kept;
    return ThumbnailCache::squareCut(imageForBox(kThumbnailSide, kThumbnailSide, true));
}

// Opens the movie again on each call, so a caller that needs the value often should keep it. A
// photo, or a movie that cannot be opened, gives 0.
double Asset::duration() const {
    if (type_ != AssetType::Video) return 0;
    auto facts = VideoAsset::open(file_);
    return facts ? facts->duration : 0;
}

// --- AssetsGroup ----------------------------------------------------------------------

AssetsGroup::AssetsGroup(std::weak_ptr<PhotoLibrary> library, std::string name, Type type, double created)
    : library_(std::move(library)), name_(std::move(name)), type_(type), created_(created) {}

// Built from the creation time in milliseconds and the type's number, so it does not depend on the
// name. A group created at 12.5 gets an id that starts with "G12500-".
std::string AssetsGroup::persistentID() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "G%.0f-%u", created_ * 1000, static_cast<unsigned>(type_));
    return buf;
}

// The filter belongs to the group object, and the library hands out the same object each time, so
// a filter set by one screen holds for the next user of that group.
void AssetsGroup::setAssetsFilter(AssetsFilter filter) {
    std::lock_guard lock(mutex_);
    filter_ = filter;
}

AssetsFilter AssetsGroup::assetsFilter() const {
    std::lock_guard lock(mutex_);
    return filter_;
}

// Asks the library afresh on each call and filters the answer, keeping its date order. The
// library's lock is released before the group's own is taken, so the two are not held together
// here. Once the library is gone the group is empty.
std::vector<std::shared_ptr<Asset>> AssetsGroup::assets() const {
    auto library = library_.lock();
    if (!library) return {};
    auto all = library->membersOf(*this);
    const AssetsFilter f = assetsFilter();
    std::erase_if(all, [f](const auto& a) {
        return (f == AssetsFilter::AllPhotos && a->type() != AssetType::Photo) ||
               (f == AssetsFilter::AllVideos && a->type() != AssetType::Video);
    });
    return all;
}

long AssetsGroup::numberOfAssets() const { return static_cast<long>(assets().size()); }

std::shared_ptr<gfx::Image> AssetsGroup::posterImage() const {
    auto list = assets();
    // Members come oldest first, so the last one is the newest that passes the filter.
    return list.empty() ? nullptr : list.back()->thumbnail();
}

bool AssetsGroup::addAsset(const std::shared_ptr<Asset>& asset) {
    auto library = library_.lock();
    // The checks run from left to right: a library that is gone, a group that is not editable or a
    // null asset ends in false before addMember is reached.
    return library && isEditable() && asset && library->addMember(*this, asset);
}

// --- PhotoLibrary ---------------------------------------------------------------------

PhotoLibrary::AuthorizationStatus PhotoLibrary::authorizationStatus() {
    std::lock_guard lock(gSharedMutex);
    if (gAuthorization) return *gAuthorization;
    const std::string access = base::Config::shared().get("photoAccess");
    if (access == "denied") return AuthorizationStatus::Denied;
    if (access == "notDetermined") return AuthorizationStatus::NotDetermined;
    return AuthorizationStatus::Authorized;
}

void PhotoLibrary::setAuthorizationStatus(AuthorizationStatus status) {
    std::lock_guard lock(gSharedMutex);
    gAuthorization = status;
}

void PhotoLibrary::resetAuthorizationStatus() {
    std::lock_guard lock(gSharedMutex);
    gAuthorization.reset();
}

// Opens the library on first use and keeps it until resetShared(). With no "photoLibrary" setting
// it is the pictures folder with its thumbnail cache; "sample" means a folder under the app's
// home; other values are taken as a path. The last two are catalogue libraries.
std::shared_ptr<PhotoLibrary> PhotoLibrary::shared() {
    std::lock_guard lock(gSharedMutex);
    if (!gShared) {
        const std::string configured = base::Config::shared().get("photoLibrary");
        if (configured.empty()) {
            gShared = openPictures(PicturesFolder::location(),
                                   std::make_shared<ThumbnailCache>(ThumbnailCache::defaultFolder()));
            return gShared;
        }
        fs::path folder =
            configured == "sample" ? base::AppHome::root() / "Media" / "PhotoLibrary" : fs::path(configured);
        // The sample set is written only where no catalogue exists, so a library already in use is
        // left as it is. If writing fails, that is only logged and open() goes on with what is
        // there.
        if (!base::exists(folder / kCatalogue)) {
            if (auto s = writeSampleLibrary(folder); !s)
                LOG_WARN("cannot write the sample photo library: " + s.error().message);
        }
        gShared = open(folder);
    }
    return gShared;
}

// Drops only the shared pointer; whoever still holds the old library keeps it alive.
void PhotoLibrary::resetShared() {
    std::lock_guard lock(gSharedMutex);
    gShared.reset();
}

PhotoLibrary::PhotoLibrary(fs::path folder) : folder_(std::move(folder)) {}

std::shared_ptr<PhotoLibrary> PhotoLibrary::open(const fs::path& folder) {
    auto library = std::make_shared<PhotoLibrary>(folder);
    // Made here and not in the constructor, because the group needs a weak pointer to the library,
    // which exists only once a shared_ptr owns it.
    library->savedPhotos_ = std::make_shared<AssetsGroup>(library, kSavedPhotosName, AssetsGroup::SavedPhotos, 0);
    if (base::Status loaded = library->load(); !loaded) {
        // The unreadable catalogue is moved aside before anything is saved, since the next save()
        // writes to the same name and would replace it.
        fs::path bad = folder / (std::string(kCatalogue) + ".bad");
        (void)base::moveFile(folder / kCatalogue, bad);
        LOG_WARN("photo library catalogue unreadable (" + loaded.error().message + "); kept as " + bad.string() +
                 " and started anew");
        std::lock_guard lock(library->mutex_);
        // load() may have added some entries before it met the bad one, so what it left is
        // cleared.
        library->assets_.clear();
        library->albums_.clear();
    }
    return library;
}

// The cache must be set before refresh(), which returns at once without one. Its presence also
// marks this library as a pictures folder in save(), addFile() and addMember().
std::shared_ptr<PhotoLibrary> PhotoLibrary::openPictures(const fs::path& folder,
                                                         std::shared_ptr<const ThumbnailCache> cache) {
    auto library = std::make_shared<PhotoLibrary>(folder);
    library->cache_ = std::move(cache);
    library->savedPhotos_ = std::make_shared<AssetsGroup>(library, kSavedPhotosName, AssetsGroup::SavedPhotos, 0);
    library->refresh();
    return library;
}

// Reads the catalogue into assets_ and albums_. A catalogue that cannot be read as a file counts
// as a new, empty library; one that is malformed is an error, and entries read before the error
// stay for open() to clear. It runs after the library has its shared_ptr, because the albums take
// weak_from_this().
base::Status PhotoLibrary::load() {
    auto text = base::readFile(folder_ / kCatalogue);
    if (!text) return {};  // a new library
    auto json = base::parseJson(*text);
    if (!json || !json->is_object()) return base::fail("not a JSON object");
    std::lock_guard lock(mutex_);
    try {
        for (const auto& a : json->value("assets", base::Json::array())) {
            const std::string id = a.at("id").get<std::string>();
            // File names are joined so that they cannot point outside the library's folder; one
            // that does fails the whole load.
            auto file = base::confinedJoin(folder_, a.at("file").get<std::string>());
            if (!file) return base::fail("a file name leaves the library's folder");
            AssetType type = a.value("type", "photo") == "video" ? AssetType::Video : AssetType::Photo;
            assets_.push_back(std::make_shared<Asset>(id, type, *file, a.at("date").get<double>()));
            // Ids are a letter and a number. After "A7" the next id is at least 8, so a new asset
            // does not take an id already in the catalogue.
            if (id.size() > 1) nextId_ = std::max(nextId_, std::atoi(id.c_str() + 1) + 1);
        }
        for (const auto& g : json->value("albums", base::Json::array())) {
            Album album{std::make_shared<AssetsGroup>(weak_from_this(), g.at("name").get<std::string>(),
                                                      AssetsGroup::Album, g.at("created").get<double>()),
                        g.value("assets", std::vector<std::string>{})};
            albums_.push_back(std::move(album));
        }
    } catch (const std::exception& e) {
        // A missing key or a value of the wrong type makes the JSON library throw, and it ends
        // here as an ordinary error.
        return base::fail(std::string("malformed: ") + e.what());
    }
    // Stable, so assets with equal dates keep their order from the catalogue.
    std::stable_sort(assets_.begin(), assets_.end(),
                     [](const auto& x, const auto& y) { return x->date() < y->date(); });
    return {};
}

// Writes the whole catalogue from the lists in memory. It does not take mutex_ itself, so the
// caller must hold it; taking it here would deadlock those callers.
base::Status PhotoLibrary::save() const {
    if (cache_) return {};  // a pictures folder is its own catalogue
    base::Json json = base::Json::object();
    json["assets"] = base::Json::array();
    for (const auto& a : assets_)
        json["assets"].push_back({{"id", a->id()},
                                  {"file", a->filePath().filename().string()},
                                  {"type", a->type() == AssetType::Video ? "video" : "photo"},
                                  {"date", a->date()}});
    json["albums"] = base::Json::array();
    for (const auto& album : albums_)
        json["albums"].push_back(
            {{"name", album.group->name()}, {"created", album.group->creationDate()}, {"assets", album.members}});
    if (!base::writeFileAtomic(folder_ / kCatalogue, json.dump(1)))
        return base::fail("cannot write the photo library's catalogue");
    return {};
}

// The saved photos are all assets, those in albums included. An album is recognised by the address
// of its group object, so a group this library does not hold gives an empty list.
std::vector<std::shared_ptr<Asset>> PhotoLibrary::membersOf(const AssetsGroup& group) const {
    std::lock_guard lock(mutex_);
    if (group.type() == AssetsGroup::SavedPhotos) return assets_;
    for (const auto& album : albums_) {
        if (album.group.get() != &group) continue;
        const std::unordered_set<std::string> members(album.members.begin(), album.members.end());
        std::vector<std::shared_ptr<Asset>> out;
        // Walks assets_ and not the album's ids, which gives the members in date order whatever
        // order they were added in, and passes over ids that have no asset.
        for (const auto& a : assets_)
            if (members.count(a->id())) out.push_back(a);
        return out;
    }
    return {};
}

// The asset must be one of this library's own objects, since it is looked up by pointer. Adding a
// member twice succeeds and changes nothing. In a pictures folder the file is placed first and the
// id recorded only if that worked, so the album does not list a picture its subfolder lacks.
bool PhotoLibrary::addMember(const AssetsGroup& group, const std::shared_ptr<Asset>& asset) {
    std::lock_guard lock(mutex_);
    if (std::find(assets_.begin(), assets_.end(), asset) == assets_.end()) return false;
    for (auto& album : albums_) {
        if (album.group.get() != &group) continue;
        if (std::find(album.members.begin(), album.members.end(), asset->id()) != album.members.end()) return true;
        if (cache_ && !fileIntoSubfolder(album, asset)) return false;
        album.members.push_back(asset->id());
        return save().ok();
    }
    return false;
}

// Returns a copy, so a caller can go through the groups without the lock. The albums come first
// and the saved photos last.
std::vector<std::shared_ptr<AssetsGroup>> PhotoLibrary::groups() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<AssetsGroup>> out;
    for (const auto& album : albums_) out.push_back(album.group);
    out.push_back(savedPhotos_);
    return out;
}

// Anything but Authorized is refused, "not determined" included. The caller just returns on false,
// as the failure has already been posted from here.
bool PhotoLibrary::allowed(const FailureBlock& failure) const {
    if (authorizationStatus() == AuthorizationStatus::Authorized) return true;
    if (failure) onMain([failure] { failure(base::fail("User denied access", kAccessDeniedCode)); });
    return false;
}

// Calls each once per matching group and then once with null, which tells the caller that the list
// is complete; with no match only the null comes. types is a set of bits tested against each
// group's type. refresh() runs first, on the calling thread, so that files added to or removed
// from a pictures folder are seen.
void PhotoLibrary::enumerateGroups(unsigned types, GroupBlock each, FailureBlock failure) {
    if (!allowed(failure)) return;
    refresh();
    std::vector<std::shared_ptr<AssetsGroup>> list;
    for (auto& g : groups())
        if (g->type() & types) list.push_back(g);
    onMain([list, each] {
        if (!each) return;
        for (const auto& g : list) each(g);
        each(nullptr);
    });
}

// Searches the assets already in memory without a new scan. A URL that matches none is no failure:
// result is called with null.
void PhotoLibrary::assetForURL(const std::string& url, AssetBlock result, FailureBlock failure) {
    if (!allowed(failure)) return;
    std::shared_ptr<Asset> found;
    {
        std::lock_guard lock(mutex_);
        for (const auto& a : assets_)
            if (a->url() == url) found = a;
    }
    onMain([found, result] {
        if (result) result(found);
    });
}

// Adds a file to a catalogue library; a pictures folder takes its own way. File name and id share
// one number: 12 gives IMG_0012.JPG and A12.
base::Result<std::string> PhotoLibrary::addFile(const std::string& bytes, AssetType type, const std::string& ext) {
    if (cache_) return addPicturesFile(bytes, type, ext);
    std::lock_guard lock(mutex_);
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.%s", nextId_, ext.c_str());
    const std::string id = "A" + std::to_string(nextId_);
    if (!base::makeFolders(folder_) || !base::writeFileAtomic(folder_ / name, bytes))
        return base::fail("cannot write to the photo library");
    // Raised only once the file is written, so a failed write leaves the number free for the next
    // try.
    ++nextId_;
    auto asset = std::make_shared<Asset>(id, type, folder_ / name, base::clock().now());
    assets_.push_back(asset);
    std::stable_sort(assets_.begin(), assets_.end(),
                     [](const auto& x, const auto& y) { return x->date() < y->date(); });
    // Without its catalogue entry the file would be lost to the next start, so a failed save takes
    // back both the asset and the file.
    if (auto s = save(); !s) {
        std::erase(assets_, asset);
        std::error_code ec;
        fs::remove(folder_ / name, ec);
        return s.error();
    }
    return asset->url();
}

// Each outcome, good or bad, reaches the completion through report, which posts it to the main run
// loop. The write itself runs on the calling thread.
void PhotoLibrary::writeImageToSavedPhotosAlbum(std::shared_ptr<gfx::Image> image, UrlBlock completion) {
    auto report = [completion](base::Result<std::string> r) {
        onMain([completion, r] {
            if (completion) completion(r);
        });
    };
    if (authorizationStatus() != AuthorizationStatus::Authorized)
        return report(base::fail("User denied access", kAccessDeniedCode));
    if (!image) return report(base::fail("no picture to save"));
    auto jpeg = image->jpegData(0.9);
    if (!jpeg) return report(base::fail("cannot encode the picture"));
    report(addFile(*jpeg, AssetType::Photo, "JPG"));
}

// Copies the movie into the library and leaves the source in place. The file is opened first to
// make sure it has a picture track, then read whole into memory, so its size matters.
void PhotoLibrary::writeVideoToSavedPhotosAlbum(const fs::path& movie, UrlBlock completion) {
    auto report = [completion](base::Result<std::string> r) {
        onMain([completion, r] {
            if (completion) completion(r);
        });
    };
    if (authorizationStatus() != AuthorizationStatus::Authorized)
        return report(base::fail("User denied access", kAccessDeniedCode));
    auto facts = VideoAsset::open(movie);
    if (!facts || !facts->hasVideo) return report(base::fail("not a movie the library can keep"));
    auto bytes = base::readFile(movie);
    if (!bytes) return report(base::fail("cannot read " + movie.string()));
    report(addFile(*bytes, AssetType::Video, "MOV"));
}

// Makes an empty album. A name already taken is not a failure: result is called with null. The
// callbacks are posted after the lock is released.
void PhotoLibrary::addAssetsGroupAlbum(const std::string& name, GroupBlock result, FailureBlock failure) {
    if (!allowed(failure)) return;
    std::shared_ptr<AssetsGroup> made;
    base::Status saved;
    {
        std::lock_guard lock(mutex_);
        bool taken =
            std::any_of(albums_.begin(), albums_.end(), [&](const Album& a) { return a.group->name() == name; });
        // In a pictures folder the subfolder is the album, so it must exist before the group is
        // listed; the next refresh would drop an album without one.
        if (!taken && cache_) saved = makeSubfolder(name);
        if (!taken && saved) {
            made = std::make_shared<AssetsGroup>(weak_from_this(), name, AssetsGroup::Album, base::clock().now());
            albums_.push_back({made, {}});
            saved = save();
            if (!saved) {
                // The group just added is still the last one, as the lock has been held since, so
                // popping undoes exactly that step.
                albums_.pop_back();
                made.reset();
            }
        }
    }
    if (!saved) {
        if (failure) onMain([failure, e = saved.error()] { failure(e); });
        return;
    }
    onMain([made, result] {
        if (result) result(made);
    });
}

// --- her pictures folder ----------------------------------------------------------------

namespace {

// Hashes the relative path with the file's device and inode and keeps 20 hex digits after the "P".
// The zero byte cannot occur in a path, so it marks clearly where the path ends. The same file in
// the same place gets the same id in a later run; in a new place it gets another.
std::string pictureId(const fs::path& relative, uint64_t device, uint64_t inode) {
    return "P" +
           base::md5Hex(relative.string() + '\0' + std::to_string(device) + ':' + std::to_string(inode)).substr(0, 20);
}

// `name` in `folder`, or with " 2", " 3", ... before its extension when that is taken.
fs::path freeName(const fs::path& folder, const fs::path& name) {
    fs::path candidate = folder / name;
    for (int n = 2; base::exists(candidate); ++n)
        candidate = folder / (name.stem().string() + " " + std::to_string(n) + name.extension().string());
    return candidate;
}

}  // namespace

// Rebuilds the lists of a pictures folder from disk, reusing known asset and group objects where
// the file or album is still the same. Reuse matters because screens hold these objects and
// compare them by pointer. The scan runs before the lock is taken, and files that are gone drop
// out because only what was found is put into the new lists.
void PhotoLibrary::refresh() {
    if (!cache_) return;
    auto found = PicturesFolder::scan(folder_, *cache_);
    // Date first, then path, so files with equal dates come in the same order on each scan.
    std::sort(found.begin(), found.end(),
              [](const auto& x, const auto& y) { return x.date != y.date ? x.date < y.date : x.file < y.file; });
    const auto subfolders = PicturesFolder::albums(folder_);
    std::lock_guard lock(mutex_);
    std::map<std::pair<uint64_t, uint64_t>, std::shared_ptr<Asset>> byFile;
    std::vector<std::shared_ptr<Asset>> assets;
    std::map<std::string, std::vector<std::string>> members;
    for (const auto& entry : found) {
        const std::pair<uint64_t, uint64_t> key{entry.device, entry.inode};
        // Files are told apart by device and inode, so two hard links to one picture find the same
        // slot and give one asset that can be in two albums.
        auto& asset = byFile[key];
        if (!asset) {
            auto kept = byFile_.find(key);
            // A file whose date or type has changed gets a new Asset, so that its id, thumbnail
            // key and date are taken from the new entry.
            if (kept != byFile_.end() && kept->second->date() == entry.date && kept->second->type() == entry.type) {
                asset = kept->second;
            } else {
                asset = std::make_shared<Asset>(
                    pictureId(entry.file.lexically_relative(folder_), entry.device, entry.inode), entry.type,
                    entry.file, entry.date, cache_, entry.thumbnailKey);
            }
            assets.push_back(asset);
        }
        // Outside the check for a new asset on purpose: a second link adds no asset but still adds
        // its album's membership.
        if (!entry.album.empty()) members[entry.album].push_back(asset->id());
    }
    std::vector<Album> albums;
    for (const auto& name : subfolders) {
        // Albums are matched by name. The old group object is kept because membersOf() finds an
        // album by the address of its group, and a group held by an open screen would otherwise
        // turn empty.
        auto same =
            std::find_if(albums_.begin(), albums_.end(), [&](const Album& a) { return a.group->name() == name; });
        auto group = same != albums_.end()
                         ? same->group
                         : std::make_shared<AssetsGroup>(weak_from_this(), name, AssetsGroup::Album,
                                                         base::modificationDate(folder_ / name).value_or(0));
        // A subfolder in which no picture was found gets an empty list from the map and still
        // shows as an album.
        albums.push_back({group, std::move(members[name])});
    }
    assets_ = std::move(assets);
    albums_ = std::move(albums);
    byFile_ = std::move(byFile);
}

base::Status PhotoLibrary::makeSubfolder(const std::string& name) const {
    // The name comes from the caller: it may only name a folder right below hers.
    if (!base::isSafeComponent(name) || name.front() == '.') return base::fail("not a name for an album: " + name);
    std::error_code ec;
    fs::create_directories(folder_ / name, ec);
    // A folder that already exists is accepted, while a file of that name is not.
    if (ec || !base::isDirectory(folder_ / name)) return base::fail("cannot make the album " + name);
    return {};
}

// Puts the asset's file into the album's subfolder: nothing to do if it is there, a move if it
// lies in the main folder, a link if it is in another album. addMember() calls it with mutex_
// held.
bool PhotoLibrary::fileIntoSubfolder(const Album& album, const std::shared_ptr<Asset>& asset) {
    const fs::path subfolder = folder_ / album.group->name();
    const fs::path file = asset->filePath();
    if (file.parent_path() == subfolder) return true;
    if (!makeSubfolder(album.group->name())) return false;
    // A rename would silently replace a file of the same name, so a free name is found first: with
    // "a.JPG" taken, "a 2.JPG" is tried.
    const fs::path target = freeName(subfolder, file.filename());
    std::error_code ec;
    if (file.parent_path() == folder_) {
        // A file of the folder itself moves into the album: it is still in the
        // saved-photos album, which holds the subfolders too.
        fs::rename(file, target, ec);
        if (ec) return false;
        // The move keeps the inode, so the next refresh() reuses this object and does not read its
        // path anew; the path has to be set here.
        asset->setFilePath(target);
        return true;
    }
    // Already in another album: a link keeps it one picture in both.
    fs::create_hard_link(file, target, ec);
    // Where the file system refuses the link, a plain copy takes its place.
    return !ec || base::copyFile(file, target).ok();
}

// Saves into the main folder under a name made from the local time, such as
// IMG_20260901_080000.JPG; a second picture in the same second gets " 2" added. The lock is held
// from choosing the name to writing the file, so two saves through this library cannot pick the
// same one.
base::Result<std::string> PhotoLibrary::addPicturesFile(const std::string& bytes, AssetType type,
                                                        const std::string& ext) {
    char stamp[32];
    const auto now = static_cast<std::time_t>(base::clock().now());
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "IMG_%Y%m%d_%H%M%S", &local);
    std::lock_guard lock(mutex_);
    if (!base::makeFolders(folder_)) return base::fail("cannot make " + folder_.string());
    const fs::path file = freeName(folder_, std::string(stamp) + "." + ext);
    if (!base::writeFileAtomic(file, bytes, 0644)) return base::fail("cannot write " + file.string());
    // Reads the new file back as a scan would, for its date, inode and thumbnail key. A file that
    // fails this is removed, and nothing is added to the lists.
    auto entry = PicturesFolder::examine(folder_, file, *cache_);
    if (!entry) {
        std::error_code ec;
        fs::remove(file, ec);
        return base::fail("the saved file does not read back");
    }
    auto asset = std::make_shared<Asset>(pictureId(file.lexically_relative(folder_), entry->device, entry->inode), type,
                                         file, entry->date, cache_, entry->thumbnailKey);
    assets_.push_back(asset);
    std::stable_sort(assets_.begin(), assets_.end(),
                     [](const auto& x, const auto& y) { return x->date() < y->date(); });
    // Recorded under its inode so that the next refresh() finds this object again; otherwise it
    // would make a second one, and a mark on the new picture would no longer match.
    byFile_[{entry->device, entry->inode}] = asset;
    return asset->url();
}

// --- the sample set ----------------------------------------------------------------------

base::Status PhotoLibrary::writeSampleLibrary(const fs::path& folder) {
    // Writes the sample pictures and the movie first and the catalogue last. If a step fails
    // before that, no catalogue is left, and the next opening through shared() writes the set
    // again.
    if (!base::makeFolders(folder)) return base::fail("cannot make " + folder.string());
    // Photos of a kindergarten year, named as a parent would keep them.
    const struct Picture {
        const char* file;
        int w, h;
    } pictures[] = {
        {"春游.JPG", 800, 600},   {"画画.JPG", 600, 800},   {"午餐.JPG", 800, 600},
        {"运动会.JPG", 800, 600}, {"生日会.JPG", 600, 800}, {"花儿.JPG", 800, 800},
    };
    // 2026-09-01 08:00 UTC, a day apart.
    const double firstDate = 1788249600.0;
    base::Json json = base::Json::object();
    json["assets"] = base::Json::array();
    int n = 0;
    for (const Picture& p : pictures) {
        ++n;
        auto image = gfx::Image::drawn(
            {static_cast<double>(p.w), static_cast<double>(p.h)},
            [&](cairo_t* cr) { drawSampleScene(cr, p.w, p.h, sceneSeed(p.file)); }, 1.0);
        auto jpeg = image->jpegData(0.85);
        if (!jpeg || !base::writeFileAtomic(folder / p.file, *jpeg)) return base::fail("cannot write a sample picture");
        // Ids and dates follow the order of the table: the first picture is A1 at firstDate, the
        // sixth is A6 five days later.
        json["assets"].push_back({{"id", "A" + std::to_string(n)},
                                  {"file", p.file},
                                  {"type", "photo"},
                                  {"date", firstDate + 86400.0 * (n - 1)}});
    }
    const char* movie = "滑滑梯.MOV";
    if (auto s = SyntheticCamera::recordMovie(folder / movie, 2.0); !s) return s;
    // The movie's id and its six days are fixed numbers that follow on from six pictures; a
    // picture added to the table would need both raised.
    json["assets"].push_back({{"id", "A7"}, {"file", movie}, {"type", "video"}, {"date", firstDate + 86400.0 * 6}});
    json["albums"] = base::Json::array();
    // Albums refer to assets by id, so a change of the table's order changes what they show: A1,
    // A3 and A4 are its first, third and fourth pictures.
    json["albums"].push_back({{"name", "班级活动"}, {"created", firstDate}, {"assets", {"A1", "A3", "A4"}}});
    json["albums"].push_back({{"name", "家庭"}, {"created", firstDate + 3600}, {"assets", {"A2", "A5", "A7"}}});
    if (!base::writeFileAtomic(folder / kCatalogue, json.dump(1))) return base::fail("cannot write the catalogue");
    return {};
}

}  // namespace media
