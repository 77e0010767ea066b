/*
 * Passes positions and failures from the caller to the callbacks given to start, until stop clears
 * them; the mutex guards the callbacks and the running flag.
 */
#include "messaging/client/KWLocationSource.h"

void KWScriptedLocationSource::start(Update update, Failure failure) {
    std::lock_guard lock(mutex_);
    update_ = std::move(update);
    failure_ = std::move(failure);
    running_ = true;
}

void KWScriptedLocationSource::stop() {
    std::lock_guard lock(mutex_);
    running_ = false;
    update_ = nullptr;
    failure_ = nullptr;
}

bool KWScriptedLocationSource::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void KWScriptedLocationSource::deliver(const KWLocation& location) {
    Update update;
    {
        // Copied under the lock but called after its release: the mutex is not recursive, so a
        // callback can call stop() without deadlocking.
        std::lock_guard lock(mutex_);
        update = update_;
    }
    if (update) update(location);
}

void KWScriptedLocationSource::fail(const std::string& description) {
    Failure failure;
    {
        std::lock_guard lock(mutex_);
        failure = failure_;
    }
    if (failure) failure(description);
}
