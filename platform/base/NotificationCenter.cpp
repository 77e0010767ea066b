/*
 * Keeps a list of registrations and calls the matching handlers on the posting thread. post()
 * copies the matching entries under the center's mutex, then calls each handler with no lock held,
 * so handlers may use the center themselves. removeIf(), which all removals go through, takes
 * entries off the list, marks them removed and waits for calls on other threads. The center's
 * mutex and an entry's mutex are never held together, so they can't deadlock against each other.
 */
#include "platform/base/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

namespace base {

// One registration. `calls` counts handler calls in flight per thread so removal
// can wait for the ones running on other threads.
struct NotificationCenter::Entry {
    uint64_t id = 0;
    const void* observer = nullptr;
    std::string name;
    const void* sender = nullptr;
    Handler handler;

    std::mutex mutex;
    std::condition_variable idle;
    bool removed = false;
    // A thread is listed once per call, so twice when a handler posts its way back into itself.
    std::vector<std::thread::id> running;  // threads inside the handler now
};

NotificationCenter& NotificationCenter::shared() {
    static NotificationCenter* center = new NotificationCenter();  // lives until exit
    return *center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

Observation::~Observation() { remove(); }

void Observation::remove() {
    // A null center means already removed, so the destructor does nothing after an explicit
    // remove(). The pointer is not owned: the center must outlive its tokens.
    if (!center_) return;
    uint64_t id = id_;
    center_->removeIf([id](const NotificationCenter::Entry& e) { return e.id == id; });
    center_ = nullptr;
}

NotificationCenter::Token NotificationCenter::observe(std::string name, const void* sender, Handler handler) {
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->sender = sender;
    entry->handler = std::move(handler);
    std::lock_guard<std::mutex> lock(mutex_);
    // The id is given under the same lock as the insertion, so ids rise in list order.
    entry->id = nextId_++;
    entries_.push_back(entry);
    return Token(new Observation(this, entry->id));
}

void NotificationCenter::addObserver(const void* observer, std::string name, const void* sender, Handler handler) {
    auto entry = std::make_shared<Entry>();
    entry->observer = observer;
    entry->name = std::move(name);
    entry->sender = sender;
    entry->handler = std::move(handler);
    std::lock_guard<std::mutex> lock(mutex_);
    entry->id = nextId_++;
    entries_.push_back(std::move(entry));
}

void NotificationCenter::removeObserver(const void* observer) {
    // Entries made by observe() have a null observer, so without this check a null argument would
    // remove all of them.
    if (!observer) return;
    removeIf([observer](const Entry& e) { return e.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    if (!observer) return;
    removeIf([observer, &name](const Entry& e) { return e.observer == observer && e.name == name; });
}

void NotificationCenter::removeIf(const std::function<bool(const Entry&)>& match) {
    std::vector<std::shared_ptr<Entry>> removed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The stable form keeps the remaining observers in the order they were added, which is
        // their order of delivery.
        auto keep = std::stable_partition(entries_.begin(), entries_.end(),
                                          [&](const std::shared_ptr<Entry>& e) { return !match(*e); });
        removed.assign(std::make_move_iterator(keep), std::make_move_iterator(entries_.end()));
        entries_.erase(keep, entries_.end());
    }
    const auto self = std::this_thread::get_id();
    for (auto& e : removed) {
        std::unique_lock<std::mutex> lock(e->mutex);
        e->removed = true;
        // Wait for calls on other threads; a call on this thread is our caller.
        e->idle.wait(lock, [&] {
            return std::all_of(e->running.begin(), e->running.end(), [&](std::thread::id t) { return t == self; });
        });
    }
    // Handlers (and what they hold) are destroyed here, outside every lock, unless
    // a post still holds the entry; it lets go when its call returns.
}

void NotificationCenter::post(const std::string& name, std::shared_ptr<void> object, Json userInfo) {
    post(Notification{name, std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& n) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& e : entries_) {
            if (!e->name.empty() && e->name != n.name) continue;
            if (e->sender && e->sender != n.object.get()) continue;
            targets.push_back(e);
        }
    }
    const auto self = std::this_thread::get_id();
    for (const auto& e : targets) {
        {
            std::lock_guard<std::mutex> lock(e->mutex);
            // The check and the entry in `running` share one lock, so a removal either is seen
            // here or sees this call and waits for it.
            if (e->removed) continue;
            e->running.push_back(self);
        }
        e->handler(n);
        {
            std::lock_guard<std::mutex> lock(e->mutex);
            // Erases one occurrence only, so outer calls on this thread stay counted.
            e->running.erase(std::find(e->running.begin(), e->running.end(), self));
        }
        e->idle.notify_all();
    }
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

}  // namespace base
