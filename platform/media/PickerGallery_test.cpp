// Renders the pickers to PNG files in the test's build folder, for a person to look
// at: the album list, an album's grid with three pictures marked, and the camera
// picker. The checks only guard the pictures' setup.
#include <gtest/gtest.h>

#include <iostream>

#include "platform/base/testing/TestDir.h"
#include "platform/media/ImagePickerController.h"
#include "platform/media/MultiImagePickerController.h"
#include "platform/media/PhotoGridScreen.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace media {
namespace {

class PickerGalleryTest : public ui::testing::UiTest {
protected:
    void settle() {
        base::RunLoop::main().runUntilIdle();
        advance(1.0);
        window_->layoutIfNeeded();
    }
    void shoot(const char* name) {
        auto path = std::filesystem::current_path() / name;
        ASSERT_TRUE(driver_.screenshot(path, 2.0));
        std::cout << "gallery: " << path << "\n";
    }
    base::TestDir dir_;
    ui::TestDriver driver_;
};

TEST_F(PickerGalleryTest, RendersThePickers) {
    clock_->set(1790000000.0);
    SyntheticCamera::resetSettings();
    PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Authorized);
    ASSERT_TRUE(PhotoLibrary::writeSampleLibrary(dir_.path()));
    auto library = PhotoLibrary::open(dir_.path());

    auto picker = std::make_shared<MultiImagePickerController>(library);
    picker->filter = AssetsFilter::AllAssets;
    window_->setRootViewController(picker);
    settle();
    shoot("picker_albums.png");
    ASSERT_TRUE(driver_.tapText("相机胶卷 (7)"));
    settle();
    auto grid = picker->grid();
    ASSERT_TRUE(grid);
    for (size_t i : {2u, 0u, 5u}) ASSERT_TRUE(driver_.tap(grid->cellForAsset(i).get()));
    EXPECT_EQ(picker->selectedAssets.size(), 3u);
    shoot("picker_grid.png");

    auto camera = std::make_shared<ImagePickerController>(ImagePickerController::SourceType::Camera, library);
    window_->setRootViewController(camera);
    settle();
    advance(1.3);  // the scene moves on the clock
    shoot("picker_camera.png");
    PhotoLibrary::resetAuthorizationStatus();
}

}  // namespace
}  // namespace media
