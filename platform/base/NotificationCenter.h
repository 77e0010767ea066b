// NotificationCenter: broadcasts named notifications to observers in this process.
// Delivery is synchronous on the posting thread, in the order observers were
// added. Every method may be called from any thread; handlers may post, add and
// remove observers. Once removeObserver (or a token's destruction) returns, the
// removed handler is not called again and no call of it is still running on
// another thread (a call running on the removing thread itself may finish).
//
//   auto token = base::NotificationCenter::shared().observe("refreshpic", nullptr,
//       [](const base::Notification& n) { ... });   // removed when token goes
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Json.h"

namespace base {

struct Notification {
    std::string name;
    std::shared_ptr<void> object;
    Json userInfo;
};

class NotificationCenter;

// An observation made by observe(); removes itself when destroyed.
class Observation {
public:
    ~Observation();
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
    void remove();

private:
    friend class NotificationCenter;
    Observation(NotificationCenter* center, uint64_t id) : center_(center), id_(id) {}
    NotificationCenter* center_;
    uint64_t id_;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = std::shared_ptr<Observation>;

    static NotificationCenter& shared();
    NotificationCenter();
    ~NotificationCenter();

    // `name` "" observes every name; `sender` null observes every sender (matched
    // against the posted object's address).
    [[nodiscard]] Token observe(std::string name, const void* sender, Handler handler);
    void addObserver(const void* observer, std::string name, const void* sender, Handler handler);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);

    void post(const std::string& name, std::shared_ptr<void> object = {}, Json userInfo = {});
    void post(const Notification& notification);

    // Number of registered observations (tests).
    size_t observerCount() const;

private:
    friend class Observation;
    struct Entry;
    void removeIf(const std::function<bool(const Entry&)>& match);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    uint64_t nextId_ = 1;
};

}  // namespace base
