// ProgressView: a thin bar showing progress 0..1. Main thread only.
#pragma once

#include "platform/ui/View.h"

namespace ui {

// Default paints the track behind the tint; Bar paints the tint alone.
enum class ProgressViewStyle { Default, Bar };

class ProgressView : public View {
public:
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);
    explicit ProgressView(const gfx::Rect& frame);
    std::string className() const override { return "ProgressView"; }

    double progress() const { return progress_; }
    // Clamped to 0..1.
    void setProgress(double p, bool animated = false);
    const gfx::Color& progressTintColor() const { return tint_; }
    void setProgressTintColor(const gfx::Color& c) {
        tint_ = c;
        setNeedsDisplay();
    }
    const gfx::Color& trackTintColor() const { return track_; }
    void setTrackTintColor(const gfx::Color& c) {
        track_ = c;
        setNeedsDisplay();
    }

    // Takes the offered width whole and ignores the offered height, so layout gets the same 2
    // points as the default frame.
    gfx::Size sizeThatFits(gfx::Size size) const override { return {size.width, 2}; }
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

private:
    // Fixed at construction; building from a frame selects Default.
    ProgressViewStyle style_;
    double progress_ = 0;
    // The divisor is a double on purpose: 122 / 255 in integers would give 0 and lose the green
    // part.
    gfx::Color tint_ = gfx::Color(0, 122 / 255.0, 1.0);
    gfx::Color track_ = gfx::Color::white(0.72);
};

}  // namespace ui
