// PicturesFolder: her pictures folder as the photo library reads it. location() finds
// it as the desktop names it (XDG_PICTURES_DIR in the user-dirs.dirs file of her
// configuration folder), else ~/Pictures. scan() lists the pictures (JPEG, PNG, GIF,
// WebP) and movies in it and in its subfolders that decode, each with the album it
// belongs to: the name of the subfolder right below the pictures folder that holds it
// ("" for a file of the folder itself). Hidden files and folders are passed over, as
// are files of other kinds and files that do not decode; links to folders are not
// followed. Stateless; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/PhotoLibrary.h"
#include "platform/media/ThumbnailCache.h"

namespace media {

class PicturesFolder {
public:
    struct Entry {
        std::filesystem::path file;
        std::string album;  // "" for a file of the pictures folder itself
        AssetType type = AssetType::Photo;
        double date = 0;  // its modification time, seconds since 1970
        uint64_t device = 0, inode = 0;
        std::string thumbnailKey;
    };

    static std::filesystem::path location();
    // The kind of file its name says, or nullopt for a file of another kind.
    static std::optional<AssetType> kindOfName(const std::filesystem::path& file);
    // The pictures and movies that decode, in no particular order; each one's thumbnail
    // is in `cache` afterwards. A folder that is missing holds nothing.
    static std::vector<Entry> scan(const std::filesystem::path& folder, const ThumbnailCache& cache);
    // One file of `folder` (or of a subfolder) as scan() sees it: nullopt when it is no
    // picture or movie, or does not decode.
    static std::optional<Entry> examine(const std::filesystem::path& folder, const std::filesystem::path& file,
                                        const ThumbnailCache& cache);
    // The albums: the subfolders right below `folder` (not hidden), by name.
    static std::vector<std::string> albums(const std::filesystem::path& folder);
};

}  // namespace media
