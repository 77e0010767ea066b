/*
 * Checks the sample-set kind of PhotoLibrary through its public calls, against real files in a
 * temporary folder. Results arrive through the main run loop, so a test starts a call, runs the
 * loop until idle, and only then looks at what its blocks captured. Tests that change the library
 * also open the folder a second time, to tell what reached the disk from what is only in memory.
 * The access status, the clock and the run loop are shared by the whole process, so the fixture
 * sets them before each test and resets them after it.
 */
#include "platform/media/PhotoLibrary.h"

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"

namespace media {
namespace {

namespace fs = std::filesystem;

// The sample set is generated once for the suite, and each test works on its own copy, so saved
// pictures, new albums or a damaged catalogue in one test never change the counts another expects.
class PhotoLibraryTest : public ::testing::Test {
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
        base::setClock(std::make_shared<base::ManualClock>(1790000000.0));
        base::RunLoop::main().reset();
        PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Authorized);
        fs::copy(sample_->path(), dir_.path() / "lib", fs::copy_options::recursive);
        library_ = PhotoLibrary::open(dir_.path() / "lib");
    }
    void TearDown() override {
        PhotoLibrary::resetAuthorizationStatus();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    // Runs one enumeration to its end and returns the groups in the order they came. The blocks
    // capture locals by reference, so the loop must be drained before this returns. Pass `failure`
    // when access is expected to be refused; the closing null is then not required.
    std::vector<std::shared_ptr<AssetsGroup>> enumerate(std::optional<base::Error>* failure = nullptr) {
        std::vector<std::shared_ptr<AssetsGroup>> out;
        bool ended = false;
        library_->enumerateGroups(
            AssetsGroup::All,
            [&](std::shared_ptr<AssetsGroup> g) {
                if (g)
                    out.push_back(g);
                else
                    ended = true;
            },
            [&](const base::Error& e) {
                if (failure) *failure = e;
            });
        EXPECT_TRUE(out.empty());  // nothing arrives inside the call
        base::RunLoop::main().runUntilIdle();
        if (!failure) {
            EXPECT_TRUE(ended);
        }
        return out;
    }
    static base::TestDir* sample_;
    base::TestDir dir_;
    std::shared_ptr<PhotoLibrary> library_;
};

base::TestDir* PhotoLibraryTest::sample_ = nullptr;

TEST_F(PhotoLibraryTest, AlbumsComeInCreationOrderWithSavedPhotosLastAndAssetsOldestFirst) {
    auto groups = enumerate();
    ASSERT_EQ(groups.size(), 3u);
    std::vector<std::pair<std::string, long>> seen;
    for (auto& g : groups) seen.emplace_back(g->name(), g->numberOfAssets());
    // The saved-photos album holds every asset, whether or not it is in an album, so its 7 is not
    // the sum 3 + 3.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, long>>{{"班级活动", 3}, {"家庭", 3}, {"相机胶卷", 7}}));
    EXPECT_EQ(groups[2]->type(), AssetsGroup::SavedPhotos);
    EXPECT_FALSE(groups[2]->isEditable());

    auto all = groups[2]->assets();
    // The comparison is strict, so two sample assets with the same date would fail here.
    for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1]->date(), all[i]->date());
    EXPECT_EQ(all.back()->type(), AssetType::Video);

    // A photos-only filter lasts on the album object.
    auto family = groups[1];
    family->setAssetsFilter(AssetsFilter::AllPhotos);
    EXPECT_EQ(family->numberOfAssets(), 2);
    // A new filter replaces the last one instead of narrowing it: 2 photos, then 1 video, out of
    // the album's 3 assets.
    family->setAssetsFilter(AssetsFilter::AllVideos);
    ASSERT_EQ(family->numberOfAssets(), 1);
    auto video = family->assets()[0];
    EXPECT_NEAR(video->duration(), 2.0, 0.05);
    EXPECT_TRUE(fs::exists(video->filePath()));
    EXPECT_NE(video->url().find("ext=MOV"), std::string::npos);
}

TEST_F(PhotoLibraryTest, ImagesComeAtTheirSizes) {
    auto groups = enumerate();
    auto first = groups[0]->assets()[0];  // 800 x 600
    auto thumb = first->thumbnail();
    ASSERT_TRUE(thumb);
    // To cover the square, 800 x 600 shrinks by 150/600 to 200 x 150, and the middle 150 columns
    // remain.
    EXPECT_EQ(thumb->pixelWidth(), 150);
    EXPECT_EQ(thumb->pixelHeight(), 150);
    auto aspect = first->aspectRatioThumbnail();
    EXPECT_EQ(aspect->pixelWidth(), 150);
    // 600 * 150 / 800 is 112.5, and the half pixel is not rounded up.
    EXPECT_EQ(aspect->pixelHeight(), 112);
    auto full = first->fullResolutionImage();
    EXPECT_EQ(full->pixelWidth(), 800);
    // Width is the tighter limit: 640/800 = 0.8, against 1136/600 = 1.89 for the height.
    EXPECT_EQ(first->fullScreenImage()->pixelWidth(), 640);
    EXPECT_TRUE(groups[0]->posterImage());
}

TEST_F(PhotoLibraryTest, SavesIntoSavedPhotosAndFilesIntoAnAlbumThatLasts) {
    auto picture = gfx::Image::colorImage(gfx::Color::fromRGB(200, 30, 30), {40, 30});
    std::optional<base::Result<std::string>> saved;
    library_->writeImageToSavedPhotosAlbum(picture, [&](base::Result<std::string> r) { saved = r; });
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(saved && *saved) << saved->error().message;

    std::shared_ptr<Asset> asset;
    library_->assetForURL(
        **saved, [&](std::shared_ptr<Asset> a) { asset = a; }, nullptr);
    std::vector<std::shared_ptr<AssetsGroup>> made;
    library_->addAssetsGroupAlbum(
        "Class", [&](std::shared_ptr<AssetsGroup> g) { made.push_back(g); }, nullptr);
    // Names are compared with case, so "class" is a new album beside "Class"; only the third
    // request repeats a name.
    library_->addAssetsGroupAlbum(
        "class", [&](std::shared_ptr<AssetsGroup> g) { made.push_back(g); }, nullptr);
    library_->addAssetsGroupAlbum(
        "Class", [&](std::shared_ptr<AssetsGroup> g) { made.push_back(g); }, nullptr);
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(asset);
    // A refused name still calls the result block, with null, so three requests give three
    // entries.
    ASSERT_EQ(made.size(), 3u);
    ASSERT_TRUE(made[0] && made[1]);
    EXPECT_FALSE(made[2]);  // the name is taken
    EXPECT_TRUE(made[0]->addAsset(asset));
    EXPECT_EQ(asset->fullResolutionImage()->pixelWidth(), 40);

    // The catalogue keeps it all.
    library_ = PhotoLibrary::open(dir_.path() / "lib");
    auto groups = enumerate();
    std::vector<std::pair<std::string, long>> seen;
    for (auto& g : groups) seen.emplace_back(g->name(), g->numberOfAssets());
    // Filing the picture leaves it in saved photos too: 7 + 1 = 8 there and 1 in "Class". New
    // albums follow the sample ones, and an empty album is kept.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, long>>{
                        {"班级活动", 3}, {"家庭", 3}, {"Class", 1}, {"class", 0}, {"相机胶卷", 8}}));
    // The URL handed out at saving still names the same asset after reopening.
    EXPECT_EQ(groups.back()->assets().back()->url(), **saved);

    // A movie is copied in; a file that is no movie is refused.
    std::vector<base::Result<std::string>> movies;
    auto keep = [&](base::Result<std::string> r) { movies.push_back(r); };
    library_->writeVideoToSavedPhotosAlbum(dir_.path() / "lib" / "滑滑梯.MOV", keep);
    library_->writeVideoToSavedPhotosAlbum(dir_.path() / "lib" / "library.json", keep);
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(movies.size(), 2u);
    ASSERT_TRUE(movies[0]) << movies[0].error().message;
    EXPECT_NE(movies[0]->find("ext=MOV"), std::string::npos);
    EXPECT_FALSE(movies[1]);
    // The saved picture was the newest until now, so a video in last place is the new copy, not
    // the sample's own movie.
    auto last = library_->groups().back()->assets().back();
    EXPECT_EQ(last->type(), AssetType::Video);
    EXPECT_NEAR(last->duration(), 2.0, 0.05);
}

TEST_F(PhotoLibraryTest, WithoutAccessNothingIsReadOrSaved) {
    for (auto status : {PhotoLibrary::AuthorizationStatus::Denied, PhotoLibrary::AuthorizationStatus::NotDetermined}) {
        // The status is static, so it affects the library that is already open.
        PhotoLibrary::setAuthorizationStatus(status);
        std::optional<base::Error> failure;
        EXPECT_TRUE(enumerate(&failure).empty());
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, PhotoLibrary::kAccessDeniedCode);

        std::optional<base::Result<std::string>> saved;
        library_->writeImageToSavedPhotosAlbum(gfx::Image::colorImage(gfx::Color::black(), {4, 4}),
                                               [&](base::Result<std::string> r) { saved = r; });
        base::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(saved);
        ASSERT_FALSE(*saved);
        // A refused write reports through its one completion block, as an error result with the
        // same code.
        EXPECT_EQ(saved->error().code, PhotoLibrary::kAccessDeniedCode);
    }
    PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Authorized);
    EXPECT_EQ(library_->groups().back()->numberOfAssets(), 7);
    // The count is read from the open library and again from disk, so a refused write that left a
    // trace in either would show.
    EXPECT_EQ(PhotoLibrary::open(dir_.path() / "lib")->groups().back()->numberOfAssets(), 7);
}

TEST_F(PhotoLibraryTest, ANullPictureOrADamagedCatalogueIsAnErrorNotACrash) {
    std::optional<base::Result<std::string>> saved;
    library_->writeImageToSavedPhotosAlbum(nullptr, [&](base::Result<std::string> r) { saved = r; });
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(saved);
    EXPECT_FALSE(*saved);

    // This is well-formed JSON of the wrong shape: the id is a number and no file is given. It
    // must count as damaged just as unreadable text would.
    ASSERT_TRUE(base::writeFileAtomic(dir_.path() / "lib" / "library.json", "{\"assets\": [{\"id\": 3}]}"));
    auto damaged = PhotoLibrary::open(dir_.path() / "lib");
    EXPECT_EQ(damaged->groups().size(), 1u);
    EXPECT_EQ(damaged->groups()[0]->numberOfAssets(), 0);
    EXPECT_TRUE(fs::exists(dir_.path() / "lib" / "library.json.bad"));
    // Here the id is a string, but the file's path climbs out of the library folder; the library
    // must open without such an asset.
    ASSERT_TRUE(base::writeFileAtomic(dir_.path() / "lib" / "library.json",
                                      R"({"assets": [{"id": "A1", "file": "../x.JPG", "date": 1}]})"));
    EXPECT_EQ(PhotoLibrary::open(dir_.path() / "lib")->groups()[0]->numberOfAssets(), 0);
}

}  // namespace
}  // namespace media
