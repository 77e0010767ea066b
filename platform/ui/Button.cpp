/*
 * Keeps a title, colour, image and background per control state and shows the ones that fit the
 * current state. Value setters call refresh(), which looks up what the present state shows and
 * copies it into the label and image view; a state change does the same. Geometry is separate:
 * insets and alignment only ask for a new layout, and computeRects() positions image and title
 * both for layout and for the rect queries.
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Painter.h"

namespace ui {

Button::Button(ButtonType type) : Button(type, {}) {}

Button::Button(ButtonType type, const gfx::Rect& frame) : Control(frame), type_(type) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(gfx::Font::systemFont(15));
    titleLabel_->setLineBreakMode(gfx::LineBreakMode::TruncateMiddle);
    titleLabel_->setHidden(true);
    imageView_ = std::make_shared<ImageView>();
    imageView_->setHidden(true);
    addSubview(imageView_);
    addSubview(titleLabel_);
    refresh();
}

std::shared_ptr<Button> Button::withType(ButtonType type) { return std::make_shared<Button>(type); }

// Font and line settings made here last, but refresh() overwrites the text, colour and hidden flag
// at the next state or value change.
Label& Button::titleLabel() { return *titleLabel_; }
ImageView& Button::imageView() { return *imageView_; }

// Tries the exact state, then Selected for a combination that includes it, then Normal. With
// values for Normal and Selected only, Selected plus Highlighted finds Selected, while Highlighted
// alone finds Normal. The pointer leads into the map, so it is good only until that entry is
// erased.
template <typename T>
const T* Button::lookup(const std::map<unsigned, T>& m, unsigned state) const {
    if (auto it = m.find(state); it != m.end()) return &it->second;
    if ((state & ControlStateSelected) && state != ControlStateSelected)
        if (auto it = m.find(ControlStateSelected); it != m.end()) return &it->second;
    if (auto it = m.find(ControlStateNormal); it != m.end()) return &it->second;
    return nullptr;
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
    // An empty optional is stored as a value, not erased: that state then shows no title instead
    // of falling back to another state's. Colours and images differ, as passing none removes their
    // entry.
    titles_[state] = std::move(title);
    refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
    auto* t = lookup(titles_, state);
    return t ? *t : std::nullopt;
}

void Button::setTitleColor(std::optional<gfx::Color> color, unsigned state) {
    if (color)
        titleColors_[state] = *color;
    else
        titleColors_.erase(state);
    refresh();
}

gfx::Color Button::titleColorForState(unsigned state) const {
    // The defaults below apply only when neither the state nor its fallbacks have a colour; once
    // Normal has one, a disabled button uses it too unless Disabled has its own.
    if (auto* c = lookup(titleColors_, state)) return *c;
    if (type_ == ButtonType::Custom) return gfx::Color::white();
    if (state & ControlStateDisabled) return gfx::Color::white(0.5, 0.5);
    if (state & ControlStateHighlighted) return tintColor().withAlpha(0.2);
    return tintColor();
}

void Button::setImage(std::shared_ptr<gfx::Image> image, unsigned state) {
    if (image)
        images_[state] = std::move(image);
    else
        images_.erase(state);
    refresh();
}

std::shared_ptr<gfx::Image> Button::imageForState(unsigned state) const {
    auto* i = lookup(images_, state);
    return i ? *i : nullptr;
}

void Button::setBackgroundImage(std::shared_ptr<gfx::Image> image, unsigned state) {
    if (image)
        backgrounds_[state] = std::move(image);
    else
        backgrounds_.erase(state);
    refresh();
}

std::shared_ptr<gfx::Image> Button::backgroundImageForState(unsigned state) const {
    auto* i = lookup(backgrounds_, state);
    return i ? *i : nullptr;
}

void Button::setContentEdgeInsets(gfx::EdgeInsets e) {
    contentInsets_ = e;
    setNeedsLayout();
}
void Button::setImageEdgeInsets(gfx::EdgeInsets e) {
    imageInsets_ = e;
    setNeedsLayout();
}
void Button::setTitleEdgeInsets(gfx::EdgeInsets e) {
    titleInsets_ = e;
    setNeedsLayout();
}
void Button::setContentHorizontalAlignment(ContentHorizontalAlignment a) {
    hAlign_ = a;
    setNeedsLayout();
}
void Button::setContentVerticalAlignment(ContentVerticalAlignment a) {
    vAlign_ = a;
    setNeedsLayout();
}

void Button::stateDidChange() {
    Control::stateDidChange();
    refresh();
}

void Button::refresh() {
    unsigned s = state();
    auto title = titleForState(s);
    titleLabel_->setText(title.value_or(""));
    titleLabel_->setTextColor(titleColorForState(s));
    titleLabel_->setHidden(!title || title->empty());
    auto image = imageForState(s);
    imageView_->setImage(image);
    imageView_->setHidden(!image);
    imageView_->setAlpha(!isEnabled() && adjustsImageWhenDisabled_ && !lookup(images_, ControlStateDisabled) ? 0.5 : 1);
    setNeedsLayout();
    setNeedsDisplay();
}

// Places image and title side by side as one block. In bounds 100 wide with no insets, an image 20
// wide and a title 40 wide total 60, so when centred the image starts at 20 and the title at 40.
void Button::computeRects(gfx::Rect* imageOut, gfx::Rect* titleOut) const {
    gfx::Rect content = bounds().insetBy(contentInsets_);
    gfx::Rect imageArea = content.insetBy(imageInsets_);
    gfx::Rect titleArea = content.insetBy(titleInsets_);
    auto image = currentImage();
    auto title = currentTitle();
    gfx::Size is = image ? image->size() : gfx::Size{};
    is.width = std::max(0.0, std::min(is.width, imageArea.size.width));
    is.height = std::max(0.0, std::min(is.height, imageArea.size.height));
    gfx::Size ts;
    if (title && !title->empty()) {
        ts = titleLabel_->sizeThatFits({0, 0});
        // The image takes its width first and the title gets the rest: in an area 100 wide, an
        // image of 30 leaves a title of 90 only 70.
        ts.width = std::max(0.0, std::min(ts.width, titleArea.size.width - is.width));
        ts.height = std::max(0.0, std::min(ts.height, titleArea.size.height));
    }
    double total = is.width + ts.width;
    auto x = [&](const gfx::Rect& area, double before) {
        switch (hAlign_) {
            case ContentHorizontalAlignment::Left:
                return area.minX() + before;
            case ContentHorizontalAlignment::Right:
                return area.maxX() - total + before;
            default:
                return area.midX() - total / 2 + before;
        }
    };
    auto y = [&](const gfx::Rect& area, double h) {
        switch (vAlign_) {
            case ContentVerticalAlignment::Top:
                return area.minY();
            case ContentVerticalAlignment::Bottom:
                return area.maxY() - h;
            default:
                return area.midY() - h / 2;
        }
    };
    if (hAlign_ == ContentHorizontalAlignment::Fill && !title) is.width = imageArea.size.width;
    // These heights must be final before y() is called below: with the full height, midY less half
    // of it is the area's top edge.
    if (vAlign_ == ContentVerticalAlignment::Fill) {
        if (image) is.height = imageArea.size.height;
        ts.height = titleArea.size.height;
    }
    *imageOut = {x(imageArea, 0), y(imageArea, is.height), is.width, is.height};
    *titleOut = {x(titleArea, is.width), y(titleArea, ts.height), ts.width, ts.height};
}

gfx::Rect Button::imageRect() const {
    gfx::Rect i, t;
    computeRects(&i, &t);
    return i;
}

gfx::Rect Button::titleRect() const {
    gfx::Rect i, t;
    computeRects(&i, &t);
    return t;
}

void Button::layoutSubviews() {
    gfx::Rect i, t;
    computeRects(&i, &t);
    imageView_->setFrame(i);
    titleLabel_->setFrame(t);
}

// Ignores the offered size and counts only the content insets; image and title insets do not enter
// the sum. An image 20 wide, a title 40 wide and insets of 10 on either side give 80.
gfx::Size Button::sizeThatFits(gfx::Size) const {
    gfx::Size is, ts;
    if (auto img = currentImage()) is = img->size();
    if (auto title = currentTitle(); title && !title->empty()) ts = titleLabel_->sizeThatFits({0, 0});
    double w = is.width + ts.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(is.height, ts.height) + contentInsets_.top + contentInsets_.bottom;
    // A background image sets a minimum, so fitting the button never shrinks it.
    if (auto bg = currentBackgroundImage()) {
        w = std::max(w, bg->size().width);
        h = std::max(h, bg->size().height);
    }
    if (type_ == ButtonType::System && h < 30) h = 30;  // a system button keeps a finger-sized height
    // Rounded up, since cutting off a fraction could leave the title too narrow and truncate it.
    return {std::ceil(w), std::ceil(h)};
}

void Button::draw(cairo_t* cr, const gfx::Rect&) {
    if (auto bg = currentBackgroundImage()) Painter::drawImage(cr, *bg, bounds(), ContentMode::ScaleToFill);
}

}  // namespace ui
