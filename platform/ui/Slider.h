// Slider: picks a value between a minimum and a maximum by dragging its thumb.
// Value-changed is sent while dragging (continuous, the default) or once at the end.
// Main thread only.
#pragma once

#include "platform/ui/Control.h"

namespace ui {

class Slider : public Control {
public:
    static constexpr double kThumbSize = 28;

    Slider();
    explicit Slider(const gfx::Rect& frame);
    std::string className() const override { return "Slider"; }

    double value() const { return value_; }
    // Clamped to [minimumValue, maximumValue]; sends no event.
    void setValue(double v, bool animated = false);
    double minimumValue() const { return min_; }
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool c) { continuous_ = c; }
    const gfx::Color& minimumTrackTintColor() const { return minTint_; }
    void setMinimumTrackTintColor(const gfx::Color& c) {
        minTint_ = c;
        setNeedsDisplay();
    }

    // The thumb's rect in bounds coordinates for the current value.
    gfx::Rect thumbRect() const;
    // The value under x (bounds coordinates), clamped.
    double valueForX(double x) const;

    gfx::Size sizeThatFits(gfx::Size size) const override { return {size.width > 0 ? size.width : 118, 31}; }
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

protected:
    bool beginTracking(const Touch& touch) override;
    bool continueTracking(const Touch& touch) override;
    void endTracking(const Touch* touch) override;

private:
    double value_ = 0, min_ = 0, max_ = 1;
    bool continuous_ = true;
    double grabOffset_ = 0;
    gfx::Color minTint_ = gfx::Color(0, 122 / 255.0, 1.0);
};

}  // namespace ui
