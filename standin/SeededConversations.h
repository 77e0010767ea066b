// SeedConversations: gives every parent of the application server's accounts a few
// waiting conversations on the messaging stand-in: a private conversation with each
// teacher (one to three unread messages each, the teachers of the parent's classes
// newest) and the discussion of her first class ("class-<classId>-<parentId>", named
// after the class, its teachers and the parent its members, its first teacher the
// admin), whose new-message notifications the parent has turned off. They arrive when the parent's client first pulls its
// messages after sign-in. Called at start-up by
// cubby-standin, after AddListedTeachers and before the messaging server takes
// requests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/Json.h"
#include "standin/appserver/AppServer.h"
#include "standin/messaging/MessagingService.h"

namespace standin {

inline void SeedConversations(AppServer& app, MessagingService& service) {
    auto text = [](const std::string& content) {
        base::Json body = base::Json::object();
        body["content"] = content;
        return body.dump();
    };
    for (const auto& account : app.data().collection("accounts")) {
        const std::string parent = base::stringOrEmpty(account, "userId");
        std::vector<std::string> ownClasses;
        for (const auto& c : account["classIds"]) ownClasses.push_back(c.get<std::string>());
        std::vector<std::string> classTeachers, otherTeachers;
        for (const auto& teacher : app.data().collection("teachers")) {
            bool own = false;
            for (const auto& c : teacher["classIds"])
                for (const auto& mine : ownClasses) own = own || c.get<std::string>() == mine;
            (own ? classTeachers : otherTeachers).push_back(base::stringOrEmpty(teacher, "teacherId"));
        }
        // Oldest first: the other teachers, the discussion, then the parent's own teachers.
        int count = 1;
        for (const auto& teacher : otherTeachers) {
            MessagingService::Message m;
            m.fromUserId = teacher;
            m.classname = "KW:TxtMsg";
            m.content = text("家长您好，本周五下午学校开放日，欢迎参加。");
            service.Deliver(parent, m);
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
            service.Deliver(parent, m);
        }
        for (const auto& teacher : classTeachers) {
            for (int i = 0; i < count; ++i) {
                MessagingService::Message m;
                m.fromUserId = teacher;
                m.classname = "KW:TxtMsg";
                m.content = text(i + 1 == count ? "孩子今天表现很好，按时完成了作业。" : "请查看今天的作业安排。");
                service.Deliver(parent, m);
            }
            count = count % 3 + 1;
        }
    }
}

}  // namespace standin
