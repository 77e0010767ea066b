// ActivityIndicatorView: the spinning "busy" mark. Drawn only while animating when
// hidesWhenStopped is on (the default). Main thread only.
#pragma once

#include "platform/ui/View.h"

namespace ui {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    std::string className() const override { return "ActivityIndicatorView"; }

    ActivityIndicatorViewStyle style() const { return style_; }
    // Also resizes to the style's natural size (20, or 37 for the large style).
    void setStyle(ActivityIndicatorViewStyle s);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool on);
    const gfx::Color& color() const { return color_; }
    void setColor(const gfx::Color& c) {
        color_ = c;
        setNeedsDisplay();
    }

    gfx::Size sizeThatFits(gfx::Size) const override;
    gfx::Size intrinsicContentSize() const override { return sizeThatFits({}); }
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

private:
    ActivityIndicatorViewStyle style_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
    gfx::Color color_;
};

}  // namespace ui
