// CThread: a thread body in two halves. Start runs Run and then OnExit on a new
// detached thread (nothing ever joins it). Run returns whether the thread still owns
// the object: false means Run handed it on (to another thread that may delete it at
// any moment), and then neither OnExit nor anything else touches it again. Start may
// be called from any thread, once; the object must outlive Run and OnExit unless one
// of them ends its life.
#pragma once

namespace Kestwin {

class CThread {
public:
    virtual ~CThread() = default;
    virtual bool Run() = 0;
    virtual void OnExit() {}

    // True when the thread was started; false leaves Run and OnExit uncalled.
    bool Start();
};

}  // namespace Kestwin
