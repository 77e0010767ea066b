/*
 * Drives the post composer through its public methods and widgets, checking the text rule, the
 * order of validation, the packed zip, the thumbnails and the photo picking. Every test starts
 * from a newly loaded composer, signed in as a parent with class 101 selected and with a temporary
 * directory as the application's home. Session, clock and alerts are reached through static calls
 * and outlive a composer, so the fixture resets them around each test. Picked photos arrive
 * through the main run loop, so the picking test has to run it before it looks at the result.
 */
#include "classcircle/ReleaseNewTitleViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "frame/ClassSelect.h"
#include "frame/Helper.h"
#include "frame/StringHelper.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Json.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/RunLoop.h"
#include "platform/base/zip/ZipReader.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

namespace classcircle {
namespace {

// The directory is declared before the composer, so it is destroyed after it, and the composer
// never outlives the home it writes to.
struct ComposerTest : ::testing::Test {
    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>(100.0));
        base::AppHome::setRoot(dir.path());
        frame::HelperRecord parent;
        parent.userId = "parent";
        // Must come before the composer is made: the composer takes the current session in a
        // member initializer and keeps it for its work.
        frame::Session::signIn(parent);
        // This is the class id that the packed msg.json is expected to carry.
        frame::Session::current().classes().setSelClassId("101");
        ui::AlertView::dismissAll();
        composer = std::make_shared<ReleaseNewTitleViewController>();
        composer->view();  // loads it
    }
    void TearDown() override {
        ui::AlertView::dismissAll();
        frame::Session::signOut();
        frame::Session::current().classes().clear();
        base::setClock(nullptr);
    }
    // Only red varies with the shade, so the values 0, 30, up to 180 used below give pictures of
    // different colours.
    std::shared_ptr<gfx::Image> picture(int shade) {
        return gfx::Image::colorImage(gfx::Color::fromRGB(shade, 10, 10), {4, 3});
    }
    // Names are sorted so that a comparison does not depend on the order in which the archive
    // stores its entries.
    std::vector<std::string> entries(const std::filesystem::path& zip) {
        auto reader = base::ZipReader::open(zip);
        EXPECT_TRUE(reader);
        std::vector<std::string> names;
        for (const auto& e : reader.value()->entries()) names.push_back(e.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    base::TestDir dir;
    std::shared_ptr<ReleaseNewTitleViewController> composer;
};

// The sum decides: 139 + 1 = 140 passes, while 100 + 41 = 141 fails. The emoji is one character
// but two UTF-16 units, so it fits after 138 and not after 139. The empty replacement at 140 shows
// that a full text can still be deleted from.
TEST_F(ComposerTest, TextRuleCountsTheReplacementWithoutTheReplacedRange) {
    struct Case {
        size_t current;
        std::u16string replacement;
        bool accepted;
    } cases[] = {{0, u"abc", true},
                 {139, u"a", true},
                 {140, u"a", false},
                 {140, u"", true},
                 {100, std::u16string(41, u'x'), false},
                 {0, u"a\nb", false},
                 {0, u"\r", false},
                 {138, u"😀", true},
                 {139, u"😀", false}};
    for (const Case& c : cases)
        EXPECT_EQ(ReleaseNewTitleViewController::acceptsChange(std::u16string(c.current, u'y'), c.replacement),
                  c.accepted)
            << c.current;
}

TEST_F(ComposerTest, TheCountUnderTheTextFollowsTyping) {
    auto& input = *composer->InPutWords();
    input.becomeFirstResponder();
    EXPECT_EQ(composer->countLabel()->text(), "0/140");
    input.insertText(std::string(139, 'y'));
    EXPECT_EQ(composer->countLabel()->text(), "139/140");
    // 139 + 2 = 141, and the insertion is refused as a whole rather than cut to its first letter.
    // The single letter afterwards still fits and reaches exactly 140.
    input.insertText("ab");  // past the cap: refused
    EXPECT_EQ(composer->countLabel()->text(), "139/140");
    input.insertText("a");
    EXPECT_EQ(composer->countLabel()->text(), "140/140");
}

TEST_F(ComposerTest, ValidationComesFirstAndLeavesTheFolderAlone) {
    // Both the type (initially -1) and the text are missing here, so the single alert shows that
    // the type is checked first and that checking stops there.
    composer->ReleaseMesage();
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::topAlert()->message(), "请选择主题类型");
    ui::AlertView::dismissAll();
    composer->RadioButton(1);
    EXPECT_TRUE(composer->typeButtons()[1]->isSelected());
    EXPECT_FALSE(composer->typeButtons()[0]->isSelected());
    composer->ReleaseMesage();
    EXPECT_EQ(ui::AlertView::topAlert()->message(), "内容不能为空");
    // The path is that of type "1", the one chosen above; a refused post must not even have
    // created its folder.
    EXPECT_FALSE(
        std::filesystem::exists(frame::StringHelper::GetClassCirclePath(frame::Session::current().parent(), "1")));
}

TEST_F(ComposerTest, SixPicturesAtMostAndTheZipHoldsMsgJsonAndNumberedPictures) {
    composer->RadioButton(2);
    composer->InPutWords()->setText("午餐");
    // Seven calls for six places: the last one adds nothing and raises the only alert.
    for (int i = 0; i < 7; ++i) composer->addPicture(picture(i * 30));
    EXPECT_EQ(composer->AdMesPicArr().size(), 6u);
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::topAlert()->message(), "最大只能选6张");
    ui::AlertView::dismissAll();

    // Deleting the second picture renumbers the rest without a gap.
    ui::ActionSheet sheet("x", {}, "Cancel", "删除", {});
    // The sheet's tag carries the index of the picture, so 1 means the second; button 0 is the
    // delete button.
    sheet.setTag(1);
    composer->actionSheetClickedButtonAtIndex(sheet, 0);
    EXPECT_EQ(composer->AdMesPicArr().size(), 5u);

    // A file left from an earlier post of the same type is gone after packing.
    const auto folder =
        std::filesystem::path(frame::StringHelper::GetClassCirclePath(frame::Session::current().parent(), "2"));
    std::filesystem::create_directories(folder);
    // With five pictures left, packing writes 0.png to 4.png and would not overwrite this name, so
    // its absence later proves that the folder was emptied. The temporary stream closes at the end
    // of the statement, which puts the file on disk before packing.
    std::ofstream(folder / "5.png") << "old";
    // Calls the delegate method directly after the text was set from code, before packing, whose
    // msg.json must contain that text.
    composer->textViewDidChangeSelection(*composer->InPutWords());
    auto zip = composer->packPost();
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->filename(), "2.zip");
    // The comparison is exact, so it also shows that the folder's NewMes.json stays out of the
    // zip.
    EXPECT_EQ(entries(*zip), (std::vector<std::string>{"0.png", "1.png", "2.png", "3.png", "4.png", "msg.json"}));
    EXPECT_FALSE(std::filesystem::exists(folder / "5.png"));
    auto reader = base::ZipReader::open(*zip);
    auto msg = base::parseJson(reader.value()->read("msg.json").value());
    ASSERT_TRUE(msg);
    // All values are strings, the type and the picture count included; a JSON number 5 would not
    // compare equal to "5".
    EXPECT_EQ(*msg, (base::Json{{"classId", "101"}, {"type", "2"}, {"content", "午餐"}, {"imageSize", "5"}}));

    // Without pictures only msg.json goes in.
    sheet.setTag(0);
    while (!composer->AdMesPicArr().empty()) composer->actionSheetClickedButtonAtIndex(sheet, 0);
    // The same type means the same folder and zip name as before, so the five earlier pictures
    // would show up here if packing kept anything.
    auto bare = composer->packPost();
    ASSERT_TRUE(bare);
    EXPECT_EQ(entries(*bare), (std::vector<std::string>{"msg.json"}));
}

// A wide picture fills its square thumbnail cropped, never squeezed: red, green and
// blue thirds show only the green middle.
TEST_F(ComposerTest, PicturesAreCroppedToFillTheirSquare) {
    const double thirds[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Filling a square from 60 x 20 is governed by the height: a 20 x 20 piece from the middle
    // remains, x from 20 to 40, which is exactly the green third. Squeezing would bring red to the
    // left edge and blue to the right.
    composer->addPicture(gfx::Image::drawn(
        {60, 20},
        [&](cairo_t* cr) {
            for (int i = 0; i < 3; ++i) {
                cairo_set_source_rgb(cr, thirds[i][0], thirds[i][1], thirds[i][2]);
                cairo_rectangle(cr, 20 * i, 0, 20, 20);
                cairo_fill(cr);
            }
        },
        1.0));
    // Looks only inside views of the scroller tagged 0, the index of the first picture, for the
    // image view that draws it.
    std::shared_ptr<ui::ImageView> thumbnail;
    for (const auto& button : composer->PicScroller()->subviews())
        for (const auto& sub : button->tag() == 0 ? button->subviews() : std::vector<std::shared_ptr<ui::View>>{})
            if (auto image = std::dynamic_pointer_cast<ui::ImageView>(sub)) thumbnail = image;
    ASSERT_TRUE(thumbnail);
    const gfx::Size size = thumbnail->bounds().size;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(size.width), int(size.height));
    cairo_t* cr = cairo_create(surface);
    thumbnail->renderInContext(cr);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixels are read directly, or pending drawing could be
    // missed.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Samples one pixel in from either side, and the middle, to keep clear of the outermost
    // columns, where scaling may blend in a neighbouring colour.
    for (const int x : {1, int(size.width) / 2, int(size.width) - 2}) {
        // Rows are stride bytes apart, not width * 4. On a little-endian machine an ARGB32 pixel
        // lies in memory as blue, green, red, alpha, hence the indices below.
        const unsigned char* px = data + int(size.height / 2) * stride + x * 4;
        EXPECT_GT(px[1], 200) << x;  // green
        EXPECT_LT(px[2], 50) << x;   // no red
        EXPECT_LT(px[0], 50) << x;   // no blue
    }
    // The pixel data belongs to the surface, so it is released only after the last read.
    cairo_surface_destroy(surface);
}

TEST_F(ComposerTest, PickedPhotosComeFromTheLibraryAndStopAtSix) {
    ASSERT_TRUE(media::PhotoLibrary::writeSampleLibrary(dir.path() / "Photos"));
    auto library = media::PhotoLibrary::open(dir.path() / "Photos");
    composer->setPhotoLibrary(library);
    std::vector<std::shared_ptr<media::Asset>> photos, videos;
    for (const auto& asset : library->groups().back()->assets())
        (asset->type() == media::AssetType::Photo ? photos : videos).push_back(asset);
    // Indices up to photos[5] and videos[0] are used below; a smaller library ends the test here
    // instead of reading past the vectors.
    ASSERT_GE(photos.size(), 6u);
    ASSERT_GE(videos.size(), 1u);

    composer->AdPicButton()->sendActionsForControlEvents(ui::ControlEventTouchDown);
    auto picker = std::dynamic_pointer_cast<media::MultiImagePickerController>(composer->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->maximumNumberOfSelection, 6);
    EXPECT_EQ(picker->minimumNumberOfSelection, 0);
    // A movie among the chosen assets is skipped.
    composer->didFinishPickingAssets(*picker, {photos[0], videos[0], photos[1], photos[2], photos[3]});
    // Five assets minus the movie make four pictures. They need not be there when the call
    // returns, so the loop runs until they are, or fails at the limit.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return composer->AdMesPicArr().size() == 4; }, 5));
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_EQ(composer->AdMesPicArr()[0]->size().width, photos[0]->fullScreenImage()->size().width);

    // Three more: the seventh is refused once, the six stay.
    composer->didFinishPickingAssets(*picker, {photos[4], photos[5], photos[0]});
    ASSERT_TRUE(base::RunLoop::main().runUntil([] { return !ui::AlertView::visibleAlerts().empty(); }, 5));
    // Lets remaining work finish after the first alert, so that a second alert or a surplus
    // picture would be caught by the checks below.
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(composer->AdMesPicArr().size(), 6u);
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::topAlert()->title(), "!!!");
    EXPECT_EQ(ui::AlertView::topAlert()->message(), "最大只能选6张");
    // The add button stays, after the six pictures of the row, and the row scrolls to
    // show it whole; scrolled back, the first picture is there.
    EXPECT_EQ(composer->AdPicButton()->frame().origin.x, 6 * (320.0 / 5 + 20));
    auto& row = *composer->PicScroller();
    EXPECT_EQ(row.contentSize().width, composer->AdPicButton()->frame().maxX());
    // The visible part of the row in content coordinates, the same ones the button's frame uses.
    const gfx::Rect shown{row.contentOffset(), row.bounds().size};
    EXPECT_TRUE(shown.contains(composer->AdPicButton()->frame())) << shown.origin.x;
    row.setContentOffset(row.minimumContentOffset());
    EXPECT_EQ(row.contentOffset().x, 0);
}

}  // namespace
}  // namespace classcircle
