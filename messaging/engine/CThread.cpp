#include "messaging/engine/CThread.h"

#include "messaging/engine/DetachedThread.h"

namespace Kestwin {

bool CThread::Start() {
    // Once the thread runs, this object may be gone at any moment: nothing here reads
    // it after the thread has been started.
    return StartDetachedThread([this] {
        if (Run()) OnExit();
    });
}

}  // namespace Kestwin
