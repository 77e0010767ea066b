// Reachability: the stand-in for the phone's network reachability monitor. There is
// no radio here: the state of the network is one process-wide simulated status that
// tests (and the demo's controls) set with setSimulatedStatus(). Each monitor whose
// notifier is started posts kReachabilityChangedNotification, with itself as the
// object, when that status changes.
//
// Made with reachabilityForInternetConnection() and owned by its caller. Any thread
// may call; notifications are posted on the thread that changes the status.
#pragma once

#include <memory>

namespace device {

inline constexpr const char* kReachabilityChangedNotification = "kKWNetworkReachabilityChangedNotification";

enum NetworkStatus : int { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();
    ~Reachability();

    NetworkStatus currentReachabilityStatus() const;
    bool startNotifier();
    void stopNotifier();

    // The simulated network, for every monitor (default: Wi-Fi). Posting happens
    // only when the value changes.
    static void setSimulatedStatus(NetworkStatus status);
    static NetworkStatus simulatedStatus();

private:
    Reachability() = default;
    bool notifying_ = false;
};

}  // namespace device
