// DispatchQueue: where work runs. main() runs on the main run loop; global() is a
// small pool of worker threads; serial(label) makes a queue that runs its work one
// item at a time, in order, on its own thread. Delays (asyncAfter) are kept by the
// main run loop's clock, so tests move them with RunLoop::advance.
//
// All methods may be called from any thread. A queue made by serial() lives while
// someone holds it; when the last holder lets go, the queued work still runs, and
// the release waits for it (from inside the queue's own work it does not wait). The
// main loop does not turn while it waits: on the main thread only a sync onto the
// main queue that the queue's work is waiting in runs meanwhile. Once-only
// initialisation needs no queue: use std::call_once.
//
// Every worker thread has an owner that ends it: its queue, and at the application's
// end endAll(), which stops the global pool and every serial queue still held (a
// static one, a singleton's), lets their queued work finish and joins their threads.
//
// Manual mode (tests): global and serial queues keep their work in FIFOs until the
// test calls drainAll(), which runs it on the calling thread with the queue's label
// as the current label. The main queue still goes through the run loop; drainAll()
// called on the main thread pumps that too.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace base {

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global();
    static std::shared_ptr<DispatchQueue> serial(std::string label);

    virtual ~DispatchQueue();

    void async(std::function<void()> work);
    void asyncAfter(double seconds, std::function<void()> work);
    // Runs `work` on this queue and waits for it. Returns false, without running it,
    // when called from this queue itself (that would wait for ever).
    bool sync(std::function<void()> work);

    const std::string& label() const { return label_; }
    // The label of the queue running the calling code: "" off any queue; the main
    // thread counts as the main queue ("main").
    static std::string currentLabel();
    // True when the calling code runs on this queue.
    bool isCurrent() const;

    // The application's end: every queue's queued work runs to its end and every
    // worker thread is joined, waiting at most `seconds`. False when a worker was
    // still busy then (its threads are left as they are). A queue given work again
    // afterwards starts anew. Main thread (it runs the workers' main-queue syncs).
    static bool endAll(double seconds);

    static void setManualMode(bool manual);
    static bool manualMode();
    // Manual mode: runs everything queued (including work queued by that work)
    // and returns how many items ran.
    static size_t drainAll();

    enum class Kind { Main, Global, Serial };
    class Impl;

    DispatchQueue(Kind kind, std::string label);

private:
    const Kind kind_;
    const std::string label_;
    std::shared_ptr<Impl> impl_;  // shared with the worker threads
};

}  // namespace base
