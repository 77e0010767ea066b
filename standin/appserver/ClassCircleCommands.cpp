/*
 * Answers the class circle commands (listing, liking, commenting, deleting a comment, posting)
 * from the "ccposts" collection and serves the pictures of the posts. install() registers the
 * commands behind the session guard, and each handler then takes the account from the request and
 * touches only posts of that account's classes. Posts keep people by id, so names and portraits
 * are looked up anew whenever a page is built. Changes to posts go through data().update(), and
 * what they store must keep the shape postEntry() reads.
 */
#include "standin/appserver/ClassCircleCommands.h"

#include <cairo.h>

#include <algorithm>

#include "platform/base/Json.h"
#include "platform/base/Text.h"
#include "platform/base/zip/ZipReader.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/FrameCommands.h"
#include "standin/appserver/PngBytes.h"
#include "platform/media/SampleScene.h"
#include "standin/appserver/SessionCommands.h"

namespace standin {
namespace {

// A sample picture: a drawn playground scene, the same for the same key.
std::string samplePicture(const std::string& key) {
    // The seed is derived from the key, which is what makes the scene repeatable. The picture is
    // drawn and encoded afresh on each call.
    const int w = 240, h = 180;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    media::drawSampleScene(cr, w, h, media::sceneSeed(key));
    // The drawing context is finished with before the surface is encoded. The surface itself must
    // last until pngBytes() has made its copy.
    cairo_destroy(cr);
    std::string png = pngBytes(surface);
    cairo_surface_destroy(surface);
    return png;
}

// Both the addresses given to clients and the registered handlers are built here, so the two
// agree. Picture 0 of message 12 is "/standin/ccimages/12-0.png".
std::string picturePath(const std::string& messageId, int index) {
    return "/standin/ccimages/" + messageId + "-" + std::to_string(index) + ".png";
}

// Ids are turned into text because they are compared as text throughout. An account without
// classIds gets an empty list and therefore sees no posts.
std::vector<std::string> classIdsOf(const base::Json& account) {
    std::vector<std::string> ids;
    for (const auto& id : account.value("classIds", base::Json::array()))
        ids.push_back(base::stringValue(id).value_or(""));
    return ids;
}

bool has(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The portrait is an address, not picture data.
struct Author {
    std::string name, portrait;
};

// A post's author as the rest of the world knows her: a teacher with her listed name
// and portrait, a parent with her account's name and current portrait.
Author authorOf(AppServer& server, const base::Json& post) {
    const std::string id = base::stringOrEmpty(post, "creatorId");
    // Teachers are tried first, so an id found in both collections counts as a teacher's. nameOf()
    // keeps the same order, which gives one person the same name as author and as commenter.
    if (auto teacher = server.data().find("teachers", "teacherId", id)) {
        std::string portrait = base::stringOrEmpty(*teacher, "portraitUrl");
        // Without a listed portrait a drawn one is used. The "t" keeps teachers and parents apart:
        // teacher 7 asks for "t7", the parent with userId 7 for "7".
        return {base::stringOrEmpty(*teacher, "teacherName"),
                portrait.empty() ? FrameCommands::portraitUrl(server, "t" + id) : portrait};
    }
    if (auto account = server.data().find("accounts", "userId", id)) {
        std::string portrait = base::stringOrEmpty(*account, "portraitUrl");
        return {base::stringOrEmpty(*account, "userName"),
                portrait.empty() ? FrameCommands::portraitUrl(server, id) : portrait};
    }
    // The creator is in neither collection, so the name stored with the post is all there is to
    // show.
    return {base::stringOrEmpty(post, "creatorName"), FrameCommands::portraitUrl(server, id)};
}

// The name a liker or commenter goes by: a teacher's listed name, a parent's account
// name; "" for an id the world does not know.
std::string nameOf(AppServer& server, const std::string& userId) {
    // The teacher is looked up before the account, as in authorOf().
    if (auto teacher = server.data().find("teachers", "teacherId", userId))
        return base::stringOrEmpty(*teacher, "teacherName");
    if (auto account = server.data().find("accounts", "userId", userId))
        return base::stringOrEmpty(*account, "userName");
    return {};
}

// The post as the page reply shows it. Likers and commenters are kept by id and shown
// under the names the rest of the world knows them by.
base::Json postEntry(AppServer& server, const base::Json& post, const std::string& userId) {
    const std::string id = base::stringOrEmpty(post, "messageId");
    base::Json favours = base::Json::array();
    bool liked = false;
    for (const auto& liker : post.value("favourUserIds", base::Json::array())) {
        const std::string likerId = base::stringValue(liker).value_or("");
        // Found in the same pass that lists the names: one entry with the reader's own id is
        // enough, and later entries cannot undo it.
        liked = liked || likerId == userId;
        favours.push_back({{"favourUserName", nameOf(server, likerId)}});
    }
    base::Json images = base::Json::array();
    // Only the number of pictures is stored; their addresses follow from the message id and the
    // index. A count of 3 gives the indexes 0, 1 and 2.
    for (int i = 0; i < base::int32Value(post, "imageCount"); ++i)
        images.push_back({{"imagePath", ClassCircleCommands::pictureUrl(server, id, i)}});
    base::Json comments = base::Json::array();
    for (const auto& c : post.value("comments", base::Json::array())) {
        // "0" marks a comment addressed to nobody in particular. comment() stores it when the
        // request names no target, and it is shown with an empty name without a lookup.
        const std::string targetId = base::stringOrEmpty(c, "targetUserId");
        comments.push_back({{"messageCommentId", base::stringOrEmpty(c, "messageCommentId")},
                            {"commentUserName", nameOf(server, base::stringOrEmpty(c, "commentUserId"))},
                            {"targetUserName", targetId == "0" ? std::string() : nameOf(server, targetId)},
                            {"targetUserId", targetId},
                            {"comment", base::stringOrEmpty(c, "comment")}});
    }
    const std::string creatorId = base::stringOrEmpty(post, "creatorId");
    const Author author = authorOf(server, post);
    // Flags and ids go out as text. createTime is turned into month and day by the server's
    // SampleTimes, so the stored text itself is not sent.
    return {{"messageId", id},
            {"content", base::stringOrEmpty(post, "content")},
            {"creatorPortraitUrl", author.portrait},
            {"creatorName", author.name},
            {"hasBeenFavoured", liked ? "1" : "0"},
            {"creatorId", creatorId},
            {"createTime", server.times().formatted(base::stringOrEmpty(post, "createTime"), "MM-dd")},
            {"messageType", base::stringOrEmpty(post, "messageType")},
            {"favourList", favours},
            {"imageList", images},
            {"commentList", comments}};
}

// Filters the posts, sorts them and cuts out one page. A classId of "0" means all of the parent's
// classes and a messageType of "-1" all types; both are also the defaults when the parameter is
// absent.
AppReply page(AppServer& server, const AppRequest& request) {
    const base::Json account = accountOf(server, request);
    const auto classes = classIdsOf(account);
    const std::string classId = request.param("classId").value_or("0");
    const std::string type = request.param("messageType").value_or("-1");
    // A negative index is treated as the first page. Without this the conversion to size_t below
    // would turn it into a huge number.
    const long long pageIndex = std::max(0LL, base::leadingInteger(request.param("pageIndex").value_or("0")));
    std::vector<base::Json> matching;
    for (const auto& post : server.data().collection("ccposts")) {
        const std::string postClass = base::stringOrEmpty(post, "classId");
        // Membership is tested before the requested class, so asking for a class the parent does
        // not belong to gives an empty list.
        if (!has(classes, postClass)) continue;
        if (classId != "0" && postClass != classId) continue;
        if (type != "-1" && base::stringOrEmpty(post, "messageType") != type) continue;
        matching.push_back(post);
    }
    // Newest first.
    std::stable_sort(matching.begin(), matching.end(), [](const base::Json& a, const base::Json& b) {
        // Message ids grow with each new post, so the higher number is the newer one. They are
        // compared as numbers because as text "9" would come before "10". Posts with equal ids
        // stay in stored order.
        return base::intValue(a, "messageId") > base::intValue(b, "messageId");
    });
    base::Json list = base::Json::array();
    const std::string userId = base::stringOrEmpty(account, "userId");
    // Page 0 starts at the first match and page 2 after two full pages. A start beyond the last
    // match leaves the list empty, and the reply still has errorCode "0".
    for (size_t i = static_cast<size_t>(pageIndex) * ClassCircleCommands::kPageSize;
         i < matching.size() && list.size() < static_cast<size_t>(ClassCircleCommands::kPageSize); ++i)
        list.push_back(postEntry(server, matching[i], userId));
    // The classId is echoed as asked for, so a request for all classes gets "0" back.
    return AppReply::json({{"errorCode", "0"},
                           {"clsMsgInfoList", list},
                           {"classId", classId},
                           {"userId", base::stringOrEmpty(account, "userId")}});
}

// Applies `change` to the post `messageId` of one of the parent's classes; false
// when there is no such post.
bool changePost(AppServer& server, const AppRequest& request, const std::string& messageId,
                const std::function<void(base::Json& post, const base::Json& account)>& change) {
    // The account is read before the update starts and handed to the change, so the callbacks need
    // not look it up again.
    const base::Json account = accountOf(server, request);
    const auto classes = classIdsOf(account);
    bool found = false;
    server.data().update("ccposts", [&](base::Json& posts) {
        for (auto& post : posts) {
            if (base::stringOrEmpty(post, "messageId") != messageId) continue;
            // The post exists but belongs to a class the parent is not in. found stays false, so
            // the caller gives the same answer as for a missing post.
            if (!has(classes, base::stringOrEmpty(post, "classId"))) return;
            change(post, account);
            found = true;
            return;
        }
    });
    return found;
}

// Serves both directions. The list is rebuilt without the user and the user is then added if
// liking, so repeating a request changes nothing further: with likers 7 and 8, a like by 7 gives
// 8, 7 and an unlike gives 8.
AppReply like(AppServer& server, const AppRequest& request, bool on) {
    const std::string id = request.param("messageId").value_or("");
    bool ok = changePost(server, request, id, [on](base::Json& post, const base::Json& account) {
        const std::string userId = base::stringOrEmpty(account, "userId");
        base::Json kept = base::Json::array();
        for (const auto& liker : post.value("favourUserIds", base::Json::array()))
            if (base::stringValue(liker).value_or("") != userId) kept.push_back(liker);
        if (on) kept.push_back(userId);
        post["favourUserIds"] = kept;
    });
    return ok ? AppReply::json({{"errorCode", "0"}}) : AppReply::errorCode("10001", "没有这条消息");
}

// Gives the highest number in use plus one, or 1 when there is none. With nested set it looks
// through that array in every item, so comment numbers are unique across all posts: comments 3 and
// 5 in one post and 8 in another give 9.
long long nextId(AppServer& server, const char* collection, const char* key, const char* nested = nullptr) {
    long long top = 0;
    for (const auto& item : server.data().collection(collection)) {
        if (nested) {
            for (const auto& inner : item.value(nested, base::Json::array()))
                top = std::max(top, base::intValue(inner, key));
        } else {
            top = std::max(top, base::intValue(item, key));
        }
    }
    return top + 1;
}

AppReply comment(AppServer& server, const AppRequest& request) {
    const std::string id = request.param("messageId").value_or("");
    const std::string text = request.param("comment").value_or("");
    if (text.empty()) return AppReply::errorCode("10002", "评论不能为空");
    // Worked out before the change because both the stored comment and the reply need it. When the
    // post is then refused nothing is stored, so the number stays free.
    const long long commentId = nextId(server, "ccposts", "messageCommentId", "comments");
    bool ok = changePost(server, request, id, [&](base::Json& post, const base::Json& account) {
        // Sample posts may lack the member or hold something else in it, and push_back needs an
        // array.
        if (!post.contains("comments") || !post["comments"].is_array()) post["comments"] = base::Json::array();
        post["comments"].push_back({{"messageCommentId", std::to_string(commentId)},
                                    {"commentUserId", base::stringOrEmpty(account, "userId")},
                                    {"targetUserId", request.param("targetUserId").value_or("0")},
                                    {"comment", text}});
    });
    return ok ? AppReply::json({{"errorCode", "0"}, {"messageCommentId", std::to_string(commentId)}})
              : AppReply::errorCode("10001", "没有这条消息");
}

// The request names only the comment, so the posts of all the parent's classes are searched. That
// is enough because nextId() numbers comments across posts.
AppReply deleteComment(AppServer& server, const AppRequest& request) {
    const std::string commentId = request.param("messageCommentId").value_or("");
    const base::Json account = accountOf(server, request);
    const auto classes = classIdsOf(account);
    const std::string userId = base::stringOrEmpty(account, "userId");
    bool removed = false;
    server.data().update("ccposts", [&](base::Json& posts) {
        for (auto& post : posts) {
            if (!has(classes, base::stringOrEmpty(post, "classId")) || !post.contains("comments")) continue;
            auto& comments = post["comments"];
            for (auto it = comments.begin(); it != comments.end(); ++it) {
                if (base::stringOrEmpty(*it, "messageCommentId") != commentId) continue;
                // Only the commenter may delete a comment.
                if (base::stringOrEmpty(*it, "commentUserId") != userId) return;
                // Erasing invalidates the iterator, so the search must end here and not go on with
                // the loop.
                comments.erase(it);
                removed = true;
                return;
            }
        }
    });
    return removed ? AppReply::json({{"errorCode", "0"}}) : AppReply::errorCode("10001", "不能删除这条评论");
}

// Checks the zipped post and adds it. The zip is outside input: only the names
// "msg.json" and "<n>.png" are read, from memory, never written anywhere.
AppReply sendPost(AppServer& server, const AppRequest& request) {
    // All checks come before the first handler is registered or anything is stored, so a refused
    // upload leaves no trace. The class, the type, the length and the number of pictures are
    // checked before any picture is unpacked.
    const AppRequest::File* file = request.file("uploadFile");
    if (!file) return AppReply::errorCode("10001", "没有上传文件");
    auto zip = base::ZipReader::openBytes(file->content);
    if (!zip) return AppReply::errorCode("10001", "压缩包无法读取");
    // The limit is 64 << 10, or 65536 bytes.
    auto msgJson = zip.value()->read("msg.json", 64 << 10);
    if (!msgJson) return AppReply::errorCode("10001", "缺少msg.json");
    auto msg = base::parseJson(msgJson.value());
    if (!msg || !msg->is_object()) return AppReply::errorCode("10001", "msg.json无效");
    const base::Json account = accountOf(server, request);
    const std::string classId = base::stringOrEmpty(*msg, "classId");
    const std::string type = base::stringOrEmpty(*msg, "type");
    const std::string content = base::stringOrEmpty(*msg, "content");
    const long long imageSize = base::intValue(*msg, "imageSize");
    // Length is counted in UTF-16 units, not bytes: "王" is one unit but three bytes in UTF-8, and
    // most emoji are two units.
    const size_t units = base::Text::utf16Length(content);
    if (!has(classIdsOf(account), classId)) return AppReply::errorCode("10001", "班级无效");
    if (type != "0" && type != "1" && type != "2") return AppReply::errorCode("10001", "类型无效");
    if (units == 0 || units > ClassCircleCommands::kMaxContentUnits) return AppReply::errorCode("10001", "内容无效");
    if (imageSize < 0 || imageSize > ClassCircleCommands::kMaxPictures)
        return AppReply::errorCode("10001", "图片数量无效");
    std::vector<std::string> pictures;
    // Pictures must be named "0.png", "1.png" and so on without a gap. A single missing one
    // refuses the whole post. Further entries in the zip are not looked at.
    for (long long i = 0; i < imageSize; ++i) {
        auto png = zip.value()->read(std::to_string(i) + ".png", 16 << 20);
        // Compares the first eight bytes with the PNG signature; a shorter entry fails as well.
        // The limit for each picture is 16 << 20, or 16777216 bytes.
        if (!png || png.value().compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
            return AppReply::errorCode("10001", "图片无效");
        pictures.push_back(std::move(png.value()));
    }
    const std::string id = std::to_string(nextId(server, "ccposts", "messageId"));
    // The pictures get their handlers before the post is added, so that a page listing the new
    // post does not give addresses that are not served yet.
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The handler holds its own copy of the bytes, because the vector is gone once this
        // request has been answered.
        server.handlePath(picturePath(id, static_cast<int>(i)),
                          [png = pictures[i]](const AppRequest&) { return AppReply::bytes(png, "image/png"); });
    }
    server.data().update("ccposts", [&](base::Json& posts) {
        // Uses the same members as the sample posts, with the counts and ids as text. creatorName
        // is the fallback authorOf() uses when the id is no longer found. Both arrays start empty,
        // so likes and comments can be added directly.
        posts.push_back({{"messageId", id},
                         {"classId", classId},
                         {"creatorId", base::stringOrEmpty(account, "userId")},
                         {"creatorName", base::stringOrEmpty(account, "userName")},
                         {"messageType", type},
                         {"createTime", "刚刚"},
                         {"content", content},
                         {"imageCount", std::to_string(pictures.size())},
                         {"favourUserIds", base::Json::array()},
                         {"comments", base::Json::array()}});
    });
    return AppReply::json({{"errorCode", "0"}, {"messageId", id}});
}

}  // namespace

// Gives an absolute address on this server, including its port, so it has to be built while the
// port is known and not stored with the post.
std::string ClassCircleCommands::pictureUrl(const AppServer& server, const std::string& messageId, int index) {
    return server.baseUrl() + picturePath(messageId, index);
}

// The handlers keep a reference to the server, which must therefore outlive them. The sample posts
// must already be in the data, because their pictures are registered from what the collection
// holds at this moment.
void ClassCircleCommands::install(AppServer& server) {
    // Wraps a command in the session check, so the functions above can rely on accountOf() for a
    // signed-in request.
    auto guarded = [&server](SessionCommands::Command command) {
        return SessionCommands::guarded(server, std::move(command));
    };
    server.handle("Common", "refreshClassSnsMessage", guarded(page));
    server.handle("Common", "favourMessage",
                  guarded([](AppServer& s, const AppRequest& r) { return like(s, r, true); }));
    server.handle("Common", "unFavourMessage",
                  guarded([](AppServer& s, const AppRequest& r) { return like(s, r, false); }));
    server.handle("Common", "commentMessage", guarded(comment));
    server.handle("Common", "deleteClsMsgComment", guarded(deleteComment));
    server.handle("Common", "sendClassSnsMessage", guarded(sendPost));
    // The sample posts' pictures are drawn; posted ones are served as they came.
    for (const auto& post : server.data().collection("ccposts")) {
        const std::string id = base::stringOrEmpty(post, "messageId");
        for (int i = 0; i < base::int32Value(post, "imageCount"); ++i) {
            // Captured by value, as the loop variables are gone when the picture is requested. The
            // key names both post and index, so "12-0" and "12-1" are seeded differently, and the
            // scene is drawn only when asked for.
            const std::string key = id + "-" + std::to_string(i);
            server.handlePath(picturePath(id, i),
                              [key](const AppRequest&) { return AppReply::bytes(samplePicture(key), "image/png"); });
        }
    }
}

}  // namespace standin
