// The photo library on a pictures folder made here: albums from its subfolders, the
// order, saving and filing into an album, files left out, the kept thumbnails.
#include "platform/media/PicturesFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/media/SyntheticCamera.h"

namespace media {
namespace {

namespace fs = std::filesystem;

// A 1x1 GIF.
const char kGif[] =
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02"
    "\x02\x44\x01\x00;";

// Gives the file a fixed modification time in whole seconds, since the library's order and
// thumbnail keys depend on it. The access time is set along with it because utimensat() takes
// both.
void setModified(const fs::path& file, double seconds) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Each test gets its own folder with the pictures and the thumbnail cache side by side, so the
// cache's files are never scanned as pictures. Clock, run loop and authorization are shared by the
// whole process, so they are set before a test and put back after it.
class PicturesFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>(1790000000.0));
        base::RunLoop::main().reset();
        PhotoLibrary::setAuthorizationStatus(PhotoLibrary::AuthorizationStatus::Authorized);
        cache_ = std::make_shared<ThumbnailCache>(dir_.path() / "cache");
    }
    void TearDown() override {
        PhotoLibrary::resetAuthorizationStatus();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    fs::path pictures() const { return dir_.path() / "Pictures"; }
    // Writes a plain red 40x30 picture. `png` picks the encoding; the name has no say in it, so
    // the caller has to make the two agree.
    void writePicture(const fs::path& relative, double modified, bool png = false) {
        auto image = gfx::Image::colorImage(gfx::Color::red(), {40, 30});
        auto bytes = png ? image->pngData() : image->jpegData(0.8);
        ASSERT_TRUE(bytes);
        writeFile(relative, *bytes, modified);
    }
    void writeFile(const fs::path& relative, std::string_view bytes, double modified) {
        ASSERT_TRUE(base::makeFolders((pictures() / relative).parent_path()));
        ASSERT_TRUE(base::writeFileAtomic(pictures() / relative, bytes));
        // Has to come after the write, which would otherwise leave the current time on the file.
        setModified(pictures() / relative, modified);
    }
    std::shared_ptr<PhotoLibrary> open() { return PhotoLibrary::openPictures(pictures(), cache_); }
    // "album: file file ..." for every group, in the order enumerated.
    static std::vector<std::string> listing(const std::shared_ptr<PhotoLibrary>& library) {
        std::vector<std::string> out;
        bool ended = false;
        library->enumerateGroups(
            AssetsGroup::All,
            [&](std::shared_ptr<AssetsGroup> g) {
                // A null group marks the end of the enumeration and is not a group to list.
                if (!g) {
                    ended = true;
                    return;
                }
                std::string line = g->name() + ":";
                for (const auto& a : g->assets()) line += " " + a->filePath().filename().string();
                out.push_back(line);
            },
            nullptr);
        // The callbacks refer to this function's local variables, so the loop is run until idle
        // before it returns. `ended` then proves that the enumeration finished and was not cut
        // short.
        base::RunLoop::main().runUntilIdle();
        EXPECT_TRUE(ended);
        return out;
    }
    // Counts the cache's files by extension. The tests below use ".jpg" for finished thumbnails
    // and ".bad" for the mark left by a file that does not decode.
    size_t cached(const std::string& ext) const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir_.path() / "cache")) n += e.path().extension() == ext;
        return n;
    }

    base::TestDir dir_;
    std::shared_ptr<ThumbnailCache> cache_;
};

// The modification times run against the order of writing, so a listing in the order of creation
// would fail. The names also mix upper and lower case extensions, which must make no difference.
TEST_F(PicturesFolderTest, SubfoldersAreAlbumsAndTheSavedPhotosHoldEveryPictureOldestFirst) {
    writePicture("park.jpg", 1000);
    writePicture("班级活动/sports.PNG", 3000, true);
    writePicture("Family/lunch.jpeg", 2000);
    writePicture("Family/2025/old.JPG", 500);  // deeper folders belong to their top album
    // The length is given because the GIF holds zero bytes, at which a plain C string would end;
    // the -1 drops the literal's own terminator.
    writeFile("Family/wave.gif", std::string_view(kGif, sizeof kGif - 1), 2500);
    ASSERT_TRUE(SyntheticCamera::recordMovie(pictures() / "Family" / "slide.MOV", 0.3));
    // Recording leaves a time of its own on the movie, so it is set afterwards to put slide.MOV
    // between park.jpg (1000) and lunch.jpeg (2000).
    setModified(pictures() / "Family" / "slide.MOV", 1500);
    // Left out: not pictures, hidden, or not decodable.
    writeFile("notes.txt", "a list", 100);
    writePicture(".thumbnails/hidden.jpg", 100);
    // Two ways to fail decoding: a picture's name on plain text, and a genuine PNG signature with
    // no image behind it.
    writeFile("broken.jpg", "not a picture at all", 100);
    writeFile("Family/cut.png", "\x89PNG\r\n\x1a\n short", 100);
    // A folder without pictures still has to appear as an album.
    ASSERT_TRUE(base::makeFolders(pictures() / "empty"));

    auto library = open();
    EXPECT_EQ(listing(library), (std::vector<std::string>{
                                    "Family: old.JPG slide.MOV lunch.jpeg wave.gif",
                                    "empty:",
                                    "班级活动: sports.PNG",
                                    "相机胶卷: old.JPG park.jpg slide.MOV lunch.jpeg wave.gif sports.PNG",
                                }));
    // The saved photos come last, after the albums, so back() finds them here and in the tests
    // below.
    auto saved = library->groups().back();
    EXPECT_EQ(saved->type(), AssetsGroup::SavedPhotos);
    saved->setAssetsFilter(AssetsFilter::AllVideos);
    // Of the six files just slide.MOV is a movie. It was recorded for 0.3 seconds, and the check
    // on its length leaves room for rounding to frames.
    ASSERT_EQ(saved->numberOfAssets(), 1);
    EXPECT_GT(saved->assets()[0]->duration(), 0.2);
    ASSERT_NE(saved->posterImage(), nullptr);
    EXPECT_EQ(saved->posterImage()->pixelWidth(), 150);
    // Back to all assets before the next listing, which expects the pictures too.
    saved->setAssetsFilter(AssetsFilter::AllAssets);

    // A picture added while the program runs is there at the next look.
    writePicture("new.jpg", 4000);
    EXPECT_EQ(listing(library).back(), "相机胶卷: old.JPG park.jpg slide.MOV lunch.jpeg wave.gif sports.PNG new.jpg");
}

// Looks into the cache folder to tell what was decoded: two good pictures leave two ".jpg" files,
// the broken one a single ".bad".
TEST_F(PicturesFolderTest, ThumbnailsAreMadeOnceAndABrokenFileIsTriedOnce) {
    writePicture("a.jpg", 1000);
    writePicture("b.jpg", 2000);
    writeFile("broken.jpg", "garbage", 100);
    auto library = open();
    EXPECT_EQ(cached(".jpg"), 2u);
    EXPECT_EQ(cached(".bad"), 1u);
    const auto first = library->groups().back()->assets();
    ASSERT_EQ(first.size(), 2u);
    const std::string url = first[0]->url();

    // Opening again decodes nothing: a kept thumbnail is what the asset shows.
    const std::string blue = *gfx::Image::colorImage(gfx::Color::blue(), {150, 150})->jpegData(0.8);
    // The source pictures are red, so replacing the kept thumbnails with blue ones shows whether
    // the next opening reads the cache or decodes again.
    for (const auto& e : fs::directory_iterator(dir_.path() / "cache")) {
        if (e.path().extension() == ".jpg") {
            ASSERT_TRUE(base::writeFileAtomic(e.path(), blue));
        }
    }
    auto again = open();
    EXPECT_EQ(again->groups().back()->assets()[0]->url(), url);  // the same address across runs
    auto thumb = again->groups().back()->assets()[0]->thumbnail();
    ASSERT_NE(thumb, nullptr);
    // Cairo keeps a pixel as a 32-bit number with blue in the lowest byte. The red source would
    // give a value near 0 there; the bound of 0xc0 allows for JPEG loss.
    const uint32_t pixel = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(thumb->surface()));
    EXPECT_GT(pixel & 0xff, 0xc0u);  // blue: the kept one

    // A changed file gets a thumbnail of its own.
    writePicture("a.jpg", 5000);
    (void)open();
    // The new a.jpg has the same content as before and differs in its time alone (5000 instead of
    // 1000), which is enough for a new key. The old thumbnail stays, so there are three: two for
    // a.jpg and one for b.jpg.
    EXPECT_EQ(cached(".jpg"), 3u);
    EXPECT_EQ(cached(".bad"), 1u);
}

// Follows one picture from saving, through a move into one album and a link into a second, and
// checks that its address and its Asset object stay the same throughout.
TEST_F(PicturesFolderTest, SavingWritesIntoTheFolderAndFilingMovesIntoTheNamedSubfolder) {
    writePicture("Class/first.jpg", 1000);
    auto library = open();
    // Optional, so that a callback that never came differs from one that reported an error.
    std::optional<base::Result<std::string>> url;
    library->writeImageToSavedPhotosAlbum(gfx::Image::colorImage(gfx::Color::green(), {20, 20}),
                                          [&](base::Result<std::string> r) { url = r; });
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(url && url->ok());
    std::shared_ptr<Asset> asset;
    library->assetForURL(
        url->value(), [&](std::shared_ptr<Asset> a) { asset = a; }, nullptr);
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(asset);
    // A saved picture starts in the pictures folder itself and so belongs to no album yet.
    EXPECT_EQ(asset->filePath().parent_path(), pictures());
    EXPECT_EQ(asset->filePath().filename().string().rfind("IMG_", 0), 0u);

    // An album of another case is another folder; an album's name never leaves hers.
    std::vector<std::shared_ptr<AssetsGroup>> made;
    std::vector<std::string> failures;
    for (const char* name : {"class", "Class", "../outside", ".hidden"})
        library->addAssetsGroupAlbum(
            name, [&](std::shared_ptr<AssetsGroup> g) { made.push_back(g); },
            [&](const base::Error& e) { failures.push_back(e.message); });
    base::RunLoop::main().runUntilIdle();
    // Four requests give two answers of each sort. An album that already exists is answered with a
    // null group through the success callback, while "../outside" and ".hidden" go to the failure
    // callback.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->name(), "class");
    EXPECT_EQ(made[1], nullptr);  // "Class" is there already
    EXPECT_EQ(failures.size(), 2u);
    EXPECT_FALSE(base::exists(dir_.path() / "outside"));
    EXPECT_TRUE(base::isDirectory(pictures() / "class"));

    // "Class" sorts before "class" because capitals have the lower byte values, so index 0 is the
    // older album and index 1 the new one.
    auto group = library->groups()[0];
    ASSERT_EQ(group->name(), "Class");
    ASSERT_TRUE(group->addAsset(asset));
    // The same Asset object now reports the new place, so callers holding it need not look it up
    // again.
    EXPECT_EQ(asset->filePath().parent_path(), pictures() / "Class");
    EXPECT_TRUE(base::exists(asset->filePath()));
    // Into a second album: the same picture, linked there.
    ASSERT_TRUE(library->groups()[1]->addAsset(asset));
    const auto files = listing(library);
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], "Class: first.jpg " + asset->filePath().filename().string());
    EXPECT_EQ(files[1], "class: " + asset->filePath().filename().string());
    // The linked picture counts once: with first.jpg that makes 2, though the two folders hold
    // three names.
    EXPECT_EQ(library->groups().back()->numberOfAssets(), 2);
    // Still found by its address.
    std::shared_ptr<Asset> again;
    library->assetForURL(
        url->value(), [&](std::shared_ptr<Asset> a) { again = a; }, nullptr);
    base::RunLoop::main().runUntilIdle();
    // Compares pointers: the lookup returns the very object from before the move, not an equal
    // copy.
    EXPECT_EQ(again, asset);
}

// Needs no library, so it runs without the fixture, but it changes the environment of the whole
// process and has to restore it at the end.
TEST(PicturesFolderLocation, TheDesktopsNameForTheFolderElseHome) {
    base::TestDir dir;
    const char* oldHome = std::getenv("HOME");
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    // The values are copied because setenv() may invalidate what getenv() returned. The old
    // pointers are used later just to tell whether a variable was set.
    const std::string savedHome = oldHome ? oldHome : "", savedConfig = oldConfig ? oldConfig : "";
    ::setenv("HOME", (dir.path() / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    const struct {
        const char* file;  // nullptr: none
        fs::path expected;
    } cases[] = {
        {nullptr, dir.path() / "home" / "Pictures"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", dir.path() / "home" / "Bilder"},
        {"# a comment\nXDG_PICTURES_DIR=\"/srv/photos\"\n", "/srv/photos"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", dir.path() / "home" / "Pictures"},
        {"XDG_PICTURES_DIR=relative\n", dir.path() / "home" / "Pictures"},
    };
    for (const auto& c : cases) {
        // Removes the previous case's file so that it cannot answer for this one. In the first
        // case even the config folder is missing, and remove() accepts that.
        fs::remove(dir.path() / "config" / "user-dirs.dirs");
        if (c.file) {
            ASSERT_TRUE(base::makeFolders(dir.path() / "config"));
            ASSERT_TRUE(base::writeFileAtomic(dir.path() / "config" / "user-dirs.dirs", c.file));
        }
        EXPECT_EQ(PicturesFolder::location(), c.expected) << (c.file ? c.file : "(no file)");
    }
    // A variable that was unset is unset again, not left as an empty string.
    oldHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
    oldConfig ? ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace media
