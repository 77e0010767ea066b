// FullDisk: while one is in effect, this process can write no byte into a file, as on
// a full disk: every write to a file fails (EFBIG; the signal that would end the
// process meanwhile is ignored). room() lifts it early; the end of the object always.
// For tests only: made and ended on one thread, with no other thread of the test
// counting on its file writes meanwhile.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace base {

class FullDisk {
public:
    FullDisk() {
        held_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        if (!held_) return;
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit full = saved_;
        full.rlim_cur = 0;
        held_ = ::setrlimit(RLIMIT_FSIZE, &full) == 0;
    }
    ~FullDisk() { room(); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Whether writes fail now.
    bool full() const { return held_; }
    void room() {
        if (!held_) return;
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, signal_);
        held_ = false;
    }

private:
    struct rlimit saved_ {};
    void (*signal_)(int) = SIG_DFL;
    bool held_ = false;
};

}  // namespace base
