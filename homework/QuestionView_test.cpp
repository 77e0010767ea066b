// The question views, shown in a harness screen since no screen of the application
// shows them: the header's words, icons, dates, due time, teacher and flowers, and
// the attachment box with its own suffix table and its taps.
#include "homework/QuestionView.h"

#include <gtest/gtest.h>

#include "frame/AppNames.h"
#include "homework/testing/QuestionViewHarness.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/testing/TestDir.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

namespace homework {
namespace {

constexpr double kQuestionNow = 1765300000.0;  // 2025-12-10 01:06:40 in Shanghai

// Clock, run loop, home folder, screen and time zone are shared by the whole process, so each test
// starts by setting them to known values.
class QuestionViewTest : public ::testing::Test {
protected:
    // The zone is saved before it is replaced, so that TearDown can put it back. Date texts depend
    // on both the fixed clock and this zone.
    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>(kQuestionNow));
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir.path());
        ui::Screen::main().reset();
        zone = base::DateFormat::deviceTimeZone();
        base::DateFormat::setDeviceTimeZone("Asia/Shanghai");
    }
    // The window goes first, taking its hold on the screen's views with it while the test's zone,
    // loop and clock are still in place.
    void TearDown() override {
        window.reset();
        base::DateFormat::setDeviceTimeZone(zone);
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    // Starts before the fixed now and ends 86400 s later, so both dates fall in the current year.
    // Score, class, teacher and time limit are left for the test that needs them.
    static StuAsmMode record(const std::string& status, const std::string& type) {
        StuAsmMode r;
        r.assignmentName = "朗读课文";
        r.statusId = status;
        r.assignmentType = type;
        r.startTime = "1765290000";   // 2025-12-09 22:20
        r.finishTime = "1765376400";  // 2025-12-10 22:20
        return r;
    }
    // 318 by 40 is what a question view gives its header when it and the screen are 320 wide: 320
    // - 2, and 45 * 320 / 360.
    std::shared_ptr<TitleView> header(const StuAsmMode& r) {
        auto view = std::make_shared<TitleView>(gfx::Rect{0, 0, 318, 40});
        view->setTitleVieWithAsm(r);
        return view;
    }
    // The fixture keeps the window, so it outlives this call and can be searched and tapped.
    // Running the loop until idle finishes queued work before the test looks at the views.
    std::shared_ptr<testing::QuestionViewHarness> show(const base::Json& package) {
        auto harness = std::make_shared<testing::QuestionViewHarness>(record("2", "5"), package);
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
        window->setRootViewController(harness);
        base::RunLoop::main().runUntilIdle();
        return harness;
    }

    // The device's zone from before the test.
    std::string zone;
    std::shared_ptr<ui::Window> window;
    base::TestDir dir;
};

// The word depends on the type as well as the status: status 10 reads 完成 with type 5 but 已读 with
// type 4.
TEST_F(QuestionViewTest, TheHeaderKnowsFourWordsAndTheTypeIcons) {
    struct Case {
        const char* status;
        const char* type;
        const char* word;
        const char* icon;
    };
    const Case cases[] = {
        {"10", "5", "完成", "zuoye_icon.png"},    {"4", "6", "已提交", "zuoye_icon2.png"},
        {"5", "5", "已提交", "zuoye_icon.png"},   {"0", "5", "进行中", "zuoye_icon.png"},
        {"8", "5", "进行中", "zuoye_icon.png"},   {"10", "4", "已读", "guangbo_icon.png"},
        {"2", "7", "进行中", "guangbo_icon.png"},  // an unknown type keeps the first icon
    };
    for (const Case& c : cases) {
        // Names the failing pair, such as "10/4", since all the cases share the same checks.
        SCOPED_TRACE(std::string(c.status) + "/" + c.type);
        auto view = header(record(c.status, c.type));
        EXPECT_EQ(view->statusLabel()->text(), c.word);
        EXPECT_EQ(view->icon()->image(), gfx::Image::named(c.icon));
        EXPECT_EQ(view->asmName()->text(), "朗读课文");
        EXPECT_EQ(view->tag(), TitleView::kTag);
    }
}

// The clock stands in 2025, so a December 2025 start prints as 12-09 while a 2024 one gets its
// two-digit year, 24-03-01.
TEST_F(QuestionViewTest, DatesShowTheYearOnlyWhenItIsNotThisOneAndTheDueTimeOnlyWithTimes) {
    auto view = header(record("2", "5"));
    EXPECT_EQ(view->AsmTime()->text(), "发布:12-09 22:20");
    ASSERT_TRUE(view->endTime());
    EXPECT_EQ(view->endTime()->text(), "截止:12-10 22:20");
    // The due time follows the publishing time with a gap of 3 points, so its place depends on how
    // wide the first text is.
    EXPECT_EQ(view->endTime()->frame().x(), view->AsmTime()->frame().maxX() + 3);

    StuAsmMode old = record("2", "5");
    old.startTime = "1709258400";  // 2024-03-01 10:00
    // No finish time at all, unlike the empty string further down. Second 0 is 08:00 on 1970-01-01
    // in Shanghai, and its year is printed because it is not 2025.
    old.finishTime.reset();
    view = header(old);
    EXPECT_EQ(view->AsmTime()->text(), "发布:24-03-01 10:00");
    ASSERT_TRUE(view->endTime());  // only a start time: the due time of 0 s
    EXPECT_EQ(view->endTime()->text(), "截止:70-01-01 08:00");

    // A start of "0" and an empty finish count as no times, so there is no due label; a time limit
    // alone is enough to bring it back.
    StuAsmMode none = record("2", "5");
    none.startTime = "0";
    none.finishTime = "";
    EXPECT_FALSE(header(none)->endTime());
    none.limitTime = "30";
    EXPECT_TRUE(header(none)->endTime());
}

// Teacher 7 stands twice under class 3, once with a numeric id and once with a string, and the
// later entry's name is expected. The entry of class 4 must not be used although its teacher id is
// the same.
TEST_F(QuestionViewTest, FlowersGrowLeftFromTheRightEdgeAndTheLastTeacherMatchWins) {
    base::UserDefaults::standard().set(
        frame::defaultsKey::kClassList,
        base::Json::parse(R"([{"classId":"3","teacherList":[{"teacherId":7,"teacherName":"李老师"}]},
                              {"classId":"4","teacherList":[{"teacherId":7,"teacherName":"别班老师"}]},
                              {"classId":"3","teacherList":[{"teacherId":"7","teacherName":"王老师"}]}])"));
    StuAsmMode r = record("10", "5");
    r.studentScore = "3";
    r.classId = "3";
    r.fromUserId = "7";
    auto view = header(r);
    EXPECT_EQ(view->fromUserName()->text(), "发布者:王老师");
    ASSERT_TRUE(view->setScoreView());
    EXPECT_EQ(view->setScoreView()->tag(), TitleView::kScoreHolderTag);
    EXPECT_EQ(view->setScoreView()->frame(), view->scoreView()->frame());
    std::vector<double> lefts;
    for (const auto& flower : view->setScoreView()->subviews()) lefts.push_back(flower->frame().x());
    // Three flowers for a score of 3, each 23 points left of the one before: 100, 77, 54.
    EXPECT_EQ(lefts, (std::vector<double>{100, 77, 54}));

    // A score of 0 still makes the holder, only without flowers. Teacher 8 is in no list, so the
    // label drops the colon along with the name.
    r.studentScore = "0";
    r.fromUserId = "8";
    view = header(r);
    EXPECT_TRUE(view->setScoreView()->subviews().empty());
    EXPECT_EQ(view->fromUserName()->text(), "发布者");
}

// The header's flower row and the page's timer text go only to views an owner
// gives: five tagged flowers in scoreView, a time block on the question view.
TEST_F(QuestionViewTest, ScoresAndTimerTextsFillTheViewsTheOwnerGives) {
    auto view = header(record("10", "5"));
    view->setScore(3);  // nothing to light yet
    EXPECT_TRUE(view->scoreView()->subviews().empty());
    // Tags 100 to 104 run from left to right, 14 points apart; lit reads the row back through the
    // same tags.
    for (int i = 0; i < 5; ++i) {
        auto flower = std::make_shared<ui::ImageView>(gfx::Rect{14.0 * i, 0, 12, 12});
        flower->setTag(100 + i);
        view->scoreView()->addSubview(flower);
    }
    // Draws the row as text, a star for a flower that has an image. The cast relies on the tagged
    // views being the image views made above.
    auto lit = [&] {
        std::string row;
        for (int i = 0; i < 5; ++i)
            row += static_cast<ui::ImageView*>(view->scoreView()->viewWithTag(100 + i))->image() ? '*' : '.';
        return row;
    };
    // The cases share one view, so their order matters. 7 comes after 3 and must leave its three
    // flowers lit, 6 comes after 0 and must leave the row dark, and 1 after 5 must put four out
    // again. Lighting starts from the right.
    const std::pair<int, const char*> cases[] = {{3, "..***"}, {7, "..***"}, {5, "*****"}, {1, "....*"},
                                                 {0, "....."}, {6, "....."}, {-2, "....."}};
    for (const auto& [score, row] : cases) {
        view->setScore(score);
        EXPECT_EQ(lit(), row) << score;
    }

    auto harness = show({{"assignmentId", "31"}, {"resourceList", base::Json::array()}});
    auto& page = *harness->questionView();
    page.setLimiteTime("09:59");  // no time block: nowhere to go
    StuAsmMode limited = record("2", "5");
    limited.limitTime = "30";
    // The page makes no time block itself, so the test supplies one, as a showing screen would.
    page.setLimiteView(std::make_shared<LimiteView>(gfx::Rect{200, 10, 120, 60}, limited));
    ASSERT_TRUE(page.limiteView());
    EXPECT_EQ(page.limiteView()->superview(), &page);
    page.setLimiteTime("29:59");
    EXPECT_EQ(page.limiteView()->timerShowLable()->text(), "29:59");
    EXPECT_TRUE(ui::TestDriver(window.get()).findByText("29:59"));
}

// Covers the table's less obvious answers: upper-case JPG and wma get the general icon, wmv gets
// the music one, and the icon name for png has no extension.
TEST_F(QuestionViewTest, TheAttachmentBoxListsEachSuffixWithItsIconAndReportsTaps) {
    const char* suffixes[] = {"JPG", "MP4", "wmv", "wma", "png"};
    const char* icons[] = {"fj_other.png", "media.png", "music.png", "fj_other.png", "picture"};
    base::Json list = base::Json::array();
    for (const char* s : suffixes) list.push_back({{"fileSuffix", s}, {"resourceName", std::string("附件.") + s}});
    auto harness = show({{"assignmentId", "31"}, {"resourceList", list}});
    auto& view = *harness->questionView();
    EXPECT_EQ(view.assignementId(), "31");
    const auto& box = view.resourceView();
    // The page is 320 wide, so the box is 320 - 20 = 300, with 40 for the title and 30 for each of
    // the five rows.
    EXPECT_EQ(box->frame(), (gfx::Rect{10, view.contentWebView()->frame().maxY() + 5, 300, 40 + 30 * 5}));
    ui::TestDriver driver(window.get());
    EXPECT_TRUE(driver.findByText("附件: 共5个"));
    const auto& rows = box->subviews();
    ASSERT_EQ(rows.size(), 6u);  // the title row, then one per attachment
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(suffixes[i]);
        // resourceItem adds the icon before the label, so it is the row's first subview.
        auto icon = std::dynamic_pointer_cast<ui::ImageView>(rows[i + 1]->subviews().at(0));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->image(), gfx::Image::named(icons[i]));
        EXPECT_EQ(rows[i + 1]->tag(), int(i));
    }

    // Row 2 of the box is the second attachment, because the title strip is subview 0; the
    // delegate therefore hears index 1.
    ASSERT_TRUE(driver.tap(rows[2].get()));
    EXPECT_EQ(harness->taps, std::vector<long>{1});
    // The dimmed alpha is set as soon as the animation starts. The full one returns in its
    // completion, after 0.1 s, which the 0.2 s advance goes past.
    EXPECT_DOUBLE_EQ(rows[2]->alpha(), 0.1);
    base::RunLoop::main().advance(0.2);
    EXPECT_DOUBLE_EQ(rows[2]->alpha(), 1.0);
}

// The box is still made for an empty list, so an owner finds a resourceView with the count 0 in
// its title.
TEST_F(QuestionViewTest, AnEmptyListGivesOnlyTheTitleRow) {
    auto harness = show({{"assignmentId", "31"}, {"resourceList", base::Json::array()}});
    const auto& box = harness->questionView()->resourceView();
    EXPECT_EQ(box->frame().size.height, 40);
    ASSERT_EQ(box->subviews().size(), 1u);
    EXPECT_TRUE(ui::TestDriver(window.get()).findByText("附件: 共0个"));
}

}  // namespace
}  // namespace homework
