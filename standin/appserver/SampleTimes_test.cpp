#include "standin/appserver/SampleTimes.h"

#include <gtest/gtest.h>

#include "platform/base/Clock.h"

namespace standin {
namespace {

TEST(SampleTimesTest, RelativeTimesAreSignedAmountsWithUnits) {
    const struct {
        const char* text;
        std::optional<int64_t> seconds;
    } cases[] = {
        {"-3d-2h", -(3 * 86400 + 2 * 3600)},
        {"+7d", 7 * 86400},
        {"-40m", -40 * 60},
        {"-4y-270d", -(4 * 365 + 270) * int64_t{86400}},
        {"+2d-30m", 2 * 86400 - 30 * 60},
        // Absolute times, "no time" and anything else are no relative times.
        {"1765000000", std::nullopt},
        {"0", std::nullopt},
        {"", std::nullopt},
        {"3d", std::nullopt},
        {"-d", std::nullopt},
        {"-3", std::nullopt},
        {"-3w", std::nullopt},
        {"-3d+", std::nullopt},
        {"-3d 2h", std::nullopt},
        {"-9999999d", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SampleTimes::offsetOf(c.text), c.seconds) << c.text;
}

// Times are measured from the hour of the first use and stay put while the clock runs.
TEST(SampleTimesTest, TheRunsHourIsFixedAtTheFirstUse) {
    constexpr int64_t kHour = 1'936'998'000;  // 2031-05-20 03:00 UTC
    auto clock = std::make_shared<base::ManualClock>(kHour + 1234.5);
    base::setClock(clock);
    SampleTimes times;
    EXPECT_EQ(times.resolved("-1d"), std::to_string(kHour - 86400));
    clock->advance(7200);
    EXPECT_EQ(times.at("+1h"), kHour + 3600);
    EXPECT_EQ(times.resolved("1765000000"), "1765000000");
    EXPECT_EQ(times.formatted("0", "yyyy"), "0");
    base::setClock(nullptr);
}

}  // namespace
}  // namespace standin
