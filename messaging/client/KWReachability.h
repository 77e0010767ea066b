// KWReachability: the reachability monitor of the internet connection that the
// facade watches. Its status is 0 (not reachable), 1 (Wi-Fi) or another value for a
// cellular network; a change posts "kKWNetworkReachabilityChangedNotification" with
// the monitor as object on the changing thread. This platform has no radio: the
// status starts at Wi-Fi and tests or the shell set it. Any thread.
#pragma once

#include <atomic>
#include <memory>

inline constexpr const char* kKWNetworkReachabilityChangedNotification = "kKWNetworkReachabilityChangedNotification";

class KWReachability : public std::enable_shared_from_this<KWReachability> {
public:
    static std::shared_ptr<KWReachability> reachabilityForInternetConnection();
    int currentReachabilityStatus() const { return status_.load(); }
    // Sets the status and posts the change notification.
    void setStatus(int status);

private:
    std::atomic<int> status_{1};
};
