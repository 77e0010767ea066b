#include "platform/base/DispatchQueue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "platform/base/RunLoop.h"

namespace base {

namespace {
constexpr int kGlobalThreads = 4;
std::atomic<bool> gManualDispatch{false};
}  // namespace

// The state a queue shares with its worker threads. Workers hold it too, so a
// serial queue let go from inside its own work can still finish that work.
class DispatchQueue::Impl {
public:
    Impl(Kind kind, std::string label) : kind(kind), label(std::move(label)) {}

    const Kind kind;
    const std::string label;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> work;
    bool stop = false;
    bool started = false;
    bool finished = false;  // serial: the worker has run everything and left
    std::thread thread;     // serial queues only
};

namespace {
thread_local DispatchQueue::Impl* tCurrent = nullptr;

struct CurrentScope {
    explicit CurrentScope(DispatchQueue::Impl* q) : saved(tCurrent) { tCurrent = q; }
    ~CurrentScope() { tCurrent = saved; }
    DispatchQueue::Impl* saved;
};

// Manual mode: the queued work of every global and serial queue, in queue order.
struct ManualItem {
    std::shared_ptr<DispatchQueue::Impl> queue;
    std::function<void()> work;
};
std::mutex gManualMutex;
std::deque<ManualItem> gManualItems;

void workerLoop(std::shared_ptr<DispatchQueue::Impl> q) {
    for (;;) {
        std::function<void()> item;
        {
            std::unique_lock<std::mutex> lock(q->mutex);
            q->cv.wait(lock, [&] { return !q->work.empty() || q->stop; });
            if (q->work.empty()) {  // stopping, and nothing is left to run
                q->finished = true;
                q->cv.notify_all();
                return;
            }
            item = std::move(q->work.front());
            q->work.pop_front();
        }
        CurrentScope scope(q.get());
        item();
    }
}

}  // namespace

DispatchQueue::DispatchQueue(Kind kind, std::string label)
    : kind_(kind), label_(std::move(label)), impl_(std::make_shared<Impl>(kind_, label_)) {}

DispatchQueue::~DispatchQueue() {
    if (kind_ != Kind::Serial) return;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stop = true;
        thread = std::move(impl_->thread);
    }
    impl_->cv.notify_all();
    if (!thread.joinable()) return;
    // Let go from inside the queue's own work: the worker finishes on its own.
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
        return;
    }
    // On the main thread, keep the main loop turning while the queue finishes:
    // its work may be waiting in a sync onto the main queue.
    if (RunLoop::main().isMainThread()) {
        std::shared_ptr<Impl> q = impl_;
        RunLoop::main().runUntil(
            [q] {
                std::lock_guard<std::mutex> lock(q->mutex);
                return q->finished;
            },
            1e9);
    }
    thread.join();
}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    // Never destroyed: other threads may reach the main queue during exit.
    static auto* q = new std::shared_ptr<DispatchQueue>(std::make_shared<DispatchQueue>(Kind::Main, "main"));
    return *q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global() {
    static auto* q = new std::shared_ptr<DispatchQueue>(std::make_shared<DispatchQueue>(Kind::Global, "global"));
    return *q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label) {
    return std::make_shared<DispatchQueue>(Kind::Serial, std::move(label));
}

bool DispatchQueue::isCurrent() const {
    if (kind_ == Kind::Main) {
        if (tCurrent) return tCurrent == impl_.get();
        return RunLoop::main().isMainThread();
    }
    return tCurrent == impl_.get();
}

std::string DispatchQueue::currentLabel() {
    if (tCurrent) return tCurrent->label;
    if (RunLoop::main().isMainThread()) return "main";
    return "";
}

void DispatchQueue::setManualMode(bool manual) { gManualDispatch.store(manual); }
bool DispatchQueue::manualMode() { return gManualDispatch.load(); }

void DispatchQueue::async(std::function<void()> work) {
    if (kind_ == Kind::Main) {
        Impl* impl = impl_.get();
        RunLoop::main().post([impl, work = std::move(work)] {
            CurrentScope scope(impl);
            work();
        });
        return;
    }
    if (gManualDispatch.load()) {
        std::lock_guard<std::mutex> lock(gManualMutex);
        gManualItems.push_back({impl_, std::move(work)});
        return;
    }
    std::shared_ptr<Impl> q = impl_;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->work.push_back(std::move(work));
        if (!q->started) {
            q->started = true;
            if (kind_ == Kind::Serial) {
                q->thread = std::thread(workerLoop, q);
            } else {
                for (int i = 0; i < kGlobalThreads; ++i) std::thread(workerLoop, q).detach();
            }
        }
    }
    q->cv.notify_one();
}

void DispatchQueue::asyncAfter(double seconds, std::function<void()> work) {
    // Like any queued work, a delayed item keeps its queue alive until it runs.
    auto self = shared_from_this();
    RunLoop::main().postAfter(seconds, [self, work = std::move(work)]() mutable { self->async(std::move(work)); });
}

bool DispatchQueue::sync(std::function<void()> work) {
    if (isCurrent()) return false;
    // Manual mode, or main-queue work asked for from the main thread while a test
    // drains another queue there: run it here and now.
    bool onMainThread = RunLoop::main().isMainThread();
    if ((kind_ != Kind::Main && gManualDispatch.load()) || (kind_ == Kind::Main && onMainThread)) {
        CurrentScope scope(impl_.get());
        work();
        return true;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    async([&] {
        work();
        done.set_value();
    });
    finished.wait();
    return true;
}

size_t DispatchQueue::drainAll() {
    size_t count = 0;
    for (;;) {
        size_t before = count;
        for (;;) {
            ManualItem item;
            {
                std::lock_guard<std::mutex> lock(gManualMutex);
                if (gManualItems.empty()) break;
                item = std::move(gManualItems.front());
                gManualItems.pop_front();
            }
            CurrentScope scope(item.queue.get());
            item.work();
            ++count;
        }
        if (RunLoop::main().isMainThread()) count += RunLoop::main().runUntilIdle();
        if (count == before) return count;
    }
}

}  // namespace base
