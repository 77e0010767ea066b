// The image line of a conversation: pictures whose uploads end out of order still go
// out in the order they were handed over, a failed one gives up its turn, lines of
// other conversations do not wait, and turns completed from many threads run one at
// a time, in order.
#include "messaging/client/KWImageSendOrder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(KWImageSendOrderTest, TurnsRunInHandOverOrderWhateverOrderUploadsEnd) {
    KWImageSendOrder order;
    std::vector<int> sent;
    auto p0 = order.take(1, "t1");
    auto p1 = order.take(1, "t1");
    auto p2 = order.take(1, "t1");
    auto other = order.take(3, "t1");  // a group of the same id: another line

    order.complete(p2, [&] { sent.push_back(2); });
    order.complete(other, [&] { sent.push_back(30); });
    EXPECT_EQ(sent, std::vector<int>{30});
    EXPECT_EQ(order.held(), 1u);
    order.complete(p1, {});  // its upload failed: nothing to publish
    EXPECT_EQ(sent, std::vector<int>{30});
    order.complete(p0, [&] { sent.push_back(0); });
    EXPECT_EQ(sent, (std::vector<int>{30, 0, 2}));
    EXPECT_EQ(order.held(), 0u);

    // A line run dry starts again for the next pictures.
    auto p3 = order.take(1, "t1");
    order.complete(p3, [&] { sent.push_back(3); });
    EXPECT_EQ(sent.back(), 3);
}

TEST(KWImageSendOrderTest, TurnsCompletedFromManyThreadsRunOneAtATimeInOrder) {
    KWImageSendOrder order;
    constexpr int kCount = 64;
    std::vector<KWImageSendOrder::Place> places;
    for (int i = 0; i < kCount; ++i) places.push_back(order.take(1, "t1"));
    std::vector<int> sent;
    std::mutex sentLock;  // only to make a wrong overlap visible, not needed by the order
    int running = 0, overlaps = 0;
    std::vector<std::thread> threads;
    // Completed from the back, each from its own thread.
    for (int i = kCount - 1; i >= 0; --i)
        threads.emplace_back([&, i] {
            order.complete(places[i], [&, i] {
                {
                    std::lock_guard lock(sentLock);
                    overlaps += running++ > 0;
                }
                sent.push_back(i);
                std::lock_guard lock(sentLock);
                --running;
            });
        });
    for (auto& t : threads) t.join();
    ASSERT_EQ(sent.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(sent[i], i);
    EXPECT_EQ(overlaps, 0);
}

}  // namespace
