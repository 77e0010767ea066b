#include "library/SaveTreasuryMode.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "frame/Helper.h"
#include "library/testing/LibraryTestSupport.h"

namespace library {
namespace {

ResourceRef resource(const char* libId) {
    auto r = std::make_shared<TCateLibMode>();
    r->libId = libId;
    return r;
}

class SaveTreasuryModeTest : public testing::LibraryTest {};

TEST_F(SaveTreasuryModeTest, FavouritesMatchIdsByIntegerAndAlwaysTellTheServer) {
    auto& keeper = SaveTreasuryMode::shareSaveTreasury();
    auto seven = resource("7");
    keeper.SaveFavor(frame::Session::current(), seven, true);
    keeper.SaveFavor(frame::Session::current(), seven, true);  // duplicates are kept
    keeper.SaveFavor(frame::Session::current(), resource("1001"), true);
    EXPECT_EQ(keeper.Favor()->size(), 3u);

    // Another object, another spelling of the same id: both kept "7"s go.
    keeper.SaveFavor(frame::Session::current(), resource("07"), false);
    ASSERT_EQ(keeper.Favor()->size(), 1u);
    EXPECT_EQ(keeper.Favor()->front()->libId, "1001");
    // Nothing matches: nothing changes locally, the server still hears it.
    keeper.SaveFavor(frame::Session::current(), resource("42"), false);
    EXPECT_EQ(keeper.Favor()->size(), 1u);

    idle();
    // The requests run side by side: compare them as a set of (libId, isDeleted).
    std::vector<std::string> sent;
    for (const auto& r : server_->requestLog())
        if (r.command == "favourLibrary")
            sent.push_back(r.param("libId").value_or("") + "/" + r.param("isDeleted").value_or(""));
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"07/1", "1001/0", "42/1", "7/0", "7/0"}));
    EXPECT_TRUE(alerts_->errors.empty());
}

TEST_F(SaveTreasuryModeTest, ListsAreSharedObjectsThatSurviveARefill) {
    auto& keeper = SaveTreasuryMode::shareSaveTreasury();
    auto favourites = keeper.Favor();
    auto r = resource("1");
    keeper.SaveDownLoad(r);
    keeper.SaveDownLoad(r);
    EXPECT_EQ(keeper.DownLoadArr()->size(), 2u);
    EXPECT_EQ(keeper.DownLoadArr()->front(), r);  // the screen's own record

    const auto before = keeper.revision();
    keeper.setFavor({resource("2"), resource("3")});
    EXPECT_EQ(keeper.Favor(), favourites);  // the same list object, refilled
    EXPECT_EQ(favourites->size(), 2u);
    EXPECT_GT(keeper.revision(), before);
    EXPECT_EQ(requestsOf("favourLibrary"), 0u);

    // The lists are the parent's: after her sign-out the next one finds them empty
    // (the same objects, which a screen may still show), not hers.
    frame::Session::signOut();
    auto& next = SaveTreasuryMode::shareSaveTreasury();
    EXPECT_EQ(next.Favor(), favourites);
    EXPECT_TRUE(favourites->empty());
    EXPECT_TRUE(next.DownLoadArr()->empty());
}

// The mine page's list can be made by the server before a change she just made reached
// it: until the change is answered it is made again over every refill; after that the
// server's list stands.
TEST_F(SaveTreasuryModeTest, ARefillKeepsTheChangesTheServerHasNotAnsweredYet) {
    server_->faults().set("favourLibrary", [] {
        standin::Fault f;
        f.delaySeconds = 0.5;
        return f;
    }());
    auto& keeper = SaveTreasuryMode::shareSaveTreasury();
    keeper.SaveFavor(frame::Session::current(), resource("5"), true);
    keeper.SaveFavor(frame::Session::current(), resource("2"), false);
    const auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& r : *keeper.Favor()) out.push_back(r->libId.value_or(""));
        return out;
    };
    keeper.setFavor({resource("2"), resource("3")});  // made before either change
    EXPECT_EQ(ids(), (std::vector<std::string>{"3", "5"}));
    keeper.setFavor({resource("3"), resource("05")});  // made after the add only
    EXPECT_EQ(ids(), (std::vector<std::string>{"3", "05"}));

    idle();  // both answered
    EXPECT_EQ(requestsOf("favourLibrary"), 2u);
    keeper.setFavor({resource("2"), resource("3")});
    EXPECT_EQ(ids(), (std::vector<std::string>{"2", "3"}));
}

TEST_F(SaveTreasuryModeTest, AFailedRequestShowsTheErrorAndKeepsTheChange) {
    server_->faults().set("favourLibrary", [] {
        standin::Fault f;
        f.httpStatus = 500;
        return f;
    }());
    auto& keeper = SaveTreasuryMode::shareSaveTreasury();
    keeper.SaveFavor(frame::Session::current(), resource("5"), true);
    idle();
    EXPECT_EQ(keeper.Favor()->size(), 1u);
    EXPECT_EQ(alerts_->errors.size(), 1u);
}

}  // namespace
}  // namespace library
