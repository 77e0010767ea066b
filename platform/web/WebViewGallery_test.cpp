// Renders a sample notice page (a heading, paragraphs a script fills in, a list, a
// picture and a link) in a web view on a phone-sized window, to web_gallery.png in
// the test's build folder, for a person to look at. The checks only guard the
// picture's setup.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/testing/TestDir.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"
#include "platform/web/WebView.h"

namespace web {
namespace {

// Both parts the script edits are visible in the result: the "when" paragraph goes from undecided
// to a date, and the title gains a suffix the test reads back. The picture's address is relative,
// so sun.png has to lie beside the page file.
const char* const kSamplePage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>班级通知</title></head>
<body>
<h2>春游通知 Spring outing</h2>
<p id="when">日期：待定</p>
<p>亲爱的家长：本周三全园春游，请为孩子准备<b>水壶</b>、帽子和一件外套。
Dear parents, please pack a water bottle, a hat and a jacket.</p>
<img src="sun.png" width="120" height="80">
<ul><li>8:00 在园门口集合</li><li>8:30 出发 Departure</li><li>15:30 返园</li></ul>
<p>如有疑问请联系班主任。<br>王老师 138 0000 0000</p>
<p><a href="detail.html">查看详情 Read more</a></p>
<script>
  document.getElementById('when').innerText = '日期：4月12日（星期三）';
  document.title = document.title + ' · 已读';
</script>
</body></html>)";

class WebViewGalleryTest : public ui::testing::UiTest {};

TEST_F(WebViewGalleryTest, RendersASampleNoticePage) {
    // The root must be set before documents() is first asked, since the picture and the page are
    // both written there and the view opens files only inside the application's folders.
    base::TestDir home;
    base::AppHome::setRoot(home.path());
    // Drawn at the 120 by 80 the page's img tag asks for. The arc runs from 0 to 6.2832, just past
    // two pi, so the circle closes.
    auto sun = gfx::Image::drawn({120, 80}, [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0.62, 0.85, 0.98);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 1.0, 0.78, 0.15);
        cairo_arc(cr, 60, 40, 24, 0, 6.2832);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.35, 0.7, 0.3);
        cairo_rectangle(cr, 0, 66, 120, 14);
        cairo_fill(cr);
    });
    ASSERT_TRUE(sun->writePng(base::AppHome::documents() / "sun.png"));
    ASSERT_TRUE(base::writeFileAtomic(base::AppHome::documents() / "notice.html", kSamplePage));

    {
        auto view = std::make_shared<WebView>(gfx::Rect{0, 20, 320, 548});
        view->setScalesPageToFit(true);
        window_->setBackgroundColor(gfx::Color::fromRGB(240, 240, 240));
        window_->addSubview(view);
        view->loadRequest({*net::Url::fromFilePath((base::AppHome::documents() / "notice.html").string())});
        base::RunLoop::main().runUntilIdle();
        window_->layoutIfNeeded();
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "班级通知 · 已读");
        const auto& blocks = view->pageLayout().blocks();
        // A heading, four paragraphs and three list items already make eight, before the picture
        // is counted.
        ASSERT_GE(blocks.size(), 8u);
        bool picture = false;
        for (const auto& b : blocks) picture = picture || (b.image != nullptr);
        EXPECT_TRUE(picture);
        // 548 is the view's own height, so a shorter page fits without scrolling and the
        // screenshot shows all of it.
        EXPECT_LT(view->pageLayout().height(), 548);

        auto path = std::filesystem::current_path() / "web_gallery.png";
        ui::TestDriver driver;
        ASSERT_TRUE(driver.screenshot(path, 2.0));
        cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
        // 320 points at scale 2.0 give 640 pixels. For an unreadable file cairo returns an error
        // surface rather than null, so this check fails instead of crashing.
        EXPECT_EQ(cairo_image_surface_get_width(png), 640);
        cairo_surface_destroy(png);
        std::cout << "web gallery: " << path << "\n";
    }
}

}  // namespace
}  // namespace web
