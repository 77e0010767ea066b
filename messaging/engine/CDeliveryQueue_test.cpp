// The delivery queue: batches in the order they were queued, each record with the
// number still to come, the pauses on the queue's clock, a batch dropped part way
// when it is no longer wanted, and `done` after every batch.
#include "messaging/engine/CDeliveryQueue.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "messaging/engine/testing/CommandTestHarness.h"
#include "platform/base/testing/InstantSleepClock.h"

namespace {

std::vector<CMessageRecord> Records(const std::string& prefix, int count) {
    std::vector<CMessageRecord> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) records[size_t(i)].content.Assign(prefix + std::to_string(i));
    return records;
}

TEST(DeliveryQueue, BatchesGoInOrderWithTheirCountsPausesAndEnds) {
    base::InstantSleepClock clock;
    std::mutex lock;
    std::vector<std::string> lines;
    auto add = [&](std::string line) {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(std::move(line));
    };
    CDeliveryQueue queue(clock, [&](const CMessageRecord& record, int left) {
        add(record.content.ToString() + " " + std::to_string(left));
    });
    const double start = clock.now();

    CDeliveryQueue::Batch paced{Records("a", 3), 10, nullptr, [&] { add("a done"); }};
    int asked = 0;
    CDeliveryQueue::Batch dropped{Records("b", 3), 0, [&] { return ++asked < 2; }, [&] { add("b done"); }};
    CDeliveryQueue::Batch plain{Records("c", 1), 0, nullptr, nullptr};
    queue.Push(std::move(paced));
    queue.Push(std::move(dropped));
    queue.Push(std::move(plain));
    ASSERT_TRUE(WaitUntil([&] { return queue.Idle(); }));

    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(lines, (std::vector<std::string>{"a0 2", "a1 1", "a2 0", "a done", "b0 2", "b done", "c0 0"}));
    EXPECT_NEAR(clock.now() - start, 0.03, 1e-6);  // only the paced batch waited
}

}  // namespace
