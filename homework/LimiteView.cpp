/*
 * Builds up to two rows of labels from one record and fits the view's width to measured sample
 * texts. Everything is decided in the constructor: a zero limit or a zero deadline leaves out its
 * labels, and their pointers stay null. setTimer() relies on that null to ignore a timer text when
 * there is no limit.
 */
#include "homework/LimiteView.h"

#include <cstdlib>

#include "homework/AsmMode.h"
#include "homework/HomeworkCommon.h"
#include "platform/base/DateFormat.h"
#include "platform/graphics/TextLayout.h"

namespace homework {

LimiteView::LimiteView(const gfx::Rect& frame, const StuAsmMode& record) : ui::View(frame) {
    const double W = frame.size.width, H = frame.size.height;
    const double finish = std::atof(record.finishTime.value_or("").c_str());
    const char* format = HomeworkCommon::yearAwareFormat(finish);

    // The width of a sample date in system 15 becomes the column width for both rows, whatever the
    // real texts are. W and H keep the size passed in, so the row height still comes from that: a
    // height of 64 gives rows of (64 - 4) / 3 = 20.
    const unsigned options = gfx::kUsesLineFragmentOrigin | gfx::kUsesFontLeading | gfx::kTruncatesLastVisibleLine;
    const gfx::Size first = gfx::TextLayout::boundingSize("yy-MM-dd HH:mm", gfx::Font::systemFont(15), {W, H}, options);
    setFrame({frame.origin.x, frame.origin.y, first.width, first.height});
    const double rowHeight = (H - 4) / 3;

    if (intOf(record.limitTime) != 0) {
        limiteTimeLabel_ = createLabel({3, 0, first.width, rowHeight});
        limiteTimeLabel_->setText("限时:" + record.limitTime.value_or("") + "分钟");
        addSubview(limiteTimeLabel_);
        // The timer slot is sized by a sample with a three-digit limit, as its own text arrives
        // only later through setTimer().
        const double w2 =
            gfx::TextLayout::boundingSize("限时:100分钟", gfx::Font::systemFont(16), {W, H}, options).width;
        // The parameter hides the method of the same name, hence this->; the frame needed here is
        // the one set above, not the one passed in.
        gfx::Rect wide = this->frame();
        wide.size.width = first.width + w2;
        setFrame(wide);
        timerShowLable_ = createLabel({3 + first.width, 0, w2, rowHeight});
        timerShowLable_->setTextColor(gfx::Color::red());
        timerShowLable_->setFont(gfx::Font::boldSystemFont(16));
        addSubview(timerShowLable_);
    }
    if (intOf(record.finishTime) != 0) {
        // The deadline takes the second row under a limit, and moves up to y = 1 when there is
        // none.
        endTimeLabel_ = createLabel({3, limiteTimeLabel_ ? H / 3 + 1 : 1, first.width, rowHeight});
        endTimeLabel_->setFont(gfx::Font::systemFont(14));
        endTimeLabel_->setText("截止:" + base::DateFormat::format(finish, format));
        addSubview(endTimeLabel_);
    }
}

void LimiteView::setTimer(const std::string& text) {
    if (timerShowLable_) timerShowLable_->setText(text);
}

std::shared_ptr<ui::Label> LimiteView::createLabel(const gfx::Rect& frame) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setTextAlignment(gfx::TextAlignment::Left);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setTextColor(gfx::Color(0.57, 0.77, 0.0, 1));
    label->setFont(gfx::Font::systemFont(15));
    return label;
}

}  // namespace homework
