// EngineUtilities: small free functions that the engine's commands and its file
// transfer share: names and folders of media files, folder creation and text
// operations. They keep no state of their own and may be called from any thread. (The
// MD5 digest is in Md5.h; the readings of the engine's clock, which the store shares,
// are in messaging/store/StoreUtilities.h, included here.)
//
// Ids and file names that come from the server or from peers become path components
// only through base::confinedJoin: a name that is not one safe component gives no path.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messaging/store/StoreUtilities.h"

namespace base {
class Clock;
}

namespace Kestwin {

// Media types: 1 image, 2 audio, 3 video, 4 file.
std::string MediaContentType(int mediaType);
// "<content type>__KW-<yyyy>-<mm>-<dd>_<random 0..887>_<seconds since 1970>", the
// date in local time on that clock. The upload key and the local name of an uploaded
// file.
std::string MakeMediaFileName(int mediaType, const base::Clock& clock);
std::string ConversationTypeFolder(int conversationType);
// Audio files live in the folder "video" and video files in "audio": caches already
// on disk are found only under these names.
std::string MediaTypeFolder(int mediaType);

// cacheFolder/userId/Cache/<conversation folder>/targetId/<media folder>/fileName, with
// every "/" of the file name turned into "_"; the folder is created (0700) when
// missing. Empty when the folder cannot be created, or when the user id, the target id
// or the file name is not a safe path component. An empty file name gives the folder
// itself (with its closing "/").
std::string MediaFilePath(std::string_view cacheFolder, std::string_view userId, int conversationType,
                          std::string_view targetId, int mediaType, std::string_view fileName);

// The media cache's file name for a URL: the last path segment, query dropped, every
// "%2F" turned back into "/" (which MediaFilePath then writes as "_").
std::string UrlFileName(std::string_view url);
// The name of a download's partial file: the URL after its host, up to the query,
// at most 63 characters. None when the URL has no "/" after "://". Every "/" (and
// "%2F", "\" or NUL) becomes "_", so the name is always a single path component.
std::optional<std::string> DownloadFileName(std::string_view url);

// Creates every folder of the path that is missing, up to its last "/" (text after it
// is not created). 1 done, 0 failed; a failed creation is reported on the standard
// output as "create directory error,<system error text>".
int MakeDirs(const char* path, mode_t mode);
// 1 when the path exists, else 0.
int FileExists(const char* path);
// Names of the sub-folders of `folder` that hold a file "storage" are appended to
// `names`. 1 when the folder could be read, 0 otherwise (list unchanged).
int ListUserStores(const char* folder, std::vector<std::string>& names);

// Skips leading characters that occur in `separator`, then cuts the text at every
// occurrence of the whole separator, appending each non-empty part.
void SplitString(std::string_view text, std::vector<std::string>& parts, std::string_view separator);
// Replaces every occurrence, searching on after each inserted replacement.
void ReplaceAll(std::string& text, std::string_view find, std::string_view replacement);

}  // namespace Kestwin
