/*
 * Lays out, edits, scrolls and draws multi-line text. The text and selection live in buffer_;
 * lines_ is a cache of wrapped lines, built on demand by lines() and read by the caret, hit-test,
 * size and drawing code. Typed input and deletions ask the delegate, change the buffer, then call
 * edited(), which must follow the buffer change at once because it patches the cache from the old
 * lines to the new text. Changes of font, alignment or inset drop the cache through changed().
 * Scrolling moves only the bounds origin, so line positions stay in content coordinates.
 */
#include "platform/ui/TextView.h"

#include <algorithm>
#include <cmath>

#include "platform/base/NotificationCenter.h"
#include "platform/base/Text.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Touch.h"

namespace ui {

// Lines are drawn at their content positions, which can lie outside the visible bounds, so
// clipping keeps them from showing over neighbouring views.
TextView::TextView() { setClipsToBounds(true); }
TextView::TextView(const gfx::Rect& frame) : View(frame) { setClipsToBounds(true); }

// The width of -1 matches no real layout width, so the next lines() starts afresh and edited() has
// nothing to patch until then.
void TextView::changed() {
    lines_.clear();
    layoutWidth_ = -1;
    setNeedsDisplay();
}

// `replaced` is in units of the text before the change, `inserted` counts units of the text after
// it. On entry the buffer is already new while lines_ still describes the old text.
void TextView::edited(TextRange replaced, size_t inserted) {
    setNeedsDisplay();
    // With no layout to patch, the next lines() lays out the whole text anyway.
    if (layoutWidth_ < 0 || lines_.empty()) return;
    // Lay out again from the line before the edited one (a shorter word may move up
    // to it) until a line starts where an old line after the edit did; from there on
    // the old lines hold, moved by the change in length and height.
    size_t k = lineIndexFor(replaced.location);
    k = k > 0 ? k - 1 : 0;
    // Left at the end when no old line fits again; then everything from line k on is replaced.
    size_t resume = lines_.size();
    std::vector<Line> fresh = layOutFrom(lines_[k].start, lines_[k].y, &lines_, replaced, inserted, &resume);
    if (resume < lines_.size()) {
        const Line& last = fresh.back();
        const size_t start = last.start + last.length;
        const double y = last.y + last.height;
        // Copied before the loop, whose first pass overwrites this very line. If the line moves
        // from 20 to 23, a later one at 30 becomes 30 - 20 + 23 = 33. Moved lines keep their
        // cached layout, since their own text is unchanged.
        const size_t oldStart = lines_[resume].start;
        const double oldY = lines_[resume].y;
        for (size_t i = resume; i < lines_.size(); ++i) {
            lines_[i].start = lines_[i].start - oldStart + start;
            lines_[i].y = lines_[i].y - oldY + y;
        }
    }
    // Typing at the end touches only the last lines.
    const auto from = lines_.begin() + static_cast<std::ptrdiff_t>(k);
    // The range may be empty: typing "abcd\n" before a first line gives one fresh line and resume
    // 0, so nothing is erased and the fresh line goes in front.
    const auto to = lines_.erase(from, lines_.begin() + static_cast<std::ptrdiff_t>(resume));
    lines_.insert(to, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
}

// `from` must be the start of a line, and layoutWidth_ must already hold the width to wrap at. The
// result has at least one line, even for empty text. `resume` is written only when an old line
// matches, and is needed whenever `old` is given.
std::vector<TextView::Line> TextView::layOutFrom(size_t from, double y, const std::vector<Line>* old, TextRange edit,
                                                 size_t inserted, size_t* resume) const {
    // The text is laid out a window at a time; the window's last line may be cut by
    // the window, so it is laid out again at the start of the next window. A line
    // costs what its own characters cost, whatever the length of the text.
    const std::u16string& t = buffer_.text();
    const size_t editEnd = edit.location + inserted;  // in the new text
    std::vector<Line> out;
    size_t pos = from;
    size_t window = 512;
    while (pos < t.size() || out.empty()) {
        size_t end = std::min(t.size(), pos + window);
        // Never split a surrogate pair.
        if (end < t.size() && end > pos && (t[end] & 0xFC00) == 0xDC00) ++end;
        const bool last = end == t.size();
        gfx::TextLayout layout(base::Text::toUtf8(std::u16string_view(t).substr(pos, end - pos)), font_, layoutWidth_,
                               0, gfx::LineBreakMode::WordWrap, alignment_);
        const auto& ls = layout.lines();
        const size_t usable = last ? ls.size() : (ls.empty() ? 0 : ls.size() - 1);
        // A window with one cut line has no finished line to keep. It grows from 512 to 2048, 8192
        // and so on from the same position until a line ends inside it or the text does.
        if (usable == 0) {
            if (last) {  // nothing to lay out: one empty line
                out.push_back({pos, 0, y, font_.lineHeight(), nullptr});
                break;
            }
            window *= 4;
            continue;
        }
        // Heights are measured from the window's first line, so that line lands exactly at y
        // whatever offset the layout gives it.
        const double top = ls.front().frame.minY();
        for (size_t i = 0; i < usable; ++i) {
            const double lineY = y + ls[i].frame.minY() - top;
            // The layout counts from the start of its window, so pos turns its ranges into
            // positions in the whole text.
            out.push_back({pos + ls[i].range.location, ls[i].range.length, lineY, ls[i].frame.height(), nullptr});
            const size_t next = out.back().start + out.back().length;
            // Until the edit is passed, a matching start proves nothing, because the text after it
            // still differs. At the end of the text there is no further line to match.
            if (!old || next < editEnd || next >= t.size()) continue;
            // An old line that starts after the edit at the same place in the text.
            const size_t oldNext = next - inserted + edit.length;
            // Replacing 2 units at 10 by 5 puts the edit's end at 15; a new line start at 20 then
            // stands for old position 17. Only an exact match will do: with the same start, text
            // and width, the wrapping from there on is the same.
            auto it = std::lower_bound(old->begin(), old->end(), oldNext,
                                       [](const Line& l, size_t s) { return l.start < s; });
            if (it != old->end() && it->start == oldNext) {
                *resume = static_cast<size_t>(it - old->begin());
                return out;
            }
        }
        if (last) break;
        // The next window begins at the cut line, in both height and text position, so that line
        // is laid out whole.
        y += ls[usable].frame.minY() - top;
        pos += ls[usable].range.location;
        window = 512;
    }
    return out;
}

void TextView::setText(const std::string& text) {
    buffer_.setText(base::Text::toUtf16(text));
    changed();
}

void TextView::setFont(const gfx::Font& f) {
    font_ = f;
    changed();
}
// The colour is handed over at each draw and is not part of the layout, so the cached lines can
// stay.
void TextView::setTextColor(const gfx::Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}
// Each cached line layout was made with the old alignment, so a redraw alone would not move the
// text.
void TextView::setTextAlignment(gfx::TextAlignment a) {
    alignment_ = a;
    changed();
}
void TextView::setTextContainerInset(gfx::EdgeInsets e) {
    containerInset_ = e;
    changed();
}

// The delegate can refuse to end editing here, as in resignFirstResponder(); by then isEditable()
// already answers false.
void TextView::setEditable(bool e) {
    editable_ = e;
    if (!e && isFirstResponder()) resignFirstResponder();
}

// The comparison is made after the buffer has clamped and widened the range, so a request that
// lands on the same selection tells the delegate nothing.
void TextView::setSelectedRange(TextRange r) {
    TextRange before = buffer_.selection();
    buffer_.setSelection(r);
    setNeedsDisplay();
    if (buffer_.selection() != before)
        if (auto d = delegate_.lock()) d->textViewDidChangeSelection(*this);
}

void TextView::boundsSizeDidChange(gfx::Size oldSize) {
    View::boundsSizeDidChange(oldSize);
    // Wrapping depends on width alone; a change of height keeps the lines.
    if (oldSize.width != bounds().width()) lines_.clear();
    // A view that grows keeps no offset past the end of its text: text scrolled up
    // while the view was shorter comes back down into the larger view.
    const gfx::Rect b = bounds();
    // With content 300 high, no bottom inset and a view grown to 250, the limit is 50, so an
    // offset of 200 comes back to 50. Content shorter than the view gives 0.
    const double limit = std::max(0.0, contentSize().height + contentInset_.bottom - b.height());
    if (b.minY() > limit) setContentOffset({b.minX(), limit});
}

// A view 200 wide with no side insets wraps at 190. The floor of 1 keeps a very narrow or not yet
// sized view from asking for a zero or negative width.
double TextView::layoutWidth(double viewWidth) const {
    return std::max(1.0, viewWidth - containerInset_.left - containerInset_.right - 2 * kLineFragmentPadding);
}

const std::vector<TextView::Line>& TextView::lines() const {
    const double w = layoutWidth(bounds().width());
    if (layoutWidth_ != w || lines_.empty()) {
        // Set before the call, because layOutFrom() wraps at layoutWidth_. The returned reference
        // holds only until the text, font, inset or width changes.
        layoutWidth_ = w;
        lines_ = layOutFrom(0, 0, nullptr, {}, 0, nullptr);
    }
    return lines_;
}

size_t TextView::lineIndexFor(size_t index) const {
    const std::vector<Line>& ls = lines();
    // The last line that starts at or before `index`: the caret at a wrap sits at
    // the start of the next line.
    auto it = std::upper_bound(ls.begin(), ls.end(), index, [](size_t i, const Line& l) { return i < l.start; });
    return it == ls.begin() ? 0 : static_cast<size_t>(it - ls.begin()) - 1;
}

const gfx::TextLayout& TextView::lineLayout(const Line& line) const {
    if (!line.layout) {
        // The line without its line break, laid out alone at the view's width.
        const std::u16string& t = buffer_.text();
        size_t end = line.start + line.length;
        while (end > line.start &&
               (t[end - 1] == u'\n' || t[end - 1] == u'\r' || t[end - 1] == 0x2028 || t[end - 1] == 0x2029))
            --end;
        // Made once per line and kept in the line itself, so only lines that are drawn, hit or
        // hold a caret pay for a layout.
        line.layout = std::make_shared<gfx::TextLayout>(
            base::Text::toUtf8(std::u16string_view(t).substr(line.start, end - line.start)), font_, layoutWidth_, 0,
            gfx::LineBreakMode::WordWrap, alignment_);
    }
    return *line.layout;
}

gfx::Size TextView::contentSize() const {
    // Lines are stacked downwards, so the last one's bottom is the text height. Two lines of 14
    // with insets of 8 above and below give 28 + 16 = 44.
    double h = buffer_.text().empty() ? 0 : lines().back().y + lines().back().height;
    h = std::max(h, font_.lineHeight());
    return {bounds().width(), std::ceil(containerInset_.top + h + containerInset_.bottom)};
}

// Only the width of `size` counts; zero or less means the current width. At the current wrapping
// width the cached lines answer; for another width a temporary layout does, leaving the cache
// alone.
gfx::Size TextView::sizeThatFits(gfx::Size size) const {
    double w = size.width > 0 ? size.width : bounds().width();
    double h = font_.lineHeight();
    if (!buffer_.text().empty() && layoutWidth(w) == layoutWidth(bounds().width())) {
        h = std::max(h, lines().back().y + lines().back().height);
    } else if (!buffer_.text().empty()) {
        gfx::TextLayout l(text(), font_, layoutWidth(w), 0, gfx::LineBreakMode::WordWrap, alignment_);
        h = std::max(h, l.size().height);
    }
    return {w, std::ceil(containerInset_.top + h + containerInset_.bottom)};
}

// The offset is taken as given, without limiting it to the content; callers that need a limit
// apply it first.
void TextView::setContentOffset(gfx::Point offset, bool) {
    gfx::Rect b = bounds();
    b.origin = offset;
    setBounds(b);
}

gfx::Rect TextView::caretRectForPosition(size_t index) const {
    double x0 = containerInset_.left + kLineFragmentPadding, y0 = containerInset_.top;
    if (buffer_.text().empty()) return {x0, y0, 2, font_.lineHeight()};
    // Clamped before the line is looked up, so an index past the end gives the caret at the end of
    // the text.
    index = std::min(index, buffer_.length());
    const Line& line = lines()[lineIndexFor(index)];
    gfx::Rect r = lineLayout(line).caretRect(std::min(index - line.start, line.length));
    return {x0 + r.minX(), y0 + line.y + r.minY(), 2, r.height()};
}

size_t TextView::closestPositionToPoint(gfx::Point p) const {
    if (buffer_.text().empty()) return 0;
    const double y = p.y - containerInset_.top;
    const std::vector<Line>& ls = lines();
    // The line at that height (the first or the last beyond the text).
    auto it = std::upper_bound(ls.begin(), ls.end(), y, [](double v, const Line& l) { return v < l.y; });
    const Line& line = it == ls.begin() ? ls.front() : *(it - 1);
    const gfx::TextLayout& l = lineLayout(line);
    // The line's layout knows only that line, so the point is put at half its height and only x
    // decides the position.
    return line.start + l.caretIndexAt({p.x - containerInset_.left - kLineFragmentPadding, line.height / 2});
}

void TextView::scrollRangeToVisible(TextRange range) {
    if (!scrollEnabled_) return;
    gfx::Rect caret = caretRectForPosition(range.end());
    gfx::Rect b = bounds();
    double y = b.minY();
    // A caret from 200 to 214 with an inset of 8, in a view 100 high, needs an offset of 214 + 8 -
    // 100 = 122. The check of the top edge comes second, so it wins when the caret does not fit
    // whole.
    if (caret.maxY() + containerInset_.bottom > b.maxY()) y = caret.maxY() + containerInset_.bottom - b.height();
    if (caret.minY() < y) y = std::max(0.0, caret.minY() - containerInset_.top);
    setContentOffset({b.minX(), y});
}

// ---- first responder --------------------------------------------------------------

bool TextView::becomeFirstResponder() {
    // Asking again while focused succeeds without a second question to the delegate.
    if (isFirstResponder()) return true;
    // Checked before the delegate, which is therefore not asked about a read-only or disabled
    // view.
    if (!canBecomeFirstResponder()) return false;
    if (auto d = delegate_.lock(); d && !d->textViewShouldBeginEditing(*this)) return false;
    return Responder::becomeFirstResponder();
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (auto d = delegate_.lock(); d && !d->textViewShouldEndEditing(*this)) return false;
    return Responder::resignFirstResponder();
}

void TextView::post(const char* name) {
    // Holds the view alive while observers run. It is null when no shared_ptr owns the view, and
    // the notification then carries no object.
    std::shared_ptr<void> self = weak_from_this().lock();
    base::NotificationCenter::shared().post(name, self);
}

void TextView::didBecomeFirstResponder() {
    // Set before the delegate and observers are told, so they can already insert text from their
    // callbacks.
    editing_ = true;
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->textViewDidBeginEditing(*this);
    post(kTextViewTextDidBeginEditingNotification);
}

void TextView::didResignFirstResponder() {
    editing_ = false;
    // Cleared directly, so the delegate hears of the end of editing but gets no separate call for
    // the composing text.
    marked_.clear();
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->textViewDidEndEditing(*this);
    post(kTextViewTextDidEndEditingNotification);
}

// ---- editing ----------------------------------------------------------------------

void TextView::insertText(const std::string& utf8) {
    if (!editing_ || utf8.empty()) return;
    // Composing text is never in the buffer; it is dropped here and the final text goes in at the
    // selection.
    setMarkedText("");
    // A return key that is only enabled with text does nothing in an empty view.
    if (utf8 == "\n" && autoReturn_ && !hasText() && !typingLineBreak_) return;
    TextRange range = buffer_.selection();
    // The locked pointer keeps the delegate alive through all the calls below, even if its owner
    // lets go of it meanwhile.
    auto d = delegate_.lock();
    if (d && !d->shouldChangeTextInRange(*this, range, utf8)) return;
    const std::u16string typed = base::Text::toUtf16(utf8);
    // The delegate may have changed the text while being asked. If it left 5 units, a range of 2
    // at 10 becomes an empty one at 5. edited() needs the range to fit the text that is really
    // replaced.
    range.location = std::min(range.location, buffer_.length());
    range.length = std::min(range.length, buffer_.length() - range.location);
    buffer_.replace(range, typed);
    // Counted in UTF-16 units, not bytes: "é" as one code point is two bytes of UTF-8 but one unit
    // here.
    edited(range, typed.size());
    if (d) d->textViewDidChangeSelection(*this);
    if (d) d->textViewDidChange(*this);
    post(kTextViewTextDidChangeNotification);
}

void TextView::insertLineBreak() {
    // Raised only for this call. It also lets the break into an empty view whose return key is
    // otherwise held back by autoReturn_.
    typingLineBreak_ = true;
    insertText("\n");
    typingLineBreak_ = false;
}

void TextView::deleteBackward() {
    if (!editing_) return;
    setMarkedText("");
    deleteRange(buffer_.backwardDeletionRange());
}

void TextView::editingKey(EditingKey key) {
    if (!editing_) return;
    setMarkedText("");
    // A forward delete changes text and so goes through the delegate's approval; the other keys
    // only move the caret.
    if (key == EditingKey::DeleteForward) return deleteRange(buffer_.forwardDeletionRange());
    setSelectedRange(buffer_.caretAfter(key));
}

std::string TextView::selectedText() const { return selectable_ ? buffer_.selectedUtf8() : std::string(); }

void TextView::selectAll() {
    if (editing_ || selectable_) setSelectedRange({0, buffer_.length()});
}

void TextView::setMarkedText(const std::string& utf8) {
    // An unchanged value returns early, so the routine clearing before each edit costs nothing
    // when nothing is composed. Clearing is allowed even when not editing; starting to compose is
    // not.
    if (marked_ == utf8 || (!editing_ && !utf8.empty())) return;
    marked_ = utf8;
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->textViewDidChangeMarkedText(*this);
}

void TextView::deleteRange(TextRange range) {
    // A backspace at the start or a forward delete at the end stops here, before the delegate is
    // asked.
    if (range.length == 0) return;
    auto d = delegate_.lock();
    if (d && !d->shouldChangeTextInRange(*this, range, "")) return;
    // Clamped again for the same reason as in insertText(): the delegate may have shortened the
    // text.
    range.location = std::min(range.location, buffer_.length());
    range.length = std::min(range.length, buffer_.length() - range.location);
    buffer_.replace(range, u"");
    edited(range, 0);
    if (d) d->textViewDidChangeSelection(*this);
    if (d) d->textViewDidChange(*this);
    post(kTextViewTextDidChangeNotification);
}

bool TextView::canPerformAction(const std::string& action, const void*) const {
    if (action == "select:" || action == "selectAll:") return selectable_ && hasText();
    if (action == "copy:") return selectable_ && buffer_.selection().length > 0;
    if (action == "cut:" || action == "delete:") return editable_ && buffer_.selection().length > 0;
    if (action == "paste:") return editable_;
    return false;
}

void TextView::touchesEnded(const TouchSet& touches) {
    if (touches.empty()) return;
    gfx::Point p = touches.front()->locationInView(this);
    if (!pointInside(p)) return;
    if (editable_) {
        // Focus comes first: if it is refused, the selection stays as it was. The caret is placed
        // afterwards, so the tapped position overrides one set while editing began.
        if (!becomeFirstResponder()) return;
        setSelectedRange({closestPositionToPoint(p), 0});
    }
}

bool TextView::gestureRecognizerShouldBegin(GestureRecognizer& g) {
    // The view's own recognisers, and all of them on a read-only view, may begin. Otherwise only a
    // single tap is held back; a double tap or a drag still goes through.
    if (g.view() == this || !editable_) return true;
    auto* tap = dynamic_cast<TapGestureRecognizer*>(&g);
    return !(tap && tap->numberOfTapsRequired() == 1);
}

// ---- drawing ----------------------------------------------------------------------

std::vector<View::ReadText> TextView::readTexts() const {
    const std::u16string& all = buffer_.text();
    if (all.empty()) return {};
    // The lines drawn wholly inside the bounds (the content offset is their origin).
    const double top = containerInset_.top;
    const gfx::Rect inside = bounds();
    // Starts as an impossible range, so if no line fits wholly inside, from stays at or above to
    // and nothing is reported.
    size_t from = all.size(), to = 0;
    gfx::Rect drawn;
    for (const Line& line : lines()) {
        const gfx::Rect box{inside.minX(), top + line.y, inside.width(), line.height};
        // Half a point of tolerance keeps a line that overshoots an edge only by rounding.
        if (box.minY() < inside.minY() - 0.5 || box.maxY() > inside.maxY() + 0.5) continue;
        from = std::min(from, line.start);
        to = std::max(to, line.start + line.length);
        drawn = drawn.isEmpty() ? box : drawn.unionWith(box);
    }
    if (from >= to) return {};
    if (from == 0 && to >= all.size()) return {{text(), text(), drawn}};
    // The break after the last line read is not drawn.
    while (to > from &&
           (all[to - 1] == u'\n' || all[to - 1] == u'\r' || all[to - 1] == 0x2028 || all[to - 1] == 0x2029))
        --to;
    return {{base::Text::toUtf8(std::u16string_view(all).substr(from, to - from)), text(), drawn}};
}

void TextView::draw(cairo_t* cr, const gfx::Rect& rect) {
    gfx::Point origin{containerInset_.left + kLineFragmentPadding, containerInset_.top};
    // The committed text is hidden only while something is being composed and the subclass asks
    // for that.
    if (!buffer_.text().empty() && (marked_.empty() || drawsTextWhileComposing())) {
        // Only the lines in the dirty rectangle.
        const std::vector<Line>& ls = lines();
        auto it = std::upper_bound(ls.begin(), ls.end(), rect.minY() - origin.y,
                                   [](double v, const Line& l) { return v < l.y + l.height; });
        for (; it != ls.end() && origin.y + it->y < rect.maxY(); ++it)
            lineLayout(*it).draw(cr, {origin.x, origin.y + it->y}, textColor_);
    }
    if (editing_) {
        gfx::Rect c = caretRectForPosition(buffer_.selection().location);
        // The composing text is drawn at the caret, and the returned advance moves the caret past
        // it.
        c.origin.x += Painter::drawMarkedText(cr, c.origin, c.height(), marked_, font_, textColor_);
        tintColor().setSource(cr);
        cairo_rectangle(cr, c.minX(), c.minY(), c.width(), c.height());
        cairo_fill(cr);
    }
}

}  // namespace ui
