// Toolbar: a bar of bar items laid out from the left: titled, image and custom-view
// items take their natural width (a fixed space its set width), and flexible spaces
// share what is left, so [flexible, "完成"] puts the button at the right edge. Used
// as the accessory above the keyboard and at the bottom of the crop editor.
// Rebuilds its buttons when an item changes. Owned by its superview; main thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

namespace ui {

class Toolbar : public View {
public:
    static constexpr double kHeight = 44;
    static constexpr double kMargin = 8;
    static constexpr double kDefaultFixedSpace = 8;

    Toolbar();
    explicit Toolbar(const gfx::Rect& frame);
    std::string className() const override { return "Toolbar"; }

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    // The view showing the item (its button or custom view); null for spaces.
    std::shared_ptr<View> viewForItem(const BarButtonItem& item) const;

    const gfx::Color& tintColor() const { return tint_; }
    void setTintColor(const gfx::Color& c);
    const gfx::Color& barTintColor() const { return barTint_; }
    void setBarTintColor(const gfx::Color& c) {
        barTint_ = c;
        setNeedsDisplay();
    }

    gfx::Size sizeThatFits(gfx::Size size) const override { return {size.width, kHeight}; }
    void layoutSubviews() override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

private:
    void rebuild();
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<View>> views_;  // one per item, null for spaces
    gfx::Color tint_ = gfx::Color(0, 122 / 255.0, 1.0);
    gfx::Color barTint_ = gfx::Color::white(0.97);
};

}  // namespace ui
