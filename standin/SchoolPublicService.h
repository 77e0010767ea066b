// AddSchoolPublicService: the kindergarten's public-service account in the stand-in
// world: the first school of the application server's data, as account
// "yangguang_kg" (a public service, conversation type 8) under the school's name,
// with the school's drawn emblem as its picture, an introduction and a two-level menu. Its "今日通知" click answers a single article, "本周食谱" a list of
// articles, "联系我们" a text; its view items and articles open pages the application
// server serves (PublicServicePages), which talk to the application through the
// script bridge. Any parent can find it, follow and unfollow it.
//
// Called by cubby-standin and by tests once the application server is started,
// before the messaging server takes connections.
#pragma once

#include <string>

#include "platform/base/Json.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/PublicServicePages.h"
#include "standin/messaging/MessagingService.h"

namespace standin {

inline constexpr const char* kSchoolServiceId = "yangguang_kg";

inline void AddSchoolPublicService(AppServer& app, MessagingService& service) {
    PublicServicePages::install(app);
    const auto& schools = app.data().collection("schools");
    const base::Json school = schools.empty() ? base::Json::object() : schools.front();
    auto page = [&app](const char* name) { return PublicServicePages::pageUrl(app, name); };
    auto article = [&app](const char* name, const char* title, const char* digest) {
        return base::Json{{"title", title},
                          {"digest", digest},
                          {"picurl", PublicServicePages::pictureUrl(app, name)},
                          {"url", PublicServicePages::pageUrl(app, name)}};
    };

    MessagingService::PublicService account;
    account.mpid = kSchoolServiceId;
    account.name = base::stringOrEmpty(school, "schoolName");
    account.type = "mp";
    account.time = 1'700'000'000'000;
    account.portraitUrl = PublicServicePages::servePortrait(app, kSchoolServiceId);
    account.extra = base::Json{{"introduction", base::stringOrEmpty(school, "schoolName") + "官方服务号：" +
                                                    base::stringOrEmpty(school, "schoolMotto")},
                               {"follow", false},
                               {"isGlobal", false},
                               {"menu",
                                {{{"name", "家长服务"},
                                  {"type", 0},
                                  {"children",
                                   {{{"id", "notice_today"}, {"name", "今日通知"}, {"type", 2}},
                                    {{"id", "menu_week"}, {"name", "本周食谱"}, {"type", 2}},
                                    {{"id", "signup"}, {"name", "报名入口"}, {"type", 1}, {"url", page("signup")}}}}},
                                 {{"id", "about"}, {"name", "园所介绍"}, {"type", 1}, {"url", page("about")}},
                                 {{"id", "contact"}, {"name", "联系我们"}, {"type", 2}}}}}
                        .dump();
    account.clickAnswers["notice_today"] = {
        "KW:PSImgTxtMsg",
        base::Json{{"articles", {article("spring-outing", "春游通知", "本周五全园春游，请准备水壶和帽子。")}},
                   {"extra", ""}}
            .dump()};
    account.clickAnswers["menu_week"] = {
        "KW:PSMultiImgTxtMsg", base::Json{{"articles",
                                           {article("menu-monday", "本周食谱", "周一至周三的早餐、午餐和点心。"),
                                            article("menu-tuesday", "周二食谱", "豆浆、花卷、清蒸鱼。"),
                                            article("menu-wednesday", "周三食谱", "牛奶、面包、土豆炖鸡。")}}}
                                   .dump()};
    account.clickAnswers["contact"] = {"KW:TxtMsg",
                                       base::Json{{"content", "园所电话：021-64001234，工作日 8:00-17:00。"}}.dump()};
    service.AddPublicService(account);
}

}  // namespace standin
