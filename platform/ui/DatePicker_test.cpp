// The date picker's wheels: what each shows, how far each turns and where it goes
// round, and the three ways a person turns them (a drag, the mouse wheel, the arrow
// keys), each landing the date as a pick does.
#include "platform/ui/DatePicker.h"

#include <gtest/gtest.h>

#include "platform/base/DateFormat.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

constexpr const char* kZone = "Asia/Shanghai";

double at(const std::string& text, const char* pattern = "yyyy-MM-dd HH:mm") {
    return *base::DateFormat::parse(text, pattern, kZone);
}

class DatePickerTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The birthday pop-up's picker: most of a phone's screen, date mode, half hours.
        picker_ = std::make_shared<DatePicker>(gfx::Rect{0, 0, 262, 340});
        picker_->setTimeZone(kZone);
        picker_->setMode(DatePickerMode::Date);
        picker_->setMinuteInterval(30);
        picker_->setDate(at("2019-07-08 00:00"));
        picker_->addTarget(ControlEventValueChanged, [this](Control&) { ++changes_; });
        window_->addSubview(picker_);
    }
    std::string shown() const { return base::DateFormat::format(picker_->date(), "yyyy-MM-dd", kZone); }
    // The texts in the highlighted middle row, wheel by wheel.
    std::vector<std::string> middleRow() const {
        std::vector<std::string> out;
        for (const auto& read : picker_->readTexts())
            if (read.rect.contains({read.rect.midX(), picker_->bounds().midY()})) out.push_back(read.shown);
        return out;
    }
    gfx::Point middleOf(size_t wheel) const {
        const gfx::Rect r = picker_->wheelRect(wheel);
        return {r.midX(), r.midY()};
    }

    std::shared_ptr<DatePicker> picker_;
    int changes_ = 0;
};

TEST_F(DatePickerTest, EachWheelTurnsWithinItsRangeAndTheDayStaysInItsMonth) {
    EXPECT_EQ(middleRow(), (std::vector<std::string>{"2019年", "7月", "8日"}));
    struct Case {
        DatePickerMode mode;
        const char* from;
        size_t wheel;
        int rows;
        const char* to;
    } cases[] = {
        {DatePickerMode::Date, "2019-07-08 00:00", 0, 1, "2020-07-08 00:00"},
        {DatePickerMode::Date, "2019-07-08 00:00", 1, 6, "2019-01-08 00:00"},   // round, the year kept
        {DatePickerMode::Date, "2019-07-08 00:00", 1, -7, "2019-12-08 00:00"},  // round backwards
        {DatePickerMode::Date, "2019-07-08 00:00", 2, -8, "2019-07-31 00:00"},  // round in July
        {DatePickerMode::Date, "2019-01-31 00:00", 1, 1, "2019-02-28 00:00"},   // the day comes down
        {DatePickerMode::Date, "2020-02-29 00:00", 0, 1, "2021-02-28 00:00"},
        {DatePickerMode::DateAndTime, "2019-07-31 10:30", 0, 1, "2019-08-01 10:30"},
        {DatePickerMode::DateAndTime, "2019-07-31 23:30", 1, 1, "2019-07-31 00:30"},  // the day kept
        {DatePickerMode::Time, "2019-07-31 10:30", 1, 1, "2019-07-31 10:00"},         // half hours, round
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + std::string(" ") + std::to_string(c.rows));
        picker_->setMode(c.mode);
        picker_->setDate(at(c.from));
        const int before = changes_;
        picker_->turn(c.wheel, c.rows);
        EXPECT_EQ(base::DateFormat::format(picker_->date(), "yyyy-MM-dd HH:mm", kZone), c.to);
        EXPECT_EQ(changes_, before + 1);
    }
    // The limits hold a turn back.
    picker_->setMode(DatePickerMode::Date);
    picker_->setDate(at("2019-07-08 00:00"));
    picker_->setMaximumDate(at("2019-07-10 00:00"));
    picker_->turn(2, 5);
    EXPECT_EQ(shown(), "2019-07-10");
    // A count-down's minutes go round below 0.
    picker_->setMode(DatePickerMode::CountDownTimer);
    picker_->setMinuteInterval(1);
    picker_->setCountDownDuration(3600);
    picker_->turn(1, -1);
    EXPECT_EQ(picker_->countDownDuration(), 3600 + 59 * 60);
}

TEST_F(DatePickerTest, ADragTurnsTheWheelUnderTheFingerAndLandsWhenItLifts) {
    // Down two rows on the year: the earlier years come to the middle as it moves.
    gfx::Point p = middleOf(0);
    window_->touchBegan(1, p);
    window_->touchMoved(1, {p.x, p.y + DatePicker::kRowHeight});
    window_->touchMoved(1, {p.x, p.y + 2 * DatePicker::kRowHeight + 5});
    EXPECT_EQ(middleRow().front(), "2017年");
    EXPECT_EQ(changes_, 0);
    window_->touchEnded(1, {p.x, p.y + 2 * DatePicker::kRowHeight + 5});
    EXPECT_EQ(shown(), "2017-07-08");
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(picker_->keyWheel(), 0u);
    // Up a row and a little on the month; less than half a row on the day is no turn.
    p = middleOf(1);
    window_->touchBegan(2, p);
    window_->touchEnded(2, {p.x, p.y - DatePicker::kRowHeight - 10});
    p = middleOf(2);
    window_->touchBegan(3, p);
    window_->touchEnded(3, {p.x, p.y + DatePicker::kRowHeight * 0.4});
    EXPECT_EQ(shown(), "2017-08-08");
    EXPECT_EQ(changes_, 2);
    EXPECT_EQ(middleRow(), (std::vector<std::string>{"2017年", "8月", "8日"}));
}

TEST_F(DatePickerTest, TheMouseWheelAndTheArrowKeysTurnIt) {
    // A notch towards the person brings the next day up; half notches add up.
    EXPECT_TRUE(picker_->wheelTurned(middleOf(2), -1));
    EXPECT_EQ(shown(), "2019-07-09");
    EXPECT_TRUE(picker_->wheelTurned(middleOf(2), 0.5));
    EXPECT_EQ(changes_, 1);
    EXPECT_TRUE(picker_->wheelTurned(middleOf(2), 0.5));
    EXPECT_EQ(shown(), "2019-07-08");
    EXPECT_EQ(changes_, 2);
    // The keys turn the wheel last turned; left and right choose another, no further
    // than the first and the last.
    ASSERT_EQ(picker_->keyWheel(), 2u);
    EXPECT_TRUE(picker_->arrowKey(ArrowKey::Right));
    EXPECT_EQ(picker_->keyWheel(), 2u);
    EXPECT_TRUE(picker_->arrowKey(ArrowKey::Down));
    EXPECT_EQ(shown(), "2019-07-09");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(picker_->arrowKey(ArrowKey::Left));
    EXPECT_EQ(picker_->keyWheel(), 0u);
    EXPECT_TRUE(picker_->arrowKey(ArrowKey::Up));
    EXPECT_EQ(shown(), "2018-07-09");
    EXPECT_EQ(changes_, 4);
    // A picker that is turned off takes neither.
    picker_->setEnabled(false);
    EXPECT_FALSE(picker_->arrowKey(ArrowKey::Up));
    EXPECT_FALSE(picker_->wheelTurned(middleOf(0), 1));
    EXPECT_EQ(shown(), "2018-07-09");
}

}  // namespace
}  // namespace ui
