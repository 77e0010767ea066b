// EndablePause: the pauses of a part that may be ended while it pauses (a channel
// between its connects, a connect waiting for the previous channel to go). A pause is
// measured on the clock it is given and ends at once when End is called, from any
// thread; every pause after that returns at once. On a test's clock it sleeps on that
// clock in short steps (an instant-sleep clock passes it at once; a manual clock waits
// for the test to move it), looking between steps whether it was ended.
#pragma once

#include <condition_variable>
#include <mutex>

namespace base {
class Clock;
}

namespace Kestwin {

class EndablePause {
public:
    // Pauses `ms` on `clock`: true when the time passed, false when ended (before or
    // during the pause).
    bool PauseMs(base::Clock& clock, int ms);
    void End();
    bool Ended() const;
    // Pauses keep their time again (an engine begun anew).
    void Reset();

private:
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool isEnded_ = false;
};

}  // namespace Kestwin
