/*
 * Checks the simulated reachability, telephony and statistics services. Their state is shared
 * across the process, so the telephony and statistics tests reset it before and after themselves,
 * while the reachability test sets its own starting status and ends on the same one.
 */
#include <gtest/gtest.h>

#include "platform/base/NotificationCenter.h"
#include "platform/device/Reachability.h"
#include "platform/device/StatisticsClient.h"
#include "platform/device/Telephony.h"

namespace device {
namespace {

TEST(ReachabilityTest, StartedMonitorsPostThemselvesWhenTheSimulatedNetworkChanges) {
    // A known starting status makes the later switch to NotReachable a real change, whatever ran
    // before.
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    auto started = Reachability::reachabilityForInternetConnection();
    auto quiet = Reachability::reachabilityForInternetConnection();
    ASSERT_TRUE(started->startNotifier());
    EXPECT_TRUE(started->startNotifier());  // a second start adds no second post
    std::vector<const void*> senders;
    auto token = base::NotificationCenter::shared().observe(
        kReachabilityChangedNotification, nullptr, [&](const base::Notification& n) {
            // Only the address is kept, to be compared later, so the list does not keep a monitor
            // alive.
            senders.push_back(n.object.get());
            EXPECT_EQ(static_cast<Reachability*>(n.object.get())->currentReachabilityStatus(), NotReachable);
        });

    Reachability::setSimulatedStatus(NotReachable);
    Reachability::setSimulatedStatus(NotReachable);  // no change, no post
    // One entry shows three things at once: the second start did not double the post, the repeated
    // status posted nothing, and the monitor that was not started stayed silent.
    EXPECT_EQ(senders, std::vector<const void*>{started.get()});
    // Reading the status does not depend on the notifier having been started.
    EXPECT_EQ(quiet->currentReachabilityStatus(), NotReachable);

    started->stopNotifier();
    senders.clear();
    // This is a real change from NotReachable, so the empty list can only come from stopNotifier.
    Reachability::setSimulatedStatus(ReachableViaWWAN);
    EXPECT_TRUE(senders.empty());

    // The first monitor is stopped by now, so any post below would have to come from this one.
    auto dropped = Reachability::reachabilityForInternetConnection();
    dropped->startNotifier();
    dropped.reset();  // a monitor that is gone is not posted
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    EXPECT_TRUE(senders.empty());
}

TEST(TelephonyTest, NoSimUntilATestGivesOne) {
    Telephony& t = Telephony::shared();
    t.reset();
    EXPECT_FALSE(t.subscriberCellularProvider());
    EXPECT_FALSE(t.currentRadioAccessTechnology());
    // Only the country code is given, so a carrier exists while its network code stays empty.
    t.setCarrier(Carrier{"460", std::nullopt});
    t.setRadioAccessTechnology("CTRadioAccessTechnologyLTE");
    EXPECT_EQ(t.subscriberCellularProvider()->mobileCountryCode, "460");
    EXPECT_FALSE(t.subscriberCellularProvider()->mobileNetworkCode);
    EXPECT_EQ(t.currentRadioAccessTechnology(), "CTRadioAccessTechnologyLTE");
    t.reset();
}

TEST(StatisticsClientTest, KeepsReportsInOrder) {
    StatisticsClient& s = StatisticsClient::shared();
    s.reset();
    // Recorded before start on purpose: the event must be kept and remain first in the list.
    s.recordEvent("early", 1);
    EXPECT_FALSE(s.isStarted());
    s.start("cubbykinder01");
    s.recordEvent("buy", 2, 9.5, base::Json{{"shop", "a"}});
    s.recordLocation(31.2, 121.5);
    s.recordOpenedNotification("n1");
    auto events = s.events();
    // One event from before the start and three after it; start adds none of its own.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(s.appKey(), "cubbykinder01");
    EXPECT_EQ(events[0].key, "early");
    EXPECT_EQ(events[1].count, 2);
    EXPECT_EQ(events[1].sum, 9.5);
    EXPECT_EQ(events[1].detail["shop"], "a");
    EXPECT_EQ(events[2].detail["longitude"], 121.5);
    EXPECT_EQ(events[3].kind, "openedNotification");
    s.reset();
}

}  // namespace
}  // namespace device
