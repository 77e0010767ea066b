#include "platform/shell/EndRequest.h"

#include <signal.h>

#include <atomic>

namespace shell {

namespace {

// -1: asked without a signal. Lock-free, so the handler may write it.
std::atomic<int> gRequest{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void noteEndSignal(int signal) {
    int none = 0;
    gRequest.compare_exchange_strong(none, signal);
}

}  // namespace

void catchEndSignals() {
    struct sigaction action {};
    action.sa_handler = noteEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        // Whoever started the process asked it to outlive the terminal (nohup): it does.
        struct sigaction was {};
        if (signal == SIGHUP && ::sigaction(SIGHUP, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
    // The command that starts the application holds them blocked while it loads: a
    // signal held back meanwhile reaches the handler now.
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    // A write to a peer that has gone is an error of that write, never the process's end
    // (libcurl is told to leave signals alone, and so are the other sockets).
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool endRequested() { return gRequest.load() != 0; }

int endSignal() {
    const int request = gRequest.load();
    return request > 0 ? request : 0;
}

void requestEnd() {
    int none = 0;
    gRequest.compare_exchange_strong(none, -1);
}

void clearEndRequest() { gRequest.store(0); }

}  // namespace shell
