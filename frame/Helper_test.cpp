#include "frame/Helper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace app {
namespace {

TEST(Helper, OneSessionForTheProcess) {
    Helper* seen[4] = {};
    std::vector<std::thread> threads;
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = &Helper::shareHelper(); });
    for (auto& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, &Helper::shareHelper());
}

TEST(Helper, SignInReplacesTheSessionAtOnceAndKeepsVersion) {
    Helper helper;
    helper.setVersion("v1");
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (!done) {
            const HelperRecord s = helper.snapshot();
            if (s.userId && s.userName && s.userId->substr(1) != s.userName->substr(1)) ++mixed;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        HelperRecord session;
        session.tokenId = "t" + std::to_string(i);
        session.userId = "u" + std::to_string(i);
        session.userName = "n" + std::to_string(i);
        helper.fill(session);
    }
    done = true;
    reader.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(helper.version(), "v1");
    EXPECT_EQ(helper.token(), "t1999");
    helper.setTokenId(std::nullopt);
    EXPECT_EQ(helper.token(), "");
}

}  // namespace
}  // namespace app
