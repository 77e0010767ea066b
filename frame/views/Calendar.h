// Calendar: a pop-up that dims its area and shows a month calendar above its centre;
// a tap on the dimmed area shrinks it away. The delegate hears the calendar's month
// and day changes. Owned by its superview; main thread only.
#pragma once

#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/MonthCalendarView.h"
#include "platform/ui/View.h"

namespace frame {

class Calendar : public ui::View {
public:
    static std::shared_ptr<Calendar> make(const gfx::Rect& frame, std::weak_ptr<ui::MonthCalendarDelegate> delegate);
    explicit Calendar(const gfx::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "Calendar"; }

    void hiddenSelf();

    const std::shared_ptr<ui::MonthCalendarView>& calendarView() const { return calendar_; }
    const std::shared_ptr<ui::Control>& backdrop() const { return backdrop_; }

private:
    std::shared_ptr<ui::Control> backdrop_;
    std::shared_ptr<ui::MonthCalendarView> calendar_;
};

}  // namespace frame
