#include "frame/Helper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace frame {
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

TEST(Helper, EverySignInAndSignOutBeginsAGenerationAndASignOutLeavesNoToken) {
    Helper helper;
    helper.setVersion("v1");
    const uint64_t start = helper.generation();
    HelperRecord session;
    session.tokenId = "t";
    session.userId = "20001";
    helper.fill(session);
    EXPECT_EQ(helper.generation(), start + 1);
    helper.setPortraitUrl("p");  // a change within the sign-in is no new one
    EXPECT_EQ(helper.generation(), start + 1);
    helper.signOut();
    EXPECT_EQ(helper.generation(), start + 2);
    EXPECT_EQ(helper.token(), "");
    EXPECT_FALSE(helper.userId());
    EXPECT_FALSE(helper.portraitUrl());
    EXPECT_EQ(helper.version(), "v1");
}

}  // namespace
}  // namespace frame
