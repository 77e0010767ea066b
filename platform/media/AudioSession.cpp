/*
 * Keeps the process's audio category, active flag, speaker override and microphone permission
 * behind one mutex. Category and override changes share a helper that compares the route before
 * and after, and posts a notification only when it moved. A permission request is answered on the
 * spot when it can be decided, and otherwise waits until the prompt is answered. Permission
 * callbacks and notifications run with the mutex released, so they may call back into the session.
 */
#include "platform/media/AudioSession.h"

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"

namespace media {

AudioSession& AudioSession::shared() {
    // Never destroyed: other threads may still call it while the process exits.
    static auto* session = new AudioSession();
    return *session;
}

base::Status AudioSession::setCategory(AudioCategory category) {
    return changeRouting([&] { category_ = category; });
}

AudioCategory AudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

// While the session is unavailable, deactivating fails as well as activating, and the flag keeps
// its value.
base::Status AudioSession::setActive(bool active, bool /*notifyOthers: no other application here*/) {
    std::lock_guard lock(mutex_);
    if (unavailable_) return base::fail("audio session unavailable");
    active_ = active;
    return {};
}

bool AudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

base::Status AudioSession::overrideOutputToSpeaker(bool speaker) {
    return changeRouting([&] { speakerOverride_ = speaker; });
}

AudioRoute AudioSession::currentRoute() const {
    std::lock_guard lock(mutex_);
    return routeLocked();
}

// The caller must hold mutex_. The override counts only for PlayAndRecord; under other categories
// it stays stored and takes effect again when that category returns.
AudioRoute AudioSession::routeLocked() const {
    switch (category_) {
        case AudioCategory::Record:
            return AudioRoute::NoOutput;
        case AudioCategory::PlayAndRecord:
            return speakerOverride_ ? AudioRoute::Speaker : AudioRoute::Receiver;
        default:
            return AudioRoute::Speaker;
    }
}

// The change runs with the mutex held, so it may only assign fields: calling a public method from
// it would lock the mutex twice.
base::Status AudioSession::changeRouting(const std::function<void()>& change) {
    std::unique_lock lock(mutex_);
    if (unavailable_) return base::fail("audio session unavailable");
    // Routes are compared, not categories: Ambient to Playback stays on the speaker and posts
    // nothing.
    const AudioRoute before = routeLocked();
    change();
    const bool changed = routeLocked() != before;
    lock.unlock();
    // Posted outside the lock: observers read the session back.
    if (changed) base::NotificationCenter::shared().post(kAudioSessionRouteChangeNotification);
    return {};
}

RecordPermission AudioSession::recordPermission() const {
    std::lock_guard lock(mutex_);
    return permission_;
}

// If a question is already open, a new request joins the queue even when an answer has since been
// set, so all who wait hear the same reply.
void AudioSession::requestRecordPermission(std::function<void(bool granted)> callback) {
    std::unique_lock lock(mutex_);
    // No question to show: the run's answer decides now, so a first press records.
    if (permission_ == RecordPermission::Undetermined && promptAnswer_ && !promptShowing_)
        permission_ = *promptAnswer_ ? RecordPermission::Granted : RecordPermission::Denied;
    if (permission_ != RecordPermission::Undetermined) {
        const bool granted = permission_ == RecordPermission::Granted;
        lock.unlock();
        if (callback) callback(granted);
        return;
    }
    waiting_.push_back(std::move(callback));
    promptShowing_ = true;
}

void AudioSession::setRecordPermission(RecordPermission permission) {
    std::lock_guard lock(mutex_);
    permission_ = permission;
}

void AudioSession::setPromptAnswer(std::optional<bool> granted) {
    std::lock_guard lock(mutex_);
    promptAnswer_ = granted;
}

void AudioSession::answerPrompt(bool granted) {
    std::vector<std::function<void(bool)>> told;
    {
        std::lock_guard lock(mutex_);
        // Without an open question an answer has no effect, so it cannot overturn a permission
        // already decided.
        if (!promptShowing_) return;
        promptShowing_ = false;
        permission_ = granted ? RecordPermission::Granted : RecordPermission::Denied;
        // Swapping empties the queue under the lock, so each waiting callback is told once.
        told.swap(waiting_);
    }
    base::RunLoop::main().post([told = std::move(told), granted] {
        for (const auto& callback : told)
            if (callback) callback(granted);
    });
}

bool AudioSession::promptShowing() const {
    std::lock_guard lock(mutex_);
    return promptShowing_;
}

void AudioSession::setUnavailable(bool unavailable) {
    std::lock_guard lock(mutex_);
    unavailable_ = unavailable;
}

// Waiting callbacks are dropped without being called, and no route change is posted even if the
// route moves.
void AudioSession::reset() {
    std::lock_guard lock(mutex_);
    category_ = AudioCategory::SoloAmbient;
    active_ = speakerOverride_ = unavailable_ = promptShowing_ = false;
    permission_ = RecordPermission::Undetermined;
    promptAnswer_ = true;
    waiting_.clear();
}

}  // namespace media
