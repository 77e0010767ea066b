// The member grid above a conversation's settings: where its items go for each count,
// what a long press, a tap and a badge do, and that one gesture makes one call
// however often the grid was reloaded.
#include "messaging/kit/KWConversationSettingTableViewHeader.h"

#include "messaging/client/testing/ClientTestSupport.h"
#include "messaging/kit/KWConversationSettingTableViewController.h"
#include "messaging/kit/KWSettingViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

namespace {

// Records each delegate call as a line of text, so comparing the whole list checks the order and
// number of calls as well as their arguments.
class RecordingSettings : public KWConversationSettingTableViewController {
public:
    void settingTableViewHeader(KWConversationSettingTableViewHeader&, const ui::IndexPath& path,
                                const std::vector<KWUserInfo>& users) override {
        calls.push_back("selected " + std::to_string(path.item()) + " of " + std::to_string(users.size()));
    }
    void deleteTipButtonClicked(const ui::IndexPath& path) override {
        calls.push_back("deleted " + std::to_string(path.item()));
    }
    void didTipHeaderClicked(const std::optional<std::string>& userId) override {
        calls.push_back("member " + userId.value_or("-"));
    }
    std::vector<std::string> calls;
};

// Ids count from 1 while items count from 0, so item 1 holds u2.
std::vector<KWUserInfo> members(int n) {
    std::vector<KWUserInfo> out;
    for (int i = 1; i <= n; ++i) {
        const auto id = "u" + std::to_string(i);
        out.emplace_back(id, "name" + std::to_string(i), std::nullopt);
    }
    return out;
}

// Puts the recording screen in a 320-point-wide window with three members, the first of which, u1,
// is also the connected user. The self-removal test depends on that match.
class KWConversationSettingTableViewHeaderTest : public ClientFixture {
public:
    void SetUp() override {
        ClientFixture::SetUp();
        KWIMClient::setShared(client_);
        connected("u1");
        window_ = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window_->makeKeyAndVisible();
        screen_ = std::make_shared<RecordingSettings>();
        window_->setRootViewController(std::make_shared<ui::NavigationController>(screen_));
        show(members(3));
    }
    // Alerts, orientation and screen size are shared by the whole process and would leak into the
    // next test. The screen and window are released before the shared client is cleared.
    void TearDown() override {
        ui::AlertView::dismissAll();
        ui::Device::current().reset();
        ui::Screen::main().reset();
        screen_.reset();
        window_.reset();
        KWIMClient::setShared(nullptr);
        ClientFixture::TearDown();
    }
    // Pumps and lays out after handing over the members, so a test can read items and frames as
    // soon as this returns.
    void show(std::vector<KWUserInfo> users) {
        screen_->addUsers(std::move(users));
        pump();
        window_->layoutIfNeeded();
    }
    KWConversationSettingTableViewHeader& grid() { return *screen_->header(); }
    // The grid as a collection view (its data source calls hide these names).
    ui::CollectionView& cv() { return *screen_->header(); }
    // Lays out first so that cells changed by a reload are in place. The result is null when there
    // is no such cell, and should be fetched again after a reload, since cells are reused.
    KWConversationSettingTableViewHeaderItem* item(long i) {
        grid().layoutIfNeeded();
        return dynamic_cast<KWConversationSettingTableViewHeaderItem*>(
            cv().cellForItemAtIndexPath(ui::IndexPath::forItem(i, 0)).get());
    }
    // Checks the add and delete items too, so a result of 0, 1, 2 in a grid of five also proves
    // that those two carry no badge.
    std::vector<long> badged() {
        std::vector<long> out;
        for (long i = 0; i < cv().numberOfItemsInSection(0); ++i)
            if (!item(i)->btnImg->isHidden()) out.push_back(i);
        return out;
    }
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<RecordingSettings> screen_;
};

// Columns are 56 + 5 = 61 apart, giving x = 10, 71, 132, 193 and 254. A sixth item wraps to y = 10
// + 76 + 5 = 91. The container is 10 + 76 + 10 = 96 high for one row, 177 for two, and 20 for
// none, which is just the insets.
TEST_F(KWConversationSettingTableViewHeaderTest, ItemsFollowTheMembersAndTheRightsInFiveColumns) {
    struct Case {
        int members;
        bool canDelete, canInvite;
        std::vector<gfx::Point> origins;  // of every item, the add and delete items last
        double height;                    // of the grid's container
    };
    const std::vector<Case> cases = {
        {3, false, true, {{10, 10}, {71, 10}, {132, 10}, {193, 10}}, 96},
        {3, true, true, {{10, 10}, {71, 10}, {132, 10}, {193, 10}, {254, 10}}, 96},
        {3, true, false, {{10, 10}, {71, 10}, {132, 10}, {193, 10}, {254, 10}}, 96},
        {3, false, false, {{10, 10}, {71, 10}, {132, 10}}, 96},
        {4, true, true, {{10, 10}, {71, 10}, {132, 10}, {193, 10}, {254, 10}, {10, 91}}, 177},
        {0, false, false, {}, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.members << " members, delete " << c.canDelete << ", invite "
                                        << c.canInvite);
        // The rights are set before show, so that the refresh it causes already counts the extra
        // items.
        screen_->disableDeleteMemberEvent(!c.canDelete);
        screen_->disableInviteMemberEvent(!c.canInvite);
        show(members(c.members));
        ASSERT_EQ(cv().numberOfItemsInSection(0), static_cast<long>(c.origins.size()));
        for (size_t i = 0; i < c.origins.size(); ++i) {
            const auto frame = grid().layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(long(i), 0))->frame;
            EXPECT_EQ(frame, (gfx::Rect{c.origins[i].x, c.origins[i].y, 56, 76})) << "item " << i;
        }
        EXPECT_EQ(screen_->headerView()->frame(), (gfx::Rect{0, 0, 320, c.height}));
        // The grid starts 10 points down in its container and is 10 shorter, so the bottom edges
        // meet.
        EXPECT_EQ(grid().frame(), (gfx::Rect{0, 10, 320, c.height - 10}));
        EXPECT_EQ(screen_->tableView()->tableHeaderView(), screen_->headerView());
    }

    // Inside an item: the portrait, the name 5 points under it, the badge on its corner.
    screen_->disableDeleteMemberEvent(false);
    show(members(2));
    auto* member = item(0);
    member->layoutIfNeeded();
    EXPECT_EQ(member->ivAva->frame(), (gfx::Rect{0, 0, 56, 56}));
    EXPECT_EQ(member->titleLabel->frame(), (gfx::Rect{0, 61, 56, 15}));
    EXPECT_EQ(member->btnImg->frame(), (gfx::Rect{0, 0, 20, 20}));
    EXPECT_EQ(member->titleLabel->text(), "name1");
    EXPECT_EQ(member->userId, "u1");
    // With two members, item 2 is the add item, which has neither a name nor a user id.
    EXPECT_EQ(item(2)->titleLabel->text(), "");
    EXPECT_FALSE(item(2)->userId);
}

TEST_F(KWConversationSettingTableViewHeaderTest, LongPressTapAndSelectionReachTheScreenOnce) {
    ui::TestDriver driver(window_.get());
    // Without the right to remove, a long press shows no badge and a tap names the member.
    ASSERT_TRUE(driver.longPress(item(1), 0.5));
    EXPECT_TRUE(badged().empty());
    EXPECT_FALSE(grid().showDeleteTip);
    // Reloads must not stack gestures: one tap is still one call.
    grid().reloadData();
    grid().reloadData();
    ASSERT_TRUE(driver.tap(item(1)));
    EXPECT_EQ(screen_->calls, std::vector<std::string>{"member u2"});
    screen_->calls.clear();
    ASSERT_TRUE(driver.tap(item(3)));  // the add item
    EXPECT_EQ(screen_->calls, std::vector<std::string>{"selected 3 of 3"});
    screen_->calls.clear();

    // With it, a long press on the delete item badges the members only; a tap on a
    // member leaves the mode without naming anyone.
    screen_->disableDeleteMemberEvent(false);
    show(members(3));
    // With three members, item 3 adds and item 4 deletes.
    ASSERT_TRUE(driver.longPress(item(4), 0.5));
    EXPECT_EQ(badged(), (std::vector<long>{0, 1, 2}));
    ASSERT_TRUE(driver.tap(item(2)));
    EXPECT_TRUE(badged().empty());
    EXPECT_TRUE(screen_->calls.empty());
    // Entering again from a member shows that both places that take a long press work, and that
    // leaving the mode does not block a return to it.
    ASSERT_TRUE(driver.longPress(item(0), 0.5));
    EXPECT_EQ(badged(), (std::vector<long>{0, 1, 2}));
}

TEST_F(KWConversationSettingTableViewHeaderTest, ABadgeRemovesAMemberButNeverTheCurrentUser) {
    ui::TestDriver driver(window_.get());
    screen_->disableDeleteMemberEvent(false);
    show(members(3));
    ASSERT_TRUE(driver.longPress(item(0), 0.5));

    ASSERT_TRUE(driver.tap(item(0)->btnImg.get()));  // u1 is the signed-in user
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), "不能移除自己");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_TRUE(ui::AlertView::pressButton("确定"));
    // A refused removal leaves the members as they were and tells the screen nothing.
    EXPECT_EQ(grid().users.size(), 3u);
    EXPECT_TRUE(screen_->calls.empty());

    ASSERT_TRUE(driver.tap(item(1)->btnImg.get()));
    EXPECT_FALSE(ui::AlertView::topAlert());
    // The reported index is the one u2 had before it went; u3 has since moved into it.
    EXPECT_EQ(screen_->calls, std::vector<std::string>{"deleted 1"});
    ASSERT_EQ(grid().users.size(), 2u);
    EXPECT_EQ(grid().users[1].userId, "u3");
    // Two members plus the add and delete items.
    EXPECT_EQ(cv().numberOfItemsInSection(0), 4);
    EXPECT_EQ(item(1)->userId, "u3");
    // Delete mode outlasts a removal, so several members can be removed in a row.
    EXPECT_EQ(badged(), (std::vector<long>{0, 1}));
}

TEST_F(KWConversationSettingTableViewHeaderTest, TheBoundSettingsScreenNeverShowsTheGrid) {
    auto settings = std::make_shared<KWSettingViewController>();
    settings->conversationType = 1;
    settings->targetId = "t1";
    window_->setRootViewController(std::make_shared<ui::NavigationController>(settings));
    pump();
    window_->layoutIfNeeded();
    // Members are given once the screen is up, and the device is then turned, because either could
    // make the screen lay out its header again.
    settings->addUsers(members(3));
    EXPECT_FALSE(settings->tableView()->tableHeaderView());
    ui::Device::current().setOrientation(ui::DeviceOrientation::LandscapeLeft);
    EXPECT_FALSE(settings->tableView()->tableHeaderView());
    // The plain screen follows the turned screen's width.
    EXPECT_EQ(screen_->headerView()->frame().width(), 568);
}

}  // namespace
