/*
 * Answers the commands for the child's school, classes, teachers and cameras, registers a push
 * client, issues chat tokens and draws placeholder portraits. Each command handler looks up the
 * signed-in account and follows the ids in it to the school, class and teacher records, so an
 * account sees only what its own record leads to. install wires the commands through
 * SessionCommands::guarded and adds one portrait path for each account and teacher.
 */
#include "standin/appserver/FrameCommands.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/PngBytes.h"
#include "standin/appserver/SessionCommands.h"

namespace standin {
namespace {

// Gives 32 hex digits. Each thread has its own engine, so worker threads need no lock; 16 divides
// the engine's 2^64 range evenly, so no digit is favoured.
std::string randomToken() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static const char* digits = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 32; ++i) token += digits[engine() % 16];
    return token;
}

// A value that is not a list counts as containing nothing.
bool listContains(const base::Json& list, const std::string& value) {
    if (!list.is_array()) return false;
    for (const auto& item : list) {
        if (base::stringValue(item).value_or("") == value) return true;
    }
    return false;
}

// A portrait address the data gives, or the server's own drawn portrait.
std::string portraitOr(const AppServer& server, const base::Json& record, const char* key, const std::string& id) {
    std::string given = base::stringOrEmpty(record, key);
    return given.empty() ? FrameCommands::portraitUrl(server, id) : given;
}

// The class id is passed in because a teacher can belong to several classes, and each entry names
// the class it was listed for.
base::Json teacherEntry(const AppServer& server, const base::Json& teacher, const std::string& classId) {
    const std::string id = base::stringOrEmpty(teacher, "teacherId");
    return {{"teacherId", id},
            {"teacherName", base::stringOrEmpty(teacher, "teacherName")},
            {"classId", classId},
            {"portraitUrl", portraitOr(server, teacher, "portraitUrl", "t" + id)}};
}

// The teachers of one class, in the class's order.
base::Json teachersOfClass(AppServer& server, const base::Json& klass) {
    base::Json list = base::Json::array();
    const std::string classId = base::stringOrEmpty(klass, "classId");
    for (const auto& id : klass.value("teacherIds", base::Json::array())) {
        auto teacher = server.data().find("teachers", "teacherId", base::stringValue(id).value_or(""));
        // An id with no teacher record is left out without failing the whole list.
        if (teacher) list.push_back(teacherEntry(server, *teacher, classId));
    }
    return list;
}

// The classes the account's child belongs to, in the account's order.
std::vector<base::Json> classesOf(AppServer& server, const base::Json& account) {
    std::vector<base::Json> classes;
    for (const auto& id : account.value("classIds", base::Json::array())) {
        auto klass = server.data().find("classes", "classId", base::stringValue(id).value_or(""));
        // Class ids without a record are skipped here too, so callers handle only classes that
        // exist.
        if (klass) classes.push_back(*klass);
    }
    return classes;
}

AppReply studentInfo(AppServer& server, const AppRequest& request) {
    const base::Json account = accountOf(server, request);
    const std::string schoolId = base::stringOrEmpty(account, "schoolId");
    const auto school = server.data().find("schools", "schoolId", schoolId);
    base::Json reply = {{"errorCode", "0"}};
    // Without a school record the reply still succeeds: these members are absent, and each class
    // below gets an empty schoolName.
    if (school) {
        for (const char* key :
             {"schoolId", "schoolName", "schoolMotto", "category", "provinceId", "cityId", "regionId"}) {
            reply[key] = base::stringOrEmpty(*school, key);
        }
    }
    base::Json classList = base::Json::array();
    for (const auto& klass : classesOf(server, account)) {
        classList.push_back(
            {{"classId", base::stringOrEmpty(klass, "classId")},
             {"className", base::stringOrEmpty(klass, "className")},
             {"teacherList", teachersOfClass(server, klass)},
             {"entranceYear", server.times().formatted(base::stringOrEmpty(klass, "entranceYear"), "yyyy")},
             {"schoolId", schoolId},
             {"schoolName", school ? base::stringOrEmpty(*school, "schoolName") : ""}});
    }
    reply["classList"] = classList;
    return AppReply::json(reply);
}

// A missing classId is read as "0", meaning all the account's classes. A teacher of two classes
// then appears twice, once with each classId.
AppReply teacherList(AppServer& server, const AppRequest& request) {
    const base::Json account = accountOf(server, request);
    const std::string classId = request.param("classId").value_or("0");
    base::Json list = base::Json::array();
    for (const auto& klass : classesOf(server, account)) {
        // The loop covers only the account's own classes, so asking for another class gives an
        // empty list and not an error.
        if (classId != "0" && base::stringOrEmpty(klass, "classId") != classId) continue;
        for (auto& teacher : teachersOfClass(server, klass)) list.push_back(teacher);
    }
    return AppReply::json({{"errorCode", "0"}, {"teacherList", list}});
}

AppReply cameraList(AppServer& server, const AppRequest& request) {
    const base::Json account = accountOf(server, request);
    const std::string schoolId = base::stringOrEmpty(account, "schoolId");
    const base::Json classIds = account.value("classIds", base::Json::array());
    base::Json list = base::Json::array();
    for (const auto& camera : server.data().collection("cameras")) {
        const std::string clsId = base::stringOrEmpty(camera, "clsId");
        if (base::stringOrEmpty(camera, "schoolId") != schoolId) continue;
        // A camera with clsId "0" belongs to the whole school and is shown to each of its parents;
        // others need their class among the account's.
        if (clsId != "0" && !listContains(classIds, clsId)) continue;
        list.push_back(
            {{"clsId", clsId},
             {"schoolId", schoolId},
             {"cameraId", base::stringOrEmpty(camera, "cameraId")},
             {"cameraName", base::stringOrEmpty(camera, "cameraName")},
             {"cameraUrl", server.baseUrl() + "/standin/cameras/" + base::stringOrEmpty(camera, "cameraId") + ".mp4"}});
    }
    return AppReply::json({{"errorCode", "0"}, {"canView", "1"}, {"cameraList", list}});
}

}  // namespace

// This must give the same path that install registers, or the addresses in replies would lead
// nowhere.
std::string FrameCommands::portraitUrl(const AppServer& server, const std::string& id) {
    return server.baseUrl() + "/standin/portraits/" + id + ".png";
}

// Draws a plain head-and-shoulders figure on a coloured disc. The colour comes from the id alone,
// so the same id gives the same picture on every request and every run.
std::string FrameCommands::portraitPng(const std::string& id) {
    uint32_t hash = 2166136261u;
    // This is the 32-bit FNV-1a hash, which relies on unsigned wrap-around; the unsigned char
    // keeps bytes above 0x7f from being sign-extended.
    for (unsigned char c : id) hash = (hash ^ c) * 16777619u;
    const int size = 120;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_paint(cr);
    // Each channel runs from 0.3 to 255 / 400 + 0.3, about 0.94, so the disc is never very dark
    // and stays under the 0.95 background.
    cairo_set_source_rgb(cr, ((hash >> 16) & 0xff) / 400.0 + 0.3, ((hash >> 8) & 0xff) / 400.0 + 0.3,
                         (hash & 0xff) / 400.0 + 0.3);
    cairo_arc(cr, size / 2.0, size / 2.0, size * 0.42, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, size / 2.0, size * 0.4, size * 0.14, 0, 2 * M_PI);
    cairo_fill(cr);
    // Cairo's y axis points down, so the arc from pi to 2 pi is the upper half of a circle: the
    // shoulders. The fill before it cleared the path, so no line joins them to the head.
    cairo_arc(cr, size / 2.0, size * 0.86, size * 0.28, M_PI, 2 * M_PI);
    cairo_fill(cr);
    // The context goes first, ending the drawing before the pixels are read; the surface keeps its
    // own reference until it is destroyed below.
    cairo_destroy(cr);
    std::string png = pngBytes(surface);
    cairo_surface_destroy(surface);
    return png;
}

// The handlers keep a reference to the server, so it must outlive them. The callback is copied
// into its handler and may be empty.
void FrameCommands::install(AppServer& server, ChatTokenIssued onChatToken) {
    auto guarded = [&server](SessionCommands::Command command) {
        return SessionCommands::guarded(server, std::move(command));
    };
    server.handle("StudentInfo", "getStudentInfoV2", guarded(studentInfo));
    server.handle("StudentInfo", "getUsersTeacherList", guarded(teacherList));
    server.handle("Common", "getCameraList", guarded(cameraList));
    // The client id is only checked for being present; nothing is stored.
    server.handle("Common", "bindPushClientId", guarded([](AppServer&, const AppRequest& request) {
                      if (request.param("clientId").value_or("").empty())
                          return AppReply::errorCode("10002", "缺少clientId");
                      return AppReply::json({{"errorCode", "0"}});
                  }));
    server.handle("Common", "getChatToken", guarded([onChatToken](AppServer& server, const AppRequest& request) {
                      const std::string userId = base::stringOrEmpty(accountOf(server, request), "userId");
                      const std::string token = randomToken();
                      // The callback runs before the reply is returned, so whoever listens knows
                      // the token before the client can use it.
                      if (onChatToken) onChatToken(token, userId);
                      return AppReply::json({{"errorCode", "0"}, {"token", token}, {"userId", userId}});
                  }));

    // Portraits of every account and teacher.
    auto servePortrait = [&server](const std::string& id) {
        server.handlePath("/standin/portraits/" + id + ".png",
                          [id](const AppRequest&) { return AppReply::bytes(portraitPng(id), "image/png"); });
    };
    // Paths are set up once, from the records present at install; an account or teacher added
    // later gets none here.
    for (const auto& account : server.data().collection("accounts"))
        servePortrait(base::stringOrEmpty(account, "userId"));
    for (const auto& teacher : server.data().collection("teachers"))
        servePortrait("t" + base::stringOrEmpty(teacher, "teacherId"));
}

}  // namespace standin
