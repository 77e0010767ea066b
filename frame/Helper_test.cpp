#include "frame/Helper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace frame {
namespace {

// A reader on another thread never sees one user's id with another user's name, and
// a cleared record leaves no token to send.
TEST(Helper, AnUpdateChangesTheRecordAtOnceAndAClearLeavesNoToken) {
    Helper helper;
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (!done) {
            const HelperRecord s = helper.snapshot();
            if (s.userId && s.userName && s.userId->substr(1) != s.userName->substr(1)) ++mixed;
        }
    });
    for (int i = 0; i < 2000; ++i)
        helper.update([i](HelperRecord& record) {
            record.tokenId = "t" + std::to_string(i);
            record.userId = "u" + std::to_string(i);
            record.userName = "n" + std::to_string(i);
        });
    done = true;
    reader.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(helper.token(), "t1999");
    helper.clear();
    EXPECT_EQ(helper.token(), "");
    EXPECT_FALSE(helper.userId());
}

}  // namespace
}  // namespace frame
