/*
 * Keeps one replaceable client and one replaceable kit for the process, both behind a single
 * mutex, and supplies the connect that fails while no real kit is installed.
 */
#include "app/frame/MessagingKit.h"

#include <mutex>

#include "platform/base/DispatchQueue.h"

namespace app {

namespace {

// Function-local statics are built on first use, so the accessors work even during static
// initialisation of other source files.
std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<KWIMClient>& clientSlot() {
    static std::shared_ptr<KWIMClient> client = std::make_shared<KWIMClient>();
    return client;
}

std::shared_ptr<KWIM>& kitSlot() {
    static std::shared_ptr<KWIM> kit = std::make_shared<KWIM>();
    return kit;
}

}  // namespace

std::shared_ptr<KWIMClient> KWIMClient::sharedKWIMClient() {
    std::lock_guard lock(sharedMutex());
    // Returns a copy of the pointer made under the lock; a caller's instance stays alive after
    // setShared replaces it.
    return clientSlot();
}

void KWIMClient::setShared(std::shared_ptr<KWIMClient> client) {
    std::lock_guard lock(sharedMutex());
    clientSlot() = client ? std::move(client) : std::make_shared<KWIMClient>();
}

std::shared_ptr<KWIM> KWIM::sharedKWIM() {
    std::lock_guard lock(sharedMutex());
    return kitSlot();
}

void KWIM::setShared(std::shared_ptr<KWIM> kit) {
    std::lock_guard lock(sharedMutex());
    // The displaced kit may be destroyed here with the lock held; its destructor must not call the
    // shared accessors, as the mutex is not recursive.
    kitSlot() = kit ? std::move(kit) : std::make_shared<KWIM>();
}

// The queued block holds its own copy of the callback, so it outlives this call; an empty callback
// queues nothing.
void KWIM::connectWithToken(const std::string& token,
                            std::function<void(const std::string&)> success,
                            std::function<void(int)> error, std::function<void()> tokenIncorrect) {
    (void)token, (void)success, (void)tokenIncorrect;
    // No kit is installed: the one callback a connect owes is the error.
    if (error) base::DispatchQueue::global()->async([error] { error(kKWErrorNotInitialised); });
}

}  // namespace app
