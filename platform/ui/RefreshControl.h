// RefreshControl: the pull-to-refresh control of a scroll view. Add it as a
// subview of the scroll view (or table). Pulling the content down past
// kTriggerDistance and letting go begins refreshing: the control sends
// ControlEventValueChanged and stays shown above the content (the top inset grows
// by its height) until endRefreshing(). Main thread only.
#pragma once

#include <string>

#include "platform/ui/Control.h"

namespace ui {

class ScrollView;

class RefreshControl : public Control {
public:
    RefreshControl();
    std::string className() const override { return "RefreshControl"; }
    std::string visibleText() const override { return title_; }

    static constexpr double kHeight = 60;
    static constexpr double kTriggerDistance = 60;

    bool isRefreshing() const { return refreshing_; }
    // Shows the control as refreshing (no value-changed event, as the caller knows).
    void beginRefreshing();
    void endRefreshing();
    const std::string& attributedTitle() const { return title_; }
    void setAttributedTitle(std::string title) {
        title_ = std::move(title);
        setNeedsDisplay();
    }

    void didMoveToSuperview() override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

private:
    friend class ScrollView;
    ScrollView* scrollView() const;
    // Called by the scroll view.
    void scrollViewDidScroll();
    void scrollViewDidEndDragging();
    void place();

    bool refreshing_ = false;
    bool armed_ = false;
    std::string title_;
};

}  // namespace ui
