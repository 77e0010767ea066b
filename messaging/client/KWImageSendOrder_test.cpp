// The image line of a parent's conversation: pictures whose uploads end out of order
// still go out in the order they were handed over, a failed one gives up its turn,
// lines of other conversations and of other parents do not wait, a session's end
// publishes none of its pictures, and turns completed from many threads run one at a
// time, in order.
#include "messaging/client/KWImageSendOrder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(KWImageSendOrderTest, TurnsRunInHandOverOrderWhateverOrderUploadsEnd) {
    KWImageSendOrder order;
    std::vector<int> sent;
    auto p0 = order.take("u1", 1, "t1");
    auto p1 = order.take("u1", 1, "t1");
    auto p2 = order.take("u1", 1, "t1");
    auto other = order.take("u1", 3, "t1");  // a group of the same id: another line

    order.complete(p2, [&](bool) { sent.push_back(2); });
    order.complete(other, [&](bool) { sent.push_back(30); });
    EXPECT_EQ(sent, std::vector<int>{30});
    EXPECT_EQ(order.held(), 1u);
    order.complete(p1, {});  // its upload failed: nothing to publish
    EXPECT_EQ(sent, std::vector<int>{30});
    order.complete(p0, [&](bool) { sent.push_back(0); });
    EXPECT_EQ(sent, (std::vector<int>{30, 0, 2}));
    EXPECT_EQ(order.held(), 0u);

    // A line run dry starts again for the next pictures.
    auto p3 = order.take("u1", 1, "t1");
    order.complete(p3, [&](bool) { sent.push_back(3); });
    EXPECT_EQ(sent.back(), 3);
}

// His picture to a teacher is still going up when he signs out; she sends one to the
// same teacher. Hers waits for nothing of his, and his, waiting or ending late, is
// told not to publish, both where it waited behind an earlier one of his and where it
// ended only after the sign-out.
TEST(KWImageSendOrderTest, ASessionsEndPublishesNoneOfItsPicturesAndTheNextParentWaitsForNone) {
    KWImageSendOrder order;
    std::vector<std::pair<std::string, bool>> steps;
    auto step = [&](std::string what) { return [&, what](bool publish) { steps.push_back({what, publish}); }; };
    auto his0 = order.take("20001", 1, "304");
    auto his1 = order.take("20001", 1, "304");
    order.complete(his1, step("his second"));  // waits behind his first
    EXPECT_EQ(order.held(), 1u);

    auto another = order.take("20002", 1, "304");  // another parent, same teacher: her own line
    order.complete(another, step("another parent's"));
    EXPECT_EQ(steps, (std::vector<std::pair<std::string, bool>>{{"another parent's", true}}));

    order.endSession();
    EXPECT_TRUE(order.ended(his0));
    EXPECT_EQ(order.held(), 0u);
    auto hers = order.take("20002", 1, "304");
    EXPECT_FALSE(order.ended(hers));
    order.complete(hers, step("hers"));
    order.complete(his0, step("his first"));
    EXPECT_EQ(steps, (std::vector<std::pair<std::string, bool>>{
                         {"another parent's", true}, {"his second", false}, {"hers", true}, {"his first", false}}));

    // He is back: his new pictures go out again.
    auto again = order.take("20001", 1, "304");
    order.complete(again, step("his, signed in again"));
    EXPECT_EQ(steps.back(), (std::pair<std::string, bool>{"his, signed in again", true}));
}

TEST(KWImageSendOrderTest, TurnsCompletedFromManyThreadsRunOneAtATimeInOrder) {
    KWImageSendOrder order;
    constexpr int kCount = 64;
    std::vector<KWImageSendOrder::Place> places;
    for (int i = 0; i < kCount; ++i) places.push_back(order.take("u1", 1, "t1"));
    std::vector<int> sent;
    std::mutex sentLock;  // only to make a wrong overlap visible, not needed by the order
    int running = 0, overlaps = 0;
    std::vector<std::thread> threads;
    // Completed from the back, each from its own thread.
    for (int i = kCount - 1; i >= 0; --i)
        threads.emplace_back([&, i] {
            order.complete(places[i], [&, i](bool) {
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
