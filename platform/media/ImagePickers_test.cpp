// The three pickers driven as a person would: through the window, by taps.
#include <gtest/gtest.h>

#include "platform/base/testing/TestDir.h"
#include "platform/base/Config.h"
#include "platform/media/CameraCaptureScreen.h"
#include "platform/media/DeviceCamera.h"
#include "platform/media/ImagePickerController.h"
#include "platform/media/MultiImagePickerController.h"
#include "platform/media/PhotoAlbumsScreen.h"
#include "platform/media/PhotoGridScreen.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace media {
namespace {

namespace fs = std::filesystem;

// One delegate serves both kinds of picker. Both didCancel overloads add to the same count, so a
// test that shows several pickers has to expect a running total or set it back to 0 between them.
struct PickerLog : ImagePickerControllerDelegate, MultiImagePickerControllerDelegate {
    std::vector<PickedMedia> picked;
    std::vector<std::vector<std::shared_ptr<Asset>>> assets;
    int cancels = 0;
    void didFinishPickingMedia(ImagePickerController&, const PickedMedia& m) override { picked.push_back(m); }
    void didCancel(ImagePickerController&) override { ++cancels; }
    void didFinishPickingAssets(MultiImagePickerController&, const std::vector<std::shared_ptr<Asset>>& a) override {
        assets.push_back(a);
    }
    void didCancel(MultiImagePickerController&) override { ++cancels; }
};

// The sample library is written once for the suite, and each test then works on a copy in its own
// directory. Tests may therefore file new pictures without changing the counts that other tests
// expect.
class ImagePickersTest : public ui::testing::UiTest {
protected:
    static void SetUpTestSuite() {
        sample_ = new base::TestDir;
        ASSERT_TRUE(PhotoLibrary::writeSampleLibrary(sample_->path()));
    }
    static void TearDownTestSuite() {
        delete sample_;
        sample_ = nullptr;
    }
    void SetUp() override {
        UiTest::SetUp();
        clock_->set(1790000000.0);  // after the sample set's dates
        // Camera settings and the authorization status are static, so they outlive a test. They
        // are put into a known state here and again in TearDown, since some tests remove the
        // camera or deny access.
        SyntheticCamera::resetSettings();
        PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Authorized);
        fs::copy(sample_->path(), dir_.path() / "lib", fs::copy_options::recursive);
        library_ = PhotoLibrary::open(dir_.path() / "lib");
    }
    void TearDown() override {
        // The configuration is shared by the whole run, so a camera source left here would replace
        // the synthetic camera in the tests that follow.
        base::Config::shared().set("camera", "");
        PhotoLibrary::resetAuthorizationStatus();
        SyntheticCamera::resetSettings();
        UiTest::TearDown();
    }
    void show(std::shared_ptr<ui::ViewController> picker) {
        window_->setRootViewController(std::move(picker));
        settle();
    }
    // Work already queued on the main loop runs first, since it may push a screen; then time moves
    // on by a second, and the layout comes last so that later taps and lookups meet the final
    // positions.
    void settle() {
        base::RunLoop::main().runUntilIdle();
        advance(1.0);
        window_->layoutIfNeeded();
    }
    // Gives null when the screen in front is of another type, so asserting the result also checks
    // that the navigation got where it should.
    template <typename Screen>
    std::shared_ptr<Screen> top(ui::NavigationController& nav) {
        return std::dynamic_pointer_cast<Screen>(nav.topViewController());
    }
    // The index counts assets, not cells: with the camera tile shown, the collection view's item 0
    // is that tile. It gives false when the asset has no cell to tap.
    bool tapTile(PhotoGridScreen& grid, size_t index) {
        auto cell = grid.cellForAsset(index);
        return cell && driver_.tap(cell.get());
    }

    static base::TestDir* sample_;
    base::TestDir dir_;
    std::shared_ptr<PhotoLibrary> library_;
    // ImagePickerController holds its delegate weakly, so the fixture has to own the log for as
    // long as a picker may report to it.
    std::shared_ptr<PickerLog> log_ = std::make_shared<PickerLog>();
    ui::TestDriver driver_;
};

base::TestDir* ImagePickersTest::sample_ = nullptr;

// Follows one pick from the album list through an album's grid to the delegate, and checks that
// the picture and reference URL belong to the tile tapped.
TEST_F(ImagePickersTest, TheSystemPickerPicksAPictureFromAnAlbum) {
    auto picker = std::make_shared<ImagePickerController>(ImagePickerController::SourceType::PhotoLibrary, library_);
    picker->setDelegate(log_);
    show(picker);
    auto albums = top<PhotoAlbumsScreen>(*picker);
    ASSERT_TRUE(albums);
    std::vector<std::string> names;
    for (auto& a : albums->albums()) names.push_back(a->name());
    EXPECT_EQ(names, (std::vector<std::string>{"相机胶卷", "班级活动", "家庭"}));
    // A row's text is the album's name with its asset count in brackets, so this tap also depends
    // on the count being 3.
    ASSERT_TRUE(driver_.tapText("班级活动 (3)"));
    settle();
    auto grid = top<PhotoGridScreen>(*picker);
    ASSERT_TRUE(grid);
    ASSERT_TRUE(tapTile(*grid, 1));
    ASSERT_EQ(log_->picked.size(), 1u);
    const PickedMedia& m = log_->picked[0];
    EXPECT_EQ(m.mediaType, PickedMedia::kImage);
    ASSERT_TRUE(m.originalImage);
    EXPECT_EQ(m.originalImage->pixelWidth(), 800);
    EXPECT_EQ(m.referenceURL, grid->assets()[1]->url());

    // Picking does not dismiss the picker, as that is left to its presenter. The grid is still in
    // front, its "取消" can still be tapped, and the cancel is reported after the pick.
    driver_.tapText("取消");
    EXPECT_EQ(log_->cancels, 1);
}

// The system picker offers pictures alone unless movies are asked for: its albums
// count, cover and list only what it offers, and a movie it offers is picked as one.
TEST_F(ImagePickersTest, TheSystemPickerOffersTheMediaTypesAskedFor) {
    // The titles stand in the order of the album list; the first is also the row that is opened
    // and the label of the trace.
    struct Case {
        std::vector<std::string> types;
        std::vector<std::string> titles;
    };
    // The sample camera roll holds six pictures and one movie, which gives 6, 7 and 1 in the three
    // cases. That movie is also in "家庭" (2, 3, 1), while "班级活动" has none and stays listed with a
    // count of 0.
    const Case cases[] = {
        {{PickedMedia::kImage}, {"相机胶卷 (6)", "班级活动 (3)", "家庭 (2)"}},
        {{PickedMedia::kImage, PickedMedia::kMovie}, {"相机胶卷 (7)", "班级活动 (3)", "家庭 (3)"}},
        {{PickedMedia::kMovie}, {"相机胶卷 (1)", "班级活动 (0)", "家庭 (1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titles[0]);
        auto picker =
            std::make_shared<ImagePickerController>(ImagePickerController::SourceType::PhotoLibrary, library_);
        // Has to come before show(), because the picker reads the kinds when it is shown.
        picker->mediaTypes = c.types;
        picker->setDelegate(log_);
        show(picker);
        auto albums = top<PhotoAlbumsScreen>(*picker);
        ASSERT_TRUE(albums);
        // True for the last two cases, as both lists end in kMovie. In the mixed case the newest
        // asset is the movie, so the pick below is expected to be a movie there too.
        const bool movies = c.types.back() == PickedMedia::kMovie;
        for (size_t i = 0; i < c.titles.size(); ++i) {
            EXPECT_TRUE(driver_.findByText(c.titles[i]));
            const auto assets = albums->albums()[i]->assets();
            // "班级活动" offers nothing when only movies are asked for, and back() on an empty vector
            // is undefined.
            if (assets.empty()) continue;
            // The cover is the newest asset offered.
            EXPECT_EQ(albums->albums()[i]->posterImage()->pngData(), assets.back()->thumbnail()->pngData());
            if (movies) continue;
            for (const auto& a : assets) EXPECT_EQ(a->type(), AssetType::Photo);
        }
        ASSERT_TRUE(driver_.tapText(c.titles[0]));
        settle();
        auto grid = top<PhotoGridScreen>(*picker);
        ASSERT_TRUE(grid);
        // The last tile is the newest asset. With both kinds offered the roll has seven assets, so
        // this taps index 6, the movie; with movies alone it taps index 0.
        ASSERT_TRUE(tapTile(*grid, grid->assets().size() - 1));
        ASSERT_FALSE(log_->picked.empty());
        // The log grows over the cases, so the pick of this round is the last entry and not the
        // first.
        const PickedMedia& m = log_->picked.back();
        EXPECT_EQ(m.mediaType, movies ? PickedMedia::kMovie : PickedMedia::kImage);
        // A movie arrives as a file without a picture, and a picture arrives without a file.
        EXPECT_EQ(m.mediaURL.has_value(), movies);
        EXPECT_EQ(m.originalImage != nullptr, !movies);
    }
}

TEST_F(ImagePickersTest, WithoutAccessThePickerSaysSo) {
    // Set before the picker exists, so the albums screen meets the refusal when it loads. The
    // picker is still given a library that could be read, which shows that the status alone
    // empties the list.
    PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Denied);
    auto picker = std::make_shared<ImagePickerController>(ImagePickerController::SourceType::PhotoLibrary, library_);
    show(picker);
    auto albums = top<PhotoAlbumsScreen>(*picker);
    ASSERT_TRUE(albums);
    EXPECT_TRUE(albums->accessDenied());
    EXPECT_TRUE(albums->albums().empty());
    EXPECT_TRUE(driver_.findByText(PhotoAlbumsScreen::kNoAccessText));
}

// Takes and accepts a picture with the synthetic camera, then removes the camera and checks that a
// new picker offers only a message and a way to cancel.
TEST_F(ImagePickersTest, TheCameraPickerTakesAnUprightPictureOrSaysThereIsNoCamera) {
    auto picker = std::make_shared<ImagePickerController>(ImagePickerController::SourceType::Camera, library_);
    picker->setDelegate(log_);
    show(picker);
    ASSERT_TRUE(driver_.tapText(CameraCaptureScreen::kShutterTitle));
    settle();
    ASSERT_TRUE(driver_.tapText(CameraCaptureScreen::kUseTitle));
    ASSERT_EQ(log_->picked.size(), 1u);
    ASSERT_TRUE(log_->picked[0].originalImage);
    // Upright means taller than wide here: 480 across and 640 down.
    EXPECT_EQ(log_->picked[0].originalImage->size(), (gfx::Size{480, 640}));
    // The picture comes straight from the camera and is no library asset, so there is no URL to
    // refer to.
    EXPECT_FALSE(log_->picked[0].referenceURL);

    SyntheticCamera::Settings none;
    none.present = false;
    SyntheticCamera::setSettings(none);
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera));
    auto dark = std::make_shared<ImagePickerController>(ImagePickerController::SourceType::Camera, library_);
    dark->setDelegate(log_);
    show(dark);
    EXPECT_TRUE(driver_.findByText(SyntheticCamera::kNoCamera));
    EXPECT_FALSE(driver_.findByText(CameraCaptureScreen::kShutterTitle));
    ASSERT_TRUE(driver_.tapText(CameraCaptureScreen::kCancelTitle));
    // The first picker ended in a pick, so this one cancel is the whole count.
    EXPECT_EQ(log_->cancels, 1);
}

// The camera read through FFmpeg's device input, here its test source: the shutter
// takes the frame it shows. A source that does not open, or a machine without a video
// device, is the no-camera screen.
TEST_F(ImagePickersTest, TheCameraPickerTakesAPictureFromTheDeviceInputOrSaysThereIsNone) {
    // FFmpeg's generated test pattern, 320 by 240 at 25 frames a second; its realtime filter holds
    // the frames to the wall clock, as a real device would.
    base::Config::shared().set("camera", "lavfi:testsrc=size=320x240:rate=25,realtime");
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera));
    auto picker = std::make_shared<ImagePickerController>(ImagePickerController::SourceType::Camera, library_);
    picker->setDelegate(log_);
    show(picker);
    auto screen = std::dynamic_pointer_cast<CameraCaptureScreen>(picker->topViewController());
    ASSERT_TRUE(screen && screen->hasCamera());
    ASSERT_TRUE(screen->session()->deviceCamera());
    // The shutter takes the frame being shown, so the test waits for a first one to arrive before
    // tapping it.
    ASSERT_TRUE(screen->session()->deviceCamera()->waitForFrame(20));
    ASSERT_TRUE(driver_.tapText(CameraCaptureScreen::kShutterTitle));
    settle();
    ASSERT_TRUE(driver_.tapText(CameraCaptureScreen::kUseTitle));
    ASSERT_EQ(log_->picked.size(), 1u);
    auto taken = log_->picked[0].originalImage;
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->size(), (gfx::Size{320, 240}));
    // The test source's colour bars: the picture is no flat colour.
    const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(taken->surface()));
    // Cairo gives the stride in bytes and a pixel takes four, so this is the row length in pixels.
    // Rows may be padded, which is why the index below uses it and not the width of 320.
    const int stride = cairo_image_surface_get_stride(taken->surface()) / 4;
    // Compares two pixels of the middle row, 120 of 240, one near each edge (columns 20 and 300).
    // The mask drops the top byte, which holds no colour.
    EXPECT_NE(pixels[120 * stride + 20] & 0xffffff, pixels[120 * stride + 300] & 0xffffff);

    // "device" is tried only on a machine without a video device, since a real one would open and
    // show the shutter. Otherwise the entry is empty and the loop passes over it.
    const std::string none[] = {"lavfi:nosuchsource", DeviceCamera::firstDevice() ? "" : "device"};
    for (const auto& source : none) {
        if (source.empty()) continue;
        SCOPED_TRACE(source);
        base::Config::shared().set("camera", source);
        auto dark = std::make_shared<ImagePickerController>(ImagePickerController::SourceType::Camera, library_);
        dark->setDelegate(log_);
        show(dark);
        EXPECT_TRUE(driver_.findByText(SyntheticCamera::kNoCamera));
        EXPECT_FALSE(driver_.findByText(CameraCaptureScreen::kShutterTitle));
    }
}

// With both limits at 2 only a pair can be finished. The taps go to 4, 1 and 0: the first is too
// few, the second completes the pair and the third is refused, leaving 4 and 1 in the order of
// marking.
TEST_F(ImagePickersTest, TheMultiplePickerReportsMarksInOrderWithinItsLimits) {
    auto picker = std::make_shared<MultiImagePickerController>(library_);
    picker->setDelegate(log_);
    picker->minimumNumberOfSelection = 2;
    picker->maximumNumberOfSelection = 2;
    picker->showsCameraTile = false;
    show(picker);
    ASSERT_TRUE(driver_.tapText("相机胶卷 (6)"));  // the movie is filtered out
    settle();
    auto grid = picker->grid();
    ASSERT_TRUE(grid);
    // The same item is read after each tap, so the grid has to update it in place; if it installed
    // a new one, these checks would read the old state.
    auto done = grid->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(tapTile(*grid, 4));
    EXPECT_FALSE(done->isEnabled());  // below the minimum
    // Called directly, past the disabled button, to show that finish() itself holds to the
    // minimum.
    picker->finish();
    EXPECT_TRUE(log_->assets.empty());
    ASSERT_TRUE(tapTile(*grid, 1));
    ASSERT_TRUE(tapTile(*grid, 0));  // past the maximum: refused
    EXPECT_TRUE(done->isEnabled());
    EXPECT_EQ(done->title(), "完成(2)");
    ASSERT_TRUE(driver_.tapText("完成(2)"));
    ASSERT_EQ(log_->assets.size(), 1u);
    ASSERT_EQ(log_->assets[0].size(), 2u);
    EXPECT_EQ(log_->assets[0][0], grid->assets()[4]);
    EXPECT_EQ(log_->assets[0][1], grid->assets()[1]);
}

// A desktop's escape asks the screen in front and then its picker: where "取消" shows
// and no back does, the picker cancels as "取消" would; an album's grid goes back first.
TEST_F(ImagePickersTest, EscapeCancelsWhereThereIsNoBack) {
    auto system = std::make_shared<ImagePickerController>(ImagePickerController::SourceType::PhotoLibrary, library_);
    auto multiple = std::make_shared<MultiImagePickerController>(library_);
    // The loop works through the common base, which has no setDelegate, so both pickers get their
    // delegate by their own types inside it.
    for (std::shared_ptr<ui::NavigationController> picker :
         std::vector<std::shared_ptr<ui::NavigationController>>{system, multiple}) {
        SCOPED_TRACE(picker->className());
        system->setDelegate(log_);
        multiple->setDelegate(log_);
        log_->cancels = 0;
        show(picker);
        EXPECT_FALSE(picker->topViewController()->closeOverlay());  // the albums leave it to the picker
        EXPECT_TRUE(picker->closeOverlay());
        EXPECT_EQ(log_->cancels, 1);
        ASSERT_TRUE(driver_.tapText("班级活动 (3)"));
        settle();
        // Albums and grid are both on the stack now, so there is a back to take. The picker
        // answers false, leaves the escape to it and adds no cancel.
        ASSERT_EQ(picker->viewControllers().size(), 2u);
        EXPECT_FALSE(picker->closeOverlay());
        EXPECT_EQ(log_->cancels, 1);
    }

    // The camera: "取消" shows until the shutter, then "重拍" and "使用照片".
    auto camera = std::make_shared<ImagePickerController>(ImagePickerController::SourceType::Camera, library_);
    camera->setDelegate(log_);
    show(camera);
    log_->cancels = 0;
    auto screen = std::dynamic_pointer_cast<CameraCaptureScreen>(camera->topViewController());
    ASSERT_TRUE(screen);
    // Unlike the albums, the camera screen handles the escape itself, and the cancel still reaches
    // the picker's delegate.
    EXPECT_TRUE(screen->closeOverlay());
    EXPECT_EQ(log_->cancels, 1);
    // Once a picture is waiting to be used or retaken, neither the screen nor the picker takes the
    // escape, so the count stays at 1.
    screen->takePicture();
    EXPECT_FALSE(screen->closeOverlay());
    EXPECT_FALSE(camera->closeOverlay());
    EXPECT_EQ(log_->cancels, 1);
}

TEST_F(ImagePickersTest, APictureTakenInTheMultiplePickerIsFiledMarkedAndCountedInTheAlbums) {
    auto picker = std::make_shared<MultiImagePickerController>(library_);
    picker->setDelegate(log_);
    show(picker);
    ASSERT_TRUE(driver_.sightOfText("相机胶卷 (6)").seen());
    ASSERT_TRUE(driver_.tapText("班级活动 (3)"));
    settle();
    auto grid = picker->grid();
    ASSERT_TRUE(grid && grid->showsCameraTile);
    // The camera tile is item 0 of the grid, so it has to be fetched through the collection view,
    // as tapTile() reaches assets only.
    auto cameraTile = grid->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0));
    ASSERT_TRUE(driver_.tap(cameraTile.get()));
    settle();
    ASSERT_TRUE(driver_.tapText(CameraCaptureScreen::kShutterTitle));
    settle();
    ASSERT_TRUE(driver_.tapText(CameraCaptureScreen::kUseTitle));
    settle();
    // The album's three pictures and the new one. It is the last in the grid and comes already
    // marked, without a tap on its tile.
    EXPECT_EQ(grid->assets().size(), 4u);
    ASSERT_EQ(picker->selectedAssets.size(), 1u);
    EXPECT_EQ(picker->selectedAssets[0], grid->assets().back());
    // Unfiltered, this group counts the seven sample assets and the new picture, 8 in all. The
    // filter belongs to the group itself, so it has to be put back or the row checked below would
    // count the movie as well.
    auto saved = library_->groups().back();
    saved->setAssetsFilter(AssetsFilter::AllAssets);
    EXPECT_EQ(saved->numberOfAssets(), 8);
    saved->setAssetsFilter(AssetsFilter::AllPhotos);  // as the picker's list has it
    ASSERT_TRUE(driver_.tapText("完成(1)"));
    ASSERT_EQ(log_->assets.size(), 1u);

    // Back on the albums, the list counts what the library holds now.
    picker->popViewController(false);
    settle();
    // One picture taken raises both rows by one, from 6 to 7 and from 3 to 4: it is filed in the
    // camera roll and in the album it was taken from.
    for (const char* row : {"相机胶卷 (7)", "班级活动 (4)"})
        EXPECT_TRUE(driver_.sightOfText(row).seen()) << driver_.sightOfText(row).describe(row);
}

}  // namespace
}  // namespace media
