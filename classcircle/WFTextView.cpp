/*
 * Styles a text with emoji codes, breaks it into lines, draws it and turns touches into delegate
 * calls. Two forms of the text run side by side: the raw one keeps the codes, while the cooked one
 * has a single character for each, and line ranges, item ranges and touch indexes all count in the
 * cooked form. setOldString rebuilds the styled text and the typesetter; lineRanges then breaks
 * lines on demand, and height, drawing, reading and hit testing share its result. Drawing also
 * records where the fourth line ends, which the highlighting of a folded text needs.
 */
#include "classcircle/WFTextView.h"

#include <algorithm>

#include "classcircle/ILRegularExpressionManager.h"
#include "classcircle/WFHudView.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Text.h"
#include "platform/graphics/Image.h"
#include "platform/ui/GestureRecognizer.h"
#include "frame/views/Palette.h"

namespace classcircle {

namespace {
// Measuring and drawing both use this one font, so that measured line counts agree with the lines
// drawn.
const gfx::Font& textFont() {
    static const gfx::Font font = gfx::Font::named("Helvetica", 15);
    return font;
}
const char* const kImageNameKey = "ImageName";
gfx::TextRange layoutRange(TextRange r) { return {r.location, r.length}; }
}  // namespace

WFTextView::WFTextView(const gfx::Rect& frame) : ui::View(frame) {
    setUserInteractionEnabled(true);
    setBackgroundColor(gfx::Color::clear());
    // Lines past the view's height are drawn but not shown: that is how a folded
    // text shows its first four lines only.
    setClipsToBounds(true);
    auto tap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureRecognizer::Recognized) manageGesture(g.locationInView(this), 1);
    });
    addGestureRecognizer(tap);
    auto press = std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureRecognizer::State::Began)
            manageGesture(g.locationInView(this), 2);
        else if (g.state() == ui::GestureRecognizer::State::Ended)
            removeLongClickArea();
    });
    addGestureRecognizer(press);
}

void WFTextView::setOldString(std::u16string oldString, std::u16string newString) {
    oldString_ = std::move(oldString);
    newString_ = std::move(newString);
    cookEmotionString();
}

gfx::AttributedString WFTextView::styledText(const std::u16string& raw, const std::u16string& cooked,
                                             const std::vector<MatchItem>& items, const gfx::Color& itemColor,
                                             std::vector<std::u16string>* emotionNames) {
    using M = ILRegularExpressionManager;
    auto codes = M::itemIndexesWithPattern(M::kEmotionPattern, raw).value_or(std::vector<TextRange>{});
    std::vector<std::u16string> names =
        M::itemsForPattern(raw, M::kEmotionPattern, 1).value_or(std::vector<std::u16string>{});
    // Moves the code ranges from raw to cooked positions, each shrunk to one character: two
    // 7-character codes at {0, 7} and {7, 7} become {0, 1} and {1, 1}.
    std::vector<std::string> slots = M::offsetRangesInArrayBy(codes, 1);

    gfx::TextAttributes base;
    base.font = textFont();
    base.color = gfx::Color::black();
    gfx::AttributedString styled = gfx::AttributedString::fromUtf16(cooked, base);
    const size_t length = cooked.size();
    // A range outside the cooked text (a user name holding an emoji code shortens the
    // line under its name ranges) is cut to the text rather than trusted.
    for (const MatchItem& item : items) {
        TextRange r = item.range();
        // With 10 cooked characters, an item {8, 5} is coloured as {8, 2}, and one starting at 10
        // is skipped.
        if (r.location >= length) continue;
        styled.setColor(gfx::TextRange{r.location, std::min(r.length, length - r.location)}, itemColor);
    }
    gfx::InlineSlot slot{kSlotWidth, kSlotAscent, 0, nullptr};
    for (size_t k = 0; k < slots.size() && k < names.size(); ++k) {
        TextRange r = rangeFromText(slots[k]);
        // A slot stands for a whole picture, so one that does not fit the text is dropped, not
        // cut.
        if (r.end() > length) continue;
        styled.setSlot(layoutRange(r), slot);
        styled.setCustom(layoutRange(r), kImageNameKey, base::Text::toUtf8(names[k]));
    }
    // Must stay after the loop, which still reads the names.
    if (emotionNames) *emotionNames = std::move(names);
    return styled;
}

int WFTextView::measureLines(const std::u16string& raw, const std::u16string& cooked, double width, bool folded) {
    if (cooked.empty()) return 0;
    // Five lines are enough to tell a text that fits the fold from one that does not.
    const size_t limit = folded ? static_cast<size_t>(kFoldLines) + 1 : 0;
    const gfx::AttributedString styled = styledText(raw, cooked, {}, frame::palette::nameBlue(), nullptr);
    return static_cast<int>(gfx::Typesetter::lineCount(styled, textFont(), width, limit));
}

void WFTextView::cookEmotionString() {
    // Must come before styling, which dereferences the colour; a colour set by the owner is kept.
    if (!textColor_) textColor_ = frame::palette::nameBlue();
    attrEmotionString_ = styledText(oldString_, newString_, attributedData, *textColor_, &emotionNames_);
    typesetter_ = std::make_unique<gfx::Typesetter>(attrEmotionString_, textFont());
    // The cache is checked against width and folding only, so a new text has to drop it here.
    lines_.reset();
    if (isDraw) setNeedsDisplay();
}

const std::vector<TextRange>& WFTextView::lineRanges() const {
    // Broken once per text, width and folding; a folded text stops one line past the
    // fold (enough to know there is more), however long it is.
    const double width = bounds().size.width;
    if (lines_ && lines_->width == width && lines_->folded == isFold) return lines_->ranges;
    lines_ = Lines{width, isFold, {}};
    if (!typesetter_) return lines_->ranges;
    const size_t length = newString_.size();
    // A line takes at least one character, so the text length is a limit that never cuts an
    // unfolded text short.
    const size_t limit = isFold ? static_cast<size_t>(kFoldLines) + 1 : length;
    for (size_t start = 0; start < length && lines_->ranges.size() < limit;) {
        size_t n = typesetter_->suggestClusterBreak(start, width);
        // Without progress the loop would never end.
        if (n == 0) break;
        lines_->ranges.push_back({start, n});
        start += n;
    }
    return lines_->ranges;
}

std::vector<ui::View::ReadText> WFTextView::readTexts() const {
    if (newString_.empty()) return {};
    // The lines drawn wholly inside the view; a folded text draws its fifth line past
    // the edge, cut off.
    const auto& lines = lineRanges();
    size_t shownLines = 0;
    // The half point absorbs rounding in the height. At 100 pt four lines count (100 <= 100.5) and
    // the fifth, needing 125, does not.
    while (shownLines < lines.size() && static_cast<double>(shownLines + 1) * kLinePitch <= bounds().size.height + 0.5)
        ++shownLines;
    if (shownLines == 0) return {};
    size_t cookedEnd = lines[shownLines - 1].end();
    // Each emoji code is one character of the cooked text: the raw text read up to
    // the same place keeps its codes whole.
    size_t rawEnd = cookedEnd;
    if (shownLines == lines.size() && cookedEnd >= newString_.size()) {
        rawEnd = oldString_.size();
    } else {
        const auto codes =
            ILRegularExpressionManager::itemIndexesWithPattern(ILRegularExpressionManager::kEmotionPattern, oldString_);
        // The end moves on by the characters that cooking took out of each code before it. For 3
        // plain characters and then 7-character codes, a cooked end of 52 covers 49 codes, giving
        // 52 + 49 * 6 = 346 = 3 + 49 * 7. The codes must come in text order, because each test
        // uses the end as moved so far.
        for (const TextRange& code : codes.value_or(std::vector<TextRange>{}))
            if (code.location < rawEnd) rawEnd += code.length - 1;
        rawEnd = std::min(rawEnd, oldString_.size());
    }
    // Both the shown and the whole text are trimmed alike, so an indent alone does not make a text
    // look cut.
    auto trimmed = [](std::u16string_view text) {
        auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; };
        while (!text.empty() && space(text.front())) text.remove_prefix(1);
        while (!text.empty() && space(text.back())) text.remove_suffix(1);
        return base::Text::toUtf8(text);
    };
    const double height = std::min(bounds().size.height, static_cast<double>(shownLines) * kLinePitch);
    return {{trimmed(std::u16string_view(oldString_).substr(0, rawEnd)),
             trimmed(oldString_),
             {0, 0, bounds().size.width, height}}};
}

int WFTextView::getTextLines() const { return static_cast<int>(lineRanges().size()); }

double WFTextView::getTextHeight() const {
    int lines = getTextLines();
    // A folded text may report five lines, but its height stops at four: 78 codes at 13 per line
    // give 100 pt folded and 150 pt unfolded.
    if (isFold) lines = std::min(lines, kFoldLines);
    return lines * kLinePitch;
}

void WFTextView::draw(cairo_t* cr, const gfx::Rect& rect) {
    ui::View::draw(cr, rect);
    if (!typesetter_ || newString_.empty()) return;
    const auto& lines = lineRanges();
    for (size_t i = 0; i < lines.size(); ++i) {
        gfx::TypesetLine line = typesetter_->line(layoutRange(lines[i]));
        // Baselines fall at 15, 40, 65 and so on, whatever the line holds.
        const double baseline = kFirstBaseline + kLinePitch * static_cast<double>(i);
        line.draw(cr, 0, baseline);
        for (const auto& run : line.runs()) {
            if (!run.attributes) continue;
            auto it = run.attributes->custom.find(kImageNameKey);
            if (it == run.attributes->custom.end()) continue;
            // Neighbouring slots of the same picture share one run: one picture per
            // slot. A number without a picture leaves its slot blank.
            if (auto image = gfx::Image::named(it->second + ".png"))
                for (size_t k = run.range.location; k < run.range.end(); ++k)
                    image->draw(cr, {{line.offsetForIndex(k) + 2, baseline - 12}, {15, 15}});
        }
        // Taps on a folded text use this to end a highlight at the fold, so a draw must have come
        // first. With 13 slots per line it is 52.
        if (i + 1 == static_cast<size_t>(kFoldLines)) limitCharIndex = static_cast<long long>(lines[i].end());
    }
}

TextRange WFTextView::rangeIntersection(TextRange a, TextRange b) {
    size_t start = std::max(a.location, b.location);
    size_t end = std::min(a.end(), b.end());
    // Ranges that merely touch count as no overlap; callers test for length 0.
    if (start >= end) return {0, 0};
    return {start, end - start};
}

std::vector<gfx::Rect> WFTextView::getSelectedCGRectWithClickRange(TextRange range) const {
    std::vector<gfx::Rect> rects;
    const auto& lines = lineRanges();
    for (size_t i = 0; i < lines.size(); ++i) {
        TextRange cut = rangeIntersection(lines[i], range);
        if (cut.length == 0) continue;
        // The typesetter exists here, since lineRanges gives no lines without one.
        gfx::TypesetLine line = typesetter_->line(layoutRange(lines[i]));
        double x0 = line.offsetForIndex(cut.location);
        double x1 = line.offsetForIndex(cut.end());
        rects.push_back({{x0, kLinePitch * static_cast<double>(i)}, {x1 - x0, line.ascent() + line.descent() + 2}});
    }
    return rects;
}

// Highlights the first item in list order that holds the index and reports it; later items are not
// tried, so the order of attributedData settles overlaps.
bool WFTextView::judgeIndexInSelectedRange(size_t index) {
    for (const MatchItem& item : attributedData) {
        TextRange r = item.range();
        // The end is inclusive because a touch near the right edge of an item's last character can
        // map to the index after it.
        if (index < r.location || index > r.end()) continue;
        auto limit = static_cast<size_t>(std::max<long long>(limitCharIndex, 0));
        // Only an item that crosses the fold is shortened: {51, 19} with the limit at 52 becomes
        // {51, 1}. The delegate still gets the item's whole value.
        if (isFold && r.location < limit && limit < r.end()) r.length = limit - r.location;
        for (const gfx::Rect& rect : getSelectedCGRectWithClickRange(r)) {
            auto highlight = std::make_shared<ui::View>(rect);
            highlight->setBackgroundColor(gfx::Color::black().withAlpha(0.25));
            highlight->setCornerRadius(4);
            addSubview(highlight);
            selectionsViews_.push_back(highlight);
        }
        if (auto d = delegate.lock()) d->clickWFCoretext(item.value, replyIndex);
        return true;
    }
    return false;
}

// Looks for an item under the point first and falls back to the whole-text action. The kind
// matters only in that fallback, so a long press on an item acts like a tap.
void WFTextView::manageGesture(gfx::Point point, int kind) {
    if (!newString_.empty() && typesetter_) {
        const auto& lines = lineRanges();
        bool hit = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            gfx::TypesetLine line = typesetter_->line(layoutRange(lines[i]));
            // The box ends with the line's own width, so a touch to the right of a short line hits
            // no item.
            gfx::Rect box{{0, kLinePitch * static_cast<double>(i)}, {line.width(), line.ascent() + line.descent()}};
            if (!box.contains(point)) continue;
            if (judgeIndexInSelectedRange(line.indexForPosition(point.x))) hit = true;
        }
        if (hit) {
            // The strong reference keeps the view alive until its highlights are gone.
            auto self = std::static_pointer_cast<WFTextView>(shared_from_this());
            base::DispatchQueue::main()->asyncAfter(0.3, [self] {
                for (auto& v : self->selectionsViews_) v->removeFromSuperview();
                self->selectionsViews_.clear();
            });
            // Without this return, a touch on an item would also trigger the whole-text action.
            return;
        }
    }
    if (!canClickAll) return;
    if (kind == 1)
        clickAllContext();
    else if (kind == 2)
        longClickAllContext();
}

void WFTextView::showOverlay() {
    auto overlay = std::make_shared<ui::View>(bounds());
    overlay->setTag(kOverlayTag);
    overlay->setBackgroundColor(gfx::Color::black().withAlpha(0.4));
    addSubview(overlay);
}

void WFTextView::removeOverlayLater() {
    // The view stays alive until the removal has run, as a shown overlay would.
    auto self = shared_from_this();
    base::DispatchQueue::main()->asyncAfter(0.3, [self] {
        // The overlay is looked up by tag when the timer fires, because the end of a long press
        // may have removed it already. After a tap and a press in quick succession, each timer
        // takes away one overlay.
        if (ui::View* overlay = self->viewWithTag(kOverlayTag)) overlay->removeFromSuperview();
    });
}

void WFTextView::clickAllContext() {
    showOverlay();
    // If the delegate is gone, the tap still flashes the overlay but reports nothing.
    if (auto d = delegate.lock()) d->clickWFCoretext(u"", replyIndex);
    removeOverlayLater();
}

void WFTextView::longClickAllContext() {
    showOverlay();
    if (auto d = delegate.lock()) {
        // A replyIndex of -1 marks a text that is no reply line; only then is the raw text, codes
        // included, handed over.
        if (replyIndex != -1)
            d->longClickWFCoretext(u"", replyIndex);
        else
            d->longClickWFCoretext(oldString_, -1);
    }
    removeOverlayLater();
}

void WFTextView::removeLongClickArea() {
    // Removes the overlay as soon as the finger lifts, without waiting for the 0.3 s timer started
    // when the press began.
    if (ui::View* overlay = viewWithTag(kOverlayTag)) overlay->removeFromSuperview();
    WFHudView::showMsg("复制成功", nullptr);
}

}  // namespace classcircle
