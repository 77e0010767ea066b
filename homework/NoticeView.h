// NoticeView: a modal notice over the screen: a dimmed backdrop and, centred on it,
// the panel of one homework's times (TimeLimitView). Its button asks the delegate
// (the homework list) to download the homework of that row and closes the notice;
// while the row is already downloading ("下载中") the button only closes it, as a
// tap on the backdrop does.
//
// Made with create() and added to a screen, which it leaves by itself; main thread
// only; the delegate is held weakly.
#pragma once

#include <memory>
#include <string>

#include "homework/TimeLimitView.h"
#include "platform/ui/Control.h"
#include "platform/ui/View.h"

namespace homework {

class NoticeViewDelegate {
public:
    virtual ~NoticeViewDelegate() = default;
    virtual void noticeViewBtnClick(long tag) = 0;
};

class NoticeView : public ui::View, public TimeLimitViewDelegate {
public:
    static constexpr int kBackdropTag = 1221;

    // Times are seconds since 1970 as text, "0" when not set; the limit is minutes.
    static std::shared_ptr<NoticeView> create(const gfx::Rect& frame, const std::string& start, const std::string& end,
                                              const std::string& limitTime, const std::string& buttonTitle, long tag);
    explicit NoticeView(const gfx::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "NoticeView"; }

    void setDelegate(std::weak_ptr<NoticeViewDelegate> delegate) { delegate_ = std::move(delegate); }
    void haveClickBtn(long tag) override;
    void Cancle();
    // Closes as a tap on the backdrop does.
    bool closeOverlay() override {
        Cancle();
        return true;
    }

    const std::shared_ptr<TimeLimitView>& panel() const { return panel_; }
    const std::shared_ptr<ui::Control>& backdrop() const { return backdrop_; }

private:
    std::weak_ptr<NoticeViewDelegate> delegate_;
    std::shared_ptr<TimeLimitView> panel_;
    std::shared_ptr<ui::Control> backdrop_;
};

}  // namespace homework
