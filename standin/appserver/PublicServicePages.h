// PublicServicePages: the web side of the stand-in's public-service accounts, served
// by the application server: article and menu pages that speak to the application
// through the script bridge (they carry the application's own page script, served
// as "/standin/web/KWJSBridge.js"), the articles' pictures and the accounts'
// portraits. A page sends "config" when it has loaded and, once the application has
// accepted it, signs the article with its account's name in its element "state" (as
// a page inside the application does), so a run can see that the bridge answered.
// Installed once before the server starts; handlers run on the server's threads.
#pragma once

#include <string>

namespace standin {

class AppServer;

class PublicServicePages {
public:
    static void install(AppServer& server);
    // The address of page `name` ("/standin/publicservice/<name>.html") and of its
    // picture (".png").
    static std::string pageUrl(const AppServer& server, const std::string& name);
    static std::string pictureUrl(const AppServer& server, const std::string& name);
    // Serves the picture of an account, the school's drawn emblem, where users'
    // portraits are served, and gives its address.
    static std::string servePortrait(AppServer& server, const std::string& serviceId);
    // What the page's "state" element says once the application has accepted its
    // configuration (before that, and when it refuses, nothing).
    static constexpr const char* kConnected = "—— 阳光幼儿园公众号";
};

}  // namespace standin
