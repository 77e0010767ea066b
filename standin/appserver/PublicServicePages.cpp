#include "standin/appserver/PublicServicePages.h"

#include <cairo.h>

#include <cmath>

#include "platform/base/Config.h"
#include "platform/base/Files.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/FrameCommands.h"
#include "standin/appserver/PngBytes.h"
#include "standin/appserver/StandinPaths.h"

namespace standin {

namespace {

struct Page {
    const char* name;
    const char* title;
    const char* text;
};

// Articles of the school's account and the pages its menu opens.
const Page kPages[] = {
    {"spring-outing", "春游通知", "本周五全园春游，请家长为孩子准备水壶和帽子，早上八点在园门口集合。"},
    {"menu-monday", "周一食谱", "早餐：小米粥、鸡蛋；午餐：番茄牛腩、青菜；点心：香蕉。"},
    {"menu-tuesday", "周二食谱", "早餐：豆浆、花卷；午餐：清蒸鱼、西兰花；点心：酸奶。"},
    {"menu-wednesday", "周三食谱", "早餐：牛奶、面包；午餐：土豆炖鸡、冬瓜汤；点心：苹果。"},
    {"about", "园所介绍", "阳光幼儿园创办于一九九八年，现有十二个班级，快乐成长，健康每一天。"},
    {"signup", "报名入口", "新学期报名将于下月开始，请关注本公众号的通知。"},
};

std::string pageHtml(const Page& page) {
    return std::string("<html><head><title>") + page.title +
           "</title><script src=\"/standin/web/KWJSBridge.js\"></script></head><body>"
           "<h1>" +
           page.title + "</h1><p>" + page.text +
           "</p><p id=\"state\"></p>"
           "<script>\n"
           "function configured(result) {\n"
           "  document.getElementById('state').innerText =\n"
           "      result.indexOf('\"success\"') >= 0 ? '" +
           PublicServicePages::kConnected +
           "' : '';\n"
           "}\n"
           "window.onload = function () {\n"
           "  var request = new KWJSBridgeObj();\n"
           "  request.addObject('task', 'config');\n"
           "  request.addObject('appId', 'school1');\n"
           "  request.addObject('jsApiList', ['getToken']);\n"
           "  request.sendBridgeObject(configured);\n"
           "};\n"
           "</script></body></html>";
}

// A picture of the article: a colour picked by the name with a sun in it, in the
// proportions of a single-article card's picture on a phone (252 x 200 points, twice
// over). The cards fill their picture frames keeping the proportions, so the sun sits
// well inside: the lead row of a list, 150 points high, cuts a band off the top and
// the bottom.
std::string picturePng(const std::string& name) {
    unsigned hash = 0;
    for (unsigned char c : name) hash = hash * 31 + c;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 504, 400);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.4 + (hash % 5) * 0.1, 0.6 + (hash / 5 % 4) * 0.1, 0.5 + (hash / 20 % 5) * 0.1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, 370, 170, 56, 0, 6.2832);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string png = pngBytes(surface);
    cairo_surface_destroy(surface);
    return png;
}

// The school's emblem, the picture of its account: a schoolhouse under the sun on a
// round badge of sky and grass, drawn as the portraits are, 120 pixels square.
std::string emblemPng() {
    const double size = 120, mid = size / 2;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(size), int(size));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_paint(cr);
    cairo_arc(cr, mid, mid, size * 0.46, 0, 2 * M_PI);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.56, 0.81, 0.96);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.42, 0.74, 0.36);
    cairo_rectangle(cr, 0, size * 0.74, size, size);
    cairo_fill(cr);
    // The sun and its rays.
    const double sunX = size * 0.72, sunY = size * 0.28, sunR = size * 0.09;
    cairo_set_source_rgb(cr, 1.0, 0.72, 0.18);
    cairo_arc(cr, sunX, sunY, sunR, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_line_width(cr, size * 0.025);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        cairo_move_to(cr, sunX + std::cos(a) * sunR * 1.4, sunY + std::sin(a) * sunR * 1.4);
        cairo_line_to(cr, sunX + std::cos(a) * sunR * 1.9, sunY + std::sin(a) * sunR * 1.9);
    }
    cairo_stroke(cr);
    // The schoolhouse: walls, a red roof, a door and a window.
    cairo_set_source_rgb(cr, 1.0, 0.96, 0.86);
    cairo_rectangle(cr, size * 0.26, size * 0.52, size * 0.40, size * 0.26);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.86, 0.27, 0.24);
    cairo_move_to(cr, size * 0.20, size * 0.54);
    cairo_line_to(cr, size * 0.46, size * 0.33);
    cairo_line_to(cr, size * 0.72, size * 0.54);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.55, 0.36, 0.22);
    cairo_rectangle(cr, size * 0.41, size * 0.62, size * 0.10, size * 0.16);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.56, 0.81, 0.96);
    cairo_rectangle(cr, size * 0.30, size * 0.58, size * 0.08, size * 0.07);
    cairo_rectangle(cr, size * 0.54, size * 0.58, size * 0.08, size * 0.07);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string png = pngBytes(surface);
    cairo_surface_destroy(surface);
    return png;
}

void servePng(AppServer& server, const std::string& path, std::string png) {
    server.handlePath(path, [png = std::move(png)](const AppRequest&) { return AppReply::bytes(png, "image/png"); });
}

}  // namespace

void PublicServicePages::install(AppServer& server) {
    // The picture of the account the web page screen reports to its consent page, at
    // the path the application's configuration gives it on this server.
    const std::string placeholder = base::Config::shared().get("publicServicePortrait");
    if (!placeholder.empty() && placeholder.front() == '/')
        servePng(server, placeholder, FrameCommands::portraitPng("kw_mp_webview"));
    server.handlePath("/standin/web/KWJSBridge.js", [](const AppRequest&) {
        auto script = base::readFile(webScriptsFolder() / "KWJSBridge.js");
        return script ? AppReply::bytes(*script, "application/javascript") : AppReply::text(404, "missing");
    });
    for (const Page& page : kPages) {
        std::string html = pageHtml(page);
        server.handlePath(std::string("/standin/publicservice/") + page.name + ".html",
                          [html](const AppRequest&) { return AppReply::text(200, html, "text/html; charset=utf-8"); });
        servePng(server, std::string("/standin/publicservice/") + page.name + ".png", picturePng(page.name));
    }
}

std::string PublicServicePages::pageUrl(const AppServer& server, const std::string& name) {
    return server.baseUrl() + "/standin/publicservice/" + name + ".html";
}

std::string PublicServicePages::pictureUrl(const AppServer& server, const std::string& name) {
    return server.baseUrl() + "/standin/publicservice/" + name + ".png";
}

std::string PublicServicePages::servePortrait(AppServer& server, const std::string& serviceId) {
    servePng(server, "/standin/portraits/" + serviceId + ".png", emblemPng());
    return FrameCommands::portraitUrl(server, serviceId);
}

}  // namespace standin
