/*
 * Checks the personal centre through its table methods: which rows it has, that logging out is
 * only announced, and what clearing the cache removes, rebuilds and leaves alone. The second test
 * fills the shared database and the session's folders before the screen is pushed, then taps the
 * clear row twice and looks at database and disk after each tap.
 */
#include "account/SettingViewController.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTestSupport.h"
#include "frame/DataBase.h"
#include "frame/StringHelper.h"
#include "frame/TeacherMode.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/TableViewCell.h"

namespace account {
namespace {

class SettingTest : public testing::AccountTest {};

TEST_F(SettingTest, FiveRowsOnlyTheFirstWithAnIndicatorAndLogOutPostsOnce) {
    auto centre = push(std::make_shared<SettingViewController>());
    auto& table = *centre->STableView();
    // An ASSERT, because the loop below asks for a cell for each of the five rows.
    ASSERT_EQ(table.numberOfRowsInSection(0), 5);
    EXPECT_NE(table.tableFooterView(), nullptr);  // no empty rows under the five
    for (long row = 0; row < 5; ++row) {
        auto cell = centre->cellForRowAtIndexPath(table, {0, row});
        // Comparing two booleans checks both directions: row 0 must have the arrow and rows 1 to 4
        // must not. The row number is printed on failure.
        EXPECT_EQ(cell->accessoryType() == ui::TableViewCellAccessoryType::DisclosureIndicator, row == 0) << row;
    }
    int logouts = 0;
    // The name is written out instead of using the constant, so a change of the constant's value
    // shows up here.
    auto token = base::NotificationCenter::shared().observe("__logout_not", nullptr,
                                                            [&](const base::Notification&) { ++logouts; });
    centre->didSelectRowAtIndexPath(table, {0, 4});
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(nav_->topViewController(), centre);  // the home screen does the rest
}

TEST_F(SettingTest, ClearingTwiceLeavesAnEmptyStatusTableAndOneUserInfoRowWithoutToken) {
    auto& db = frame::DataBase::sharedDataBase();
    db.keepSignInRecord(frame::Session::current().parent().snapshot());
    // A per-user table of a feature, registered as features register theirs at start-up.
    db.registerUserTable(
        "Status", [](frame::DataBase& d, std::string_view t) { d.createTableWithObject(frame::TeacherMode(), t); });
    // Created by hand as well, since the row below needs the table before the first clearing.
    db.createTableWithObject(frame::TeacherMode(), "Status");
    frame::TeacherMode row;
    row.teacherId = "1";
    // With a row in place, an empty table afterwards proves that the old contents went.
    db.insertWithObject(row, "Status");
    for (const auto& folder : {frame::StringHelper::getTaskBookPath(frame::Session::current().parent()),
                               frame::StringHelper::GetTreasuryPath(frame::Session::current().parent()),
                               frame::StringHelper::GetClassCirclePath(frame::Session::current().parent()),
                               frame::StringHelper::GetClassNotiNews(frame::Session::current().parent())}) {
        // Each folder gets a folder inside it, so removing only empty directories would not pass.
        std::filesystem::create_directories(std::filesystem::path(folder) / "inside");
    }
    // A neighbour under the same user path that is not on the clearing list; it must survive, so
    // wiping the whole user path would fail.
    const auto kept =
        std::filesystem::path(frame::StringHelper::getUserPath(frame::Session::current().parent())) / "other";
    std::filesystem::create_directories(kept);

    auto centre = push(std::make_shared<SettingViewController>());
    // The second round starts with the folders already gone and a store just rebuilt. It must
    // still succeed, and must not add a second "UserInfo" row.
    for (int round = 0; round < 2; ++round) {
        centre->didSelectRowAtIndexPath(*centre->STableView(), {0, 3});
        EXPECT_EQ(ui::ProgressHUD::lastStatus(), "已清空数据");
        EXPECT_TRUE(db.selectAllItemInTable("Status", frame::TeacherMode::classInfo()).empty());
        // An empty result alone could also come from a missing table. sqlite_master lists the
        // tables that exist, so finding the name there settles it.
        EXPECT_EQ(db.selectTableWhichSeg("sqlite_master", "name", "name", std::string("Status")), "Status");
        const auto rows = db.selectAllItemInTable("UserInfo", frame::HelperRecord::classInfo());
        ASSERT_EQ(rows.size(), 1u);
        // The stored row must not have a token entry at all, while the account next to it is kept.
        EXPECT_FALSE(rows[0].count("tokenId"));
        EXPECT_EQ(rows[0].at("account"), "zhangxiaoming");
        // The store must be open again at the path named by the account, not just deleted.
        EXPECT_EQ(db.databasePath(), std::filesystem::path(frame::StringHelper::getSqlitePath("zhangxiaoming")));
        for (const auto& folder : {frame::StringHelper::getTaskBookPath(frame::Session::current().parent()),
                                   frame::StringHelper::GetTreasuryPath(frame::Session::current().parent()),
                                   frame::StringHelper::GetClassCirclePath(frame::Session::current().parent()),
                                   frame::StringHelper::GetClassNotiNews(frame::Session::current().parent())})
            EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    }
    EXPECT_TRUE(std::filesystem::exists(kept));
}

}  // namespace
}  // namespace account
