/*
 * Holds an optional application key and a list of event records behind one mutex. The record calls
 * each fill in a record of their own kind and pass it to add(), which takes the lock, so they must
 * not hold it themselves. Readers get copies, which later records don't change.
 */
#include "platform/device/StatisticsClient.h"

namespace device {

StatisticsClient& StatisticsClient::shared() {
    // Never destroyed: other threads may still call it while the process exits.
    static auto* c = new StatisticsClient();
    return *c;
}

void StatisticsClient::start(std::string appKey) {
    std::lock_guard lock(mutex_);
    appKey_ = std::move(appKey);
}

// Started means a key was set, even an empty one; appKey() returns an empty string in both cases.
bool StatisticsClient::isStarted() const {
    std::lock_guard lock(mutex_);
    return appKey_.has_value();
}

std::string StatisticsClient::appKey() const {
    std::lock_guard lock(mutex_);
    return appKey_.value_or(std::string());
}

void StatisticsClient::add(StatisticsEvent e) {
    // With 10000 records held, the first is erased before the new one goes in, so the size stays
    // at 10000.
    std::lock_guard lock(mutex_);
    // Bounded like any long-running cache: the oldest records go first.
    if (events_.size() >= 10000) events_.erase(events_.begin());
    events_.push_back(std::move(e));
}

void StatisticsClient::recordEvent(std::string key, int count, std::optional<double> sum, base::Json segmentation) {
    add({"event", std::move(key), count, sum, std::move(segmentation)});
}

void StatisticsClient::recordLocation(double latitude, double longitude) {
    add({"location", "", 0, std::nullopt, base::Json{{"latitude", latitude}, {"longitude", longitude}}});
}

void StatisticsClient::recordUserDetails(base::Json details) {
    add({"userDetails", "", 0, std::nullopt, std::move(details)});
}

void StatisticsClient::recordOpenedNotification(std::string id) {
    add({"openedNotification", std::move(id), 1, std::nullopt, base::Json::object()});
}

std::vector<StatisticsEvent> StatisticsClient::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void StatisticsClient::reset() {
    std::lock_guard lock(mutex_);
    appKey_.reset();
    events_.clear();
}

}  // namespace device
