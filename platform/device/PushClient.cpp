/*
 * Runs a push client whose delegate callbacks all happen on one thread of its own, fed from a
 * queue. post() adds work and starts the thread when there is none, run() takes the work in order,
 * flush() waits until it is done and end() dismisses the thread. mutex_ guards the shared state
 * but is released while work runs, so callbacks can call back into the client. Each thread carries
 * the generation it was started with, and end() raises the number to tell that thread to leave.
 */
#include "platform/device/PushClient.h"

#include <random>

#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace device {

namespace {

std::string randomHex(size_t bytes) {
    static const char* digits = "0123456789abcdef";
    std::random_device random;
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        // One byte gives two digits, high half first, so 0x3f becomes "3f" and the result is twice
        // as long as the byte count.
        const unsigned v = random() & 0xff;
        out.push_back(digits[v >> 4]);
        out.push_back(digits[v & 0xf]);
    }
    return out;
}

}  // namespace

PushClient& PushClient::shared() {
    static PushClient* client = new PushClient();
    return *client;
}

PushClient::PushClient() = default;

PushClient::~PushClient() { end(); }

bool PushClient::end(double withinSeconds) {
    std::thread thread;
    std::future<void> ended;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        running_ = false;
        ++generation_;
        // Moving the thread out leaves thread_ empty, so a later post() can start a new one while
        // this call waits without the lock. Work still queued is dropped.
        thread = std::move(thread_);
        ended = std::move(threadEnded_);
        work_.clear();
    }
    wake_.notify_all();
    // Callers blocked in flush() must wake too, as the work they waited for has been discarded.
    idle_.notify_all();
    if (!thread.joinable() || thread.get_id() == std::this_thread::get_id()) return true;
    // std::thread has no join with a time limit, so the wait goes through the future that the
    // thread fulfils as its last step. A negative limit means waiting as long as it takes.
    if (withinSeconds >= 0 && ended.valid() &&
        ended.wait_for(std::chrono::duration<double>(withinSeconds)) != std::future_status::ready) {
        LOG_ERROR("push client: its thread did not end within " << withinSeconds << " s; it is left behind");
        thread.detach();
        return false;
    }
    thread.join();
    return true;
}

void PushClient::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        // The thread starts with the first work, and again after an end.
        if (!thread_.joinable()) {
            quit_ = false;
            std::promise<void> ended;
            threadEnded_ = ended.get_future();
            // The generation is copied while the lock is held, so it matches the number current at
            // the start.
            thread_ = std::thread([this, generation = generation_, ended = std::move(ended)]() mutable {
                run(generation);
                ended.set_value();
            });
        }
    }
    wake_.notify_all();
}

std::thread::id PushClient::threadId() const {
    std::lock_guard lock(mutex_);
    return thread_.get_id();
}

void PushClient::run(uint64_t generation) {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return generation != generation_ || !work_.empty(); });
        // Checked before taking work, so a dismissed thread leaves the queue to its successor.
        if (generation != generation_) return;
        auto work = std::move(work_.front());
        work_.pop_front();
        // Tells flush() that the queue may be empty while its last piece is still running.
        running_ = true;
        lock.unlock();
        work();
        lock.lock();
        if (generation != generation_) return;  // left by an end: the client may have a new thread
        running_ = false;
        if (work_.empty()) idle_.notify_all();
    }
}

void PushClient::flush() {
    // Work that flushes from the client's own thread would wait for itself to finish.
    if (std::this_thread::get_id() == threadId()) return;
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return quit_ || (work_.empty() && !running_); });
}

std::string PushClient::clientId() {
    // Called on the client's thread only.
    std::lock_guard lock(mutex_);
    // The id is looked up in memory, then in the preferences file, and otherwise made from 16
    // random bytes as 32 digits. An empty file counts as none. A failed write is ignored, and the
    // id then lasts as long as this object.
    if (clientId_) return *clientId_;
    const auto file = base::AppHome::preferences() / "push-client-id";
    auto kept = base::readFile(file);
    if (kept && !kept->empty()) {
        clientId_ = *kept;
    } else {
        clientId_ = randomHex(16);
        (void)base::writeFileAtomic(file, *clientId_, 0600);
    }
    return *clientId_;
}

bool PushClient::start(const std::string& appId, const std::string& appKey, const std::string& appSecret,
                       std::weak_ptr<PushClientDelegate> delegate) {
    const bool valid = !appId.empty() && !appKey.empty() && !appSecret.empty();
    {
        std::lock_guard lock(mutex_);
        // Stored even when the arguments are rejected, since failWith() reports the error through
        // it. A rejected call also ends an earlier start.
        delegate_ = std::move(delegate);
        started_ = valid;
        if (valid) appId_ = appId;
    }
    if (!valid) {
        failWith("push client: application id, key and secret are required");
        return false;
    }
    LOG_INFO("push client started");
    // Called without the lock, because post() takes it.
    resume();
    return true;
}

void PushClient::stop() {
    std::lock_guard lock(mutex_);
    started_ = false;
}

void PushClient::setBackgroundRunning(bool on) {
    std::lock_guard lock(mutex_);
    background_ = on;
}

void PushClient::setLocationReporting(bool on, bool userVerify) {
    (void)userVerify;
    std::lock_guard lock(mutex_);
    location_ = on;
}

void PushClient::registerDeviceToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    deviceToken_ = token;
}

void PushClient::resume() {
    // started_ is checked when the work runs, so a stop() in between suppresses the callback. The
    // strong pointer keeps the delegate alive during the call, and the lock is released first
    // because clientId() takes it again.
    post([this] {
        std::shared_ptr<PushClientDelegate> delegate;
        {
            std::lock_guard lock(mutex_);
            if (!started_) return;
            delegate = delegate_.lock();
        }
        const std::string id = clientId();
        if (delegate) delegate->onClientId(id);
    });
}

std::optional<std::string> PushClient::retrievePayload(const std::string& payloadId) const {
    std::lock_guard lock(mutex_);
    if (auto it = payloads_.find(payloadId); it != payloads_.end()) return it->second;
    return std::nullopt;
}

bool PushClient::sendFeedback(int action, const std::string& taskId, const std::string& messageId) {
    std::lock_guard lock(mutex_);
    if (!started_) return false;
    feedback_.push_back({action, taskId, messageId});
    return true;
}

void PushClient::receivePayload(const PushPayload& payload, std::string bytes) {
    {
        std::lock_guard lock(mutex_);
        // Stored before the delegate is told, so onPayload() can already retrieve the bytes. This
        // happens even when the client is not started; a repeated id replaces the earlier bytes.
        payloads_[payload.payloadId] = std::move(bytes);
    }
    post([this, payload] {
        std::shared_ptr<PushClientDelegate> delegate;
        {
            std::lock_guard lock(mutex_);
            if (!started_) return;
            delegate = delegate_.lock();
        }
        if (delegate) delegate->onPayload(payload);
    });
}

void PushClient::failWith(const std::string& description) {
    // Unlike the other callbacks this one does not look at started_, which is false after a
    // rejected start.
    post([this, description] {
        std::shared_ptr<PushClientDelegate> delegate;
        {
            std::lock_guard lock(mutex_);
            delegate = delegate_.lock();
        }
        if (delegate) delegate->onError(description);
    });
}

void PushClient::setClientIdForTesting(std::string clientId) {
    std::lock_guard lock(mutex_);
    // With a value in place, clientId() returns it and does not touch the file.
    clientId_ = std::move(clientId);
}

bool PushClient::isStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

bool PushClient::backgroundRunning() const {
    std::lock_guard lock(mutex_);
    return background_;
}

bool PushClient::locationReporting() const {
    std::lock_guard lock(mutex_);
    return location_;
}

std::string PushClient::deviceToken() const {
    std::lock_guard lock(mutex_);
    return deviceToken_;
}

std::vector<PushFeedback> PushClient::feedback() const {
    std::lock_guard lock(mutex_);
    return feedback_;
}

}  // namespace device
