#include "platform/shell/TourRunner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// A small screen with a text for every way of not being seen: under the navigation
// bar, cut off by a clipping panel, below the screen, on a hidden view, under the
// keyboard and under an overlay window; and a button in plain sight.
class TourSightTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>(1000.0));
        base::RunLoop::main().reset();
        ui::Keyboard::shared().reset();
        dir_ = fs::temp_directory_path() / ("cubby-tour-sight-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        window_ = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window_->setBackgroundColor(gfx::Color::white());
        window_->makeKeyAndVisible();
        label("标题", {0, 30, 320, 20}, *window_);
        auto bar = std::make_shared<ui::NavigationBar>();
        bar->setTag(905);
        window_->addSubview(bar);
        auto panel = std::make_shared<ui::View>(gfx::Rect{0, 100, 320, 50});
        panel->setClipsToBounds(true);
        panel->setTag(7);
        window_->addSubview(panel);
        label("剪掉", {0, 60, 320, 20}, *panel);
        label("屏幕外", {0, 600, 320, 20}, *window_);
        label("藏起来", {0, 160, 320, 20}, *window_)->setAlpha(0);
        label("键盘下", {0, 500, 320, 20}, *window_);
        button_ = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{20, 200, 120, 44});
        button_->setTitle("登录");
        button_->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) { ++taps_; });
        window_->addSubview(button_);
        field_ = std::make_shared<ui::TextField>(gfx::Rect{20, 260, 200, 30});
        window_->addSubview(field_);
    }
    void TearDown() override {
        if (ui::Responder* r = ui::Responder::currentFirstResponder()) r->resignFirstResponder();
        overlay_.reset();
        window_.reset();
        base::RunLoop::main().reset();
        ui::Keyboard::shared().reset();
        base::setClock(nullptr);
        fs::remove_all(dir_);
    }
    std::shared_ptr<ui::Label> label(const char* text, const gfx::Rect& frame, ui::View& parent) {
        auto l = std::make_shared<ui::Label>(frame);
        l->setText(text);
        parent.addSubview(l);
        return l;
    }
    TourResult run(const std::string& tour) { return TourRunner(dir_).run(TourScript::parse(tour)); }

    fs::path dir_;
    std::shared_ptr<ui::Window> window_, overlay_;
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::TextField> field_;
    int taps_ = 0;
};

TEST_F(TourSightTest, WaitsAndTapsMeetOnlyWhatAPersonSees) {
    auto result = run("wait \"登录\" 0.05\ntap \"登录\"\n");
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(taps_, 1);

    const struct {
        const char* step;
        const char* message;
    } cases[] = {
        {"wait \"标题\" 0.05", "\"标题\" is covered by NavigationBar (tag 905)"},
        {"wait \"剪掉\" 0.05", "\"剪掉\" is clipped by View (tag 7)"},
        {"wait \"屏幕外\" 0.05", "\"屏幕外\" lies off screen"},
        {"wait \"藏起来\" 0.05", "\"藏起来\" is on a hidden or transparent view"},
        {"wait \"没有\" 0.05", "\"没有\" did not appear"},
        {"tap \"标题\"", "\"标题\" is covered by NavigationBar (tag 905): nothing to tap"},
        {"press \"剪掉\"", "\"剪掉\" is clipped by View (tag 7): nothing to press"},
    };
    for (const auto& c : cases) {
        result = run(std::string(c.step) + "\n");
        EXPECT_FALSE(result.ok) << c.step;
        EXPECT_EQ(result.message, c.message) << c.step;
        EXPECT_EQ(result.failedLine, 1);
    }
    // The failed step's picture is kept beside the others.
    EXPECT_TRUE(fs::exists(dir_ / "failed-line-1.png"));
}

TEST_F(TourSightTest, ASwipeOnATextRunsThroughItsMiddleAndNeedsItSeen) {
    auto row = std::make_shared<ui::View>(gfx::Rect{0, 320, 320, 60});
    window_->addSubview(row);
    label("拖我", {100, 20, 60, 20}, *row)->setTextAlignment(gfx::TextAlignment::Center);
    gfx::Point start, moved;
    auto pan = std::make_shared<ui::PanGestureRecognizer>([&](ui::GestureRecognizer& g) {
        auto& p = static_cast<ui::PanGestureRecognizer&>(g);
        if (g.state() == ui::GestureRecognizer::State::Began) start = p.locationInView(nullptr);
        moved = p.translationInView(nullptr);
    });
    row->addGestureRecognizer(pan);
    auto result = run("swipe left \"拖我\"\n");
    ASSERT_TRUE(result.ok) << result.message;
    // A 150-point stroke through the text (drawn centred at 130, 350), which the pan took
    // up after its first 10 points.
    EXPECT_NEAR(start.y, 350, 1);
    EXPECT_NEAR(moved.x, -150, 1);
    EXPECT_NEAR(start.x, 130 + 75 - 10, 16);
    result = run("swipe left \"标题\"\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "\"标题\" is covered by NavigationBar (tag 905): nothing to swipe");
}

// A text cut with "…" reads only as far as it shows; given room, it reads whole.
TEST_F(TourSightTest, ACutTextIsReadOnlyAsFarAsItShows) {
    const gfx::Font font = gfx::Font::systemFont(17);
    auto name = label("刘洋老师", {0, 330, gfx::TextLayout::lineSize("刘洋\u2026", font).width + 1, 20}, *window_);
    name->setFont(font);
    auto result = run("wait \"刘洋老师\" 0.05\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "\"刘洋老师\" is cut to \"刘洋\u2026\"");
    result = run("wait \"刘洋\u2026\" 0.05\n");
    EXPECT_TRUE(result.ok) << result.message;
    name->setFrame({0, 330, 200, 20});
    result = run("wait \"刘洋老师\" 0.05\n");
    EXPECT_TRUE(result.ok) << result.message;

    // A button's title is its label's: cut there, it is cut for the tap too.
    button_->setFrame({20, 200, 24, 44});
    result = run("tap \"登录\"\n");
    EXPECT_EQ(result.message.rfind("\"登录\" is cut to", 0), 0u) << result.message;
    EXPECT_EQ(taps_, 0);
}

TEST_F(TourSightTest, TheKeyboardAndAnOverlayHideWhatLiesUnderThem) {
    EXPECT_TRUE(run("wait \"键盘下\" 0.05\n").ok);
    ASSERT_TRUE(field_->becomeFirstResponder());
    auto result = run("wait \"键盘下\" 0.05\n");
    EXPECT_EQ(result.message, "\"键盘下\" is covered by the keyboard");
    // A sheet that stands above the keyboard is drawn over it, and read.
    auto actions = std::make_shared<ui::View>(gfx::Rect{0, 468, 320, 100});
    actions->setBackgroundColor(gfx::Color::white());
    label("拍照", {0, 40, 320, 20}, *actions);
    window_->addSubviewAboveKeyboard(actions);
    result = run("wait \"拍照\" 0.05\n");
    EXPECT_TRUE(result.ok) << result.message;
    actions->removeFromSuperview();
    field_->resignFirstResponder();
    EXPECT_TRUE(run("wait \"键盘下\" 0.05\n").ok);

    // A sheet in a window above covers the button; a see-through one does not.
    overlay_ = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
    auto sheet = std::make_shared<ui::View>(gfx::Rect{0, 180, 320, 100});
    sheet->setBackgroundColor(gfx::Color{0, 0, 0, 0.4});
    sheet->setTag(3);
    overlay_->addSubview(sheet);
    overlay_->setHidden(false);
    EXPECT_TRUE(run("wait \"登录\" 0.05\n").ok);
    sheet->setBackgroundColor(gfx::Color::white());
    result = run("tap \"登录\"\n");
    EXPECT_EQ(result.message, "\"登录\" is covered by View (tag 3): nothing to tap");
    EXPECT_EQ(taps_, 0);
    overlay_.reset();

    // Half covered by a view drawn above it, the button is still seen and takes the
    // tap where it shows.
    auto cover = std::make_shared<ui::View>(gfx::Rect{0, 180, 90, 100});
    cover->setBackgroundColor(gfx::Color::white());
    window_->addSubview(cover);
    result = run("tap \"登录\"\n");
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(taps_, 1);

    // A cover is judged as drawn: one faded out by a layer animation it keeps covers
    // nothing.
    auto faded = std::make_shared<ui::View>(gfx::Rect{0, 180, 320, 100});
    faded->setBackgroundColor(gfx::Color::white());
    window_->addSubview(faded);
    EXPECT_FALSE(run("wait \"登录\" 0.05\n").ok);
    auto fade = ui::LayerAnimation::basic("opacity", 1.0, 0.0);
    fade->removedOnCompletion = false;
    fade->fillMode = ui::FillMode::Forwards;
    faded->addAnimation(fade, "fade");
    result = run("wait \"登录\" 0.05\n");
    EXPECT_TRUE(result.ok) << result.message;
}

// A key of the desktop's keyboard sends the on-screen keys away: what lay under
// them is seen again and typing goes on into the field; a key nothing takes fails
// the step.
TEST_F(TourSightTest, AKeyStepSendsTheOnScreenKeysAwayAndTypingGoesOn) {
    auto result = run("tap 120 275\nkey BackSpace\nwait \"键盘下\" 0.05\ntype \"ab\"\nkey Left\n");
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(field_->isFirstResponder());
    EXPECT_EQ(field_->text(), "ab");
    EXPECT_EQ(field_->selectedRange().location, 1u);

    result = run("key ctrl+c\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "nothing took the key ctrl+c");
}

}  // namespace
}  // namespace shell
