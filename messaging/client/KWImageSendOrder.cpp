#include "messaging/client/KWImageSendOrder.h"

KWImageSendOrder::Place KWImageSendOrder::take(uint32_t conversationType, const std::string& targetId) {
    std::lock_guard lock(mutex_);
    Place place{std::to_string(conversationType) + "/" + targetId, 0};
    place.number = lines_[place.line].taken++;
    return place;
}

void KWImageSendOrder::complete(const Place& place, std::function<void()> step) {
    std::unique_lock lock(mutex_);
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
        if (turn) turn();
        lock.lock();
    }
    line.running = false;
    if (line.due == line.taken && line.ready.empty()) lines_.erase(place.line);
}

size_t KWImageSendOrder::held() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& [name, line] : lines_) n += line.ready.size();
    return n;
}
