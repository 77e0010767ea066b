#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Text.h"

namespace ui {

// Like a phone's label, a label takes no touches unless interaction is switched on
// (a tap recogniser on a label needs it).
Label::Label() { setUserInteractionEnabled(false); }
Label::Label(const gfx::Rect& frame) : View(frame) { setUserInteractionEnabled(false); }
Label::~Label() = default;

void Label::invalidate() {
    cache_.layout.reset();
    cache_.width = cache_.height = -1;
    measured_.reset();
    setNeedsDisplay();
}

std::string Label::text() const { return attributed_ ? attributed_->string() : text_; }

void Label::setText(std::string text) {
    if (!attributed_ && text == text_) return;
    attributed_.reset();
    text_ = std::move(text);
    invalidate();
}

void Label::setAttributedText(std::optional<gfx::AttributedString> text) {
    attributed_ = std::move(text);
    text_ = attributed_ ? attributed_->string() : std::string();
    invalidate();
}

void Label::setFont(const gfx::Font& font) {
    if (font == font_) return;
    font_ = font;
    invalidate();
}

void Label::setTextColor(const gfx::Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(gfx::TextAlignment a) {
    if (a == alignment_) return;
    alignment_ = a;
    invalidate();
}

void Label::setNumberOfLines(int n) {
    n = std::max(0, n);
    if (n == lines_) return;
    lines_ = n;
    invalidate();
}

void Label::setLineBreakMode(gfx::LineBreakMode m) {
    if (m == mode_) return;
    mode_ = m;
    invalidate();
}

void Label::setAdjustsFontSizeToFitWidth(bool on) {
    adjusts_ = on;
    invalidate();
}

void Label::setMinimumScaleFactor(double f) {
    minimumScale_ = std::clamp(f, 0.0, 1.0);
    invalidate();
}

gfx::Font Label::effectiveFont() const {
    if (!adjusts_ || lines_ != 1 || attributed_ || text_.empty()) return font_;
    double w = bounds().width();
    if (w <= 0) return font_;
    double need = gfx::TextLayout::lineSize(text_, font_).width;
    if (need <= w) return font_;
    double floorScale = minimumScale_ > 0 ? minimumScale_ : 0.1;
    double scale = std::max(floorScale, w / need);
    return font_.withSize(font_.size() * scale);
}

gfx::AttributedString Label::content(const gfx::Font& font) const {
    gfx::ParagraphStyle para;
    para.lineBreakMode = mode_;
    para.alignment = alignment_;
    if (attributed_) {
        gfx::AttributedString s = *attributed_;
        // Runs without their own font or paragraph style take the label's.
        for (const auto& run : attributed_->runs()) {
            if (!run.attributes.font) s.setFont(run.range, font);
        }
        if (!s.empty() && !s.attributesAt(0).paragraph) s.setParagraph({0, s.length()}, para);
        return s;
    }
    gfx::TextAttributes attrs;
    attrs.font = font;
    attrs.paragraph = para;
    return gfx::AttributedString(text_, attrs);
}

const gfx::TextLayout& Label::layoutFor(const gfx::Rect& rect) const {
    double w = rect.width(), h = rect.height();
    bool reuse = cache_.layout && cache_.width == w &&
                 (cache_.height == h ||
                  // One line is laid out the same in a box of any height, cut or not.
                  lines_ == 1 ||
                  // A layout made for a taller box that lost no lines fits a box
                  // as tall as its text (textRect then draw).
                  (h <= cache_.height && !cache_.layout->isTruncated() && cache_.layout->size().height <= h + 0.5));
    if (!reuse) {
        gfx::Font font = effectiveFont();
        cache_.layout = std::make_shared<const gfx::TextLayout>(content(font), w, lines_, h, font);
        cache_.width = w;
        cache_.height = h;
        ++layoutCount_;
    }
    return *cache_.layout;
}

void Label::adoptLayout(std::shared_ptr<const gfx::TextLayout> layout, gfx::Size box) {
    if (!layout) return;
    cache_.layout = std::move(layout);
    cache_.width = box.width;
    cache_.height = box.height;
}

gfx::Size Label::sizeThatFits(gfx::Size size) const {
    if (text_.empty()) return {0, 0};
    double w = lines_ == 1 ? 0 : std::max(0.0, size.width);
    gfx::Size s;
    if (attributed_) {
        gfx::TextLayout layout(content(font_), w, lines_, 0, font_);
        s = layout.size();
    } else if (lines_ == 1) {
        // The measuring layout is the one fittingSize would make; it is kept to draw,
        // and shared with labels measuring the same text.
        if (!measured_) {
            measured_ = gfx::TextLayout::sharedLine(text_, font_, mode_);
            ++layoutCount_;
        }
        s = measured_->size();
    } else {
        s = gfx::TextLayout::fittingSize(text_, font_, w, lines_, mode_);
    }
    return {std::ceil(s.width), std::ceil(s.height)};
}

const gfx::TextLayout* Label::measuredFor(const gfx::Rect& rect, double* dx) const {
    // One unbroken line that fits the width is placed the same at any width but for
    // the alignment; a label that shrinks its font to fit measures at another size.
    if (!measured_ || attributed_ || lines_ != 1 || adjusts_ || measured_->isTruncated()) return nullptr;
    const double spare = rect.width() - measured_->size().width;
    if (spare < 0) return nullptr;
    switch (alignment_) {
        case gfx::TextAlignment::Center:
            *dx = spare / 2;
            break;
        case gfx::TextAlignment::Right:
            *dx = spare;
            break;
        default:
            *dx = 0;
    }
    return measured_.get();
}

gfx::Size Label::intrinsicContentSize() const {
    return sizeThatFits({preferredMaxWidth_ > 0 ? preferredMaxWidth_ : 0, 0});
}

gfx::Rect Label::textRectForBounds(const gfx::Rect& b, int) const {
    if (text_.empty()) return {b.minX(), b.midY(), b.width(), 0};
    double dx = 0;
    const gfx::TextLayout* measured = measuredFor(b, &dx);
    const gfx::TextLayout& layout = measured ? *measured : layoutFor(b);
    double h = std::min(layout.size().height, b.height());
    return {b.minX(), b.minY() + (b.height() - h) / 2, b.width(), h};
}

std::vector<View::ReadText> Label::readTexts() const {
    if (text_.empty()) return {};
    // Where and how drawTextInRect draws it.
    const gfx::Rect rect = textRectForBounds(bounds(), lines_);
    double dx = 0;
    const gfx::TextLayout* measured = measuredFor(rect, &dx);
    const gfx::TextLayout& layout = measured ? *measured : layoutFor(rect);
    std::string shown = layout.shownText();
    // One clipped line is cut at the edge: the characters wholly inside are read.
    if (mode_ == gfx::LineBreakMode::Clip && layout.lines().size() == 1 && layout.size().width > rect.width() + 0.5) {
        const auto& line = layout.lines().front();
        const auto edge = layout.characterIndexAt({rect.width() - dx, line.frame.midY()});
        const std::u16string& all = layout.text().utf16();
        shown = base::Text::toUtf8(std::u16string_view(all).substr(0, edge.value_or(all.size())));
    }
    gfx::Rect drawn;
    for (const auto& line : layout.lines()) {
        const gfx::Rect box{rect.minX() + dx + line.frame.minX(), rect.minY() + line.frame.minY(), line.width,
                            line.frame.height()};
        drawn = drawn.isEmpty() ? box : drawn.unionWith(box);
    }
    drawn = drawn.intersection(bounds());
    return {{std::move(shown), text(), drawn.isEmpty() ? rect : drawn}};
}

void Label::drawTextInRect(cairo_t* cr, const gfx::Rect& rect) {
    if (text_.empty()) return;
    double dx = 0;
    const gfx::TextLayout* measured = measuredFor(rect, &dx);
    const gfx::TextLayout& layout = measured ? *measured : layoutFor(rect);
    gfx::Color c = highlighted_ && highlightedTextColor_ ? *highlightedTextColor_ : textColor_;
    if (!enabled_) c = c.withAlpha(c.alpha() * 0.45);
    layout.draw(cr, {rect.origin.x + dx, rect.origin.y}, c);
}

void Label::draw(cairo_t* cr, const gfx::Rect&) {
    if (text_.empty()) return;
    drawTextInRect(cr, textRectForBounds(bounds(), lines_));
}

}  // namespace ui
