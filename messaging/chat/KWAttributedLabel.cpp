/*
 * Text given with detection on is kept in original_, searched for matches and turned into a styled
 * string; the style and type setters only raise needGenerate_, and the next layout or a direct
 * generateAttributed call does the work. In the other direction a point becomes a character index
 * through a separate text layout, the index becomes an entry of matches_, and that entry feeds a
 * delegate call, a highlight range or the clicked text. Both directions read matches_, so it is
 * rebuilt before the styling.
 */
#include "messaging/chat/KWAttributedLabel.h"

#include <cmath>

#include "platform/base/Text.h"
#include "platform/graphics/TextLayout.h"

namespace {

gfx::TextAttributes coloured(const gfx::Color& color, bool underline) {
    gfx::TextAttributes a;
    a.color = color;
    if (underline) {
        a.underline = true;
        a.underlineColor = color;
    }
    return a;
}

gfx::TextRange toGfx(const base::TextRange& r) { return {r.location, r.length}; }

}  // namespace

KWAttributedLabel::KWAttributedLabel() = default;

void KWAttributedLabel::setText(const std::string& text, bool dataDetectorEnabled) {
    detect_ = dataDetectorEnabled;
    if (!dataDetectorEnabled) {
        ui::Label::setText(text);
        return;
    }
    original_ = text;
    // The plain text goes in first; the styled string built from original_ then replaces it
    // through setAttributedText.
    ui::Label::setText(text);
    needGenerate_ = true;
    generateAttributed();
    // One recogniser of the label's own, whatever number of texts it was given.
    if (tap_) removeGestureRecognizer(tap_.get());
    // The handler holds a bare this because the label owns the recogniser through tap_; a shared
    // pointer here would keep the label alive for good.
    tap_ = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) { handleTap(g); });
    addGestureRecognizer(tap_);
    setUserInteractionEnabled(true);
}

// Takes effect at the next layoutSubviews or generateAttributed call, so several setters in a row
// cost one rebuild.
void KWAttributedLabel::setAttributeDictionary(std::optional<KWTextStyleTable> styles) {
    styles_ = std::move(styles);
    needGenerate_ = true;
}

void KWAttributedLabel::setHighlightedAttributeDictionary(std::optional<KWTextStyleTable> styles) {
    highlightedStyles_ = std::move(styles);
    needGenerate_ = true;
}

void KWAttributedLabel::setAttributeDataSource(std::shared_ptr<KWAttributedDataSource> source) {
    attributeDataSource = std::move(source);
    needGenerate_ = true;
}

void KWAttributedLabel::setTextCheckingTypes(uint64_t types) {
    types_ = types;
    needGenerate_ = true;
}

// Styling comes before the base layout, so that the base class lays out the new string and not the
// previous one.
void KWAttributedLabel::layoutSubviews() {
    generateAttributed();
    ui::Label::layoutSubviews();
}

void KWAttributedLabel::generateAttributed() {
    if (!detect_ || !needGenerate_) return;
    // Lowered before the work, so a layout pass set off by setAttributedText would find nothing to
    // do and not recurse.
    needGenerate_ = false;
    generateAttributedStrings();
    generateAttributedString();
}

void KWAttributedLabel::generateAttributedStrings() {
    matches_.clear();
    if (!original_) return;
    for (auto& m : base::DataDetector::matches(*original_, textCheckingTypes())) {
        // The type is read before m is moved from on the next line.
        currentType_ = static_cast<uint64_t>(m.type);
        matches_.push_back(std::move(m));
    }
}

void KWAttributedLabel::generateAttributedString() {
    if (!original_) return;
    // Starts from the bare text each time, so a highlight that has ended leaves no trace. A match
    // without a style stays plain.
    gfx::AttributedString styled(*original_);
    for (const auto& m : matches_) {
        const uint64_t type = static_cast<uint64_t>(m.type);
        const gfx::TextRange range = toGfx(m.range);
        auto style = range == highlighted_ ? highlightedAttributeDictionaryForTextType(type)
                                           : attributeDictionaryForTextType(type);
        if (style) styled.setAttributes(range, *style);
    }
    setAttributedText(std::move(styled));
}

// The first source present decides alone: with a table holding only 32, type 2048 gets no style,
// and neither the data source nor the blue default is tried.
std::optional<gfx::TextAttributes> KWAttributedLabel::attributeDictionaryForTextType(uint64_t type) {
    if (styles_) {
        auto it = styles_->find(type);
        if (it == styles_->end()) return std::nullopt;
        return it->second;
    }
    if (attributeDataSource) return attributeDataSource->attributeDictionaryForTextType(type);
    if (type != static_cast<uint64_t>(base::TextCheckingType::Link) &&
        type != static_cast<uint64_t>(base::TextCheckingType::PhoneNumber))
        return std::nullopt;
    currentType_ = type;
    return coloured(gfx::Color::blue(), false);
}

std::optional<gfx::TextAttributes> KWAttributedLabel::highlightedAttributeDictionaryForTextType(uint64_t type) {
    if (styles_) {
        if (!highlightedStyles_) return std::nullopt;
        auto it = highlightedStyles_->find(type);
        if (it == highlightedStyles_->end()) return std::nullopt;
        return it->second;
    }
    if (attributeDataSource) return attributeDataSource->highlightedAttributeDictionaryForTextType(type);
    if (type == static_cast<uint64_t>(base::TextCheckingType::Link)) {
        currentType_ = type;
        return coloured(gfx::Color::green(), true);
    }
    if (type == static_cast<uint64_t>(base::TextCheckingType::PhoneNumber)) {
        currentType_ = type;
        return coloured(gfx::Color::yellow(), true);
    }
    return std::nullopt;
}

// The text block is centred vertically whatever the alignment. For example, an 80 by 20 text
// centred in a 200 by 40 label gives x 60, y 10.
gfx::Rect KWAttributedLabel::textRect() const {
    const gfx::Rect b = bounds();
    const gfx::Rect r = textRectForBounds(b, numberOfLines());
    double x = r.minX();
    if (textAlignment() == gfx::TextAlignment::Center) x = (b.width() - r.width()) / 2;
    if (textAlignment() == gfx::TextAlignment::Right) x = b.width() - r.width();
    return {x, (b.height() - r.height()) / 2, r.width(), r.height()};
}

size_t KWAttributedLabel::characterIndexAtPoint(gfx::Point p) const {
    if (text().empty()) return kNotFound;
    const gfx::Rect rect = textRect();
    if (!bounds().contains(p) || !rect.contains(p)) return kNotFound;
    // A copy laid out in full: truncation would hide the characters a tap may land on.
    gfx::AttributedString copy = attributedText() ? *attributedText() : gfx::AttributedString(text());
    const gfx::TextLayout layout(std::move(copy), rect.width(), 0, 0, font());
    const auto& lines = layout.lines();
    size_t count = lines.size();
    // Lines past the label's limit are not drawn, so they can't be hit: 5 lines with a limit of 2
    // leave 2 to search. A limit of 0 searches them all.
    if (numberOfLines() >= 1) count = std::min(count, static_cast<size_t>(numberOfLines()));
    const double px = p.x - rect.minX();
    const double py = p.y - rect.minY();
    for (size_t i = 0; i < count; ++i) {
        const auto& line = lines[i];
        // Above this line's top: between or above the lines already passed.
        if (py < std::floor(line.baseline - line.ascent)) return kNotFound;
        const double ox = line.frame.minX();
        // A point right of a short line's end fails this test and moves on to the next line, whose
        // top check then rejects it.
        if (px >= ox && px <= ox + line.width && py <= std::ceil(line.baseline + line.descent)) {
            auto index = layout.characterIndexAt({px, py});
            return index ? *index : layout.caretIndexAt({px, py});
        }
    }
    return kNotFound;
}

// The end is inclusive: location 5 with length 3 covers 5 to 7. Empty matches are skipped, as
// their last index would fall before their start. The pointer leads into matches_ and is good only
// until the next rebuild clears it.
const base::TextCheckingResult* KWAttributedLabel::linkAtCharacterIndex(size_t index) const {
    if (index == kNotFound) return nullptr;
    for (const auto& m : matches_)
        if (m.range.length > 0 && m.range.location <= index && index <= m.range.location + m.range.length - 1)
            return &m;
    return nullptr;
}

const base::TextCheckingResult* KWAttributedLabel::linkAtPoint(gfx::Point p) const {
    return linkAtCharacterIndex(characterIndexAtPoint(p));
}

std::optional<KWAttributedLabelClickedTextInfo> KWAttributedLabel::textInfoAtPoint(gfx::Point p) const {
    if (!detect_ || !original_) return std::nullopt;
    const auto* m = linkAtPoint(p);
    if (!m) return std::nullopt;
    return KWAttributedLabelClickedTextInfo{static_cast<uint64_t>(m->type),
                                            base::Text::substring(*original_, m->range)};
}

gfx::TextRange KWAttributedLabel::textRangeAtPoint(gfx::Point p) const {
    if (!detect_) return {};
    const auto* m = linkAtPoint(p);
    return m ? toGfx(m->range) : gfx::TextRange{};
}

// Only the styling is redone, since the matches don't depend on the highlight. The point is
// ignored when the highlight is switched off.
void KWAttributedLabel::setTextHighlighted(bool highlighted, gfx::Point p) {
    highlighted_ = highlighted ? textRangeAtPoint(p) : gfx::TextRange{};
    generateAttributedString();
}

void KWAttributedLabel::handleTap(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureRecognizer::State::Ended) return;
    auto d = delegate();
    const auto* m = linkAtPoint(recognizer.locationInView(this));
    if (m) {
        if (!d) return;
        if (m->type == base::TextCheckingType::PhoneNumber)
            d->attributedLabelDidSelectLinkWithPhoneNumber(*this, m->phoneNumber);
        else if (m->type == base::TextCheckingType::Link)
            d->attributedLabelDidSelectLinkWithURL(*this, m->url);
        // A tap on a match ends here even if its type is neither link nor phone number, so it is
        // not reported as a tap on the label.
        return;
    }
    if (d) d->attributedLabelDidTapLabel(*this, original_.value_or(""));
}
