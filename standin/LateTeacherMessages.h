// LateTeacherMessages: a teacher's message that reaches a parent a while after her
// client asked for its chat token (4 s unless the stand-in is told otherwise), so
// that a demonstration (the main-road tour) sees a message arrive while the
// conversation list is open; once per parent, however often she signs in again. The
// teacher is one of her own, the one whose seeded conversation is oldest, so that the
// row moves up. Owned by cubby-standin's main; schedule() may be called from the
// application server's threads; stop() ends the waits and joins them.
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
#include "standin/SeededConversations.h"
#include "standin/appserver/AppServer.h"
#include "standin/messaging/MessagingService.h"

namespace standin {

class LateTeacherMessages {
public:
    static constexpr const char* kText = "刚才户外活动时孩子有点咳嗽，请留意。";
    static constexpr std::chrono::milliseconds kDefaultDelay{4000};

    LateTeacherMessages(AppServer& app, MessagingService& service, std::chrono::milliseconds delay = kDefaultDelay)
        : service_(service), delay_(delay) {
        // SeedConversations seeds her teachers' conversations in this order, oldest first.
        for (const auto& account : app.data().collection("accounts")) {
            const auto teachers = TeachersOfAccount(app, account);
            if (!teachers.empty()) teacherOf_[base::stringOrEmpty(account, "userId")] = teachers.front();
        }
    }
    // The teacher who writes to the parent late, "" for none.
    std::string teacherOf(const std::string& parent) const {
        auto it = teacherOf_.find(parent);
        return it == teacherOf_.end() ? std::string() : it->second;
    }
    ~LateTeacherMessages() { stop(); }

    void schedule(const std::string& parent) {
        auto it = teacherOf_.find(parent);
        if (it == teacherOf_.end()) return;
        std::lock_guard<std::mutex> guard(lock_);
        if (stopped_ || !scheduled_.insert(parent).second) return;
        threads_.emplace_back([this, parent, teacher = it->second] {
            std::unique_lock<std::mutex> wait(lock_);
            if (stopped_ || wake_.wait_for(wait, delay_, [this] { return stopped_; })) return;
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
    const std::chrono::milliseconds delay_;
    std::map<std::string, std::string> teacherOf_;
    std::set<std::string> scheduled_;  // parents whose message is on its way or sent
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace standin
