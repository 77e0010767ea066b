// LimiteView: the compact time block of a question page: the answering limit in
// minutes with a slot beside it for a running timer text, and the deadline below.
// It sizes itself to its texts. Built once from a student-assignment record; only
// the timer text changes afterwards.
//
// Owned by the view that shows it; main thread only.
#pragma once

#include <memory>
#include <string>

#include "homework/StuAsmMode.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace homework {

class LimiteView : public ui::View {
public:
    LimiteView(const gfx::Rect& frame, const StuAsmMode& record);
    std::string className() const override { return "LimiteView"; }

    void setTimer(const std::string& text);
    // A left-aligned label in system 15, green, shrinking its text to fit.
    static std::shared_ptr<ui::Label> createLabel(const gfx::Rect& frame);

    // Null when the record gives no limit (the first two) or no deadline.
    const std::shared_ptr<ui::Label>& limiteTimeLabel() const { return limiteTimeLabel_; }
    const std::shared_ptr<ui::Label>& timerShowLable() const { return timerShowLable_; }
    const std::shared_ptr<ui::Label>& endTimeLabel() const { return endTimeLabel_; }

private:
    std::shared_ptr<ui::Label> limiteTimeLabel_, timerShowLable_, endTimeLabel_;
};

}  // namespace homework
