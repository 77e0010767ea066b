// StatisticsClient: the stand-in for the usage-statistics service. It keeps what
// the application reports (events with counts, sums and segmentation, locations,
// user details, opened notifications) in memory, in order, for tests to read;
// nothing leaves the process. Events reported before start() are kept too, as a
// real client queues them.
// shared() lives for the process; any thread may call.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Json.h"

namespace device {

struct StatisticsEvent {
    std::string kind;  // "event", "location", "userDetails", "openedNotification"
    std::string key;   // the event key, or the notification id
    int count = 0;
    std::optional<double> sum;
    base::Json detail;  // segmentation, user details or {"latitude","longitude"}
};

class StatisticsClient {
public:
    static StatisticsClient& shared();

    void start(std::string appKey);
    bool isStarted() const;
    std::string appKey() const;

    void recordEvent(std::string key, int count, std::optional<double> sum = std::nullopt,
                     base::Json segmentation = base::Json::object());
    void recordLocation(double latitude, double longitude);
    void recordUserDetails(base::Json details);
    void recordOpenedNotification(std::string id);

    std::vector<StatisticsEvent> events() const;
    void reset();

private:
    void add(StatisticsEvent e);
    mutable std::mutex mutex_;
    std::optional<std::string> appKey_;
    std::vector<StatisticsEvent> events_;
};

}  // namespace device
