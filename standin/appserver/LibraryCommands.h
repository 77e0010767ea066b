// LibraryCommands: the application server's knowledge library commands over the
// sample catalogue ("library_categories", "library_resources", "library_topics")
// and each account's favourites and downloads ("library_users", changed in
// memory): the category tree of a first-level category, the resources of a level-2
// or level-3 category and age band, a resource's file (served with its length, and
// recorded among the account's downloads), adding and removing a favourite, the
// account's favourites and downloads, the hot topics, and search (albums and
// resources). Every command checks the session token ("10005" when it is not
// current). Resources that play online are also served at "/standin/library/".
// Handlers run on the server's worker threads.
#pragma once

#include <filesystem>
#include <string>

#include "platform/base/JsonFwd.h"

namespace standin {

class AppServer;

class LibraryCommands {
public:
    static void install(AppServer& server);

    // The bytes served for a resource record: an HTML page for "html"; for audio
    // and video the playable file cubby-library-media made at build time (silent
    // MPEG audio frames or a fixed pattern when it is missing); a fixed pattern for
    // other kinds; "byteCount" bytes long except for HTML.
    static std::string fileBytes(const base::Json& resource);
    // The length of fileBytes, without reading a made media file.
    static size_t fileLength(const base::Json& resource);
    // Where cubby-library-media put its files.
    static std::filesystem::path mediaFolder();
};

}  // namespace standin
