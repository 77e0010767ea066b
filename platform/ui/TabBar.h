// TabBar: the row of tabs at the bottom of a tab bar controller, one button per
// item (image over title; the selected image and colour for the selected tab).
// Owned by its controller. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/ui/ViewController.h"

namespace ui {

// Title looks for every tab, per state.
struct TabBarItemAppearance {
    gfx::Font font = gfx::Font::systemFont(10);
    gfx::Color normalColor = gfx::Color::fromRGB(146, 146, 146);
    gfx::Color selectedColor = gfx::Color::fromRGB(0, 122, 255);
};

class TabBar : public View {
public:
    TabBar();
    std::string className() const override { return "TabBar"; }
    static constexpr double kHeight = 49;
    static TabBarItemAppearance& itemAppearance();

    void setItems(std::vector<TabBarItem> items);
    const std::vector<TabBarItem>& items() const { return items_; }
    long selectedIndex() const { return selected_; }
    void setSelectedIndex(long index);
    // Called when the user taps a tab.
    void setSelectHandler(std::function<void(long)> h) { onSelect_ = std::move(h); }
    const std::optional<gfx::Color>& barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<gfx::Color> c) {
        barTint_ = c;
        setNeedsDisplay();
    }
    const std::vector<std::shared_ptr<View>>& buttons() const { return buttons_; }

    void layoutSubviews() override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

private:
    std::vector<TabBarItem> items_;
    std::vector<std::shared_ptr<View>> buttons_;
    long selected_ = 0;
    std::function<void(long)> onSelect_;
    std::optional<gfx::Color> barTint_;
};

}  // namespace ui
