// Renders the shared controls (month calendar, download ring, badges, remote image
// placeholder, overlay on a view, load-more footer, toolbar) to controls_gallery.png
// and the image crop editor to crop_editor.png in the test's build folder, for a
// person to look at. The checks here only guard the pictures' setup.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/CircularProgressView.h"
#include "platform/ui/ImageCropViewController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/LoadMoreFooterView.h"
#include "platform/ui/MonthCalendarView.h"
#include "platform/ui/ProgressOverlayView.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"

namespace shell {
namespace {

// Gives each test a fresh 320 by 568 window and a fixed clock. The clock, the main run loop and
// the keyboard are reached through shared accessors, so they are set anew before a test; otherwise
// the pending work or time of one test could leak into the next.
class ControlsGalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 2026-12-14 10:00 UTC.
        base::setClock(std::make_shared<base::ManualClock>(1797156000.0));
        base::RunLoop::main().reset();
        ui::Keyboard::shared().reset();
        window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window->setBackgroundColor(gfx::Color::white());
    }
    void TearDown() override {
        window.reset();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    // Lays the window out, then runs the queued work, so the picture shows a settled state; call
    // it last in a test. The file lands in the current working directory. The assertion ends only
    // this helper: a failed screenshot marks the test failed, but the caller carries on.
    void save(const std::string& name) {
        window->layoutIfNeeded();
        base::RunLoop::main().runUntilIdle();
        auto path = std::filesystem::current_path() / name;
        ui::TestDriver driver(window.get());
        ASSERT_TRUE(driver.screenshot(path, 2.0));
        std::cout << "gallery: " << path << "\n";
    }
    std::shared_ptr<ui::Window> window;
};

std::shared_ptr<ui::Label> label(const std::string& text, const gfx::Rect& frame) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setText(text);
    l->setFont(gfx::Font::systemFont(13));
    return l;
}

TEST_F(ControlsGalleryTest, RendersTheSharedControls) {
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto v = root->view();
    v->setBackgroundColor(gfx::Color::white());

    auto calendar = std::make_shared<ui::MonthCalendarView>();
    // Only the width is fitted; the height is the one the calendar gave itself. The next row is
    // fixed at 316, so a calendar taller than 296 would run into it.
    calendar->setFrame({0, 20, 320, calendar->frame().height()});
    calendar->selectDay(24);
    v->addSubview(calendar);
    EXPECT_EQ(calendar->title(), "2026年12月");

    // Top of the row of small controls. Its caption ends at 316 + 46 + 16 = 378, where the panel
    // and the list start; those end at 522, just above the toolbar, which fills 524 to 568, the
    // window's bottom edge.
    const double row = 316;
    auto ring =
        std::make_shared<ui::CircularProgressView>(gfx::Rect{16, row + 4, 40, 40}, ui::CircularProgressType::Closed,
                                                   gfx::Color(0.93, 0.93, 0.98), gfx::Color(0.24, 0.75, 0.76), 0.5);
    ring->loadIndicator();
    // 620 of 1000 bytes is the 62 percent that the caption below states; change both together.
    ring->updateWithTotalBytes(1000, 620);
    v->addSubview(ring);
    for (auto [x, count] : {std::pair{84.0, 7LL}, std::pair{150.0, 120LL}}) {
        auto portrait = std::make_shared<ui::View>(gfx::Rect{x, row + 6, 40, 40});
        portrait->setBackgroundColor(gfx::Color::fromRGB(180, 200, 220));
        portrait->setCornerRadius(6);
        v->addSubview(portrait);
        ui::BadgeView::attachedTo(portrait)->setBadgeNumber(count);
    }
    auto remote = std::make_shared<ui::RemoteImageView>(gfx::Rect{220, row + 6, 40, 40});
    remote->setPlaceholderImage(gfx::Image::colorImage(gfx::Color::fromRGB(255, 200, 120), {40, 40}));
    remote->setImageURL("");  // no address: the placeholder stays
    v->addSubview(remote);
    v->addSubview(label("下载 62%", {10, row + 46, 60, 16}));

    auto panel = std::make_shared<ui::View>(gfx::Rect{0, 378, 160, 144});
    panel->setBackgroundColor(gfx::Color::fromRGB(239, 239, 244));
    panel->addSubview(label("公众号资料", {10, 10, 140, 20}));
    v->addSubview(panel);
    ui::ProgressOverlayView::showAddedTo(panel, false)->setLabelText("请稍候...");

    auto list = std::make_shared<ui::ScrollView>(gfx::Rect{160, 378, 160, 144});
    // The content is 6 taller than the 144 frame, so the list can scroll; the fifth row ends at 5
    // + 30 * 4 + 20 = 145, inside the 150.
    list->setContentSize({160, 150});
    const char* rows[] = {"1. 春游通知", "2. 家长会 18:00", "3. 拍照日", "4. 借书 Library", "5. 午睡很好"};
    for (int i = 0; i < 5; ++i) list->addSubview(label(rows[i], {10, 5.0 + 30 * i, 140, 20}));
    v->addSubview(list);
    auto footer = ui::LoadMoreFooterView::attachTo(list, {});
    footer->beginRefreshing();
    // Asked for after the footer has begun refreshing, so the limit takes in any room the footer
    // has added by then.
    list->setContentOffset(list->maximumContentOffset());

    auto toolbar = std::make_shared<ui::Toolbar>(gfx::Rect{0, 524, 320, 44});
    v->addSubview(toolbar);
    toolbar->setItems({ui::BarButtonItem::withTitle("取消", ui::BarButtonItemStyle::Plain),
                       ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace),
                       ui::BarButtonItem::withTitle("完成", ui::BarButtonItemStyle::Bordered)});
    save("controls_gallery.png");
}

TEST_F(ControlsGalleryTest, RendersTheCropEditor) {
    auto editor = std::make_shared<ui::ImageCropViewController>();
    editor->setCropSize({320, 240});
    editor->setMinimumScale(0.2);
    editor->setMaximumScale(10);
    // A sky, a sun and a house.
    editor->setSourceImage(gfx::Image::drawn(
        {600, 400},
        [](cairo_t* cr) {
            cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 400);
            cairo_pattern_add_color_stop_rgb(sky, 0, 0.35, 0.6, 0.95);
            cairo_pattern_add_color_stop_rgb(sky, 1, 0.85, 0.93, 1);
            // The cairo context takes its own reference to the pattern, so the one held here can
            // be given up right after painting.
            cairo_set_source(cr, sky);
            cairo_paint(cr);
            cairo_pattern_destroy(sky);
            cairo_set_source_rgb(cr, 0.3, 0.7, 0.3);
            cairo_rectangle(cr, 0, 300, 600, 100);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 1, 0.8, 0.1);
            // 6.3 is slightly more than a full turn (2 pi, about 6.283), so the circle closes
            // without a gap.
            cairo_arc(cr, 470, 90, 45, 0, 6.3);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.8, 0.3, 0.2);
            cairo_rectangle(cr, 200, 200, 160, 110);
            cairo_fill(cr);
            cairo_move_to(cr, 180, 200);
            cairo_line_to(cr, 280, 130);
            cairo_line_to(cr, 380, 200);
            // The fill closes the open triangle by itself. The roof spans 180 to 380 and so
            // overhangs the walls, 200 to 360, by 20 on each side.
            cairo_fill(cr);
        },
        1));
    window->setRootViewController(editor);
    window->makeKeyAndVisible();
    editor->reset(false);
    editor->beginTransform();
    editor->pinchBy(1.3);
    editor->panBy(-40, 10);
    editor->endTransform();
    // From scale 1 after reset(), a pinch by 1.3 gives 1.3, well inside the limits of 0.2 and 10
    // set above, so neither of them alters it.
    EXPECT_DOUBLE_EQ(editor->scale(), 1.3);
    save("crop_editor.png");
}

}  // namespace
}  // namespace shell
