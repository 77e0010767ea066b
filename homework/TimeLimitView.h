// TimeLimitView: the panel of a homework's times: start, end, time limit, and one
// button (open or download) whose tag is the homework's row in the list. Its
// button goes to the delegate (the notice holding it); without one it closes the
// panel's superview.
//
// Owned by the notice that shows it; main thread only; the delegate is held weakly.
#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace homework {

class TimeLimitViewDelegate {
public:
    virtual ~TimeLimitViewDelegate() = default;
    virtual void haveClickBtn(long tag) = 0;
};

class TimeLimitView : public ui::View {
public:
    static constexpr int kButtonTag = 1220;  // until a row's tag is given

    // The panel as its layout describes it, corners rounded.
    static std::shared_ptr<TimeLimitView> loadFromLayout();
    explicit TimeLimitView(const gfx::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "TimeLimitView"; }

    void openOrDownLoad(ui::Button& button);
    void setDelegate(std::weak_ptr<TimeLimitViewDelegate> delegate) { delegate_ = std::move(delegate); }

    std::shared_ptr<ui::Label> lable_startTime, label_endTime, label_limitTime;
    std::shared_ptr<ui::Button> button_openOrDownload;

private:
    std::weak_ptr<TimeLimitViewDelegate> delegate_;
};

}  // namespace homework
