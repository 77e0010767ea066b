#include "platform/base/DispatchQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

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
    int running = 0;                   // workers that have not left
    std::vector<std::thread> threads;  // one for a serial queue, the pool for the global one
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

// What the main thread waits on while workers finish (a queue let go, the end): a
// worker leaving, or a worker asking the main queue for a sync. Never destroyed:
// workers may reach it while the process exits.
struct Waiting {
    std::mutex mutex;
    std::condition_variable cv;
    // Work handed to the main queue by sync() from a worker; the first of the run
    // loop and a waiting main thread to take an item runs it.
    struct MainSync {
        std::function<void()> work;
        std::atomic<bool> taken{false};
        std::promise<void> done;
        DispatchQueue::Impl* mainImpl = nullptr;
        void run() {
            if (taken.exchange(true)) return;
            {
                CurrentScope scope(mainImpl);
                work();
            }
            done.set_value();
        }
    };
    std::deque<std::shared_ptr<MainSync>> mainSyncs;
    // Queues with workers started, and the threads of queues let go from inside their
    // own work, for the end to join.
    std::vector<std::weak_ptr<DispatchQueue::Impl>> live;
    std::vector<std::thread> orphans;
};
Waiting& waiting() {
    static auto* w = new Waiting();
    return *w;
}

void notifyWaiting() {
    auto& w = waiting();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.cv.notify_all();
}

void workerLoop(std::shared_ptr<DispatchQueue::Impl> q) {
    for (;;) {
        std::function<void()> item;
        {
            std::unique_lock<std::mutex> lock(q->mutex);
            q->cv.wait(lock, [&] { return !q->work.empty() || q->stop; });
            if (q->work.empty()) {  // stopping, and nothing is left to run
                --q->running;
                q->cv.notify_all();
                break;
            }
            item = std::move(q->work.front());
            q->work.pop_front();
        }
        CurrentScope scope(q.get());
        item();
    }
    notifyWaiting();
}

bool finished(DispatchQueue::Impl& q) {
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.running == 0;
}

// Waits until done() or the deadline. On the main thread it runs meanwhile the
// main-queue syncs that workers ask for (their work may be waiting in one), and
// nothing else: no timer, delayed call or other posted work.
bool waitServingMainSyncs(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
    auto& w = waiting();
    std::unique_lock<std::mutex> lock(w.mutex);
    const bool onMain = RunLoop::main().isMainThread();
    for (;;) {
        while (onMain && !w.mainSyncs.empty()) {
            auto sync = std::move(w.mainSyncs.front());
            w.mainSyncs.pop_front();
            lock.unlock();
            sync->run();
            lock.lock();
        }
        if (done()) return true;
        if (w.cv.wait_until(lock, deadline) == std::cv_status::timeout) return done();
    }
}

}  // namespace

DispatchQueue::DispatchQueue(Kind kind, std::string label)
    : kind_(kind), label_(std::move(label)), impl_(std::make_shared<Impl>(kind_, label_)) {}

DispatchQueue::~DispatchQueue() {
    if (kind_ != Kind::Serial) return;
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stop = true;
        threads = std::move(impl_->threads);
        impl_->threads.clear();
    }
    impl_->cv.notify_all();
    for (auto& thread : threads) {
        if (!thread.joinable()) continue;
        // Let go from inside the queue's own work: the worker finishes on its own and
        // the end joins it.
        if (thread.get_id() == std::this_thread::get_id()) {
            auto& w = waiting();
            std::lock_guard<std::mutex> lock(w.mutex);
            w.orphans.push_back(std::move(thread));
            continue;
        }
        // On the main thread the queue's work may be waiting in a sync onto the main
        // queue: that sync runs here, and nothing else of the main loop does.
        if (RunLoop::main().isMainThread()) {
            std::shared_ptr<Impl> q = impl_;
            waitServingMainSyncs([q] { return finished(*q); },
                                 std::chrono::steady_clock::now() + std::chrono::hours(24));
        }
        thread.join();
    }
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
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->work.push_back(std::move(work));
        // Workers start with the first work, and again after the end stopped them.
        if (q->running == 0 && q->threads.empty()) {
            q->stop = false;
            const int count = kind_ == Kind::Serial ? 1 : kGlobalThreads;
            q->running = count;
            for (int i = 0; i < count; ++i) q->threads.emplace_back(workerLoop, q);
            started = true;
        }
    }
    if (started) {
        auto& w = waiting();
        std::lock_guard<std::mutex> lock(w.mutex);
        std::erase_if(w.live, [](const std::weak_ptr<Impl>& i) { return i.expired(); });
        w.live.push_back(q);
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
    if (kind_ == Kind::Main) {
        // The main loop runs it, or the main thread while it waits for workers to finish.
        auto item = std::make_shared<Waiting::MainSync>();
        item->work = std::move(work);
        item->mainImpl = impl_.get();
        auto finished = item->done.get_future();
        {
            auto& w = waiting();
            std::lock_guard<std::mutex> lock(w.mutex);
            w.mainSyncs.push_back(item);
            w.cv.notify_all();
        }
        RunLoop::main().post([item] {
            item->run();
            auto& w = waiting();
            std::lock_guard<std::mutex> lock(w.mutex);
            std::erase(w.mainSyncs, item);
        });
        finished.wait();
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

bool DispatchQueue::endAll(double seconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(std::max(0.0, seconds)));
    std::vector<std::shared_ptr<Impl>> queues;
    {
        auto& w = waiting();
        std::lock_guard<std::mutex> lock(w.mutex);
        for (auto& weak : w.live)
            if (auto q = weak.lock()) queues.push_back(std::move(q));
        w.live.clear();
    }
    for (auto& q : queues) {
        {
            std::lock_guard<std::mutex> lock(q->mutex);
            q->stop = true;
        }
        q->cv.notify_all();
    }
    // What is queued runs to its end; then every worker leaves.
    auto allFinished = [&] {
        for (auto& q : queues)
            if (!finished(*q)) return false;
        return true;
    };
    if (!waitServingMainSyncs(allFinished, deadline)) return false;
    for (auto& q : queues) {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(q->mutex);
            threads = std::move(q->threads);
            q->threads.clear();
        }
        for (auto& thread : threads)
            if (thread.joinable()) thread.join();
    }
    std::vector<std::thread> orphans;
    {
        auto& w = waiting();
        std::lock_guard<std::mutex> lock(w.mutex);
        orphans.swap(w.orphans);
    }
    // A queue let go from inside its own work left with that work.
    for (auto& thread : orphans) thread.join();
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
