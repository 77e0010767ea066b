/*
 * Assembles the notice from a backdrop and a panel loaded from a layout, and routes both ways of
 * closing into Cancle(). create() is the way to get a complete notice: the constructor alone
 * leaves both parts null, and the panel's delegate has to be a shared pointer to the finished
 * object.
 */
#include "homework/NoticeView.h"

#include <cstdlib>

#include "platform/base/DateFormat.h"

namespace homework {

namespace {

// Only the exact text "0" counts as not set; anything else is read as a number of seconds.
std::string timeText(const std::string& seconds) {
    if (seconds == "0") return "未设置";
    return base::DateFormat::format(std::atof(seconds.c_str()), "yyyy-MM-dd HH:mm:ss");
}

}  // namespace

std::shared_ptr<NoticeView> NoticeView::create(const gfx::Rect& frame, const std::string& start, const std::string& end,
                                               const std::string& limitTime, const std::string& buttonTitle, long tag) {
    auto notice = std::make_shared<NoticeView>(frame);
    std::weak_ptr<NoticeView> weak = notice;
    notice->backdrop_ = std::make_shared<ui::Control>(gfx::Rect{{0, 0}, frame.size});
    notice->backdrop_->setTag(kBackdropTag);
    notice->backdrop_->setBackgroundColor(gfx::Color::black());
    notice->backdrop_->setAlpha(0.3);
    // The notice owns the backdrop, so a strong pointer in this closure would keep both alive
    // forever.
    notice->backdrop_->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock()) self->Cancle();
    });

    auto panel = TimeLimitView::loadFromLayout();
    panel->lable_startTime->setText(timeText(start));
    panel->label_endTime->setText(timeText(end));
    panel->label_limitTime->setText(limitTime == "0" ? "无时限" : limitTime + " 分钟");
    panel->button_openOrDownload->setTitle(buttonTitle);
    panel->button_openOrDownload->setTag(static_cast<int>(tag));
    // A download already running is not started again: the button then only closes.
    if (buttonTitle != "下载中") panel->setDelegate(std::static_pointer_cast<TimeLimitViewDelegate>(notice));
    panel->setCenter({frame.size.width / 2, frame.size.height / 2});
    notice->panel_ = panel;
    // The backdrop goes in first so that the panel lies above it; being siblings, the panel is not
    // faded by the backdrop's alpha.
    notice->addSubview(notice->backdrop_);
    notice->addSubview(panel);
    return notice;
}

void NoticeView::haveClickBtn(long tag) {
    // Leaving the superview may drop the last other reference, so this one keeps the notice alive
    // until the method returns.
    auto keep = shared_from_this();
    if (auto delegate = delegate_.lock()) delegate->noticeViewBtnClick(tag);
    Cancle();
}

void NoticeView::Cancle() { removeFromSuperview(); }

}  // namespace homework
