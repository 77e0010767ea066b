/*
 * Lays out a homework header and fills it from a record. The constructor places the fixed parts
 * with sample texts, scaled to the screen; setTitleVieWithAsm then replaces the texts, picks the
 * icon and status, adds the due time, looks up the teacher in the stored class list and ends by
 * drawing the score. The due time is placed from the trimmed publish time, so those steps depend
 * on their order.
 */
#include "homework/TitleView.h"

#include "frame/AppNames.h"
#include "frame/views/Common.h"
#include "frame/views/MyClass.h"
#include "homework/AsmRowCell.h"
#include "homework/AsmMode.h"
#include "homework/HomeworkCommon.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Json.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"

namespace homework {

namespace {

const gfx::Color kTitleGrey{0.43, 0.43, 0.43};

std::shared_ptr<ui::Label> headerLabel(const gfx::Rect& frame, const gfx::Font& font, const gfx::Color& color,
                                       gfx::TextAlignment alignment, const std::string& text) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    label->setText(text);
    return label;
}

// Narrows a one-line label to its text, keeping its height.
void cutToText(ui::Label& label) {
    gfx::Rect f = label.frame();
    // The width bound of 10000 is far beyond the header's, so the text is measured as one line and
    // not wrapped.
    f.size.width = frame::Common::getSizeFor(label.text(), 10000, label.font()).width;
    label.setFrame(f);
}

// Gives an empty string where the value yields no text, so callers can compare and join without a
// check.
std::string text(const base::Json& value) { return base::stringValue(value).value_or(""); }

}  // namespace

TitleView::TitleView(const gfx::Rect& frame) : ui::View(frame) {
    setTag(kTag);
    // r scales the icon from a 360-point-wide design: on a 320-point screen it is about 0.89,
    // which makes the icon roughly 31 by 36 points.
    const double w = frame.size.width, h = frame.size.height, r = ui::Screen::main().bounds().size.width / 360;
    icon_ = std::make_shared<ui::ImageView>(gfx::Rect{2, 0.1 * h, 35 * r, 40 * r});
    icon_->setImage(gfx::Image::named("guangbo_icon.png"));
    const gfx::Rect i = icon_->frame();
    // The name and the publish time split the icon's height between them, one above the other.
    const double nameX = i.maxX() + 4, nameH = i.size.height / 2;
    asmName_ = headerLabel({nameX, i.y(), w - i.maxX() - 80, nameH}, gfx::Font::boldSystemFont(18), gfx::Color::black(),
                           gfx::TextAlignment::Left, "作业1111");
    AsmTime_ = headerLabel({nameX, i.y() + nameH, w - i.maxX() - 80, nameH}, gfx::Font::systemFont(14), kTitleGrey,
                           gfx::TextAlignment::Left, "发布：03-22 15:00:00");
    statusLabel_ = headerLabel({w - 70, i.y(), 66, 0.8 * nameH}, gfx::Font::systemFont(16), {0.48, 0.73, 0},
                               gfx::TextAlignment::Right, "");
    statusLabel_->setTag(kStatusTag);
    fromUserName_ =
        headerLabel({nameX, h, 100, 15}, gfx::Font::systemFont(14), kTitleGrey, gfx::TextAlignment::Left, "发布者");
    // Left out of the subviews added below. Its frame tells setTitleVieWithAsm where the flowers
    // go, and setScore works on the view itself.
    scoreView_ = std::make_shared<ui::View>(gfx::Rect{w - 125, h, 100, 15});
    for (const auto& v :
         std::initializer_list<std::shared_ptr<ui::View>>{icon_, asmName_, AsmTime_, statusLabel_, fromUserName_})
        addSubview(v);
}

void TitleView::setTitleVieWithAsm(const StuAsmMode& record) {
    const double start = intOf(record.startTime), finish = intOf(record.finishTime);
    // One format, chosen from the start time, serves both the publish time and the due time.
    const char* format = HomeworkCommon::yearAwareFormat(start);

    asmName_->setText(record.assignmentName.value_or(""));
    AsmTime_->setText("发布:" + base::DateFormat::format(start, format));
    // Must come before the due time is placed, which starts 3 points after this label's right
    // edge.
    cutToText(*AsmTime_);

    // Compared as text; a missing status falls through to the last branch and reads as in
    // progress.
    const std::string status = record.statusId.value_or("");
    if (status == "10") {
        statusLabel_->setText("完成");
        statusLabel_->setTextColor({0, 0.69, 0.31});
    } else if (status == "4" || status == "5") {
        statusLabel_->setText("已提交");
        statusLabel_->setTextColor({0.65, 0.67, 0.67});
    } else {
        statusLabel_->setText("进行中");
        statusLabel_->setTextColor({0.97, 0.59, 0.27});
    }
    // Runs after the status so that type 4 can replace the word and colour just set. An unlisted
    // type keeps the icon already shown.
    switch (intOf(record.assignmentType)) {
        case 5:
            icon_->setImage(gfx::Image::named("zuoye_icon.png"));
            break;
        case 4:
            icon_->setImage(gfx::Image::named("guangbo_icon.png"));
            statusLabel_->setText("已读");
            statusLabel_->setTextColor({0, 0.69, 0.31});
            break;
        case 6:
            icon_->setImage(gfx::Image::named("zuoye_icon2.png"));
            break;
        default:
            break;
    }

    // One nonzero value of the three is enough to show the label.
    if (intOf(record.startTime) != 0 || intOf(record.finishTime) != 0 || intOf(record.limitTime) != 0) {
        const gfx::Rect t = AsmTime_->frame();
        endTime_ =
            frame::MyClass::createLabelWithFrame({t.maxX() + 3, t.y(), 100, t.size.height}, gfx::Color::clear(),
                                                 "截止:" + base::DateFormat::format(finish, format),
                                                 gfx::TextAlignment::Left, {0.57, 0.77, 0}, AsmTime_->font(), this);
        cutToText(*endTime_);
    }

    // Without a stored array, or without a matching class and teacher, the publisher label keeps
    // the text it had.
    const auto classes = base::UserDefaults::standard().array(frame::defaultsKey::kClassList);
    if (classes && classes->is_array())
        for (const auto& entry : *classes) {
            if (!entry.is_object() || text(entry.value("classId", base::Json())) != record.classId.value_or(""))
                continue;
            const base::Json teachers = entry.value("teacherList", base::Json());
            if (!teachers.is_array()) continue;
            // There is no break, so a later match overwrites an earlier one.
            for (const auto& teacher : teachers)
                if (teacher.is_object() &&
                    text(teacher.value("teacherId", base::Json())) == record.fromUserId.value_or(""))
                    fromUserName_->setText("发布者:" + text(teacher.value("teacherName", base::Json())));
        }

    addScoreView(scoreView_->frame(), record);
}

void TitleView::setScore(int score) { AsmRowCell::setScore(*scoreView_, score); }

void TitleView::addScoreView(const gfx::Rect& rect, const StuAsmMode& record) {
    setScoreView_ = std::make_shared<ui::View>(rect);
    setScoreView_->setBackgroundColor(gfx::Color::clear());
    setScoreView_->setTag(kScoreHolderTag);
    addSubview(setScoreView_);
    const int n = intOf(record.studentScore);
    for (int i = 0; i < n; ++i) {
        auto flower = std::make_shared<ui::Button>();
        // Positions are relative to the holder. With its width of 100 the flowers start at x 100,
        // 77, 54 and so on; the first therefore lies just past the holder's right edge, and
        // clipping the holder would hide it. A count of zero or less adds none.
        flower->setFrame({rect.size.width - 23.0 * i, 0, 20, 20});
        flower->setImage(gfx::Image::named("flower.png"));
        // The flowers are buttons used as pictures, so they must not take touches.
        flower->setUserInteractionEnabled(false);
        setScoreView_->addSubview(flower);
    }
}

}  // namespace homework
