// StartDetachedThread: runs a body on a new detached thread (the channel thread, the
// transfer threads). Returns whether the thread was started; a body that could not
// be started is not run. Any thread may call it.
//
// Every such thread is counted while its body runs, so the application's end can wait
// for them (WaitForDetachedThreads) before the process takes itself down: none may
// still run engine code while the exit handlers destroy what it reads.
#pragma once

#include <functional>

namespace Kestwin {

bool StartDetachedThread(std::function<void()> body);
// Detached threads whose body has not returned yet.
int DetachedThreadsRunning();
// Waits up to `limitMs` for every detached thread's body to return; true when none is
// left running.
bool WaitForDetachedThreads(int limitMs);

}  // namespace Kestwin
