// The time-limit views in a small harness screen: the limit block's layout with and
// without a limit or a deadline, the year rule of its deadline, and the notice's
// texts and buttons.
#include <gtest/gtest.h>

#include "homework/LimiteView.h"
#include "homework/NoticeView.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace homework {
namespace {

constexpr double kTimeNow = 1765300000.0;  // 2025-12-09 17:06:40 UTC

// Runs each case against a fixed clock, the UTC zone and a 320 by 568 window, so that dates and
// positions come out the same on any machine.
class TimeViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>(kTimeNow));
        // The old zone is read before it is overridden, because TearDown has to put it back for
        // the tests that follow.
        zone = base::DateFormat::deviceTimeZone();
        base::DateFormat::setDeviceTimeZone("UTC");
        base::RunLoop::main().reset();
        window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window->makeKeyAndVisible();
        harness = std::make_shared<ui::ViewController>();
        window->setRootViewController(harness);
    }
    void TearDown() override {
        window.reset();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
        base::DateFormat::setDeviceTimeZone(zone);
    }
    // Sets only the limit and the finish time; the other fields stay empty optionals.
    static StuAsmMode record(std::string limit, std::string finish) {
        StuAsmMode r;
        r.limitTime = std::move(limit);
        r.finishTime = std::move(finish);
        return r;
    }

    std::string zone;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> harness;
};

TEST_F(TimeViewsTest, LimitBlockLaysOutWhatTheRecordGives) {
    // The expected sizes are measured with the same layout call rather than written as numbers, so
    // the test doesn't depend on the metrics of the installed font.
    const unsigned options = gfx::kUsesLineFragmentOrigin | gfx::kUsesFontLeading | gfx::kTruncatesLastVisibleLine;
    const gfx::Size first =
        gfx::TextLayout::boundingSize("yy-MM-dd HH:mm", gfx::Font::systemFont(15), {200, 90}, options);
    const double w2 =
        gfx::TextLayout::boundingSize("限时:100分钟", gfx::Font::systemFont(16), {200, 90}, options).width;
    struct Case {
        std::string limit, finish;
        bool limited;
        std::string deadline;
        double deadlineY;
    };
    // The first deadline is 100000 seconds after kTimeNow, that is 27 h 46 min 40 s, which gives
    // 20:53:20 on 10 December of the same year. The second falls in 2027 and so must carry its
    // year.
    const Case cases[] = {
        {"30", "1765400000", true, "截止:12-10 20:53", 31},    // this year: month and day only
        {"0", "1800000000", false, "截止:27-01-15 08:00", 1},  // another year: two-digit year
        {"45", "0", true, "", 0},                              // no deadline
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit + "/" + c.finish);
        auto view = std::make_shared<LimiteView>(gfx::Rect{10, 20, 200, 90}, record(c.limit, c.finish));
        harness->view()->addSubview(view);
        // With a limit the block is two columns wide, the limit text and the timer; without one it
        // shrinks to the first column.
        EXPECT_EQ(view->frame(), (gfx::Rect{10, 20, c.limited ? first.width + w2 : first.width, first.height}));
        // These are ASSERTs because the lines below dereference the labels; a missing one must end
        // the test instead of crashing it.
        ASSERT_EQ(bool(view->limiteTimeLabel()), c.limited);
        ASSERT_EQ(bool(view->timerShowLable()), c.limited);
        if (c.limited) {
            EXPECT_EQ(view->limiteTimeLabel()->text(), "限时:" + c.limit + "分钟");
            EXPECT_EQ(view->limiteTimeLabel()->frame(), (gfx::Rect{3, 0, first.width, 86.0 / 3}));
            EXPECT_EQ(view->timerShowLable()->frame(), (gfx::Rect{3 + first.width, 0, w2, 86.0 / 3}));
            EXPECT_EQ(view->timerShowLable()->textColor(), gfx::Color::red());
            view->setTimer("04:59");
            EXPECT_EQ(view->timerShowLable()->text(), "04:59");
        }
        ASSERT_EQ(bool(view->endTimeLabel()), !c.deadline.empty());
        if (!c.deadline.empty()) {
            EXPECT_EQ(view->endTimeLabel()->text(), c.deadline);
            EXPECT_EQ(view->endTimeLabel()->frame(), (gfx::Rect{3, c.deadlineY, first.width, 86.0 / 3}));
        }
        // Takes the view out so that the next case starts with an empty harness view.
        view->removeFromSuperview();
    }
}

// Records the tags it is told, in order, so a test can check both which row was reported and that
// nothing was reported.
struct TimeHeard : NoticeViewDelegate {
    std::vector<long> tags;
    void noticeViewBtnClick(long tag) override { tags.push_back(tag); }
};

TEST_F(TimeViewsTest, NoticeShowsTheTimesAndItsButtonDownloadsOrOnlyCloses) {
    auto heard = std::make_shared<TimeHeard>();
    ui::TestDriver driver(window.get());
    struct Case {
        std::string start, end, limit, title;
        std::vector<std::string> texts;
        std::vector<long> tags;
    };
    // A time or limit of "0" reads as not set. In the second case the start is one second after
    // kTimeNow and the end 86399 seconds after it, one second short of a full day, hence 17:06:41
    // and 17:06:39 the next day. The third title means a download is already running, so the tap
    // closes the notice and reports no tag.
    const Case cases[] = {
        {"0", "0", "0", "下载", {"未设置", "未设置", "无时限"}, {4}},
        {"1765300001", "1765386399", "20", "打开", {"2025-12-09 17:06:41", "2025-12-10 17:06:39", "20 分钟"}, {4}},
        {"0", "0", "0", "下载中", {"未设置", "未设置", "无时限"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        heard->tags.clear();
        auto notice = NoticeView::create(harness->view()->bounds(), c.start, c.end, c.limit, c.title, 4);
        notice->setDelegate(heard);
        harness->view()->addSubview(notice);
        const auto& panel = notice->panel();
        // The middle of the 320 by 568 window.
        EXPECT_EQ(panel->center(), (gfx::Point{160, 284}));
        EXPECT_EQ(panel->cornerRadius(), 20);
        EXPECT_EQ(panel->lable_startTime->text(), c.texts[0]);
        EXPECT_EQ(panel->label_endTime->text(), c.texts[1]);
        EXPECT_EQ(panel->label_limitTime->text(), c.texts[2]);
        ASSERT_TRUE(driver.tap(panel->button_openOrDownload.get()));
        EXPECT_EQ(heard->tags, c.tags);
        EXPECT_FALSE(notice->superview());
    }
    // The backdrop closes without a download.
    auto notice = NoticeView::create(harness->view()->bounds(), "0", "0", "0", "下载", 2);
    notice->setDelegate(heard);
    heard->tags.clear();
    harness->view()->addSubview(notice);
    // A panel of 260 by 190 centred on (160, 284) spans x 30 to 290 and y 189 to 379, so this
    // point hits the backdrop.
    ASSERT_TRUE(driver.tap(gfx::Point{20, 40}));
    EXPECT_FALSE(notice->superview());
    EXPECT_TRUE(heard->tags.empty());
}

}  // namespace
}  // namespace homework
