// DispatchQueue: where work runs. main() runs on the main run loop; global() is a
// small pool of worker threads; serial(label) makes a queue that runs its work one
// item at a time, in order, on its own thread. Delays (asyncAfter) are kept by the
// main run loop's clock, so tests move them with RunLoop::advance.
//
// All methods may be called from any thread. A queue made by serial() lives while
// someone holds it; when the last holder lets go, the queued work still runs, and
// the release waits for it (on the main thread while turning the main loop; from
// inside the queue's own work it does not wait). Once-only initialisation needs no
// queue: use std::call_once.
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
