/*
 * Checks that a Result holds either a value or an error, that comparison and value_or() cope with
 * both, and that a move-only value can be taken out.
 */
#include "platform/base/Result.h"

#include <gtest/gtest.h>

#include <memory>

namespace base {
namespace {

Result<int> half(int n) {
    if (n % 2 != 0) return fail("odd", 7);
    return n / 2;
}

TEST(ResultTest, HoldsAValueOrAReason) {
    Result<int> even = half(8);
    ASSERT_TRUE(even);
    EXPECT_EQ(*even, 4);
    EXPECT_EQ(even, 4);
    EXPECT_FALSE(even == 5);
    EXPECT_EQ(even.value_or(-1), 4);

    Result<int> odd = half(3);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().message, "odd");
    EXPECT_EQ(odd.error().code, 7);
    EXPECT_FALSE(odd == 0);  // no value equals nothing
    EXPECT_EQ(odd.value_or(-1), -1);
}

TEST(ResultTest, MovesItsValueOut) {
    Result<std::unique_ptr<int>> r = std::make_unique<int>(5);
    // The move picks the overload that moves the value out; the const one would have to copy a
    // unique_ptr, which cannot be done.
    std::unique_ptr<int> taken = std::move(r).value_or(nullptr);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 5);
    Result<std::unique_ptr<int>> failed = fail("none");
    EXPECT_EQ(std::move(failed).value_or(nullptr), nullptr);
}

TEST(ResultTest, StatusIsOkOrAReason) {
    Status done;
    EXPECT_TRUE(done.ok());
    Status failed = fail("disk full");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "disk full");
    // fail() was given no code, so the default 0 comes through.
    EXPECT_EQ(failed.error().code, 0);
}

}  // namespace
}  // namespace base
