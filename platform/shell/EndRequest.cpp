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
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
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
