#include "messaging/engine/DetachedThread.h"

#include <system_error>
#include <thread>

namespace Kestwin {

bool StartDetachedThread(std::function<void()> body) {
    if (!body) return false;
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error&) {
        // No thread could be created (resources exhausted).
        return false;
    }
}

}  // namespace Kestwin
