// SeedConversations: gives every parent of the application server's accounts a few
// waiting conversations on the messaging stand-in: a private conversation with each
// teacher of her classes (one to three unread messages each) and the discussion of
// her first class ("class-<classId>-<parentId>", named after the class, its teachers
// and the parent its members, its first teacher the admin), whose new-message
// notifications the parent has turned off. Only the teachers the application server
// lists for her write to her. The messages were written earlier that day, a few
// minutes apart, the discussion's last; they arrive when the parent's client first
// pulls its messages after sign-in. Called at start-up by cubby-standin, after
// AddListedTeachers and before the messaging server takes requests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Json.h"
#include "standin/appserver/AppServer.h"
#include "standin/messaging/MessagingService.h"

namespace standin {

// The teachers of the account's classes, in the order the application server lists them.
inline std::vector<std::string> TeachersOfAccount(AppServer& app, const base::Json& account) {
    std::vector<std::string> teachers;
    for (const auto& teacher : app.data().collection("teachers")) {
        bool own = false;
        for (const auto& c : teacher.value("classIds", base::Json::array()))
            for (const auto& mine : account.value("classIds", base::Json::array())) own = own || c == mine;
        if (own) teachers.push_back(base::stringOrEmpty(teacher, "teacherId"));
    }
    return teachers;
}

inline void SeedConversations(AppServer& app, MessagingService& service) {
    auto text = [](const std::string& content) {
        base::Json body = base::Json::object();
        body["content"] = content;
        return body.dump();
    };
    constexpr int64_t kMinute = 60'000;
    for (const auto& account : app.data().collection("accounts")) {
        const std::string parent = base::stringOrEmpty(account, "userId");
        std::vector<std::string> ownClasses;
        for (const auto& c : account["classIds"]) ownClasses.push_back(c.get<std::string>());
        const std::vector<std::string> teachers = TeachersOfAccount(app, account);
        // Oldest first, five minutes apart, the last a few minutes before the run.
        std::vector<MessagingService::Message> seeded;
        int count = 1;
        for (const auto& teacher : teachers) {
            for (int i = 0; i < count; ++i) {
                MessagingService::Message m;
                m.fromUserId = teacher;
                m.classname = "KW:TxtMsg";
                m.content = text(i + 1 == count ? "孩子今天表现很好，按时完成了作业。" : "请查看今天的作业安排。");
                seeded.push_back(m);
            }
            count = count % 3 + 1;
        }
        const auto klass =
            ownClasses.empty() ? std::nullopt : app.data().find("classes", "classId", ownClasses.front());
        MessagingService::Discussion discussion;
        if (klass) {
            discussion.name = base::stringOrEmpty(*klass, "className");
            for (const auto& id : klass->value("teacherIds", base::Json::array()))
                discussion.members.push_back(base::stringValue(id).value_or(""));
        }
        if (!discussion.members.empty()) {
            discussion.admin = discussion.members.front();
            discussion.members.push_back(parent);
            MessagingService::Message m;
            m.fromUserId = discussion.admin;
            m.type = 2;
            m.groupId = "class-" + ownClasses.front() + "-" + parent;
            service.AddDiscussion(m.groupId, discussion);
            service.BlockPush(parent, "D", m.groupId);
            m.classname = "KW:TxtMsg";
            m.content = text("各位家长：明天请给孩子带一件外套。");
            seeded.push_back(m);
        }
        const int64_t now = service.NowMs();
        for (size_t i = 0; i < seeded.size(); ++i) {
            seeded[i].dataTime = now - static_cast<int64_t>(seeded.size() - i) * 5 * kMinute;
            service.Deliver(parent, seeded[i]);
        }
    }
}

}  // namespace standin
