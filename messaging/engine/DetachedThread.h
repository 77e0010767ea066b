// StartDetachedThread: runs a body on a new detached thread (the channel thread, the
// transfer threads). Returns whether the thread was started; a body that could not
// be started is not run. Any thread may call it.
#pragma once

#include <functional>

namespace Kestwin {

bool StartDetachedThread(std::function<void()> body);

}  // namespace Kestwin
