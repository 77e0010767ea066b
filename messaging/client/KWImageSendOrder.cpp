#include "messaging/client/KWImageSendOrder.h"

#include <vector>

KWImageSendOrder::Place KWImageSendOrder::take(const std::string& owner, uint32_t conversationType,
                                               const std::string& targetId) {
    std::lock_guard lock(mutex_);
    Place place{std::to_string(session_) + "/" + owner + "/" + std::to_string(conversationType) + "/" + targetId, 0,
                session_};
    place.number = lines_[place.line].taken++;
    return place;
}

bool KWImageSendOrder::ended(const Place& place) const {
    std::lock_guard lock(mutex_);
    return place.session != session_;
}

void KWImageSendOrder::complete(const Place& place, Step step) {
    std::unique_lock lock(mutex_);
    if (place.session != session_) {
        // Its session has ended: its line is gone and it publishes nothing.
        lock.unlock();
        if (step) step(false);
        return;
    }
    auto found = lines_.find(place.line);
    if (found == lines_.end()) return;
    Line& line = found->second;
    line.ready.emplace(place.number, std::move(step));
    // Another thread is already running this line's turns: it takes this one too.
    if (line.running) return;
    line.running = true;
    for (auto next = line.ready.find(line.due); next != line.ready.end(); next = line.ready.find(line.due)) {
        auto turn = std::move(next->second);
        line.ready.erase(next);
        ++line.due;
        // Run unlocked: a step may take a new place (and others may complete theirs).
        lock.unlock();
        if (turn) turn(!ended(place));
        lock.lock();
        // The session ended while the step ran: endSession left this line to us.
        if (place.session != session_) break;
    }
    if (place.session != session_) {
        std::vector<Step> dropped;
        for (auto& [number, waiting] : line.ready) dropped.push_back(std::move(waiting));
        lines_.erase(place.line);
        lock.unlock();
        for (auto& waiting : dropped)
            if (waiting) waiting(false);
        return;
    }
    line.running = false;
    if (line.due == line.taken && line.ready.empty()) lines_.erase(place.line);
}

void KWImageSendOrder::endSession() {
    std::vector<Step> dropped;
    {
        std::lock_guard lock(mutex_);
        ++session_;
        // A line whose turns run on another thread now is left to that thread.
        for (auto it = lines_.begin(); it != lines_.end();) {
            if (it->second.running) {
                ++it;
                continue;
            }
            for (auto& [number, waiting] : it->second.ready) dropped.push_back(std::move(waiting));
            it = lines_.erase(it);
        }
    }
    for (auto& waiting : dropped)
        if (waiting) waiting(false);
}

size_t KWImageSendOrder::held() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& [name, line] : lines_) n += line.ready.size();
    return n;
}
