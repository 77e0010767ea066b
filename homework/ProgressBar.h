// ProgressBar: the thin bar under the video preview that shows how much of the
// maximum length each recording used: a dark track holding one coloured segment per
// recording (neighbours 1 point apart), a cursor at the end of the newest segment
// that blinks while nothing records, and a warning colour for a segment about to be
// thrown away. Every operation on the newest segment does nothing without one.
//
// Owned by the video recording screen's view. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/Timer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace homework {

class ProgressBar : public ui::View {
public:
    static constexpr double kHeight = 22;
    enum Style { kNormal = 0, kWarning = 1 };

    // A bar as wide as the screen's application frame.
    static std::shared_ptr<ProgressBar> getInstance();
    explicit ProgressBar(const gfx::Rect& frame);
    ~ProgressBar() override;
    std::string className() const override { return "ProgressBar"; }

    std::shared_ptr<ui::View> getProgressView() const;
    void addProgressView();
    void setLastProgressToWidth(double width);
    // 0: normal colour, cursor shown; 1: warning colour, cursor hidden; else nothing.
    void setLastProgressToStyle(int style);
    void deleteLastProgress();
    void refreshIndicatorPosition();
    void startShining();
    void stopShining();
    void onTimer();

    const std::vector<std::shared_ptr<ui::View>>& progressViewArray() const { return progressViewArray_; }
    const std::shared_ptr<ui::View>& barView() const { return barView_; }
    const std::shared_ptr<ui::ImageView>& progressIndicator() const { return progressIndicator_; }
    bool isShining() const { return shiningTimer_ && shiningTimer_->isValid(); }

    static gfx::Color normalColor();
    static gfx::Color warningColor();

private:
    void initalize();

    std::vector<std::shared_ptr<ui::View>> progressViewArray_;
    std::shared_ptr<ui::View> barView_;
    std::shared_ptr<ui::ImageView> progressIndicator_;
    std::shared_ptr<base::Timer> shiningTimer_;
};

}  // namespace homework
