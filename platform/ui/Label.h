// Label: one or more lines of read-only text (plain, or attributed with runs of
// fonts and colours), vertically centred in its bounds like a phone's label.
// Measuring and drawing go through gfx::TextLayout; the laid-out text is kept and
// reused until the text, its attributes or the width change, so redrawing an
// unchanged label measures nothing.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ParagraphStyle.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/View.h"

namespace ui {

class Label : public View {
public:
    Label();
    explicit Label(const gfx::Rect& frame);
    ~Label() override;
    std::string className() const override { return "Label"; }
    std::string visibleText() const override { return text(); }
    // The text as drawn at the current size: cut to its visible part when it does
    // not fit.
    std::vector<ReadText> readTexts() const override;

    // The plain text (with attributed text set: its characters).
    std::string text() const;
    void setText(std::string text);
    const std::optional<gfx::AttributedString>& attributedText() const { return attributed_; }
    // Setting attributed text replaces the plain text; setText drops the attributes.
    void setAttributedText(std::optional<gfx::AttributedString> text);

    const gfx::Font& font() const { return font_; }
    void setFont(const gfx::Font& font);
    const gfx::Color& textColor() const { return textColor_; }
    void setTextColor(const gfx::Color& color);
    const std::optional<gfx::Color>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<gfx::Color> c) { highlightedTextColor_ = c; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment a);
    // 0 means as many lines as the text needs.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n);
    gfx::LineBreakMode lineBreakMode() const { return mode_; }
    void setLineBreakMode(gfx::LineBreakMode m);
    // On one-line labels: the font shrinks (not below minimumScaleFactor of its
    // size) until the text fits the width.
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool on);
    double minimumScaleFactor() const { return minimumScale_; }
    void setMinimumScaleFactor(double f);
    double preferredMaxLayoutWidth() const { return preferredMaxWidth_; }
    void setPreferredMaxLayoutWidth(double w) { preferredMaxWidth_ = w; }

    // The font actually used for drawing at the current width (shrunk to fit).
    gfx::Font effectiveFont() const;

    gfx::Size sizeThatFits(gfx::Size size) const override;
    gfx::Size intrinsicContentSize() const override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

    // Where the text goes within `bounds`, given at most `numberOfLines` lines;
    // overridable (a label with margins draws inside a smaller rect).
    virtual gfx::Rect textRectForBounds(const gfx::Rect& bounds, int numberOfLines) const;
    virtual void drawTextInRect(cairo_t* cr, const gfx::Rect& rect);

    // The layout drawn for `rect` (cached; rebuilt when something changed).
    const gfx::TextLayout& layoutFor(const gfx::Rect& rect) const;
    // How many layouts the label made or took for its text (tests of the cache): a
    // measuring layout shared with another label counts as one.
    size_t layoutCount() const { return layoutCount_; }
    // The layout last made for the text and the box it was made for (null before the
    // first). Whoever shows the same text again in a reused label (a row kept by its
    // model) hands it back with adoptLayout, so the text is not laid out anew.
    std::shared_ptr<const gfx::TextLayout> keptLayout() const { return cache_.layout; }
    gfx::Size keptLayoutBox() const { return {cache_.width, cache_.height}; }
    // Takes a layout made for exactly the current text, font and attributes.
    void adoptLayout(std::shared_ptr<const gfx::TextLayout> layout, gfx::Size box);

private:
    gfx::AttributedString content(const gfx::Font& font) const;
    void invalidate();

    std::string text_;
    std::optional<gfx::AttributedString> attributed_;
    gfx::Font font_ = gfx::Font::systemFont(17);
    gfx::Color textColor_ = gfx::Color::black();
    std::optional<gfx::Color> highlightedTextColor_;
    bool highlighted_ = false;
    bool enabled_ = true;
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Left;
    int lines_ = 1;
    gfx::LineBreakMode mode_ = gfx::LineBreakMode::TruncateTail;
    bool adjusts_ = false;
    double minimumScale_ = 0;
    double preferredMaxWidth_ = 0;

    struct Cached {
        double width = -1, height = -1;
        std::shared_ptr<const gfx::TextLayout> layout;
    };
    mutable Cached cache_;
    // The one-line layout sizeThatFits measured (plain text, no width limit). Where the
    // label is then framed wide enough for it, it is drawn as it is, moved to the
    // alignment, so a measured and drawn label is laid out once.
    mutable std::shared_ptr<const gfx::TextLayout> measured_;
    const gfx::TextLayout* measuredFor(const gfx::Rect& rect, double* dx) const;
    mutable size_t layoutCount_ = 0;
};

}  // namespace ui
