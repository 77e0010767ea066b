// The public-service form of the input bar: the switch between the menu row and the
// input row, the menu row's cells, and the pop-up of a group's sub-items that a tap
// on the group opens and a second tap closes.
#include <gtest/gtest.h>

#include "messaging/chat/KWChatSessionInputBarControl.h"
#include "messaging/chat/testing/ChatTestSupport.h"
#include "messaging/client/publicservice/KWPublicServiceProfile.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TestDriver.h"

namespace {

// Keeps the bar's delegate calls in arrival order, so a test can compare whole sequences and a
// report that came twice or not at all shows up.
class MenuReports : public KWChatSessionInputBarControlDelegate {
public:
    void didTouchPubSwitchButton(bool menuShowing) override { switches.push_back(menuShowing); }
    void onPublicServiceMenuItemSelected(const std::shared_ptr<const KWPublicServiceMenuItem>& item) override {
        // An item without a name is recorded as an empty string, so the call still counts.
        chosen.push_back(item->name.value_or(""));
    }
    std::vector<bool> switches;
    std::vector<std::string> chosen;
};

// Takes only the JSON array, wraps it as the "menu" field and lets the profile parse it, so the
// tests use menus built by the same parser as a profile's. The menu is shared, so it outlives the
// local profile.
std::shared_ptr<KWPublicServiceMenu> menuOf(const std::string& json) {
    KWPublicServiceProfile p;
    p.initContent(R"({"menu":)" + json + "}");
    return p.menu;
}

class PublicServiceMenuBarTest : public ChatFixture {
protected:
    // The base set-up runs first because window_ is used right after it. The bar has its host view
    // and its delegate before setInputBarType() puts it into its public-service form.
    void SetUp() override {
        ChatFixture::SetUp();
        host_ = std::make_shared<ui::View>(gfx::Rect{0, 0, 320, 568});
        window_->addSubview(host_);
        // 518 + 50 = 568, so the bar sits on the bottom edge of the host and leaves the room above
        // it to the pop-up.
        bar_ = std::make_shared<KWChatSessionInputBarControl>(gfx::Rect{0, 518, 320, 50});
        bar_->clientView = host_;
        bar_->setDelegate(reports_);
        host_->addSubview(bar_);
        bar_->setInputBarType(1, 0);
    }
    std::vector<std::shared_ptr<ui::View>> cells() const {
        std::vector<std::shared_ptr<ui::View>> out;
        for (const auto& v : bar_->menuContainerView()->subviews()) out.push_back(v);
        return out;
    }
    // Recognises a separator purely by a frame exactly 1 point wide, so no other subview of a cell
    // may have that width.
    static int separators(const ui::View& cell) {
        int n = 0;
        for (const auto& v : cell.subviews())
            if (v->frame().width() == 1) ++n;
        return n;
    }
    std::shared_ptr<ui::View> host_;
    std::shared_ptr<KWChatSessionInputBarControl> bar_;
    std::shared_ptr<MenuReports> reports_ = std::make_shared<MenuReports>();
};

TEST_F(PublicServiceMenuBarTest, TheBarStartsOnItsMenuRowAndTheSwitchFlipsRows) {
    EXPECT_EQ(bar_->pubSwitchButton()->frame(), (gfx::Rect{0, 0, 40, 50}));
    // The menu row takes what the 40-point switch leaves: 320 - 40 = 280.
    EXPECT_EQ(bar_->menuContainerView()->frame(), (gfx::Rect{40, 0, 280, 50}));
    EXPECT_FALSE(bar_->menuContainerView()->isHidden());
    EXPECT_TRUE(bar_->inputContainerView()->isHidden());
    EXPECT_EQ(bar_->publicServicePopupMenu()->superview(), host_.get());

    bar_->pubSwitchValueChanged();
    EXPECT_TRUE(bar_->menuContainerView()->isHidden());
    EXPECT_FALSE(bar_->inputContainerView()->isHidden());
    bar_->inputTextView()->setText("typed");
    bar_->pubSwitchValueChanged();
    EXPECT_FALSE(bar_->menuContainerView()->isHidden());
    EXPECT_EQ(bar_->inputTextView()->text(), "");  // back to the menu clears the text
    EXPECT_EQ(bar_->frame(), (gfx::Rect{0, 518, 320, 50}));
    // The flag tells whether the menu is showing after the flip: false on leaving it, true on
    // coming back. Setting the bar's type in SetUp() reported nothing.
    EXPECT_EQ(reports_->switches, (std::vector<bool>{false, true}));
}

TEST_F(PublicServiceMenuBarTest, MenuCellsShareTheRowWithOneSeparatorBetweenNeighbours) {
    struct Case {
        const char* json;
        size_t cells;
        // Width of a cell without its separator. Three cells have two separators between them, so
        // each gets (280 - 2) / 3, about 92.67 points.
        double width;
    } cases[] = {
        {R"([{"name":"一","type":2}])", 1, 280},
        {R"([{"name":"一","type":2},{"name":"二","type":1},{"name":"三","type":0,"children":[]}])", 3, (280 - 2) / 3.0},
    };
    for (const auto& c : cases) {
        bar_->setPublicServiceMenu(menuOf(c.json));
        auto row = cells();
        ASSERT_EQ(row.size(), c.cells) << c.json;
        int lines = 0;
        for (size_t i = 0; i < row.size(); ++i) {
            const gfx::Rect f = row[i]->frame();
            // Cells advance by their width plus the separator's point: with three cells they start
            // at 0, about 93.67 and about 187.33. The last cell's frame has the extra point too,
            // although it holds no separator.
            EXPECT_NEAR(f.minX(), (c.width + 1) * i, 1e-9) << c.json;
            EXPECT_NEAR(f.width(), c.width + 1, 1e-9) << c.json;
            EXPECT_EQ(f.height(), 50) << c.json;
            lines += separators(*row[i]);
        }
        EXPECT_EQ(lines, static_cast<int>(c.cells) - 1) << c.json;
    }
    // The group cell carries the icon beside its title, both centred together.
    auto group = cells()[2];
    ASSERT_EQ(group->subviews().size(), 2u);  // icon, title; the last cell has no separator
    // The title starts at least 3 points after the icon's right edge; the 0.001 absorbs rounding.
    EXPECT_LT(group->subviews()[0]->frame().maxX() + 3 - 0.001, group->subviews()[1]->frame().minX());
    // The icon reads at the title's size, not as a speck.
    EXPECT_GE(group->subviews()[0]->frame().height(), 14);
    bar_->setPublicServiceMenu(menuOf("[]"));
    EXPECT_TRUE(cells().empty());
}

TEST_F(PublicServiceMenuBarTest, AGroupOpensItsPopupAboveTheButtonAndASecondTapClosesIt) {
    bar_->setPublicServiceMenu(menuOf(R"([{"name":"通知","type":2},
        {"name":"园所","type":0,"children":[{"name":"食谱","type":2},{"name":"课程","type":2},{"name":"主页","type":1}]}])"));
    auto popup = bar_->publicServicePopupMenu();
    auto group = cells()[1];

    // The frame is checked without advancing the clock: the animation block sets the final values
    // at once. Three items give a height of 38 * 3 + 11 = 125, and the bottom edge lies 5 points
    // above the group's top.
    bar_->onMenuGroupPushed(*group);
    const gfx::Rect g = group->convertRectToView(group->bounds(), host_.get());
    EXPECT_EQ(popup->frame(), (gfx::Rect{g.minX() + 6, g.minY() - 5 - 125, g.width() - 12, 125}));
    EXPECT_EQ(popup->itemViews().size(), 5u);  // three buttons, two separators
    // button 0, separator, button 1, separator, button 2
    EXPECT_EQ(popup->itemViews()[1]->frame(), (gfx::Rect{12, 37 + 4, g.width() - 12 - 24, 1}));
    // Index 2 is the second button, because separators share the list with the buttons. It starts
    // at y 42, right under the 1-point rule at 41.
    EXPECT_EQ(popup->itemViews()[2]->frame(), (gfx::Rect{7, 37 + 5, g.width() - 12 - 14, 37}));

    bar_->onMenuGroupPushed(*group);  // open: only closes
    // Hiding takes 0.3 seconds and the sub-items go only in its completion, so the clock must pass
    // that point before the checks.
    advance(0.5);
    EXPECT_EQ(popup->frame().height(), 0);
    EXPECT_TRUE(popup->itemViews().empty());
    EXPECT_TRUE(reports_->chosen.empty());

    bar_->onMenuGroupPushed(*group);  // opens again; a sub-item goes to the delegate
    ASSERT_EQ(popup->itemViews().size(), 5u);
    ui::TestDriver driver;
    ASSERT_TRUE(driver.tap(popup->itemViews()[2].get()));
    advance(0.5);
    EXPECT_EQ(popup->frame().height(), 0);
    EXPECT_EQ(reports_->chosen, (std::vector<std::string>{"课程"}));

    bar_->onMenuGroupPushed(*cells()[0]);  // a plain item goes straight through
    EXPECT_EQ(reports_->chosen, (std::vector<std::string>{"课程", "通知"}));
}

// Drives the pop-up directly, without a group cell, and shows it twice with no hiding between, so
// the second showing itself has to clear the first.
TEST_F(PublicServiceMenuBarTest, ShowingFewerItemsLeavesNothingOfTheLastShowing) {
    auto popup = bar_->publicServicePopupMenu();
    auto items = menuOf(R"([{"name":"a","type":2},{"name":"b","type":2},{"name":"c","type":2}])")->menuItems;
    popup->displayMenuItems(items, {10, 500}, 100);
    popup->displayMenuItems({items[0]}, {10, 500}, 100);
    ASSERT_EQ(popup->itemViews().size(), 1u);
    // One item gives 38 + 11 = 49 points, which puts the top at 500 - 5 - 49 = 446.
    EXPECT_EQ(popup->frame(), (gfx::Rect{10, 500 - 5 - 49, 100, 49}));
    int buttons = 0;
    // Counts the buttons really attached to the view, since one dropped from itemViews() but left
    // in the hierarchy would escape the size check above.
    for (const auto& v : popup->subviews())
        if (dynamic_cast<ui::Button*>(v.get())) ++buttons;
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(popup->backgroudImageView()->frame(), popup->bounds());
    popup->displayMenuItems({}, {0, 0}, 10);  // nothing to show: nothing moves
    EXPECT_EQ(popup->frame().height(), 49);
}

}  // namespace
