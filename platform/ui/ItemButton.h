// ItemButton: a plain tappable title (with an optional image) used by the bars,
// alerts, action sheets and the edit menu this folder draws. It highlights while
// pressed and runs its action on touch-up inside. Owned by the view that shows it.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

namespace gfx {
class Image;
}

namespace ui {

class Label;

class ItemButton : public Control {
public:
    ItemButton(std::string title, std::function<void()> action);
    std::string className() const override { return "ItemButton"; }
    std::string visibleText() const override { return title_; }

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    void setFont(const gfx::Font& font);
    void setTitleColor(const gfx::Color& color);
    void setImage(std::shared_ptr<gfx::Image> image);
    // Background while pressed.
    void setHighlightColor(const gfx::Color& c) { highlightColor_ = c; }
    void setAlignment(int alignment) {
        alignment_ = alignment;
        setNeedsLayout();
    }  // -1 left, 0 centre, 1 right
    const std::shared_ptr<Label>& titleLabel() const { return label_; }
    // Runs the action as a tap would.
    void press();

    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

protected:
    void stateDidChange() override;

private:
    std::string title_;
    std::function<void()> action_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<gfx::Image> image_;
    gfx::Color highlightColor_ = gfx::Color::white(0.85);
    int alignment_ = 0;
};

}  // namespace ui
