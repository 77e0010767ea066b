/*
 * Builds one button per tab item and lays them side by side in equal widths over a filled bar with
 * a thin line along its top. A tap only reports the button's index to the select handler; the
 * highlight moves when setSelectedIndex is called. Setting items replaces all the buttons but
 * keeps the selected index already held. The title font and colours come from one appearance
 * object shared by all bars.
 */
#include "platform/ui/TabBar.h"

#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Control.h"

namespace ui {
namespace {

// One tab: the image above the title, tinted by the selection.
class TabButton : public Control {
public:
    TabButton(const TabBarItem& item, std::function<void()> tap) : item_(item) {
        addTarget(ControlEventTouchUpInside, [tap](Control&) { tap(); });
    }
    std::string className() const override { return "TabBarButton"; }
    std::string visibleText() const override { return item_.title; }
    void draw(cairo_t* cr, const gfx::Rect& rect) override {
        Control::draw(cr, rect);
        gfx::Rect b = bounds();
        const auto& look = TabBar::itemAppearance();
        // A selected tab without a selected image falls back to the normal one.
        auto image = isSelected() && item_.selectedImage ? item_.selectedImage : item_.image;
        if (image) {
            gfx::Size s = image->size();
            // Centres the image in a band 30 high that starts 4 down: an image 20 high starts at
            // 9, one of 30 or more at 4.
            image->draw(
                cr, {b.midX() - s.width / 2, b.origin.y + 4 + std::max(0.0, (30 - s.height) / 2), s.width, s.height});
        }
        gfx::TextLayout::drawText(cr, item_.title, {b.origin.x, b.maxY() - 16, b.size.width, 14}, look.font,
                                  isSelected() ? look.selectedColor : look.normalColor, gfx::TextAlignment::Center);
        if (!item_.badgeValue.empty()) {
            double x = b.midX() + 8, y = b.origin.y + 2;
            cairo_set_source_rgb(cr, 1, 0.23, 0.19);
            cairo_arc(cr, x + 9, y + 9, 9, 0, 2 * M_PI);
            cairo_fill(cr);
            gfx::TextLayout::drawText(cr, item_.badgeValue, {x, y + 1, 18, 16}, gfx::Font::systemFont(12),
                                      gfx::Color::white(), gfx::TextAlignment::Center);
        }
    }

private:
    TabBarItem item_;
};

}  // namespace

TabBarItemAppearance& TabBar::itemAppearance() {
    // One mutable instance, made on the first call; a change shows the next time a button is
    // drawn.
    static TabBarItemAppearance a;
    return a;
}

TabBar::TabBar() : View(gfx::Rect{0, 0, 320, kHeight}) {
    // The bar fills its bounds with its colour: what scrolls under it is hidden.
    setOpaque(true);
}

void TabBar::setItems(std::vector<TabBarItem> items) {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    items_ = std::move(items);
    for (size_t i = 0; i < items_.size(); ++i) {
        // The captured index fits only this list of items, which is why new items get new buttons.
        auto button = std::make_shared<TabButton>(items_[i], [this, i] {
            if (onSelect_) onSelect_(static_cast<long>(i));
        });
        button->setSelected(static_cast<long>(i) == selected_);
        buttons_.push_back(button);
        addSubview(button);
    }
    setNeedsLayout();
}

void TabBar::setSelectedIndex(long index) {
    selected_ = index;
    // The cast relies on setItems putting nothing but TabButton objects in buttons_. An index that
    // matches no button, such as -1, leaves them all unselected.
    for (size_t i = 0; i < buttons_.size(); ++i)
        static_cast<Control&>(*buttons_[i]).setSelected(static_cast<long>(i) == index);
}

void TabBar::layoutSubviews() {
    gfx::Rect b = bounds();
    if (buttons_.empty()) return;
    // A bar 320 wide with 4 tabs gives 80 each, at 0, 80, 160 and 240. The check above keeps an
    // empty bar from dividing by zero.
    double w = b.size.width / buttons_.size();
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setFrame({b.origin.x + i * w, b.origin.y, w, b.size.height});
}

void TabBar::draw(cairo_t* cr, const gfx::Rect& rect) {
    View::draw(cr, rect);
    gfx::Rect b = bounds();
    gfx::Color c = barTint_.value_or(gfx::Color::fromRGB(247, 247, 247));
    c.setSource(cr);
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, 0.5);
    cairo_fill(cr);
}

}  // namespace ui
