/*
 * Finds the pictures folder and turns the files in it into entries that the photo library can
 * show. scan() walks the whole tree and passes what is not hidden to examine(), which checks the
 * name, then the file itself, then whether a thumbnail can be made, so the costly decoding comes
 * last. albums() is a separate look at the top level alone, which is why a subfolder without
 * pictures is an album though scan() yields no entry for it. Nothing is remembered between calls
 * except what the given cache keeps.
 */
#include "platform/media/PicturesFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace media {

namespace fs = std::filesystem;

namespace {

// An empty HOME counts as unset, and both give "/".
fs::path homeFolder() {
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/");
}

// The value of XDG_PICTURES_DIR in a user-dirs.dirs text: "$HOME/Pictures" or an
// absolute path, in double quotes. nullopt when the text names none, or names the home
// folder itself (the desktop's way of saying there is no such folder).
std::optional<fs::path> picturesDirFrom(const std::string& text) {
    size_t at = 0;
    std::optional<fs::path> found;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::string key = "XDG_PICTURES_DIR=\"";
        // The key is 18 characters long, so a line needs at least 19: in a line that is just the
        // key, the opening quote would otherwise pass as the closing one.
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        fs::path path;
        if (value.rfind("$HOME", 0) == 0) {
            // "$HOME/Bilder" leaves "/Bilder", then "Bilder". The slashes must go because joining
            // an absolute path with / would replace the home folder.
            std::string rest = value.substr(5);
            while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
            if (rest.empty()) return std::nullopt;
            path = homeFolder() / rest;
        } else if (!value.empty() && value.front() == '/') {
            path = value;
        } else {
            continue;
        }
        // The search goes on, so the last usable line wins.
        found = path;
    }
    return found;
}

// Takes unsigned char because tolower() is undefined for negative values, which the bytes of
// non-ASCII names can be.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

fs::path PicturesFolder::location() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
    fs::path configFolder = config && fs::path(config).is_absolute() ? fs::path(config) : homeFolder() / ".config";
    if (auto text = base::readFile(configFolder / "user-dirs.dirs"))
        if (auto named = picturesDirFrom(*text)) return *named;
    return homeFolder() / "Pictures";
}

std::optional<AssetType> PicturesFolder::kindOfName(const fs::path& file) {
    static const char* const kPictures[] = {".jpg", ".jpeg", ".png", ".gif", ".webp"};
    static const char* const kMovies[] = {".mov", ".mp4", ".m4v", ".3gp", ".mkv", ".webm", ".avi"};
    const std::string ext = lowered(file.extension().string());
    for (const char* e : kPictures)
        if (ext == e) return AssetType::Photo;
    for (const char* e : kMovies)
        if (ext == e) return AssetType::Video;
    return std::nullopt;
}

std::vector<PicturesFolder::Entry> PicturesFolder::scan(const fs::path& folder, const ThumbnailCache& cache) {
    std::vector<Entry> out;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) return out;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (!name.empty() && name.front() == '.') {
            // The walk enters a folder on the next increment, so this has to be called before the
            // continue.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (auto entry = examine(folder, path, cache)) out.push_back(std::move(*entry));
    }
    // A failed increment can also end the loop through its condition, so the error is looked at
    // here. The entries found so far are still returned.
    if (ec) LOG_WARN("photo library: cannot read all of " << folder.string() << " (" << ec.message() << ")");
    return out;
}

std::optional<PicturesFolder::Entry> PicturesFolder::examine(const fs::path& folder, const fs::path& file,
                                                             const ThumbnailCache& cache) {
    auto kind = kindOfName(file);
    struct stat st {};
    // stat() follows links, so a link to a regular file is accepted with its target's size, time
    // and inode. A folder named like a picture is refused.
    if (!kind || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    Entry entry;
    entry.file = file;
    entry.type = *kind;
    entry.date = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
    entry.device = st.st_dev;
    entry.inode = st.st_ino;
    // The stamp keeps whole nanoseconds, since a double of seconds near 1.79e9 moves in steps of
    // about 0.24 microseconds and could miss a quick change.
    const ThumbnailCache::Stamp stamp{static_cast<uint64_t>(st.st_size),
                                      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    entry.thumbnailKey = ThumbnailCache::keyFor(file, stamp);
    const auto decoder = *kind == AssetType::Photo ? ThumbnailCache::Kind::Picture : ThumbnailCache::Kind::Movie;
    if (!cache.prepare(file, entry.thumbnailKey, decoder)) {
        LOG_DEBUG("photo library: " << file.string() << " does not decode; left out");
        return std::nullopt;
    }
    const fs::path relative = file.lexically_relative(folder);
    // "Family/2025/old.JPG" has three parts and gets the album "Family"; "park.jpg" has one and
    // keeps "". The comparison is purely textual, so `file` must begin with `folder` as written.
    if (std::distance(relative.begin(), relative.end()) > 1) entry.album = relative.begin()->string();
    return entry;
}

std::vector<std::string> PicturesFolder::albums(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.' && it->is_directory(ec)) out.push_back(name);
    }
    // Sorted by bytes: "Family" comes before "empty", and Chinese names follow both.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace media
