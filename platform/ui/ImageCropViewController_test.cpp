#include "platform/ui/ImageCropViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

// The portrait editor's use of the hooks: the save button's tint follows gestures.
class PortraitEditor : public ImageCropViewController {
public:
    std::vector<std::string> hooks;

protected:
    void startTransformHook() override {
        hooks.push_back("start");
        saveButton()->setTintColor(gfx::Color::fromRGB(0, 49, 98));
    }
    void endTransformHook() override {
        hooks.push_back("end");
        saveButton()->setTintColor(gfx::Color::fromRGB(0, 128, 255));
    }
};

// 400 x 200: left half red, right half blue.
std::shared_ptr<gfx::Image> halves() {
    return gfx::Image::drawn(
        {400, 200},
        [](cairo_t* cr) {
            cairo_set_source_rgb(cr, 1, 0, 0);
            cairo_rectangle(cr, 0, 0, 200, 200);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0, 0, 1);
            cairo_rectangle(cr, 200, 0, 200, 200);
            cairo_fill(cr);
        },
        1);
}

class ImageCropTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        editor = std::make_shared<PortraitEditor>();
        editor->setCropSize({320, 320});
        editor->setMinimumScale(0.2);
        editor->setMaximumScale(10);
        editor->setSourceImage(halves());
        editor->setDoneCallback([this](std::shared_ptr<gfx::Image> image, bool canceled) {
            result = std::move(image);
            this->canceled = canceled;
            ++calls;
        });
        window_->setRootViewController(editor);
        editor->reset(false);
    }
    std::shared_ptr<PortraitEditor> editor;
    std::shared_ptr<gfx::Image> result;
    bool canceled = false;
    int calls = 0;
};

TEST_F(ImageCropTest, AfterResetTheImageCoversTheFrameCentred) {
    const gfx::Rect crop = editor->cropRect();
    EXPECT_EQ(crop.size, (gfx::Size{320, 320}));
    const gfx::Rect img = editor->imageRect();
    EXPECT_DOUBLE_EQ(img.height(), 320);  // covers: the short side fits
    EXPECT_DOUBLE_EQ(img.width(), 640);
    EXPECT_DOUBLE_EQ(img.midX(), crop.midX());

    editor->done();
    ASSERT_EQ(calls, 1);
    EXPECT_FALSE(canceled);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), (gfx::Size{320, 320}));
    // The middle of the picture: red on the left, blue on the right.
    EXPECT_GT(result->pixel(10, 300).r(), 0.9);
    EXPECT_GT(result->pixel(result->pixelWidth() - 10, 300).b(), 0.9);
}

TEST_F(ImageCropTest, PanAndPinchAreBoundedAndSettleWhenTheGestureEnds) {
    editor->beginTransform();
    editor->panBy(1000, 0);  // far right: settles with the left edge on the frame's
    editor->endTransform();
    EXPECT_DOUBLE_EQ(editor->imageRect().minX(), editor->cropRect().minX());
    editor->done();
    EXPECT_GT(result->pixel(result->pixelWidth() - 10, 300).r(), 0.9);  // all red now

    editor->beginTransform();
    editor->pinchBy(100);
    EXPECT_DOUBLE_EQ(editor->scale(), 10);
    editor->pinchBy(0.0001);
    EXPECT_DOUBLE_EQ(editor->scale(), 0.2);
    editor->panBy(50, 50);
    editor->endTransform();  // smaller than the frame: centred again
    EXPECT_DOUBLE_EQ(editor->imageRect().midX(), editor->cropRect().midX());
    EXPECT_DOUBLE_EQ(editor->imageRect().midY(), editor->cropRect().midY());
    EXPECT_EQ(editor->hooks, (std::vector<std::string>{"start", "end", "start", "end"}));
    EXPECT_EQ(editor->saveButton()->tintColor(), gfx::Color::fromRGB(0, 128, 255));

    editor->reset(false);
    EXPECT_DOUBLE_EQ(editor->scale(), 1);
}

TEST_F(ImageCropTest, FingersAndButtonsDriveTheSameCalls) {
    TestDriver driver(window_.get());
    ASSERT_TRUE(driver.pinch(editor->view().get(), 2));
    EXPECT_NEAR(editor->scale(), 2, 0.05);
    EXPECT_EQ(editor->hooks.front(), "start");
    EXPECT_EQ(editor->hooks.back(), "end");

    ASSERT_TRUE(driver.tapText("取消"));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(canceled);
    EXPECT_FALSE(result);
    ASSERT_TRUE(driver.tapText("选取"));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(canceled);
    // It has no back: a desktop's escape does what "取消" does.
    EXPECT_TRUE(editor->closeOverlay());
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(canceled);

    // A preview stands in until the full image comes; landscape frames work too.
    auto other = std::make_shared<ImageCropViewController>();
    other->setPreviewImage(gfx::Image::colorImage(gfx::Color::white(), {40, 20}));
    other->setCropSize({320, 240});
    EXPECT_DOUBLE_EQ(other->imageRect().height(), 240);
}

}  // namespace
}  // namespace ui
