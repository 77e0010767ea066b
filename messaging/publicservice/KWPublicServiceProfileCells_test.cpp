// The profile rows' layouts, computed from the same measuring as the rows use, and
// their taps: the owner and history pages, the number dialled, the action button on
// touch-down and the switch that keeps its place whatever the server answers.
#include <gtest/gtest.h>

#include "messaging/chat/KWTextMeasure.h"
#include "messaging/chat/testing/ChatTestSupport.h"
#include "messaging/publicservice/KWPublicServiceProfileCells.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"

namespace {

// Stands in for the profile screen and records each address in order, so a test can check both
// which pages opened and that no others did.
class Pages : public KWPublicServiceProfileViewUrlDelegate {
public:
    void gotoUrl(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

// Repeats the rows' own measuring, with the same options, 2000 height limit and rounding, so the
// expected frames do not depend on the fonts installed. A change to the rows' measuring has to be
// made here too.
gfx::Size measured(const std::string& text, const gfx::Font& font, double width) {
    const gfx::Size s = gfx::TextLayout::boundingSize(text, font, {width, 2000}, kwchat::kMeasureOptions);
    return {kwchat::ceilf32(s.width), kwchat::ceilf32(s.height)};
}

class ProfileCellsTest : public ChatFixture {
protected:
    // Puts a row into the window and lays it out, which a tap through the driver needs; tests that
    // only read frames skip it.
    template <class Row>
    void show(const std::shared_ptr<Row>& row) {
        window_->addSubview(row);
        window_->layoutIfNeeded();
    }
    std::shared_ptr<Pages> pages_ = std::make_shared<Pages>();
};

TEST_F(ProfileCellsTest, PlainRowsCentreAShortValueAndGrowWithALongOne) {
    // The expected frames assume a screen 320 wide, since rows take their width from the screen.
    const double W = 320;
    auto shortRow = std::make_shared<KWPublicServiceProfilePlainCell>();
    shortRow->setTitle(std::string("功能介绍"), std::string("每日通知"));
    const gfx::Size t = measured("功能介绍", gfx::Font::systemFont(18), 115);
    const gfx::Size v = measured("每日通知", gfx::Font::systemFont(14), W - 151);
    // Centring happens only for a value shorter than the title, so the test stops here if the
    // fonts do not give that case.
    ASSERT_LT(v.height, t.height);
    // Cast to float as in the row; comparing against the unrounded double could fail by a tiny
    // difference.
    const float y =
        static_cast<float>((t.height - v.height) / 2 +
                           (gfx::Font::systemFont(18).xHeight() - gfx::Font::systemFont(14).xHeight()) / 2 + 10);
    EXPECT_EQ(shortRow->title->frame(), (gfx::Rect{16, 10, t.width, t.height}));
    EXPECT_EQ(shortRow->content->frame().origin, (gfx::Point{123, y}));
    EXPECT_EQ(shortRow->frame().height(), t.height + 18);

    // Wraps over many lines, so the value becomes the taller part: it stays at y 10 and sets the
    // height, with 10 above and 8 below.
    const std::string longText(200, 'x');
    auto longRow = std::make_shared<KWPublicServiceProfilePlainCell>();
    longRow->setTitle(std::string("功能介绍"), longText);
    const gfx::Size lv = measured(longText, gfx::Font::systemFont(14), W - 151);
    EXPECT_EQ(longRow->content->frame().minY(), 10);
    EXPECT_EQ(longRow->frame().height(), lv.height + 18);
}

TEST_F(ProfileCellsTest, ATelephoneNumberSitsRightAndDialsOnlyWhenThereIsOne) {
    const gfx::Font sub = gfx::Font::preferred(gfx::TextStyle::Subheadline);
    auto row = std::make_shared<KWPublicServiceProfileTelCell>();
    row->setTitle(std::string("客服电话"), std::string("010-12345678"));
    const gfx::Size v = measured("010-12345678", sub, 320 - 131);
    EXPECT_EQ(row->content->frame(), (gfx::Rect{320 - v.width - 28, 10, v.width, v.height}));
    // Measured within W - 131, a number always fits right of x 123 (the x 100 place
    // is never taken); a long one wraps and keeps its right margin.
    const std::string wide(80, '9');
    auto far = std::make_shared<KWPublicServiceProfileTelCell>();
    far->setTitle(std::string("客服电话"), wide);
    // The row places the number at W - width - 28, so its right edge is 292 however wide the
    // wrapped text turns out.
    EXPECT_EQ(far->content->frame().maxX(), 320 - 28);

    show(row);
    ui::TestDriver driver;
    ASSERT_TRUE(driver.tap(row.get()));
    // Asserted first, because back() on an empty list is undefined.
    ASSERT_FALSE(ui::Application::shared().openedURLs().empty());
    EXPECT_EQ(ui::Application::shared().openedURLs().back(), "telprompt://010-12345678");
    auto none = std::make_shared<KWPublicServiceProfileTelCell>();
    none->setTitle(std::string("客服电话"), std::string(""));
    show(none);
    // Counted just before the tap, since the first row's call is already in the list; an empty
    // number must leave the count as it was.
    const size_t before = ui::Application::shared().openedURLs().size();
    driver.tap(none.get());
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), before);
}

TEST_F(ProfileCellsTest, LinkRowsOpenTheirPagesOnlyWithAnAddress) {
    auto owner = std::make_shared<KWPublicServiceProfileOwnerCell>();
    owner->setTitle(std::string("账号主体"), std::string("阳光幼儿园"), std::string("http://127.0.0.1/owner"), pages_);
    auto bare = std::make_shared<KWPublicServiceProfileOwnerCell>();
    // No address, but the same delegate: if a tap got through, it would show up in the list as an
    // extra entry.
    bare->setTitle(std::string("账号主体"), std::string("阳光幼儿园"), std::nullopt, pages_);
    auto history = std::make_shared<KWPublicServiceProfileUrlCell>();
    history->setTitle(std::string("查看历史消息"), std::string("http://127.0.0.1/history"), pages_);
    // The arrow is set in the constructor, so it appears even on a row without an address.
    EXPECT_EQ(bare->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_EQ(history->frame().height(), measured("查看历史消息", gfx::Font::systemFont(18), 115).height + 18);
    ui::TestDriver driver;
    // Rows share the same origin, so each is removed after its tap to keep it from covering the
    // next.
    for (auto row : std::vector<std::shared_ptr<ui::TableViewCell>>{owner, bare, history}) {
        show(row);
        driver.tap(row.get());
        row->removeFromSuperview();
    }
    // Comparing the whole list proves the order as well as the silence of the row without an
    // address.
    EXPECT_EQ(pages_->opened, (std::vector<std::string>{"http://127.0.0.1/owner", "http://127.0.0.1/history"}));
}

TEST_F(ProfileCellsTest, TheActionButtonFiresOnTouchDownAndTheRowIs58High) {
    auto row = std::make_shared<KWPublicServiceProfileActionCell>();
    int clicks = 0;
    row->onClickEvent = [&] { ++clicks; };
    row->setTitleText("关注", gfx::Color::fromRGB(83, 213, 105));
    EXPECT_EQ(row->frame().height(), 58);
    EXPECT_EQ(row->button->frame(), (gfx::Rect{8, 10, 320 - 16, 40}));
    // Sends touch-down alone, with no release, to show that the press itself is enough.
    row->button->sendActionsForControlEvents(ui::ControlEventTouchDown);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ProfileCellsTest, TheSwitchKeepsWhereTheUserPutItWhateverTheAnswer) {
    auto row = std::make_shared<KWPublicServiceProfileRcvdMsgCell>();
    row->serviceProfile = std::make_shared<KWPublicServiceProfile>();
    row->serviceProfile->publicServiceId = "school";
    row->serviceProfile->publicServiceType = 7;
    row->setTitleText(std::string("接收消息"));
    const gfx::Size s = row->switcher->intrinsicContentSize();
    EXPECT_EQ(row->switcher->frame().minX(), 320 - 8 - s.width - 10);
    // The user's change is imitated by setting the switch and calling switchAction directly. The
    // single recorded call below also shows that setting the switch from code sends no request.
    row->setOn(true);
    row->switcher->setOn(false);
    row->switchAction();
    // The trailing 1 is the block flag, the opposite of the switch, which is now off.
    EXPECT_EQ(engine_.callsOf("set notification status"),
              (std::vector<std::string>{"set notification status school 1"}));
    row->switcher->setOn(true);  // the answer puts back the state of the change
    ASSERT_EQ(engine_.bizAcks.size(), 1u);
    engine_.bizAcks[0]->OnBizAck(405, 0);  // refused
    engine_.bizAcks.clear();
    // The answer reaches the switch through the main queue, so the queue has to run before the
    // check.
    pump();
    // Off was the state when the request was made, so it replaces the on set in between, even
    // though the request was refused.
    EXPECT_FALSE(row->switcher->isOn());
}

}  // namespace
