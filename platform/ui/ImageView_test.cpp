#include "platform/ui/ImageView.h"

#include <gtest/gtest.h>

#include "platform/ui/Painter.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

class ImageViewTest : public testing::UiTest {};

TEST_F(ImageViewTest, ContentModesPlaceTheImage) {
    gfx::Rect box{0, 0, 100, 50};
    gfx::Size image{40, 40};
    struct Case {
        ContentMode mode;
        gfx::Rect expected;
    } cases[] = {
        {ContentMode::ScaleToFill, {0, 0, 100, 50}},
        {ContentMode::ScaleAspectFit, {25, 0, 50, 50}},
        {ContentMode::ScaleAspectFill, {0, -25, 100, 100}},
        {ContentMode::Center, {30, 5, 40, 40}},
        {ContentMode::TopLeft, {0, 0, 40, 40}},
        {ContentMode::BottomRight, {60, 10, 40, 40}},
        {ContentMode::Left, {0, 5, 40, 40}},
    };
    for (auto& c : cases) EXPECT_EQ(Painter::fit(image, box, c.mode), c.expected) << int(c.mode);
}

TEST_F(ImageViewTest, NaturalSizeNoTouchesAndAspectFitDrawing) {
    auto img = gfx::Image::colorImage(gfx::Color::red(), {40, 20});
    auto v = std::make_shared<ImageView>(img);
    EXPECT_EQ(v->frame(), (gfx::Rect{0, 0, 40, 20}));
    EXPECT_FALSE(v->isUserInteractionEnabled());
    v->setFrame({0, 0, 100, 100});
    v->setContentMode(ContentMode::ScaleAspectFit);
    window_->setBackgroundColor(gfx::Color::white());
    window_->addSubview(v);
    Surface s = window_->render();
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s.get()));
    int stride = cairo_image_surface_get_stride(s.get()) / 4;
    EXPECT_EQ(data[50 * stride + 50], 0xFFFF0000u);  // the fitted band across the middle
    EXPECT_EQ(data[10 * stride + 50], 0xFFFFFFFFu);  // above it, nothing
}

TEST_F(ImageViewTest, AnimationImagesFollowTheClockAndStopAfterTheRepeats) {
    auto a = gfx::Image::colorImage(gfx::Color::red()), b = gfx::Image::colorImage(gfx::Color::blue());
    auto v = std::make_shared<ImageView>();
    v->setImage(a);
    v->setAnimationImages({a, b});
    v->setAnimationDuration(1.0);
    v->setAnimationRepeatCount(2);
    v->startAnimating();
    EXPECT_EQ(v->displayedImage(), a);
    clock_->advance(0.6);
    EXPECT_EQ(v->displayedImage(), b);
    clock_->advance(1.0);
    EXPECT_TRUE(v->isAnimating());
    clock_->advance(0.5);
    EXPECT_FALSE(v->isAnimating());
    EXPECT_EQ(v->displayedImage(), a);  // back to the still image
}

}  // namespace
}  // namespace ui
