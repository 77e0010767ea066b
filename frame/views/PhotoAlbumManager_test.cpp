/*
 * Runs the saver against a photo library opened in a test directory, with access granted by the
 * fixture. The helper save() turns the asynchronous completion into a return value by running the
 * main loop, and albums() sums the library up as "name:count" strings to compare. The picker test
 * goes through the shared manager instead of the fixture's own, and so has to put that one back.
 */
#include "frame/views/PhotoAlbumManager.h"

#include <gtest/gtest.h>

#include "platform/base/testing/TestDir.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace frame {
namespace {

class AlbumSaverTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The status is static and outlasts the fixture, which is why TearDown resets it.
        media::PhotoLibrary::setAuthorizationStatus(media::PhotoLibrary::AuthorizationStatus::Authorized);
        library_ = media::PhotoLibrary::open(dir_.path());
        saver_.setAssetsLibrary(library_);
    }
    void TearDown() override {
        media::PhotoLibrary::resetAuthorizationStatus();
        UiTest::TearDown();
    }
    // Saves a picture into `album` and waits for the outcome.
    std::pair<std::shared_ptr<media::Asset>, std::optional<base::Error>> save(const std::string& album) {
        bool done = false;
        std::pair<std::shared_ptr<media::Asset>, std::optional<base::Error>> out;
        saver_.saveImage(gfx::Image::colorImage(gfx::Color::red(), {8, 8}), album,
                         [&](std::shared_ptr<media::Asset> asset, std::optional<base::Error> error) {
                             out = {asset, error};
                             done = true;
                         });
        // If the limit of 5 runs out first, the pair stays a null asset with no error, which
        // differs from both a success and a reported failure.
        base::RunLoop::main().runUntil([&] { return done; }, 5);
        return out;
    }
    // Groups of other types are left out, so a picture saved without an album does not show up
    // here.
    std::vector<std::string> albums() const {
        std::vector<std::string> names;
        for (const auto& g : library_->groups())
            if (g->type() == media::AssetsGroup::Album)
                names.push_back(g->name() + ":" + std::to_string(g->numberOfAssets()));
        return names;
    }

    base::TestDir dir_;
    std::shared_ptr<media::PhotoLibrary> library_;
    PhotoAlbumManager saver_;
};

TEST_F(AlbumSaverTest, AnAlbumIsMadeOnceAndNamesCompareExactly) {
    // The first save makes "Class" and the second finds it again, giving 2; "class" differs in
    // case and gets an album of its own with 1.
    auto [first, error] = save("Class");
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(error);
    EXPECT_NE(save("Class").first, nullptr);
    EXPECT_NE(save("class").first, nullptr);
    EXPECT_EQ(albums(), (std::vector<std::string>{"Class:2", "class:1"}));
}

TEST_F(AlbumSaverTest, WithoutAccessTheCompletionGetsTheError) {
    // Access is withdrawn after the library was opened, so it is the save that fails. The code
    // must come through the saver unchanged.
    media::PhotoLibrary::setAuthorizationStatus(media::PhotoLibrary::AuthorizationStatus::Denied);
    auto [asset, error] = save("Class");
    EXPECT_EQ(asset, nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, media::PhotoLibrary::kAccessDeniedCode);
    saver_.addAssetURL("assets-library://asset/asset.JPG?id=1&ext=JPG", "Class", nullptr);  // no completion: fine
    base::RunLoop::main().runUntilIdle();
}

TEST_F(AlbumSaverTest, APickersCameraFilesItsPictureIntoTheAlbumOnShow) {
    // The saver put on the picker uses the shared manager, not saver_, so that one needs the
    // test's library.
    PhotoAlbumManager::sharedManager().setAssetsLibrary(library_);
    std::shared_ptr<media::AssetsGroup> shown;
    library_->addAssetsGroupAlbum(
        "班级活动", [&](std::shared_ptr<media::AssetsGroup> g) { shown = g; }, nullptr);
    base::RunLoop::main().runUntil([&] { return shown != nullptr; }, 5);
    ASSERT_TRUE(shown);
    media::MultiImagePickerController picker(library_);
    PhotoAlbumManager::saveCapturesOf(picker);
    // Into the album on show; with none on show, into the saved photos alone.
    for (auto album : {shown, std::shared_ptr<media::AssetsGroup>()}) {
        std::optional<base::Result<std::string>> url;
        picker.captureSaver(gfx::Image::colorImage(gfx::Color::red(), {8, 8}), album,
                            [&](base::Result<std::string> r) { url = r; });
        base::RunLoop::main().runUntil([&] { return url.has_value(); }, 5);
        ASSERT_TRUE(url && *url);
    }
    // Two pictures were taken but the album counts one: the second, taken with no album, was saved
    // without being filed.
    EXPECT_EQ(albums(), (std::vector<std::string>{"班级活动:1"}));
    // The shared manager outlives this test; clearing it lets go of the library in the test
    // directory.
    PhotoAlbumManager::sharedManager().setAssetsLibrary(nullptr);
}

}  // namespace
}  // namespace frame
