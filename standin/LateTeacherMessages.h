// LateTeacherMessages: a teacher's message that reaches a parent a few seconds after
// her client asked for its chat token, so that a demonstration (the main-road tour)
// sees a message arrive while the conversation list is open; once per parent, however
// often she signs in again. Owned by cubby-standin's main; schedule() may be
// called from the application server's threads; stop() ends the waits and joins them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Json.h"
#include "standin/appserver/AppServer.h"
#include "standin/messaging/MessagingService.h"

namespace standin {

class LateTeacherMessages {
public:
    static constexpr const char* kText = "刚才户外活动时孩子有点咳嗽，请留意。";
    static constexpr std::chrono::seconds kDelay{4};

    LateTeacherMessages(AppServer& app, MessagingService& service) : service_(service) {
        // The teacher whose conversation SeedConversations made oldest (the first teacher
        // outside the parent's classes, else her first own teacher), so that the row moves up.
        for (const auto& account : app.data().collection("accounts")) {
            std::string outside, own;
            for (const auto& teacher : app.data().collection("teachers")) {
                bool shared = false;
                for (const auto& c : teacher["classIds"])
                    for (const auto& mine : account["classIds"]) shared = shared || c == mine;
                std::string& slot = shared ? own : outside;
                if (slot.empty()) slot = base::stringOrEmpty(teacher, "teacherId");
            }
            const std::string& teacher = outside.empty() ? own : outside;
            if (!teacher.empty()) teacherOf_[base::stringOrEmpty(account, "userId")] = teacher;
        }
    }
    ~LateTeacherMessages() { stop(); }

    void schedule(const std::string& parent) {
        auto it = teacherOf_.find(parent);
        if (it == teacherOf_.end()) return;
        std::lock_guard<std::mutex> guard(lock_);
        if (stopped_ || !scheduled_.insert(parent).second) return;
        threads_.emplace_back([this, parent, teacher = it->second] {
            std::unique_lock<std::mutex> wait(lock_);
            if (stopped_ || wake_.wait_for(wait, kDelay, [this] { return stopped_; })) return;
            wait.unlock();
            MessagingService::Message m;
            m.fromUserId = teacher;
            m.classname = "KW:TxtMsg";
            base::Json body = base::Json::object();
            body["content"] = kText;
            m.content = body.dump();
            service_.Deliver(parent, m);
        });
    }

    void stop() {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopped_ = true;
            threads.swap(threads_);
        }
        wake_.notify_all();
        for (auto& t : threads) t.join();
    }

private:
    MessagingService& service_;
    std::map<std::string, std::string> teacherOf_;
    std::set<std::string> scheduled_;  // parents whose message is on its way or sent
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace standin
