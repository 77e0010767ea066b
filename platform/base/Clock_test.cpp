#include "platform/base/Clock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace base {
namespace {

// Engine threads and the test thread move the same clock; no advance may be lost.
TEST(ManualClock, AdvancesFromManyThreadsAllCount) {
    ManualClock clock(0.0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) clock.advance(1.0);
        });
    for (auto& t : threads) t.join();
    EXPECT_DOUBLE_EQ(clock.now(), 80000.0);
}

}  // namespace
}  // namespace base
