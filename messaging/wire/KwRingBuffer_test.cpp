// The receive ring: order kept across the end of its storage, refusals whole.
#include "messaging/wire/KwRingBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Kestwin;

TEST(KwRingBufferTest, WrapsAroundWithoutLosingOrder) {
    KwRingBuffer ring;
    std::vector<unsigned char> chunk(KwRingBuffer::kChunkSize);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<unsigned char>(i * 7);
    // Leave a few bytes behind (an incomplete header), then a full chunk must still fit.
    ASSERT_TRUE(ring.Write(chunk.data(), 100));
    ring.Skip(95);
    ASSERT_TRUE(ring.Write(chunk.data(), chunk.size()));
    EXPECT_EQ(ring.Size(), chunk.size() + 5);
    unsigned char head[5];
    ASSERT_TRUE(ring.Peek(head, 5));
    EXPECT_EQ(head[0], static_cast<unsigned char>(95 * 7));
    ring.Skip(5);
    std::vector<unsigned char> out(chunk.size());
    // A read across the end of the storage comes back in order.
    EXPECT_EQ(ring.Read(out.data(), out.size()), out.size());
    EXPECT_EQ(out, chunk);
    EXPECT_TRUE(ring.Empty());
    // What does not fit is refused whole.
    std::vector<unsigned char> big(KwRingBuffer::kCapacity + 1);
    EXPECT_FALSE(ring.Write(big.data(), big.size()));
    EXPECT_TRUE(ring.Empty());
    EXPECT_FALSE(ring.Peek(head, 1));
}
