// WFTextView: draws one text of a post (the post text, the likes line or a reply
// line): emoji codes as 15-pt pictures in 19-pt slots, tappable items (phone
// numbers, links, names) in the item colour, lines broken at any character cluster
// on a fixed 25-pt pitch, folded to 4 lines by its owner's height. Taps and long
// presses go to the delegate. The layout model measures heights with measureLines,
// through the shared measurement cache. Owned by its superview (or by the measuring caller); main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classcircle/MatchItem.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Typesetter.h"
#include "platform/ui/View.h"

namespace classcircle {

class WFCoretextDelegate {
public:
    virtual ~WFCoretextDelegate() = default;
    // An item's text, or "" for a tap on the whole text.
    virtual void clickWFCoretext(const std::u16string& text, long long replyIndex) = 0;
    // A long press on the whole text: "" with the reply index for a reply line, the
    // raw text with -1 otherwise.
    virtual void longClickWFCoretext(const std::u16string& text, long long replyIndex) = 0;
};

class WFTextView : public ui::View {
public:
    static constexpr double kLinePitch = 25;
    static constexpr double kFirstBaseline = 15;
    static constexpr double kSlotWidth = 19;
    static constexpr double kSlotAscent = 15;
    static constexpr int kFoldLines = 4;
    static constexpr int kOverlayTag = 10102;

    explicit WFTextView(const gfx::Rect& frame);
    std::string className() const override { return "WFTextView"; }
    // The text as a reader sees it: the lines inside the view (a folded text its
    // first four), emoji as their codes, without the indent of a reply line.
    std::vector<ReadText> readTexts() const override;

    // Stores the raw text and its cooked form (each emoji code one character) and
    // rebuilds the styled text. Set attributedData and the colour first.
    void setOldString(std::u16string oldString, std::u16string newString);
    void cookEmotionString();

    // The cooked text styled for drawing: the emoji codes of `raw` become slots
    // carrying their picture names (listed into `emotionNames` when given), `items`
    // take `itemColor`.
    static gfx::AttributedString styledText(const std::u16string& raw, const std::u16string& cooked,
                                            const std::vector<MatchItem>& items, const gfx::Color& itemColor,
                                            std::vector<std::u16string>* emotionNames);
    // The lines a view given these texts (and no items) breaks at `width`, when folded
    // at most one past the fold; from the shared measurement cache, with no view made.
    static int measureLines(const std::u16string& raw, const std::u16string& cooked, double width, bool folded);

    // 25 pt per line at the current width, at most 4 lines when folded; 0 when empty.
    double getTextHeight() const;
    // Lines at the current width; when folded, at most one past the fold.
    int getTextLines() const;
    // The lines of the cooked text at the current width (when folded, up to one past
    // the fold). Valid until the text, the width or the folding changes.
    const std::vector<TextRange>& lineRanges() const;

    bool isDraw = false;
    bool isFold = true;
    bool canClickAll = true;
    std::vector<MatchItem> attributedData;
    std::weak_ptr<WFCoretextDelegate> delegate;
    long long limitCharIndex = 0;
    long long replyIndex = -1;
    void setTextColor(const gfx::Color& color) { textColor_ = color; }

    const std::u16string& oldString() const { return oldString_; }
    const std::u16string& newString() const { return newString_; }
    const gfx::AttributedString& attrEmotionString() const { return attrEmotionString_; }
    const std::vector<std::u16string>& emotionNames() const { return emotionNames_; }
    const std::vector<std::shared_ptr<ui::View>>& selectionsViews() const { return selectionsViews_; }

    void draw(cairo_t* cr, const gfx::Rect& rect) override;

    // Touch handling: kind 1 a tap, 2 the start of a long press; `point` in the
    // view's coordinates.
    void manageGesture(gfx::Point point, int kind);
    void clickAllContext();
    void longClickAllContext();
    // End of a long press: the overlay goes and the copy toast shows.
    void removeLongClickArea();
    // The highlight rectangles of an item range, one per line it touches.
    std::vector<gfx::Rect> getSelectedCGRectWithClickRange(TextRange range) const;
    static TextRange rangeIntersection(TextRange a, TextRange b);

private:
    struct Lines {
        double width = 0;
        bool folded = false;
        std::vector<TextRange> ranges;
    };
    mutable std::optional<Lines> lines_;
    bool judgeIndexInSelectedRange(size_t index);
    void showOverlay();
    void removeOverlayLater();

    std::u16string oldString_;
    std::u16string newString_;
    std::vector<std::u16string> emotionNames_;
    std::optional<gfx::Color> textColor_;
    gfx::AttributedString attrEmotionString_;
    std::unique_ptr<gfx::Typesetter> typesetter_;
    std::vector<std::shared_ptr<ui::View>> selectionsViews_;
};

}  // namespace classcircle
