/*
 * Builds the names and folders of cached media, creates folders, finds user stores on disk and
 * edits text for the engine. A URL becomes a file name in two ways: UrlFileName may leave "/" in
 * its result, which MediaFilePath flattens before joining, while DownloadFileName flattens the
 * name itself. MediaFilePath ties the helpers together, choosing folders by conversation and media
 * type and creating them through MakeDirs. Failures come back as an empty string, an empty
 * optional or 0.
 */
#include "messaging/engine/EngineUtilities.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/base/Clock.h"
#include "platform/base/Files.h"

namespace Kestwin {

// Type 4 and every unknown type fall to "text_plain".
std::string MediaContentType(int mediaType) {
    switch (mediaType) {
        case 1:
            return "image_jpeg";
        case 2:
            return "audio_amr";
        case 3:
            return "video_3gpp";
        default:
            return "text_plain";
    }
}

std::string MediaTypeFolder(int mediaType) {
    switch (mediaType) {
        case 2:
            return "video";
        case 3:
            return "audio";
        case 4:
            return "file";
        default:
            return "image";
    }
}

std::string ConversationTypeFolder(int conversationType) {
    switch (conversationType) {
        case 2:
            return "discussion";
        case 3:
            return "group";
        case 4:
            return "chatroom";
        case 5:
            return "reception";
        default:
            return "private";
    }
}

// Type 1 at 1700000000 on a device set to UTC gives "image_jpeg__KW-2023-11-14_<n>_1700000000".
// Names of one type made in the same second differ only in the random part.
std::string MakeMediaFileName(int mediaType, const base::Clock& clock) {
    time_t now = NowSeconds(clock);
    struct tm local {};
    localtime_r(&now, &local);
    char name[128];
    std::snprintf(name, sizeof name, "%s__KW-%04d-%02d-%02d_%d_%ld", MediaContentType(mediaType).c_str(),
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, std::rand() % 888, static_cast<long>(now));
    return name;
}

std::string MediaFilePath(std::string_view cacheFolder, std::string_view userId, int conversationType,
                          std::string_view targetId, int mediaType, std::string_view fileName) {
    auto user = base::confinedJoin(std::string(cacheFolder), userId);
    if (!user) return {};
    auto target = base::confinedJoin(*user / "Cache" / ConversationTypeFolder(conversationType), targetId);
    if (!target) return {};
    std::filesystem::path folderPath = *target / MediaTypeFolder(mediaType);
    // The closing "/" matters: MakeDirs creates only what stands before a slash, so without it the
    // media folder itself would stay missing.
    std::string folder = folderPath.string() + "/";
    if (!FileExists(folder.c_str()) && !MakeDirs(folder.c_str(), 0700)) return {};
    std::string name(fileName);
    // Done before the join, so that "b/c.jpg" becomes the single component "b_c.jpg".
    ReplaceAll(name, "/", "_");
    if (name.empty()) return folder;
    auto file = base::confinedJoin(folderPath, name);
    return file ? file->string() : std::string();
}

std::string UrlFileName(std::string_view url) {
    url = url.substr(0, url.find('?'));
    size_t slash = url.rfind('/');
    std::string name(slash == std::string_view::npos ? url : url.substr(slash + 1));
    ReplaceAll(name, "%2F", "/");
    return name;
}

std::optional<std::string> DownloadFileName(std::string_view url) {
    constexpr size_t kMaxName = 63;
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    // Searching starts behind "://", otherwise its own slashes would match.
    size_t slash = url.find('/', scheme + 3);
    if (slash == std::string_view::npos) return std::nullopt;
    std::string name;
    // The limit counts characters written, so a "%2F" uses up one of the 63. A URL that ends at
    // the slash gives an empty name, not none.
    for (size_t i = slash + 1; i < url.size() && url[i] != '?' && name.size() < kMaxName; ++i) {
        if (url.compare(i, 3, "%2F") == 0) {
            name += '_';
            // With the loop's own step this passes all three characters of "%2F".
            i += 2;
        } else if (url[i] == '/' || url[i] == '\\' || url[i] == '\0') {
            // Kept out of the name so that it always stays one file inside the cache.
            name += '_';
        } else {
            name += url[i];
        }
    }
    return name;
}

int MakeDirs(const char* path, mode_t mode) {
    if (!path) return 0;
    size_t length = std::strlen(path);
    // Leaves room in the prefix buffer for the terminating NUL.
    if (length >= 1024) return 0;
    char prefix[1024];
    // Starts at 1 so that a leading "/" is not cut to an empty prefix. "/a/b/c" handles "/a", then
    // "/a/b".
    for (size_t i = 1; i < length; ++i) {
        if (path[i] != '/') continue;
        std::memcpy(prefix, path, i);
        prefix[i] = '\0';
        struct stat st;
        if (stat(prefix, &st) == 0) continue;
        if (errno != ENOENT && errno != ENOTDIR) return 0;
        if (mkdir(prefix, mode) != 0) {
            // Another thread may have created the same folder in the meantime.
            if (errno == EEXIST && stat(prefix, &st) == 0 && S_ISDIR(st.st_mode)) continue;
            std::printf("create directory error,%s\n", std::strerror(errno));
            return 0;
        }
    }
    return 1;
}

int FileExists(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 ? 1 : 0;
}

int ListUserStores(const char* folder, std::vector<std::string>& names) {
    DIR* dir = folder ? opendir(folder) : nullptr;
    if (!dir) return 0;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string sub = std::string(folder) + "/" + name;
        struct stat st;
        // stat follows symbolic links, so a link to a folder counts as a folder.
        if (stat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (FileExists((sub + "/storage").c_str())) names.push_back(name);
    }
    closedir(dir);
    return 1;
}

void SplitString(std::string_view text, std::vector<std::string>& parts, std::string_view separator) {
    size_t start = text.find_first_not_of(separator);
    if (start == std::string_view::npos) return;
    text.remove_prefix(start);
    // An empty separator matches at every position without moving on, so the loop below would
    // never end; the text is kept whole.
    if (separator.empty()) {
        parts.emplace_back(text);
        return;
    }
    // With "," the text ",,a,,b" has been trimmed to "a,,b" and yields "a" and "b"; the empty part
    // between is dropped.
    for (;;) {
        size_t at = text.find(separator);
        std::string_view part = text.substr(0, at);
        if (!part.empty()) parts.emplace_back(part);
        if (at == std::string_view::npos) return;
        text.remove_prefix(at + separator.size());
    }
}

void ReplaceAll(std::string& text, std::string_view find, std::string_view replacement) {
    if (find.empty()) return;
    for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at)) {
        text.replace(at, find.size(), replacement);
        // Skips the inserted text, so replacing "a" with "aa" ends.
        at += replacement.size();
    }
}

}  // namespace Kestwin
