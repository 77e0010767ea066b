/*
 * Turns a list of bar items into subviews and places them in a row. Setting the items, changing
 * the tint or a change in an item leads to rebuild, which makes the views anew and lays them out
 * at once. items_ and views_ run in parallel, with null standing for a space, and layoutSubviews
 * and viewForItem rely on that shared index.
 */
#include "platform/ui/Toolbar.h"

#include "platform/graphics/Image.h"
#include "platform/ui/ItemButton.h"

namespace ui {

Toolbar::Toolbar() : Toolbar(gfx::Rect{0, 0, 320, kHeight}) {}

Toolbar::Toolbar(const gfx::Rect& frame) : View(frame) {}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    // The old items may live on elsewhere and must no longer rebuild this bar. This comes before
    // the new handlers are set, so an item in both lists keeps its new one.
    for (auto& item : items_) item->setChangeHandler({});
    items_ = std::move(items);
    for (auto& item : items_) {
        // An item can outlive the bar, so `this` is used only while the weak pointer locks. The
        // bar must already be held by a shared_ptr here; otherwise the pointer is empty and item
        // changes are ignored.
        std::weak_ptr<View> weak = weak_from_this();
        item->setChangeHandler([this, weak] {
            if (weak.lock()) rebuild();
        });
    }
    rebuild();
}

void Toolbar::setTintColor(const gfx::Color& c) {
    tint_ = c;
    // Buttons take their color when they are built, so a new tint needs new buttons.
    rebuild();
}

std::shared_ptr<View> Toolbar::viewForItem(const BarButtonItem& item) const {
    // Matched by address, so an equal but separate item gives null.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item) return views_[i];
    return nullptr;
}

void Toolbar::rebuild() {
    for (auto& v : views_)
        if (v) v->removeFromSuperview();
    views_.clear();
    for (auto& item : items_) {
        const auto kind = item->systemItem();
        if (kind == BarButtonSystemItem::FlexibleSpace || kind == BarButtonSystemItem::FixedSpace) {
            // The null keeps the indexes of views_ in step with items_.
            views_.push_back(nullptr);
            continue;
        }
        if (item->customView()) {
            views_.push_back(item->customView());
            addSubview(item->customView());
            continue;
        }
        const std::string title = item->title();
        // Held weakly, so a button that outlives its item does nothing when tapped.
        std::weak_ptr<BarButtonItem> weakItem = item;
        auto button = std::make_shared<ItemButton>(title, [weakItem] {
            if (auto i = weakItem.lock()) i->trigger();
        });
        if (item->image()) button->setImage(item->image());
        const bool bold = item->style() == BarButtonItemStyle::Done || kind == BarButtonSystemItem::Done;
        button->setFont(bold ? gfx::Font::boldSystemFont(17) : gfx::Font::systemFont(17));
        gfx::Color color = item->tintColor().value_or(tint_);
        // The disabled gray wins even over the item's own tint.
        if (!item->isEnabled()) color = gfx::Color::white(0.6);
        button->setTitleColor(color);
        button->setEnabled(item->isEnabled());
        button->setTag(item->tag());
        views_.push_back(button);
        addSubview(button);
    }
    // Laid out at once, so the buttons can be found and tapped before a draw.
    layoutSubviews();
    setNeedsDisplay();
}

void Toolbar::layoutSubviews() {
    const gfx::Rect b = bounds();
    std::vector<double> widths(items_.size(), 0);
    double used = 0;
    size_t flexible = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto kind = items_[i]->systemItem();
        if (kind == BarButtonSystemItem::FlexibleSpace) {
            ++flexible;
            continue;
        }
        if (kind == BarButtonSystemItem::FixedSpace) {
            // A width of zero or less means that none was set, and the default is used.
            widths[i] = items_[i]->width() > 0 ? items_[i]->width() : kDefaultFixedSpace;
        } else if (items_[i]->customView()) {
            widths[i] = views_[i]->frame().width();
        } else {
            // The natural width plus 12, but at least 30: a 15 wide title gets 30, a 40 wide one
            // 52.
            widths[i] = std::max(views_[i]->sizeThatFits({b.width(), b.height()}).width + 12, 30.0);
        }
        used += widths[i];
    }
    // With a 320 wide bar, one flexible space and a 52 wide button, 320 - 16 - 52 = 252 is spare,
    // so the button runs from 260 to 312. Items that do not fit leave no spare width and run on
    // past the right edge.
    const double spare = std::max(0.0, b.width() - 2 * kMargin - used);
    const double flex = flexible ? spare / static_cast<double>(flexible) : 0;
    double x = kMargin;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->systemItem() == BarButtonSystemItem::FlexibleSpace) {
            x += flex;
            continue;
        }
        if (views_[i]) {
            // A custom view keeps its own height and is centered: one 30 high in a 44 high bar
            // starts at y = 7.
            const double h = items_[i]->customView() ? views_[i]->frame().height() : b.height();
            views_[i]->setFrame({x, (b.height() - h) / 2, widths[i], h});
        }
        x += widths[i];
    }
}

void Toolbar::draw(cairo_t* cr, const gfx::Rect&) {
    const gfx::Rect b = bounds();
    barTint_.setSource(cr);
    cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
    cairo_fill(cr);
    gfx::Color::white(0.7).setSource(cr);
    cairo_rectangle(cr, b.minX(), b.minY(), b.width(), 0.5);
    cairo_fill(cr);
}

}  // namespace ui
