/*
 * Turns a count into a short text and paints it as a pill over the superview's corner. Hiding,
 * frame size and drawing all derive from that text, so a new number recomputes the frame and asks
 * for a redraw. The position is taken from the host's bounds at attach time and at each new
 * number.
 */
#include "platform/ui/BadgeView.h"

#include <algorithm>

#include "platform/graphics/TextLayout.h"
#include "platform/ui/Painter.h"

namespace ui {

namespace {
const gfx::Font& badgeFont() {
    static const gfx::Font font = gfx::Font::boldSystemFont(12);
    return font;
}
}  // namespace

BadgeView::BadgeView() : View(gfx::Rect{0, 0, kHeight, kHeight}) {
    setBackgroundColor(gfx::Color::clear());
    setUserInteractionEnabled(false);
    setHidden(true);
}

std::shared_ptr<BadgeView> BadgeView::attachedTo(const std::shared_ptr<View>& host) {
    auto badge = std::make_shared<BadgeView>();
    host->addSubview(badge);
    // Comes after addSubview because place() reads the host through superview().
    badge->place();
    return badge;
}

void BadgeView::setBadgeNumber(long long count) {
    text_ = count <= 0 ? std::string() : count < 100 ? std::to_string(count) : "\u00B7\u00B7\u00B7";
    setHidden(text_.empty());
    place();
    setNeedsDisplay();
}

gfx::Size BadgeView::sizeThatFits(gfx::Size) const {
    const double textWidth = gfx::TextLayout::lineSize(text_, badgeFont()).width;
    // The minimum keeps a single digit round: a text 7 wide gives 18, one 20 wide gives 30.
    return {std::max(kHeight, textWidth + 10), kHeight};
}

void BadgeView::place() {
    const gfx::Size size = sizeThatFits({});
    if (View* host = superview()) {
        const gfx::Rect hb = host->bounds();
        // Half the badge lies outside the host: 18 wide on a host 100 wide, it starts at x 91, y
        // -9.
        setFrame({hb.maxX() - size.width / 2, hb.minY() - size.height / 2, size.width, size.height});
    } else {
        setFrame({frame().x(), frame().y(), size.width, size.height});
    }
}

void BadgeView::draw(cairo_t* cr, const gfx::Rect&) {
    if (text_.empty()) return;
    const gfx::Rect b = bounds();
    Painter::roundedRect(cr, b, b.height() / 2);
    gfx::Color::fromRGB(244, 67, 54).setSource(cr);
    cairo_fill(cr);
    const double h = gfx::TextLayout::lineSize(text_, badgeFont()).height;
    gfx::TextLayout::drawText(cr, text_, {b.minX(), b.minY() + (b.height() - h) / 2, b.width(), h}, badgeFont(),
                              gfx::Color::white(), gfx::TextAlignment::Center);
}

}  // namespace ui
