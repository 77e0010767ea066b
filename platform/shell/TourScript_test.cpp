/*
 * Feeds scripts written as string literals to TourScript::parse and checks the steps, or the
 * error, that come back. The good scripts pin down how the words of the language fill a TourStep,
 * including the defaults and the optional values left empty. The bad ones share one table and one
 * loop, which asks of each that it fails, names the right line and leaves no steps. Nothing is
 * walked here: no window, clock or runner takes part.
 */
#include "platform/shell/TourScript.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using Kind = TourStep::Kind;

// One long script is parsed once and its steps are checked by index, so a line put in the middle
// shifts the indices after it; a new line is cheapest at the end.
TEST(TourScriptTest, ParsesEveryStepKind) {
    auto script = TourScript::parse(
        "# a short walk\n"
        "\n"
        "wait \"登录 页\" 5\n"
        "wait Home\n"
        "tap \"确定\"   # the confirm button\n"
        "tap #12\n"
        "tap \"#12\"\n"
        "type \"say \\\"hi\\\"\"\n"
        "swipe left\n"
        "swipe up 160 400\n"
        "advance 1.5\n"
        "screenshot login-1\n"
        "tap 40 120.5\n"
        "pause 2\n"
        "press \"你好\"\n"
        "press #1250 4\n"
        "hold \"按住\"\n"
        "release\n"
        "gone \"加载中\" 8\n"
        "pinch 2.5\n"
        "pinch 0.5 160 300\n"
        "clock manual\n"
        "key Escape\n"
        "key ctrl+V\n"
        "wheel -2 200 300");
    ASSERT_TRUE(script.ok()) << script.error()->message;
    const auto& s = script.steps();
    // 25 lines less the comment and the blank one make 23 steps. ASSERT, not EXPECT: the indexing
    // below would run past the end of a shorter vector.
    ASSERT_EQ(s.size(), 23u);
    EXPECT_EQ(s[0].kind, Kind::Wait);
    EXPECT_EQ(s[0].text, "登录 页");
    EXPECT_EQ(s[0].seconds, 5);
    EXPECT_EQ(s[0].line, 3);
    EXPECT_EQ(s[1].seconds, TourScript::kDefaultWaitSeconds);
    EXPECT_EQ(s[2].kind, Kind::TapText);
    EXPECT_EQ(s[2].text, "确定");
    EXPECT_EQ(s[3].kind, Kind::TapTag);
    EXPECT_EQ(s[3].tag, 12);
    EXPECT_EQ(s[4].kind, Kind::TapText);  // a quoted "#12" is a text, not a tag
    EXPECT_EQ(s[4].text, "#12");
    EXPECT_EQ(s[5].kind, Kind::Type);
    // The literal is escaped twice: C++ turns \\\" into \", and parse turns that into a plain
    // quote.
    EXPECT_EQ(s[5].text, "say \"hi\"");
    EXPECT_EQ(s[6].direction, TourStep::Direction::Left);
    // Without a point x stays empty rather than 0, since 0 is a coordinate a script may ask for.
    EXPECT_FALSE(s[6].x.has_value());
    EXPECT_EQ(s[7].direction, TourStep::Direction::Up);
    EXPECT_EQ(*s[7].x, 160);
    EXPECT_EQ(*s[7].y, 400);
    EXPECT_EQ(s[8].kind, Kind::Advance);
    EXPECT_EQ(s[8].seconds, 1.5);
    EXPECT_EQ(s[9].kind, Kind::Screenshot);
    EXPECT_EQ(s[9].text, "login-1");
    EXPECT_EQ(s[10].kind, Kind::TapPoint);
    EXPECT_EQ(*s[10].x, 40);
    EXPECT_EQ(*s[10].y, 120.5);
    EXPECT_EQ(s[11].kind, Kind::Pause);
    EXPECT_EQ(s[11].seconds, 2);
    EXPECT_EQ(s[12].kind, Kind::PressText);
    EXPECT_EQ(s[12].text, "你好");
    // Left out, the hold is 1 second, not the 10 of a wait.
    EXPECT_EQ(s[12].seconds, 1.0);
    EXPECT_EQ(s[13].kind, Kind::PressTag);
    EXPECT_EQ(s[13].tag, 1250);
    EXPECT_EQ(s[13].seconds, 4.0);
    EXPECT_EQ(s[14].kind, Kind::HoldText);
    EXPECT_EQ(s[14].text, "按住");
    EXPECT_EQ(s[15].kind, Kind::Release);
    EXPECT_EQ(s[16].kind, Kind::Gone);
    EXPECT_EQ(s[16].text, "加载中");
    EXPECT_EQ(s[16].seconds, 8);
    EXPECT_EQ(s[17].kind, Kind::Pinch);
    EXPECT_EQ(s[17].scale, 2.5);
    EXPECT_FALSE(s[17].x.has_value());
    EXPECT_EQ(s[18].scale, 0.5);
    EXPECT_EQ(*s[18].x, 160);
    EXPECT_EQ(*s[18].y, 300);
    EXPECT_EQ(s[19].kind, Kind::ManualClock);
    EXPECT_EQ(s[20].kind, Kind::Key);
    EXPECT_EQ(s[20].text, "Escape");
    // A capital V is accepted in the key's name, which is kept as written.
    EXPECT_EQ(s[21].text, "ctrl+V");
    EXPECT_EQ(s[22].kind, Kind::Wheel);
    EXPECT_EQ(s[22].notches, -2);
    EXPECT_EQ(*s[22].x, 200);
}

TEST(TourScriptTest, ASwipeMayRunAcrossAText) {
    auto script = TourScript::parse("swipe left \"赵敏老师\"\nswipe down \"12\"\n");
    ASSERT_TRUE(script.ok()) << script.error()->message;
    const auto& s = script.steps();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].kind, Kind::Swipe);
    EXPECT_EQ(s[0].direction, TourStep::Direction::Left);
    EXPECT_EQ(s[0].text, "赵敏老师");
    EXPECT_FALSE(s[0].x.has_value());
    EXPECT_EQ(s[1].direction, TourStep::Direction::Down);
    EXPECT_EQ(s[1].text, "12");  // a quoted number is a text
    // A text and a point each say where the swipe goes, so a line giving both is refused.
    EXPECT_FALSE(TourScript::parse("swipe left \"a\" 10 20\n").ok());
}

TEST(TourScriptTest, RejectsBadLinesWithTheirNumber) {
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"wait", 1},
        {"tap \"unclosed", 1},
        {"wait a\nfly away", 2},
        {"swipe sideways", 1},
        {"press", 1},
        {"press #12 0", 1},
        {"hold", 1},
        {"hold \"a\" 3", 1},
        {"release now", 1},
        {"clock", 1},
        {"clock fast", 1},
        {"swipe up 10", 1},
        {"advance soon", 1},
        {"advance -1", 1},
        {"wait x 0", 1},
        {"screenshot ../escape", 1},
        {"screenshot a/b", 1},
        {"screenshot ..", 1},
        {"tap a b", 1},
        {"type \"bad \\q escape\"", 1},
        // Times and points that would overflow the run loop or a touch.
        {"wait a\nadvance inf", 2},
        {"wait a\nadvance nan", 2},
        {"wait a\nadvance 1e300", 2},
        {"wait a\nadvance 90000", 2},
        {"wait a\nwait b inf", 2},
        {"wait a\nwait b nan", 2},
        {"wait a\nwait b 1e300", 2},
        {"wait a\nswipe up nan 10", 2},
        {"wait a\nswipe up 10 -inf", 2},
        {"wait a\nswipe up 1e300 10", 2},
        {"wait a\ntap #99999999999999999999", 2},
        {"pinch", 1},
        {"pinch 0", 1},
        {"pinch -2", 1},
        {"pinch nan", 1},
        {"pinch 1e300", 1},
        {"pinch 2 160", 1},
        {"wheel", 1},
        {"wheel 0", 1},
        {"wheel 1e9", 1},
        {"wheel 1 160", 1},
        // A key the desktop keys do not know, or none.
        {"key", 1},
        {"key Esc", 1},
        {"key ctrl+q", 1},
        {"key Escape Return", 1},
    };
    for (const auto& c : cases) {
        auto script = TourScript::parse(c.text);
        EXPECT_FALSE(script.ok()) << c.text;
        // error() is empty when a bad script parses after all, and must not be dereferenced then;
        // the check above has reported the case and the loop goes on to the next.
        if (!script.ok()) {
            EXPECT_EQ(script.error()->line, c.line) << c.text;
        }
        EXPECT_TRUE(script.steps().empty()) << c.text;
    }
}

// A path that cannot be read is reported through error(), as a bad line is, and not by throwing.
TEST(TourScriptTest, MissingFileIsAnError) {
    auto script = TourScript::load("/nonexistent/tour.txt");
    EXPECT_FALSE(script.ok());
}

}  // namespace
}  // namespace shell
