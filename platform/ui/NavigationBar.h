// NavigationBar: the bar at the top of a navigation controller. It shows the top
// navigation item: its title (or title view) in the middle, its left items (or a
// back button naming the item below) and its right items. Looks come from the
// shared appearance (set once at start-up) unless set on the bar itself.
//
// Owned by its navigation controller; it refers to the items of the controllers on
// the stack, which outlive their place on it. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace gfx {
class Image;
}

namespace ui {

class ItemButton;
class Label;

struct TitleTextAttributes {
    std::optional<gfx::Font> font;
    std::optional<gfx::Color> foregroundColor;
};

// The values new bars start with.
struct NavigationBarAppearance {
    std::optional<gfx::Color> tintColor;
    std::optional<gfx::Color> barTintColor;
    TitleTextAttributes titleTextAttributes;
    std::shared_ptr<gfx::Image> backgroundImage;
};

class NavigationBar : public View {
public:
    NavigationBar();
    ~NavigationBar() override;
    std::string className() const override { return "NavigationBar"; }

    static NavigationBarAppearance& appearance();

    // tintColor (View) colours the bar items' titles.
    const std::optional<gfx::Color>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<gfx::Color> c);
    const TitleTextAttributes& titleTextAttributes() const { return titleAttributes_; }
    void setTitleTextAttributes(TitleTextAttributes a);
    const std::shared_ptr<gfx::Image>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<gfx::Image> image);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on) {
        translucent_ = on;
        setNeedsDisplay();
    }

    // The items of the stack, bottom first; the bar shows the last.
    void setItems(std::vector<NavigationItem*> items);
    NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back(); }
    NavigationItem* backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2]; }
    // What the back button does (the navigation controller pops).
    void setBackHandler(std::function<void()> h) { onBack_ = std::move(h); }

    // What is shown now (tests look at these).
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ItemButton>& backButton() const { return backButton_; }
    const std::vector<std::shared_ptr<View>>& leftViews() const { return leftViews_; }
    const std::vector<std::shared_ptr<View>>& rightViews() const { return rightViews_; }
    // Rebuilds the shown views from the top item.
    void reload();

    void layoutSubviews() override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

private:
    std::shared_ptr<View> viewForItem(const std::shared_ptr<BarButtonItem>& item);
    void clearShown();

    std::optional<gfx::Color> barTintColor_;
    TitleTextAttributes titleAttributes_;
    std::shared_ptr<gfx::Image> backgroundImage_;
    bool translucent_ = true;
    std::vector<NavigationItem*> items_;
    std::function<void()> onBack_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<View> titleView_;
    std::shared_ptr<ItemButton> backButton_;
    std::vector<std::shared_ptr<View>> leftViews_, rightViews_;
    std::vector<std::shared_ptr<BarButtonItem>> shownItems_;
};

}  // namespace ui
