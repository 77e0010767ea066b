// Switch: an on/off control (51 x 31) that flips on tap and sends value-changed.
// Main thread only.
#pragma once

#include "platform/ui/Control.h"

namespace ui {

class Switch : public Control {
public:
    Switch();
    explicit Switch(const gfx::Rect& frame);
    std::string className() const override { return "Switch"; }

    bool isOn() const { return on_; }
    // Programmatic: sends no event.
    void setOn(bool on, bool animated = false);
    const gfx::Color& onTintColor() const { return onTint_; }
    void setOnTintColor(const gfx::Color& c) {
        onTint_ = c;
        setNeedsDisplay();
    }

    gfx::Size sizeThatFits(gfx::Size) const override { return {51, 31}; }
    gfx::Size intrinsicContentSize() const override { return {51, 31}; }
    void setFrame(const gfx::Rect& frame) override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

protected:
    void endTracking(const Touch* touch) override;

private:
    bool on_ = false;
    gfx::Color onTint_ = gfx::Color::fromRGB(76, 217, 100);
};

}  // namespace ui
