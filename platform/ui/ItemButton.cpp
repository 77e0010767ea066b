/*
 * Lays out and draws a button made of a child label for the title and an image the button paints
 * itself. A touch-up inside reaches press(), which runs the action given at construction.
 * sizeThatFits(), layoutSubviews() and draw() share one arrangement, with the image at the left
 * and a gap of 4 before the title, so a change to one must be carried to the others.
 */
#include "platform/ui/ItemButton.h"

#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"

namespace ui {

ItemButton::ItemButton(std::string title, std::function<void()> action)
    : title_(std::move(title)), action_(std::move(action)), label_(std::make_shared<Label>()) {
    // Reads the member, because the parameter has already been moved from.
    label_->setText(title_);
    label_->setTextAlignment(gfx::TextAlignment::Center);
    // Touches must land on the button, not on the label covering it.
    label_->setUserInteractionEnabled(false);
    addSubview(label_);
    addTarget(ControlEventTouchUpInside, [this](Control&) { press(); });
}

void ItemButton::setTitle(std::string title) {
    title_ = std::move(title);
    label_->setText(title_);
    setNeedsLayout();
}

void ItemButton::setFont(const gfx::Font& font) {
    label_->setFont(font);
    setNeedsLayout();
}

void ItemButton::setTitleColor(const gfx::Color& color) { label_->setTextColor(color); }

void ItemButton::setImage(std::shared_ptr<gfx::Image> image) {
    image_ = std::move(image);
    setNeedsLayout();
}

// The button must be owned by a shared_ptr before this runs, as shared_from_this() needs an owner.
// A disabled button does nothing, even when called from code.
void ItemButton::press() {
    if (!isEnabled()) return;
    // The action may remove (and free) this button's owner; keep it alive.
    auto self = shared_from_this();
    auto action = action_;
    if (action) action();
}

gfx::Size ItemButton::sizeThatFits(gfx::Size size) const {
    gfx::Size text = title_.empty() ? gfx::Size{} : label_->sizeThatFits(size);
    gfx::Size img = image_ ? image_->size() : gfx::Size{};
    double gap = (!title_.empty() && image_) ? 4 : 0;
    // A 50 x 20 title with a 20 x 20 image gives 50 + 20 + 4 + 8 = 82 wide, and the minimum height
    // of 30 applies.
    return {text.width + img.width + gap + 8, std::max({text.height, img.height, 30.0})};
}

void ItemButton::layoutSubviews() {
    gfx::Rect b = bounds();
    double imageWidth = image_ ? image_->size().width + (title_.empty() ? 0 : 4) : 0;
    label_->setTextAlignment(alignment_ < 0   ? gfx::TextAlignment::Left
                             : alignment_ > 0 ? gfx::TextAlignment::Right
                                              : gfx::TextAlignment::Center);
    label_->setFrame({b.origin.x + imageWidth, b.origin.y, b.size.width - imageWidth, b.size.height});
    label_->setHidden(title_.empty());
}

void ItemButton::draw(cairo_t* cr, const gfx::Rect& rect) {
    Control::draw(cr, rect);
    gfx::Rect b = bounds();
    if (isHighlighted()) {
        highlightColor_.setSource(cr);
        cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
        cairo_fill(cr);
    }
    if (image_) {
        gfx::Size s = image_->size();
        // Without a title the image is centred; with one it takes the left strip that
        // layoutSubviews() kept free of the label.
        double x = title_.empty() ? b.midX() - s.width / 2 : b.origin.x;
        image_->draw(cr, {x, b.midY() - s.height / 2, s.width, s.height}, isEnabled() ? 1.0 : 0.4);
    }
}

void ItemButton::stateDidChange() {
    Control::stateDidChange();
    // Only the label is dimmed here; draw() applies the same 0.4 to the image.
    label_->setAlpha(isEnabled() ? 1.0 : 0.4);
}

}  // namespace ui
