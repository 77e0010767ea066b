/*
 * Answers the library's browsing, search, favourite and download requests from the sample
 * collections, and supplies the bytes of each resource. List replies are built by `libraryItem`,
 * which joins a catalogue entry with the account's own lists. File contents come from `fileBytes`:
 * a media file made at build time when it can be read, otherwise generated content. Favourites and
 * downloads are written back through `changeUserList`, so later lists reflect them. Installation
 * also registers a path for each online resource, and so needs the catalogue to be loaded
 * beforehand.
 */
#include "standin/appserver/LibraryCommands.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/SessionCommands.h"
#include "standin/appserver/StandinPaths.h"

namespace standin {
namespace {

// The catalogue is shared by the accounts; the second collection holds one entry per account with
// its "favourites" and "downloads".
const char* kResources = "library_resources";
const char* kUsers = "library_users";

// Ids are compared by their integer value, as the application does ("07" is "7").
bool sameId(const std::string& a, const std::string& b) { return base::leadingInteger(a) == base::leadingInteger(b); }

bool listHas(const base::Json& list, const std::string& id) {
    // A value that is not an array counts as an empty list.
    if (!list.is_array()) return false;
    return std::any_of(list.begin(), list.end(),
                       [&](const base::Json& item) { return sameId(base::stringValue(item).value_or(""), id); });
}

// "0" and "" (a tab before its level-2 choice) mean any.
bool matchesCode(const base::Json& resource, const char* key, const std::string& wanted) {
    // Codes are compared as text, unlike resource ids, so "07" does not match "7" here.
    return wanted.empty() || wanted == "0" || base::stringOrEmpty(resource, key) == wanted;
}

bool inAgeBand(const base::Json& resource, const std::string& ageCate) {
    if (ageCate.empty() || ageCate == "5") return true;  // "全部"
    // A resource may belong to several bands and one match is enough: bands "1" and "2" match a
    // request for "2" but not for "3". Without "ageCates" it appears only when no band is chosen.
    for (const auto& band : resource.value("ageCates", base::Json::array()))
        if (base::stringValue(band).value_or("") == ageCate) return true;
    return false;
}

// A parameter that is absent reads as empty, which the code and age filters take as any.
std::string param(const AppRequest& request, const char* key) { return request.param(key).value_or(""); }

std::string sizeText(long long bytes) {
    char text[32];
    // 1536 bytes give "1.5K" and 1572864 give "1.5M". The switch is at exactly 1048576, so one
    // byte less still prints as "1024.0K".
    if (bytes >= 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1fM", bytes / (1024.0 * 1024.0));
    else
        std::snprintf(text, sizeof text, "%.1fK", bytes / 1024.0);
    return text;
}

// Searches the level-3 lists under each level-2 category and takes the first match; an unknown id
// gives an empty name.
std::string cate3NameOf(AppServer& server, const std::string& cate3Id) {
    for (const auto& level2 : server.data().collection("library_categories"))
        for (const auto& level3 : level2.value("cate3List", base::Json::array()))
            if (base::stringOrEmpty(level3, "cate3Id") == cate3Id) return base::stringOrEmpty(level3, "cate3Name");
    return "";
}

base::Json userOf(AppServer& server, const AppRequest& request) {
    auto user = server.data().find(kUsers, "account", *request.account);
    // An account without an entry reads as having empty lists. Nothing is stored for it until
    // `changeUserList` adds something.
    return user ? *user : base::Json{{"favourites", base::Json::array()}, {"downloads", base::Json::array()}};
}

// Adds (or with `remove`, takes away) a resource id in one of the account's lists.
void changeUserList(AppServer& server, const std::string& account, const char* list, const std::string& libId,
                    bool remove) {
    // The lookup, the possible new entry and the change are made in one `update` call, so they
    // work on the same stored list.
    server.data().update(kUsers, [&](base::Json& users) {
        base::Json* user = nullptr;
        for (auto& u : users)
            if (base::stringOrEmpty(u, "account") == account) user = &u;
        if (!user) {
            users.push_back(
                {{"account", account}, {"favourites", base::Json::array()}, {"downloads", base::Json::array()}});
            // The address is taken after `push_back`, which may move the array's elements.
            user = &users.back();
        }
        // Indexing creates the list as null when the entry lacks it, and the next line turns that
        // into an array.
        base::Json& ids = (*user)[list];
        if (!ids.is_array()) ids = base::Json::array();
        base::Json kept = base::Json::array();
        // The id is dropped first and then, unless removing, put at the end, so it occurs once.
        // Adding "7" to "3", "07", "5" gives "3", "5", "7"; removing it gives "3", "5".
        for (const auto& id : ids)
            if (!sameId(base::stringValue(id).value_or(""), libId)) kept.push_back(id);
        if (!remove) kept.push_back(libId);
        ids = kept;
    });
}

std::string onlinePath(const base::Json& resource) {
    // Used both for the address in the list and for the path registered at install, so the two
    // agree. The suffix keeps its original case here.
    return "/standin/library/" + base::stringOrEmpty(resource, "libId") + "." +
           base::stringOrEmpty(resource, "fileSuffix");
}

std::string lowerSuffix(const base::Json& resource) {
    std::string suffix = base::stringOrEmpty(resource, "fileSuffix");
    // The lambda takes an unsigned char because `tolower` is undefined for negative values, which
    // a plain char may hold.
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    return suffix;
}

base::Json libraryItem(AppServer& server, const base::Json& resource, const base::Json& user) {
    const std::string libId = base::stringOrEmpty(resource, "libId");
    // Only online resources get a "fileUrl"; for the others it is empty, as no path is registered
    // for them.
    const bool online = resource.value("online", false);
    return {{"libId", libId},
            {"libName", base::stringOrEmpty(resource, "libName")},
            {"cate3Name", cate3NameOf(server, base::stringOrEmpty(resource, "cate3Id"))},
            {"openTimes", base::stringOrEmpty(resource, "openTimes")},
            {"fileSuffix", base::stringOrEmpty(resource, "fileSuffix")},
            {"fileMd5", base::stringOrEmpty(resource, "fileMd5")},
            {"fileSize", sizeText(static_cast<long long>(LibraryCommands::fileLength(resource)))},
            {"isFavoured", listHas(user.value("favourites", base::Json::array()), libId) ? "1" : "0"},
            {"fileUrl", online ? server.baseUrl() + onlinePath(resource) : ""}};
}

template <class Keep>
AppReply libraryListWhere(AppServer& server, const AppRequest& request, Keep keep) {
    // The account's lists are read once per request and reused for each item. `keep` decides on
    // each resource in turn, so the result stays in catalogue order.
    const base::Json user = userOf(server, request);
    base::Json list = base::Json::array();
    for (const auto& resource : server.data().collection(kResources))
        if (keep(resource)) list.push_back(libraryItem(server, resource, user));
    return AppReply::json({{"errorCode", "0"}, {"libraryList", list}});
}

AppReply categories(AppServer& server, const AppRequest& request) {
    const std::string cate1Id = param(request, "cate1Id");
    base::Json list = base::Json::array();
    for (const auto& level2 : server.data().collection("library_categories")) {
        // The level-1 id must match exactly; "0" and empty are not taken as any here. With no
        // match the reply is an empty list, not an error.
        if (base::stringOrEmpty(level2, "cate1Id") != cate1Id) continue;
        list.push_back({{"cate2Id", base::stringOrEmpty(level2, "cate2Id")},
                        {"cate2Name", base::stringOrEmpty(level2, "cate2Name")},
                        {"cate3List", level2.value("cate3List", base::Json::array())}});
    }
    return AppReply::json({{"errorCode", "0"}, {"cate2List", list}});
}

AppReply byLevel2(AppServer& server, const AppRequest& request) {
    const std::string age = param(request, "ageCate"), cate1 = param(request, "cate1Id"),
                      cate2 = param(request, "cate2Id");
    return libraryListWhere(server, request, [&](const base::Json& r) {
        return inAgeBand(r, age) && matchesCode(r, "cate1Id", cate1) && matchesCode(r, "cate2Id", cate2);
    });
}

AppReply byLevel3(AppServer& server, const AppRequest& request) {
    const std::string age = param(request, "ageCate"), cate1 = param(request, "cate1Id"),
                      cate2 = param(request, "cate2Id"), cate3 = param(request, "cate3Id");
    // The level-3 code is compared directly instead of through `matchesCode`, so "0" does not
    // stand for any album.
    return libraryListWhere(server, request, [&](const base::Json& r) {
        return inAgeBand(r, age) && matchesCode(r, "cate1Id", cate1) && matchesCode(r, "cate2Id", cate2) &&
               base::stringOrEmpty(r, "cate3Id") == cate3;
    });
}

std::optional<base::Json> resourceById(AppServer& server, const std::string& libId) {
    // Returns a copy of the first entry whose id has the same integer value, so a request for "07"
    // finds "7".
    for (const auto& resource : server.data().collection(kResources))
        if (sameId(base::stringOrEmpty(resource, "libId"), libId)) return resource;
    return std::nullopt;
}

std::string contentTypeOf(const base::Json& resource) {
    // The lower-case suffix is used, so "MP3" and "mp3" are served with one type. A suffix not
    // listed is sent as plain bytes.
    const std::string suffix = lowerSuffix(resource);
    if (suffix == "mp3") return "audio/mpeg";
    if (suffix == "mp4") return "video/mp4";
    if (suffix == "mov") return "video/quicktime";
    if (suffix == "html") return "text/html;charset=UTF-8";
    if (suffix == "jpg") return "image/jpeg";
    return "application/octet-stream";
}

AppReply download(AppServer& server, const AppRequest& request) {
    const std::string libId = param(request, "libId");
    auto resource = resourceById(server, libId);
    // The reply is a file rather than Json, so failure is told by the HTTP status instead of an
    // "errorCode".
    if (!resource) return AppReply::text(404, "no such resource");
    // Recorded before any bytes go out, so a download broken off halfway is still listed. The
    // catalogue's form of the id is stored, not the requested one.
    changeUserList(server, *request.account, "downloads", base::stringOrEmpty(*resource, "libId"), false);
    AppReply reply = AppReply::bytes(LibraryCommands::fileBytes(*resource), contentTypeOf(*resource));
    // Absent or zero leaves the reply whole; a positive value turns it into a paced stream.
    const long long pace = base::intValue(*resource, "bytesPerSecond");
    if (pace > 0) {
        // Tenths of a second apiece, so a watcher sees the progress move.
        auto body = std::make_shared<std::string>(std::move(reply.body));
        // Shared, like the body, because the stream function runs after this call has returned,
        // and copies of it must continue from one position.
        auto sent = std::make_shared<size_t>(0);
        // At 50000 bytes per second each piece is 5000 bytes. Below 10 the division gives 0, which
        // is raised to 1 so that the stream still advances.
        const size_t piece = size_t(std::max<long long>(1, pace / 10));
        // Taken from `body`, since the reply's own text has just been moved out.
        reply.streamLength = int64_t(body->size());
        reply.stream = [body, sent, piece](std::string& out) {
            // Returning false ends the stream; an empty file ends on the first call.
            if (*sent >= body->size()) return false;
            // The first piece goes out at once and each later one waits. A file of 12000 bytes in
            // pieces of 5000 is sent as 5000, 5000 and 2000, with two waits. The thread that calls
            // this sleeps meanwhile.
            if (*sent > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            out = body->substr(*sent, piece);
            *sent += out.size();
            return true;
        };
    }
    return reply;
}

AppReply favour(AppServer& server, const AppRequest& request) {
    const std::string libId = param(request, "libId");
    auto resource = resourceById(server, libId);
    if (!resource) return AppReply::errorCode("10001", "no such resource");
    // Only "1" removes; any other value, or none, adds. Adding a favourite again moves it to the
    // end of the list.
    changeUserList(server, *request.account, "favourites", base::stringOrEmpty(*resource, "libId"),
                   param(request, "isDeleted") == "1");
    return AppReply::json({{"errorCode", "0"}});
}

// The account's list in the order the account added to it.
AppReply userList(AppServer& server, const AppRequest& request, const char* list) {
    const base::Json user = userOf(server, request);
    base::Json items = base::Json::array();
    // An id whose resource is no longer in the catalogue is passed over, so the reply may be
    // shorter than the stored list.
    for (const auto& id : user.value(list, base::Json::array()))
        if (auto resource = resourceById(server, base::stringValue(id).value_or("")))
            items.push_back(libraryItem(server, *resource, user));
    return AppReply::json({{"errorCode", "0"}, {"libraryList", items}});
}

// Compares bytes, so case matters. An empty part is found in any text, which `search` has to allow
// for.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A resource matches when its name or album name contains the text or one of its
// topics is the text; an empty text matches every resource. Albums are those of
// the matching resources plus those whose names contain the text, in catalogue order.
AppReply search(AppServer& server, const AppRequest& request) {
    const std::string q = param(request, "topicName");
    auto matches = [&](const base::Json& r) {
        if (q.empty()) return true;
        if (contains(base::stringOrEmpty(r, "libName"), q)) return true;
        if (contains(cate3NameOf(server, base::stringOrEmpty(r, "cate3Id")), q)) return true;
        for (const auto& topic : r.value("topics", base::Json::array()))
            if (base::stringValue(topic).value_or("") == q) return true;
        return false;
    };
    const base::Json user = userOf(server, request);
    // One copy serves both the matching and the counting below.
    const base::Json resources = server.data().collection(kResources);
    base::Json libraryList = base::Json::array();
    std::vector<std::string> albumIds;
    for (const auto& r : resources) {
        if (!matches(r)) continue;
        libraryList.push_back(libraryItem(server, r, user));
        // May hold the same album several times; it is only searched for membership, so repeats do
        // no harm.
        albumIds.push_back(base::stringOrEmpty(r, "cate3Id"));
    }
    base::Json albums = base::Json::array();
    for (const auto& level2 : server.data().collection("library_categories")) {
        for (const auto& level3 : level2.value("cate3List", base::Json::array())) {
            const std::string id = base::stringOrEmpty(level3, "cate3Id");
            const std::string name = base::stringOrEmpty(level3, "cate3Name");
            // The size test matters for an empty search: `contains` would accept each album, even
            // those without resources. With it, an empty search lists only albums that hold a
            // resource.
            if (std::find(albumIds.begin(), albumIds.end(), id) == albumIds.end() && !(q.size() && contains(name, q)))
                continue;
            // Counts the album's resources in the whole catalogue, not just the matches: an album
            // of five with one match reports 5.
            const auto count = std::count_if(resources.begin(), resources.end(), [&](const base::Json& r) {
                return base::stringOrEmpty(r, "cate3Id") == id;
            });
            // A number, as the server sends it.
            albums.push_back({{"cate3Id", id}, {"cate3Name", name}, {"libraryCount", count}});
        }
    }
    return AppReply::json({{"errorCode", "0"}, {"cate3List", albums}, {"libraryList", libraryList}});
}

// One MPEG-1 layer III frame at 128 kbit/s, 44.1 kHz, mono, no padding: 417 bytes
// whose zero side information and main data decode to silence.
std::string silentMp3Frame() {
    // The length is 144 * 128000 / 44100, about 417.96, rounded down because there is no padding
    // byte. The bytes left at zero after the four-byte header are the silence.
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\xC4';
    return frame;
}

}  // namespace

std::filesystem::path LibraryCommands::mediaFolder() {
#ifdef CUBBY_LIBRARY_MEDIA_DIR
    return standinFolder("library-media", CUBBY_LIBRARY_MEDIA_DIR);
#else
    return standinFolder("library-media", "library-media");
#endif
}

namespace {

// The real media file made at build time for an audio, video or picture resource.
std::optional<std::filesystem::path> madeMediaFile(const base::Json& resource) {
    const std::string suffix = lowerSuffix(resource);
    const std::string libId = base::stringOrEmpty(resource, "libId");
    // The id becomes part of a file name, so it must be a single safe path component. The file
    // itself may not exist; callers test that and fall back to generated content.
    if ((suffix == "mp3" || suffix == "mp4" || suffix == "mov" || suffix == "jpg") && base::isSafeComponent(libId))
        return LibraryCommands::mediaFolder() / (libId + "." + suffix);
    return std::nullopt;
}

}  // namespace

size_t LibraryCommands::fileLength(const base::Json& resource) {
    // Asks for the size without reading the file, as a list needs it for each item. Without a made
    // file the content is generated just to be measured, so the size listed matches what a
    // download sends.
    if (auto made = madeMediaFile(resource))
        if (auto size = base::fileSize(*made)) return static_cast<size_t>(*size);
    return fileBytes(resource).size();
}

std::string LibraryCommands::fileBytes(const base::Json& resource) {
    const std::string suffix = lowerSuffix(resource);
    // The made file wins whenever it can be read, and "byteCount" then has no effect.
    if (auto path = madeMediaFile(resource))
        if (auto made = base::readFile(*path)) return *made;
    // A negative count is raised to 0, since converting it to an unsigned size would ask for an
    // enormous buffer.
    const auto length = static_cast<size_t>(std::max<long long>(0, base::intValue(resource, "byteCount")));
    // A page is as long as its text makes it and ignores "byteCount". Names and paragraphs are
    // escaped so that characters such as "<" appear as text.
    if (suffix == "html") {
        const std::string name = base::Text::htmlEscaped(base::stringOrEmpty(resource, "libName"));
        std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + name +
                           "</title></head><body><h1>" + name + "</h1>";
        for (const auto& paragraph : base::arrayMember(resource, "paragraphs"))
            page += "<p>" + base::Text::htmlEscaped(base::stringValue(paragraph).value_or("")) + "</p>";
        return page + "</body></html>";
    }
    std::string bytes;
    bytes.reserve(length);
    if (suffix == "mp3") {
        // Built once and repeated. For 1000 bytes three frames make 1251, and the resize below
        // cuts the last one short.
        static const std::string frame = silentMp3Frame();
        while (bytes.size() < length) bytes += frame;
    } else {
        // The alphabet repeats every 26 bytes, so the content is the same on each call and a
        // shifted or missing piece shows up in a comparison.
        for (size_t i = 0; i < length; ++i) bytes += static_cast<char>('A' + i % 26);
    }
    bytes.resize(length);
    return bytes;
}

void LibraryCommands::install(AppServer& server) {
    // Wraps a command in the session check, which the ones registered here share. The commands use
    // `*request.account` without testing it, so they should not be registered bare.
    auto guarded = [&server](SessionCommands::Command command) {
        return SessionCommands::guarded(server, std::move(command));
    };
    server.handle("Common", "getCagetInfo", guarded(categories));
    server.handle("Common", "getLibraryByCate2", guarded(byLevel2));
    server.handle("Common", "getLibraryByCate3", guarded(byLevel3));
    server.handle("Common", "downloadLibraryFile", guarded(download));
    server.handle("Common", "favourLibrary", guarded(favour));
    // The list names given here and below must match those that `favour` and `download` pass to
    // `changeUserList`.
    server.handle("Common", "getFavouredLibraryList",
                  guarded([](AppServer& s, const AppRequest& r) { return userList(s, r, "favourites"); }));
    server.handle("Common", "getDownloadedLibraryList",
                  guarded([](AppServer& s, const AppRequest& r) { return userList(s, r, "downloads"); }));
    server.handle("Common", "getHottestLibrarySearchTopics", guarded([](AppServer& s, const AppRequest&) {
                      return AppReply::json({{"errorCode", "0"}, {"topicList", s.data().collection("library_topics")}});
                  }));
    server.handle("Common", "getSearchResults", guarded(search));

    // Online play needs no session, as a player fetches the address on its own.
    for (const auto& resource : server.data().collection(kResources)) {
        if (!resource.value("online", false)) continue;
        // The resource is copied into the handler because the loop variable is gone by the time a
        // request arrives. Later changes to the catalogue therefore do not reach this path, and
        // "bytesPerSecond" does not slow it.
        server.handlePath(onlinePath(resource), [resource](const AppRequest&) {
            return AppReply::bytes(LibraryCommands::fileBytes(resource), contentTypeOf(resource));
        });
    }
}

}  // namespace standin
