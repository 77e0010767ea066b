// The answer screen's pieces on their own: the attachment kind tables, the header,
// the bubble cell's sizes on a 320-point phone and the input bar's events.
#include <gtest/gtest.h>

#include "frame/FrameAlerts.h"
#include "frame/StringHelper.h"
#include "frame/views/Common.h"
#include "homework/AsmDetailView.h"
#include "homework/ChartTableViewCell.h"
#include "homework/HomeworkCommon.h"
#include "homework/KeyBordVIew.h"
#include "homework/ResourceKind.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/UserDefaults.h"
#include "platform/media/Mp3Encoder.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

namespace homework {
namespace {

namespace fs = std::filesystem;

// Labels and openings treat letter case differently, so a suffix can be known to one lookup and
// not the other: "JPG" is labelled as other yet opens in the image viewer, and "RMVB" is labelled
// a video though its opening is unsupported. The empty suffix falls to the general answer of both.
TEST(ResourceKindTest, LabelsAndOpeningsFollowTheirOwnTables) {
    struct Case {
        const char* suffix;
        const char* label;
        ResourceOpen open;
    };
    const Case cases[] = {
        {"MP3", "音频", ResourceOpen::MoviePlayer},  // lower-cased in both
        {"wav", "音频", ResourceOpen::Document},     // audio, but not playable here
        {"JPG", "其他", ResourceOpen::ImageViewer},  // exact label, lower-cased opening
        {"bmp", "图片", ResourceOpen::Document},    {"RMVB", "视频", ResourceOpen::Unsupported},
        {"AVI", "其他", ResourceOpen::Document},    {"pptx", "PPT", ResourceOpen::Document},
        {"pdf", "PDF", ResourceOpen::Document},     {"", "其他", ResourceOpen::Document},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        EXPECT_EQ(ResourceKind::labelOf(c.suffix).label, c.label);
        EXPECT_EQ(ResourceKind::openOf(c.suffix), c.open);
    }
    EXPECT_EQ(ResourceKind::labelOf("mp4").icon, "media.png");
    // The title ends at the first dot, not the last, so "Lesson.1.doc" loses ".1" too; a name
    // without a dot is kept whole.
    EXPECT_EQ(ResourceKind::titleOf("Lesson.1.doc"), "Lesson");
    EXPECT_EQ(ResourceKind::titleOf("课文朗读"), "课文朗读");
}

// An MP3 of `seconds` of silence, as a recorded voice answer is stored.
bool writeVoice(const fs::path& path, double seconds) {
    auto encoder = media::Mp3Encoder::create(media::Mp3Encoder::Settings::wholeRecording());
    if (!encoder) return false;
    // At 44100 samples a second, 1.2 seconds make 52920 zeros. The one buffer serves as both left
    // and right channel.
    std::vector<int16_t> silence(size_t(44100 * seconds));
    std::string mp3;
    // flush comes after the last encode and appends to the same string, because an MP3 encoder can
    // hold back samples that don't yet fill a frame; without it the end of the sound could be
    // lost.
    if (!(*encoder)->encode(silence.data(), silence.data(), int(silence.size()), mp3).ok() ||
        !(*encoder)->flush(mp3).ok())
        return false;
    return bool(base::writeFileAtomic(path, mp3));
}

// Gives each test a 320 x 568 screen with a key window of the same size, a fixed time and a home
// folder of its own. The run loop, defaults, screen, clock and alerts are shared by the whole
// process, so what one test leaves in them could change the next.
class AnswerViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<base::ManualClock>(1765300000.0);  // 2025-12-09
        base::setClock(clock);
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir.path());
        base::UserDefaults::standard().reload();
        ui::Screen::main().reset();
        ui::Screen::main().setSize({320, 568});
        window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The window goes first, while the clock and run loop that its views may still use are in
        // place.
        window.reset();
        base::UserDefaults::standard().remove("classList");
        frame::FrameAlerts::setCurrent(nullptr);
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    base::TestDir dir;
    std::shared_ptr<base::ManualClock> clock;
    std::shared_ptr<ui::Window> window;
};

TEST_F(AnswerViewsTest, HeaderLayoutTextsFlowersAndTeacher) {
    AsmDetailView header({0, 0, 375, 70}, {});
    EXPECT_EQ(header.AnserStatus()->frame(), (gfx::Rect{295, 5, 70, 25}));
    EXPECT_EQ(header.ScoreView()->frame().origin.x, 265);
    EXPECT_NEAR(header.AsmTitle()->frame().size.width, 280, 1e-9);
    EXPECT_NEAR(header.ScoreView()->frame().origin.y, 43.333, 1e-3);

    AsmMode record;
    record.assignmentType = "1";
    record.assignmentName = "背诵古诗";
    record.classId = "c1";
    record.fromUserId = "t9";
    // The times are parsed from wall-clock text instead of being written as numbers, so the
    // expected texts don't depend on the machine's time zone as long as the header formats in the
    // zone used here.
    record.startTime = std::to_string(*base::DateFormat::parse("2025-03-01 08:00", "yyyy-MM-dd HH:mm"));
    record.finishTime = std::to_string(*base::DateFormat::parse("2025-03-05 18:00", "yyyy-MM-dd HH:mm"));
    record.statusId = "8";
    record.studentScore = "3";
    EXPECT_FALSE(HomeworkCommon::GetTeacherInfFrom(record));  // no class list stored
    header.SetAsmDeTail(record);
    EXPECT_EQ(header.ImagePic()->image(), nullptr);  // type 1 has no icon
    EXPECT_EQ(header.Creator()->text(), "发布者:");
    EXPECT_EQ(header.AnserStatus()->text(), "进行中");
    EXPECT_EQ(header.AsmStatus()->text(), "发布:03-01 08:00 截止:03-05 18:00");
    const auto& text = *header.AsmStatus()->attributedText();
    gfx::TextRange grey;
    EXPECT_EQ(text.attributesAt(0, &grey).color, gfx::Color::lightGray());
    // attributesAt also gives the extent of the run at 0. "发布:03-01 08:00" is 3 + 5 + 1 + 5 = 14
    // UTF-16 units, so the grey ends at 14, where the blank before the deadline stands.
    EXPECT_EQ(grey.end(), text.utf16().find(u" 截止"));  // the blank and the deadline stay green
    std::vector<double> xs;
    for (const auto& flower : header.ScoreView()->subviews()) xs.push_back(flower->frame().origin.x);
    // A score of 3 draws three flowers, placed from right to left 21 points apart.
    EXPECT_EQ(xs, (std::vector<double>{79, 58, 37}));

    // The teacher must be looked up within the record's own class, as "t9" is also listed under c2
    // with another name. In c1 the entry with the numeric id 9 comes first and must be passed over
    // without ending the search.
    base::UserDefaults::standard().set(
        "classList",
        base::Json::parse(R"([{"classId": "c2", "teacherList": [{"teacherId": "t9", "teacherName": "别班"}]},
            {"classId": "c1", "teacherList": [{"teacherId": 9, "teacherName": "数字"},
                                              {"teacherId": "t9", "teacherName": "李老师", "portraitUrl": "p"}]}])"));
    const auto teacher = HomeworkCommon::GetTeacherInfFrom(record);
    ASSERT_TRUE(teacher);
    EXPECT_EQ(teacher->teacherName, "李老师");
    // Of the codes tried, 0, 9 and the 8 above read as in progress, so a code above 5 doesn't by
    // itself count as submitted or finished.
    const std::pair<const char*, const char*> words[] = {{"10", "完成"}, {"4", "已提交"}, {"5", "已提交"},
                                                         {"1", "新到"},  {"0", "进行中"}, {"9", "进行中"}};
    for (const auto& [status, word] : words) {
        record.statusId = status;
        header.SetAsmDeTail(record);
        EXPECT_EQ(header.AnserStatus()->text(), word) << status;
    }
    // The name appears now because the loop called SetAsmDeTail again after the class list was
    // stored.
    EXPECT_EQ(header.Creator()->text(), "发布者:李老师");
}

// A time of "0" and an empty one both count as absent, and their part is dropped together with the
// blank that would join the two. One header serves all the cases, so each call must also replace
// the text and colours of the case before.
TEST_F(AnswerViewsTest, HeaderLeavesOutAnAbsentTime) {
    AsmDetailView header({0, 0, 375, 70}, {});
    const std::string start = std::to_string(*base::DateFormat::parse("2025-03-01 08:00", "yyyy-MM-dd HH:mm"));
    const std::string finish = std::to_string(*base::DateFormat::parse("2025-03-05 18:00", "yyyy-MM-dd HH:mm"));
    struct Case {
        std::string start, finish, text;
        size_t grey;  // UTF-16 units drawn grey from the start
    };
    const Case cases[] = {
        {start, finish, "发布:03-01 08:00 截止:03-05 18:00", 14},
        {start, "0", "发布:03-01 08:00", 14},
        {"0", finish, "截止:03-05 18:00", 0},
        {"0", "0", "", 0},
        {"", "", "", 0},
    };
    AsmMode record;
    record.assignmentType = "5";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        record.startTime = c.start;
        record.finishTime = c.finish;
        header.SetAsmDeTail(record);
        EXPECT_EQ(header.AsmStatus()->text(), c.text);
        // The pointer is dereferenced in the empty cases too, so the label must hold an attributed
        // text even when it has no characters.
        const auto& text = *header.AsmStatus()->attributedText();
        size_t grey = 0;
        while (grey < text.utf16().size() && text.attributesAt(grey).color == gfx::Color::lightGray()) ++grey;
        EXPECT_EQ(grey, c.grey);
    }
}

struct Taps : ChartTabelCellDelegate {
    std::vector<long> checked;
    int pressed = 0;
    void ItemContentCheck(ChartTableViewCell&, long tag) override { checked.push_back(tag); }
    void LongPress(ChartTableViewCell&) override { ++pressed; }
};

// Heights and positions scale with s, the screen width over 360, while paddings such as the last
// 30 of a row's height stay fixed. The media files are written before a cell or a height query
// asks for them, since the sizes depend on their contents and a missing file is laid out as text.
TEST_F(AnswerViewsTest, BubbleSizesOnAPhoneAndTheirMediaFiles) {
    const double s = 320.0 / 360;
    ChartMessage time;
    time.showTime = true;
    EXPECT_NEAR(ChartTableViewCell::GetHeight(frame::Session::current().parent(), time), 30 * s, 1e-3);

    ChartMessage voice;
    voice.messageType = 1;
    voice.contentType = 3;
    voice.assignmentId = "31";
    voice.questionId = "q31";
    voice.resourceIndex = 2;
    voice.content = "q31/2.cmaud";
    const fs::path answers = frame::StringHelper::getTaskZipToFilePath(frame::Session::current().parent(), "31");
    ASSERT_TRUE(base::makeFolders(answers / "q31"));
    ASSERT_TRUE(writeVoice(answers / "q31/2.cmaud", 1.2));
    // 83.333 is 30 * s twice plus a fixed 30, that is 26.667 + 26.667 + 30.
    EXPECT_NEAR(ChartTableViewCell::GetHeight(frame::Session::current().parent(), voice), 83.333, 1e-3);

    auto taps = std::make_shared<Taps>();
    auto cell =
        ChartTableViewCell::initWithStyle(frame::Session::current(), ui::TableViewCellStyle::Value1, "cell0", taps);
    window->addSubview(cell);
    cell->setFrame({0, 0, 320, 90});
    cell->SetMVWith(voice, 0);
    EXPECT_EQ(cell->AudioTime()->text(), " 1'");
    EXPECT_FALSE(cell->AudioTime()->isHidden());
    EXPECT_TRUE(cell->ContenBtnText()->isHidden());
    EXPECT_FALSE(cell->ContenPic()->isHidden());

    // A picture 1000 x 500 shows 96 x 48 in a 106 x 58 bubble.
    auto picture = gfx::Image::colorImage(gfx::Color::red(), {1000, 500});
    ASSERT_TRUE(base::writeFileAtomic(answers / "q31/1.cmimg", *picture->pngData()));
    ChartMessage pic = voice;
    pic.contentType = 2;
    pic.resourceIndex = 1;
    pic.content = "q31/1.cmimg";
    // The voice playing in this cell animates while the same item is laid out again,
    // and stops when the cell is given another item.
    cell->startAudioPlayAnimation(1);
    cell->SetMVWith(voice, 0);
    EXPECT_TRUE(cell->ContenPic()->isAnimating());
    cell->SetMVWith(pic, 1);
    EXPECT_FALSE(cell->ContenPic()->isAnimating());
    EXPECT_TRUE(cell->AudioTime()->isHidden());
    EXPECT_EQ(cell->ContentBtn()->frame().size, (gfx::Size{106, 58}));
    EXPECT_EQ(cell->ContentBtn()->frame().origin.x, 320 - 40 * s - 96 - 25);  // 5 points off the portrait
    // 26.667 + 48 + 30 = 104.667, so the row follows the height of the scaled picture and not the
    // bubble's 58.
    EXPECT_NEAR(ChartTableViewCell::GetHeight(frame::Session::current().parent(), pic), 30 * s + 48 + 30, 1e-3);

    // A content that leaves the answer folder names no file.
    pic.content = "../../31.json";
    EXPECT_EQ(HomeworkCommon::answerFilePath(frame::Session::current().parent(), pic), "");
    EXPECT_EQ(HomeworkCommon::GetSizeforPic(frame::Session::current().parent(), pic), (gfx::Size{}));

    // A video: the first height query makes the ".mp4" copy, later ones reuse it.
    ASSERT_TRUE(media::SyntheticCamera::recordMovie(answers / "q31/3.cmvid", 0.5));
    ChartMessage video = voice;
    video.contentType = 4;
    video.resourceIndex = 3;
    video.content = "q31/3.cmvid";
    // 30 * s + 30 is a row without content, so the video must add some height of its own; the
    // exact amount is left open.
    EXPECT_GT(ChartTableViewCell::GetHeight(frame::Session::current().parent(), video), 30 * s + 30);
    ASSERT_TRUE(base::exists(answers / "q31/3.mp4"));
    const auto made = base::modificationDate(answers / "q31/3.mp4");
    // The copy is set back an hour so that a second copy would show by its newer time even where
    // file times are coarse.
    fs::last_write_time(answers / "q31/3.mp4", fs::last_write_time(answers / "q31/3.mp4") - std::chrono::hours(1));
    cell->SetMVWith(video, 2);
    EXPECT_LT(*base::modificationDate(answers / "q31/3.mp4"), *made);  // not copied again
    EXPECT_TRUE(cell->ContenPic()->image());

    // A teacher's text stands at the left, right of the portrait.
    ChartMessage remark = voice;
    remark.messageType = 0;
    remark.contentType = 1;
    remark.content = "很好";
    cell->SetMVWith(remark, 4);
    // 40 * s + 15 = 50.556 from the left mirrors the picture above, whose right edge lies at 320 -
    // 40 * s - 15.
    EXPECT_EQ(cell->ContentBtn()->frame().origin.x, 40 * s + 15);
    EXPECT_FALSE(cell->ContenBtnText()->isHidden());
    EXPECT_TRUE(cell->ContenPic()->isHidden());

    ui::TestDriver driver(window.get());
    ASSERT_TRUE(driver.tap(cell->ContentBtn().get()));
    // The tag reported is the index given to the last SetMVWith, here 4 for the remark.
    EXPECT_EQ(taps->checked, std::vector<long>{4});
    ASSERT_TRUE(driver.longPress(cell.get(), 0.8));
    // 0.8 s falls short of the time a long press needs and 3 s exceeds it, so the limit lies
    // between the two.
    EXPECT_EQ(taps->pressed, 0);
    ASSERT_TRUE(driver.longPress(cell.get(), 3.0));
    EXPECT_EQ(taps->pressed, 1);  // once per press
}

// A file that is absent, can't be decoded or lies outside the answer folder is treated alike: the
// cell shows a word for its kind in place of the picture or the length. The height query must
// reach the same finding as the cell, or the row wouldn't fit its bubble.
TEST_F(AnswerViewsTest, MissingMediaSayTheyAreMissingAndTakeNoTap) {
    const fs::path answers = frame::StringHelper::getTaskZipToFilePath(frame::Session::current().parent(), "31");
    ASSERT_TRUE(base::makeFolders(answers / "q31"));
    ASSERT_TRUE(base::writeFileAtomic(answers / "q31/5.cmimg", "not a picture"));
    ASSERT_TRUE(base::writeFileAtomic(answers / "q31/6.cmaud", "not a sound"));
    struct Case {
        int kind;
        const char* content;
        const char* word;
    };
    const Case cases[] = {
        {2, "q31/1.cmimg", "图片不存在"}, {2, "q31/5.cmimg", "图片不存在"},  // absent, unreadable
        {3, "q31/2.cmaud", "语音不存在"}, {3, "q31/6.cmaud", "语音不存在"},
        {4, "q31/3.cmvid", "视频不存在"}, {2, "../../31.json", "图片不存在"},  // outside the answers
    };
    auto taps = std::make_shared<Taps>();
    auto cell =
        ChartTableViewCell::initWithStyle(frame::Session::current(), ui::TableViewCellStyle::Value1, "cell0", taps);
    window->addSubview(cell);
    cell->setFrame({0, 0, 320, 90});
    ui::TestDriver driver(window.get());
    const double s = 320.0 / 360;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        ChartMessage item;
        item.messageType = 0;  // a teacher's item from the package
        item.contentType = c.kind;
        item.assignmentId = "31";
        item.content = c.content;
        cell->SetMVWith(item, 3);
        EXPECT_TRUE(cell->mediaMissing());
        EXPECT_FALSE(cell->ContenBtnText()->isHidden());
        EXPECT_EQ(cell->ContenBtnText()->text(), c.word);
        EXPECT_TRUE(cell->ContenPic()->isHidden());
        EXPECT_TRUE(cell->AudioTime()->isHidden());
        // The word is measured like a text at 16 points within a width of 160, then gets 10 more
        // for the bubble, or 30 * s + 30 for the row.
        const double textHeight = frame::Common::getSizeFor(c.word, 160, gfx::Font::systemFont(16)).height;
        EXPECT_EQ(cell->ContentBtn()->frame().size.height, textHeight + 10);
        EXPECT_NEAR(ChartTableViewCell::GetHeight(frame::Session::current().parent(), item), 30 * s + textHeight + 30,
                    1e-3);
        // The tap itself lands, so the driver returns true, but nothing may reach the delegate;
        // its list is checked after the loop.
        ASSERT_TRUE(driver.tap(cell->ContentBtn().get()));
    }
    EXPECT_TRUE(taps->checked.empty());

    // The same cell laid out for a text again is an ordinary black text.
    ChartMessage text;
    text.contentType = 1;
    text.content = "很好";
    // The cell is reused, so the flag and the text colour left by a missing item must both be
    // reset.
    cell->SetMVWith(text, 3);
    EXPECT_FALSE(cell->mediaMissing());
    EXPECT_EQ(cell->ContenBtnText()->textColor(), gfx::Color::black());
}

// Names of 4, 2 and 6 characters go through one cell in turn, so each layout has to measure its
// name afresh. Type 0 stands beside a portrait at the left and type 1 beside one at the right.
TEST_F(AnswerViewsTest, TeachersNamesAboveTheirItemsStandWhole) {
    auto cell =
        ChartTableViewCell::initWithStyle(frame::Session::current(), ui::TableViewCellStyle::Value1, "cell0", {});
    window->addSubview(cell);
    cell->setFrame({0, 0, 320, 90});
    const double s = 320.0 / 360, P = 40 * s;
    for (const char* name : {"刘洋老师", "王丽", "欧阳明月老师"}) {
        for (int type : {0, 1}) {
            SCOPED_TRACE(std::string(name) + (type ? " own" : " teacher"));
            ChartMessage item;
            item.messageType = type;
            item.contentType = 1;
            item.content = "好";
            item.name = name;
            cell->SetMVWith(item, 0);
            const auto& label = *cell->ItemName();
            // A zero size sets no limit, so this is the width the whole name needs. A short name
            // still gets at least 60 * s = 53.333.
            const double needed = label.sizeThatFits({0, 0}).width;
            EXPECT_GE(label.frame().size.width, needed);
            EXPECT_GE(label.frame().size.width, 60 * s);
            // Beside the portrait, inside the row.
            if (type == 0) {
                EXPECT_NEAR(label.frame().origin.x, P + 15, 1e-9);
            } else if (type == 1) {
                // The right edge is fixed at 320 - 35.556 - 15 = 269.444, so a longer name grows
                // to the left and must not pass 0.
                EXPECT_NEAR(label.frame().maxX(), 320 - P - 15, 1e-9);
            }
            EXPECT_GE(label.frame().origin.x, 0);
            EXPECT_LE(label.frame().maxX(), 320);
        }
    }
}

// Writes the calls down in order, so a whole gesture can be compared as one list. A send copies
// the field's text during the call, so later changes to the field don't alter the entry.
struct BarEvents : KeyBordVIewDelegate {
    std::vector<std::string> events;
    void beginRecord() override { events.push_back("begin"); }
    void finishRecord() override { events.push_back("finish"); }
    void cancleRecord() override { events.push_back("cancel"); }
    void ReRecord() override { events.push_back("again"); }
    void touchOut() override { events.push_back("out"); }
    void addBtnClick() override { events.push_back("add"); }
    void KeyBordViewTextFiledReturn(KeyBordVIew&, ui::TextField& field) override {
        events.push_back("send:" + field.text());
    }
};

struct Errors : frame::FrameAlerts {
    std::vector<std::string> shown;
    void showProgressError(const std::string& text) override { shown.push_back(text); }
};

TEST_F(AnswerViewsTest, InputBarReportsItsEventsAndRefusesWhenReadOnly) {
    auto events = std::make_shared<BarEvents>();
    auto bar = std::make_shared<KeyBordVIew>(gfx::Rect{0, 524, 320, 44}, true);
    bar->initialData();
    bar->setDelegate(events);
    window->addSubview(bar);
    ui::TestDriver driver(window.get());

    // The first tap on this button swaps the text field for the hold-to-talk button; the second,
    // further down, swaps them back.
    ASSERT_TRUE(driver.tap(bar->voiceBtn().get()));
    EXPECT_FALSE(bar->speakBtn()->isHidden());
    EXPECT_TRUE(bar->textField()->isHidden());
    EXPECT_EQ(bar->speakBtn()->currentTitle(), "按住说话");
    // The driver drags in window points, so the centre is converted from the button's own. The bar
    // starts at y = 524, which puts y = 300 well outside it.
    const gfx::Point inside = bar->speakBtn()->convertPointToView(bar->speakBtn()->bounds().center(), nullptr);
    ASSERT_TRUE(driver.drag(inside, {inside.x, 300}));  // slid off, lifted outside
    // Sliding off cancels and lifting outside adds "out", with no "finish"; a lift on the button,
    // as in the next drag, gives "finish" instead.
    EXPECT_EQ(events->events, (std::vector<std::string>{"begin", "cancel", "out"}));
    events->events.clear();
    ASSERT_TRUE(driver.drag(inside, {inside.x + 1, inside.y}));
    EXPECT_EQ(events->events, (std::vector<std::string>{"begin", "finish"}));
    events->events.clear();
    // Sent straight to the button to test sliding back on by itself, which reports "again" without
    // a second "begin".
    bar->speakBtn()->sendActionsForControlEvents(ui::ControlEventTouchDragEnter);
    EXPECT_EQ(events->events, (std::vector<std::string>{"again"}));

    ASSERT_TRUE(driver.tap(bar->voiceBtn().get()));
    EXPECT_FALSE(bar->textField()->isHidden());
    ASSERT_TRUE(driver.tap(bar->textField().get()));
    ASSERT_TRUE(driver.type("作业\n"));
    ASSERT_TRUE(driver.tapText("完成"));  // the keyboard's toolbar closes it without sending
    EXPECT_FALSE(bar->textField()->isFirstResponder());
    ASSERT_TRUE(driver.tap(bar->addBtn().get()));
    EXPECT_EQ(events->events.back(), "add");
    // at() throws if fewer than two events came, where size() - 2 would wrap round to a huge
    // index.
    EXPECT_EQ(events->events.at(events->events.size() - 2), "send:作业");

    auto errors = std::make_shared<Errors>();
    frame::FrameAlerts::setCurrent(errors);
    // Built with false, this bar is read-only: its add button ignores touches, and a tap on the
    // bar itself shows exactly one error and tells the delegate nothing, though one is set.
    auto locked = std::make_shared<KeyBordVIew>(gfx::Rect{0, 400, 320, 44}, false);
    locked->initialData();
    locked->setDelegate(events);
    window->addSubview(locked);
    events->events.clear();
    EXPECT_FALSE(driver.tap(locked->addBtn().get()));  // the button takes no touch
    EXPECT_TRUE(driver.tap(locked.get()));
    EXPECT_TRUE(events->events.empty());
    EXPECT_EQ(errors->shown, std::vector<std::string>{"当前作业不可作答"});
}

}  // namespace
}  // namespace homework
