// ProgressOverlayView: a progress overlay shown on one given view (not the window):
// a dark rounded box with a spinner and an optional label text, covering the view
// and taking its touches while shown. showAddedTo() adds one; hide() takes it away,
// fading out over kFadeDuration when animated (it is removed when the fade ends on
// the clock). Owned by the view it covers; main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class ActivityIndicatorView;

class ProgressOverlayView : public View {
public:
    static constexpr double kFadeDuration = 0.3;

    explicit ProgressOverlayView(const gfx::Rect& frame);
    std::string className() const override { return "ProgressOverlayView"; }
    std::string visibleText() const override { return labelText_; }

    static std::shared_ptr<ProgressOverlayView> showAddedTo(const std::shared_ptr<View>& view, bool animated);
    // The overlay on `view` (the topmost when several), or null.
    static std::shared_ptr<ProgressOverlayView> overlayFor(const View& view);
    // Hides the overlay on `view`; false when it has none.
    static bool hideFor(const View& view, bool animated);

    const std::string& labelText() const { return labelText_; }
    void setLabelText(std::string text);
    void hide(bool animated);

    void layoutSubviews() override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

private:
    gfx::Rect boxRect() const;
    std::string labelText_;
    std::shared_ptr<ActivityIndicatorView> spinner_;
    bool hiding_ = false;
};

}  // namespace ui
