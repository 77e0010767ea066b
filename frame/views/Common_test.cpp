/*
 * Checks Common against fixed expectations: look-ups, view properties, picture sizes and pixels,
 * text measures, time strings and record order. Pictures are made in memory, loaded by name or,
 * for the video case, taken from a clip written to a temporary folder. Two cases change
 * process-wide state, the main screen and the device's time zone, and set what they need
 * themselves instead of relying on an earlier test. A few calls go through MyClass and expect the
 * rules of Common to hold there.
 */
#include "frame/views/Common.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "frame/views/MyClass.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Json.h"
#include "platform/graphics/TextLayout.h"
#include "platform/media/testing/TestVideo.h"
#include "platform/media/VideoThumbnail.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace frame {
namespace {

// The remainder decides, not the value: 9 gives 1, the text "15" gives 7 and -8 gives 0, so only
// -1 has no colour here. Text that is no number counts as 0 and takes the first colour.
TEST(CommonLookups, ButtonColoursFollowTheRemainderByEight) {
    struct Case {
        base::Json value;
        std::optional<std::array<int, 3>> rgb;
    } cases[] = {
        {9, std::array{0, 183, 238}},
        {8, std::array{241, 145, 73}},
        {-8, std::array{241, 145, 73}},
        {"15", std::array{57, 89, 130}},
        {-1, std::nullopt},
        {"abc", std::array{241, 145, 73}},
    };
    for (const auto& c : cases) {
        auto colour = Common::SetBtnTitleColor(c.value);
        ASSERT_EQ(colour.has_value(), c.rgb.has_value()) << c.value;
        if (!c.rgb) continue;
        EXPECT_EQ(*colour, gfx::Color::fromRGB((*c.rgb)[0], (*c.rgb)[1], (*c.rgb)[2])) << c.value;
    }
}

// The refused cases cover prefixes outside the list (128, 166), ten and twelve digits, a country
// code, spaces, empty text and no text at all.
TEST(CommonLookups, MobileNumbersAreElevenDigitsWithAKnownPrefix) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"13812345678", true},   {"17012345678", true}, {"15900000000", true},     {"18600000000", true},
        {"12812345678", false},  {"1381234567", false}, {"+8613812345678", false}, {"138 1234 5678", false},
        {"138123456789", false}, {"", false},           {std::nullopt, false},     {"16612345678", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Common::isMobileNumber(text), expected) << text.value_or("(none)");
}

// Roles may be numbers or numeric text; 0, 7 and null fall outside 1 to 6 and share the fallback
// name.
TEST(CommonLookups, RoleNames) {
    EXPECT_EQ(Common::getRoleStringByRole(1), "妈妈");
    EXPECT_EQ(Common::getRoleStringByRole("2"), "爸爸");
    EXPECT_EQ(Common::getRoleStringByRole(6), "外公");
    EXPECT_EQ(Common::getRoleStringByRole("7"), "其他");
    EXPECT_EQ(Common::getRoleStringByRole(0), "其他");
    EXPECT_EQ(Common::getRoleStringByRole(nullptr), "其他");
}

TEST(CommonViews, BadgeIsHiddenBelowOneAndRoundOtherwise) {
    EXPECT_TRUE(Common::GetBadge("0", gfx::Color::red())->isHidden());
    EXPECT_TRUE(Common::GetBadge("", gfx::Color::red())->isHidden());
    EXPECT_TRUE(Common::GetBadge("-2", gfx::Color::red())->isHidden());
    auto badge = Common::GetBadge("3", gfx::Color::red());
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->text(), "3");
    EXPECT_EQ(badge->frame(), (gfx::Rect{0, 0, 20, 20}));
    EXPECT_EQ(badge->cornerRadius(), 10);
    EXPECT_TRUE(badge->clipsToBounds());
    EXPECT_EQ(badge->backgroundColor(), gfx::Color::red());
}

// A name without a picture must still give a full-size button, so a layout does not depend on the
// resource being there.
TEST(CommonViews, ImageButtonIsTwentyPointsWithOrWithoutItsImage) {
    auto known = Common::GetButtonWithPic("NavBtn_back.png");
    EXPECT_EQ(known->frame(), (gfx::Rect{0, 0, 20, 20}));
    EXPECT_NE(known->backgroundImageForState(ui::ControlStateNormal), nullptr);
    auto unknown = Common::GetButtonWithPic("no-such-picture.png");
    EXPECT_EQ(unknown->frame(), (gfx::Rect{0, 0, 20, 20}));
    EXPECT_EQ(unknown->backgroundImageForState(ui::ControlStateNormal), nullptr);
}

TEST(CommonPictures, ThumbnailSizeIsCappedAtThreeTenthsOfTheScreen) {
    // The limit is 0.3 x 320 = 96, so 50 x 80 passes unchanged and 200 x 100 shrinks to 96 x 48.
    // The reset matters, as another screen width would move the limit.
    ui::Screen::main().reset();  // 320 points wide
    auto small = gfx::Image::colorImage(gfx::Color::red(), {50, 80});
    auto wide = gfx::Image::colorImage(gfx::Color::red(), {200, 100});
    EXPECT_EQ(Common::GetPicthumbnaiSize(small), (gfx::Size{50, 80}));
    const gfx::Size s = MyClass::GetPicthumbnaiSize(wide);
    EXPECT_NEAR(s.width, 96, 1e-4);
    EXPECT_NEAR(s.height, 48, 1e-4);
    EXPECT_EQ(Common::GetPicthumbnaiSize(nullptr), (gfx::Size{0, 0}));
}

TEST(CommonPictures, OverlayIsDrawnIntoTheCentreThird) {
    auto base = gfx::Image::colorImage(gfx::Color::blue(), {90, 60});
    // Far smaller than its 30 x 20 target, so the check near the target's corner also proves that
    // the overlay is stretched.
    auto mark = gfx::Image::colorImage(gfx::Color::red(), {5, 5});
    auto out = Common::addImage_toImage(base, mark);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->size(), (gfx::Size{90, 60}));
    const double s = out->scale();
    // Takes points and converts them to pixels, since the result keeps the base's scale.
    auto at = [&](double x, double y) { return out->pixel(static_cast<int>(x * s), static_cast<int>(y * s)); };
    EXPECT_NEAR(at(45, 30).r(), 1.0, 0.02);  // inside (30, 20, 30, 20)
    EXPECT_NEAR(at(31, 21).r(), 1.0, 0.02);
    EXPECT_NEAR(at(28, 30).b(), 1.0, 0.02);  // left of it
    EXPECT_NEAR(at(45, 42).b(), 1.0, 0.02);  // below it
}

TEST(CommonPictures, VideoThumbnailIsTheFirstFrameWithThePlayMark) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time from sharing, or deleting, one
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("cubby-common-video-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "clip.mp4";
    ASSERT_TRUE(media::testing::writeVideo(file, 96, 72, {0.1, 0.7, 0.2}, {0.9, 0.1, 0.1}));
    auto thumb = Common::getThumbImageFromPath(file.string());
    // The unmarked frame is the reference for finding the mark; it must be read before the folder
    // is removed.
    auto plain = media::VideoThumbnail::frameAtStart(file).image;
    EXPECT_EQ(Common::getThumbImageFromPath((dir / "missing.mp4").string()), nullptr);
    // Removed ahead of the assertions below, because a failing ASSERT leaves the test at once.
    fs::remove_all(dir);
    ASSERT_NE(thumb, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(thumb->size(), (gfx::Size{96, 72}));
    // Outside the centre third the frame shows through; inside, the mark changes it.
    const double s = thumb->scale();
    const gfx::Color corner = thumb->pixel(static_cast<int>(5 * s), static_cast<int>(5 * s));
    // The tolerance allows for the small colour shifts of video coding.
    EXPECT_NEAR(corner.g(), 0.7, 0.06);
    EXPECT_NEAR(corner.r(), 0.1, 0.06);
    bool marked = false;
    // The centre third of 96 x 72 runs from (32, 24) to (64, 48), and the scan stays a point
    // inside it. One pixel differing by more than 0.3, summed over the three channels, is enough,
    // as the mark need not cover the whole area.
    for (int y = 25; y < 47 && !marked; ++y)
        for (int x = 33; x < 63 && !marked; ++x) {
            const gfx::Color c = thumb->pixel(static_cast<int>(x * s), static_cast<int>(y * s));
            const gfx::Color p = plain->pixel(x, y);
            marked = std::abs(c.r() - p.r()) + std::abs(c.g() - p.g()) + std::abs(c.b() - p.b()) > 0.3;
        }
    EXPECT_TRUE(marked);
}

TEST(CommonPictures, NamedPictureFollowsTheGivenSide) {
    auto natural = gfx::Image::named("Btn_Person.png");
    ASSERT_NE(natural, nullptr);
    const gfx::Size n = natural->size();
    auto byWidth = Common::GetPicWithName("Btn_Person.png", 100, 0);
    ASSERT_NE(byWidth, nullptr);
    EXPECT_NEAR(byWidth->size().height, 100 * n.height / n.width, 1);
    auto both = Common::GetPicWithName("Btn_Person.png", 30, 40);
    EXPECT_EQ(both->size(), (gfx::Size{30, 40}));
    EXPECT_EQ(Common::GetPicWithName("Btn_Person.png", 0, 0), nullptr);
    EXPECT_EQ(Common::GetPicWithName("no-such-picture", 10, 10), nullptr);
}

TEST(CommonTexts, SizeIsTheWidthPlusFiveOrTheLimitWithWholeLines) {
    const gfx::Font font = gfx::Font::systemFont(18);
    const std::string shortText = "选择班级";
    const gfx::Size line = gfx::TextLayout::lineSize(shortText, font);
    const gfx::Size fits = Common::getSizeFor(shortText, static_cast<float>(line.width * 2), font);
    EXPECT_NEAR(fits.width, line.width + 5, 1e-3);
    EXPECT_NEAR(fits.height, line.height, 1e-3);

    // Two and a half widths of text span three lines.
    const float limit = static_cast<float>(line.width / 2.5);
    const gfx::Size wrapped = Common::getSizeFor(shortText, limit, font);
    EXPECT_FLOAT_EQ(static_cast<float>(wrapped.width), limit);
    EXPECT_NEAR(wrapped.height, line.height * 3, 1e-3);
    EXPECT_EQ(Common::GetHeigtWith("", 100, font), 0);
}

TEST(CommonTexts, TimesFormatInTheNamedZoneOrTheDevicesZone) {
    const std::string device = base::DateFormat::deviceTimeZone();
    // The device zone is global, so it is put back at the end. The checks in between are EXPECT,
    // which carry on after a failure and still reach that line.
    base::DateFormat::setDeviceTimeZone("Asia/Shanghai");
    const double t = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(Common::getTimeStringFrom(t, "yyyy-MM-dd HH:mm", "UTC"), "2023-11-14 22:13");
    // "beijing" names no zone, so the device's UTC+8 applies: 22:13 becomes 06:13 on the next day.
    EXPECT_EQ(Common::getTimeStringFrom(t, "MM-dd HH:mm", "beijing"), "11-15 06:13");
    EXPECT_EQ(MyClass::getTimeStringFrom(t, "yy-MM-dd HH:mm", "beijing"), "23-11-15 06:13");
    base::DateFormat::setDeviceTimeZone(device);
}

TEST(CommonTexts, RecordsSortByTimeAscendingAndStably) {
    // Records 1 and 3 share a date and must stay in that order, which an unstable sort could
    // break.
    std::vector<base::Json> records = {
        {{"time", "2024-05-02"}, {"id", 1}},
        {{"time", "2024-05-01"}, {"id", 2}},
        {{"time", "2024-05-02"}, {"id", 3}},
        {{"time", "2024-04-30"}, {"id", 4}},
    };
    auto sorted = Common::sortoftime(records);
    std::vector<int> ids;
    for (const auto& r : sorted) ids.push_back(r["id"].get<int>());
    EXPECT_EQ(ids, (std::vector<int>{4, 2, 1, 3}));
    // Compared as text, 10 would come before 2.5; the numeric order is 2.5, 7, 10.
    std::vector<base::Json> numbers = {{{"time", 10}}, {{"time", 2.5}}, {{"time", 7}}};
    auto n = Common::sortoftime(numbers);
    EXPECT_EQ(n[0]["time"].get<double>(), 2.5);
    EXPECT_EQ(n[2]["time"].get<double>(), 10);
}

}  // namespace
}  // namespace frame
