#include "platform/graphics/TextLayout.h"

#include "platform/base/Text.h"
#include "platform/graphics/Emoji.h"
#include "platform/graphics/FontRegistry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Utf16Map.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <list>
#include <mutex>
#include <unordered_map>

namespace gfx {

namespace {

double pt(int units) { return double(units) / PANGO_SCALE; }
// Pango units are ints: anything beyond a million points is as good as no limit.
constexpr double kUnlimited = 1e6;
int units(double points) {
    return static_cast<int>(std::lround(std::clamp(points, -kUnlimited, kUnlimited) * PANGO_SCALE));
}

guint16 channel(double v) { return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5); }

bool isTruncating(LineBreakMode m) {
    return m == LineBreakMode::TruncateHead || m == LineBreakMode::TruncateTail || m == LineBreakMode::TruncateMiddle;
}

// Any character pango may start a new line or paragraph at by itself.
bool hasLineBreak(const std::u16string& text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) {
        return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
    });
}

PangoEllipsizeMode ellipsizeFor(LineBreakMode m) {
    switch (m) {
        case LineBreakMode::TruncateHead:
            return PANGO_ELLIPSIZE_START;
        case LineBreakMode::TruncateMiddle:
            return PANGO_ELLIPSIZE_MIDDLE;
        case LineBreakMode::TruncateTail:
            return PANGO_ELLIPSIZE_END;
        default:
            return PANGO_ELLIPSIZE_NONE;
    }
}

void insert(PangoAttrList* list, PangoAttribute* a, guint start, guint end) {
    a->start_index = start;
    a->end_index = end;
    pango_attr_list_insert(list, a);
}

// ---- measurement cache -------------------------------------------------------------

struct MeasureCache {
    std::mutex mutex;
    std::list<std::pair<std::string, Size>> order;  // most recent first
    std::unordered_map<std::string, std::list<std::pair<std::string, Size>>::iterator> index;
    size_t capacity = TextLayout::kDefaultCacheCapacity;
    size_t room = 0;  // the rooms reserved, together
    size_t hits = 0, misses = 0;

    // The entries kept: none when caching is off (a capacity of 0), else the capacity
    // and the room reserved, bounded.
    size_t limit() const { return capacity == 0 ? 0 : capacity + std::min(room, TextLayout::kMostCacheRoom); }
    void trim() {
        while (order.size() > limit()) {
            index.erase(order.back().first);
            order.pop_back();
        }
    }

    std::optional<Size> find(const std::string& key) {
        std::lock_guard lock(mutex);
        auto it = index.find(key);
        if (it == index.end()) {
            ++misses;
            return std::nullopt;
        }
        ++hits;
        order.splice(order.begin(), order, it->second);
        return it->second->second;
    }
    void store(const std::string& key, Size value) {
        std::lock_guard lock(mutex);
        if (capacity == 0) return;
        if (auto it = index.find(key); it != index.end()) {
            it->second->second = value;
            order.splice(order.begin(), order, it->second);
            return;
        }
        order.emplace_front(key, value);
        index.emplace(key, order.begin());
        trim();
    }
};

MeasureCache& measureCache() {
    static MeasureCache* cache = new MeasureCache();
    return *cache;
}

std::string cacheKey(char kind, std::string_view text, const Font& font, double width, double height, unsigned options,
                     LineBreakMode mode, int lines) {
    // What "%c|%.6g|%.6g|%u|%d|%d|" would write; to_chars spares printf's cost, which
    // a row of labels pays a few times over.
    char buf[96];
    char* end = buf;
    char* const last = buf + sizeof buf;
    *end++ = kind;
    for (double value : {width, height}) {
        *end++ = '|';
        end = std::to_chars(end, last, value, std::chars_format::general, 6).ptr;
    }
    for (long value : {long(options), long(mode), long(lines)}) {
        *end++ = '|';
        end = std::to_chars(end, last, value).ptr;
    }
    *end++ = '|';
    std::string key(buf, end);
    key += font.key();
    key += '\x1f';
    key += text;
    return key;
}

template <typename F>
Size cached(const std::string& key, F&& compute) {
    MeasureCache& cache = measureCache();
    if (auto hit = cache.find(key)) return *hit;
    Size s = compute();
    cache.store(key, s);
    return s;
}

}  // namespace

// ---- a laid-out block ------------------------------------------------------------------

struct TextLayout::Impl {
    AttributedString text;
    Utf16Map map;
    Font defaultFont;
    PangoLayout* layout = nullptr;
    std::vector<Line> lines;                   // visible lines
    std::vector<PangoLayoutLine*> pangoLines;  // the same, owned by `layout`
    Size size;
    bool truncated = false;

    Impl(AttributedString t, Font font) : text(std::move(t)), map(text.utf16()), defaultFont(std::move(font)) {}
    ~Impl() {
        auto lock = FontRegistry::shared().lock();
        if (layout) g_object_unref(layout);
    }

    void build(double width, int maxLines, double maxHeight);
    // build's steps: the text's attributes, the paragraph's shape, and the lines that
    // fit the limits.
    void setAttributes();
    void addRunAttributes(PangoAttrList* attrs, const AttributedString::Run& run) const;
    void setParagraphStyle(const ParagraphStyle& style, double width, int maxLines);
    void fitLines(const ParagraphStyle& style, double width, int maxLines, double maxHeight);
    void setEmojiAside(PangoAttrList* attrs) const;
    void collectLines(size_t count);
    static void keepEllipsisPlain(PangoLayoutLine* line);
    double xAt(size_t lineIndex, size_t byte) const;
};

// Each emoji cluster becomes a box as high as its font's line and a little wider than
// the font's size, carrying its text for the shape renderer (FontRegistry) to draw.
void TextLayout::Impl::setEmojiAside(PangoAttrList* attrs) const {
    const std::u16string& utf16 = text.utf16();
    if (!Emoji::mayHoldEmoji(utf16)) return;
    size_t at = 0;
    for (size_t length : base::Text::clusterLengths(utf16)) {
        std::u16string_view cluster(utf16.data() + at, length);
        size_t start = at;
        at += length;
        if (!Emoji::isEmoji(cluster)) continue;
        const Font* font = &defaultFont;
        for (const AttributedString::Run& run : text.runs())
            if (run.range.location <= start && start < run.range.end() && run.attributes.font)
                font = &*run.attributes.font;
        double ascent = font->ascender(), height = ascent + font->descender();
        double side = std::min(font->size() * 1.15, height);
        PangoRectangle box{0, -units(ascent), units(side * 1.08), units(height)};
        auto* utf8 = new std::string(base::Text::toUtf8(cluster));
        insert(attrs,
               pango_attr_shape_new_with_data(
                   &box, &box, utf8,
                   [](gconstpointer p) -> gpointer { return new std::string(*static_cast<const std::string*>(p)); },
                   [](gpointer p) { delete static_cast<std::string*>(p); }),
               static_cast<guint>(map.byteOf(start)), static_cast<guint>(map.byteOf(at)));
    }
}

void TextLayout::Impl::build(double width, int maxLines, double maxHeight) {
    FontRegistry& registry = FontRegistry::shared();
    auto lock = registry.lock();
    ParagraphStyle style = text.paragraphStyle();

    layout = pango_layout_new(registry.context());
    const std::string& utf8 = map.utf8();
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    PangoFontDescription* desc = defaultFont.newDescription();
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    setAttributes();
    setParagraphStyle(style, width, maxLines);
    fitLines(style, width, maxLines, maxHeight);
}

void TextLayout::Impl::setAttributes() {
    PangoAttrList* attrs = pango_attr_list_new();
    // Lines broken inside a word end without a hyphen, as the application expects.
    insert(attrs, pango_attr_insert_hyphens_new(FALSE), 0, static_cast<guint>(map.utf8().size()));
    for (const AttributedString::Run& run : text.runs()) addRunAttributes(attrs, run);
    setEmojiAside(attrs);
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
}

void TextLayout::Impl::addRunAttributes(PangoAttrList* attrs, const AttributedString::Run& run) const {
    guint start = static_cast<guint>(map.byteOf(run.range.location));
    guint end = static_cast<guint>(map.byteOf(run.range.end()));
    const TextAttributes& a = run.attributes;
    if (a.font) {
        PangoFontDescription* d = a.font->newDescription();
        insert(attrs, pango_attr_font_desc_new(d), start, end);
        pango_font_description_free(d);
    }
    if (a.color && !a.color->isPattern()) {
        insert(attrs, pango_attr_foreground_new(channel(a.color->r()), channel(a.color->g()), channel(a.color->b())),
               start, end);
        if (a.color->alpha() < 1.0)
            insert(attrs, pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(a.color->alpha()))), start, end);
    }
    if (a.underline) {
        insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
        if (a.underlineColor)
            insert(attrs,
                   pango_attr_underline_color_new(channel(a.underlineColor->r()), channel(a.underlineColor->g()),
                                                  channel(a.underlineColor->b())),
                   start, end);
    }
    if (a.slot) {
        // One box per character of the run.
        PangoRectangle box{0, -units(a.slot->ascent), units(a.slot->width), units(a.slot->ascent + a.slot->descent)};
        for (size_t i = run.range.location; i < run.range.end();) {
            size_t b0 = map.byteOf(i);
            size_t next = i + 1;
            while (next < run.range.end() && map.byteOf(next) == b0) ++next;
            size_t b1 = map.byteOf(next);
            if (b1 > b0)
                insert(attrs, pango_attr_shape_new(&box, &box), static_cast<guint>(b0), static_cast<guint>(b1));
            i = next;
        }
    }
}

void TextLayout::Impl::setParagraphStyle(const ParagraphStyle& style, double width, int maxLines) {
    switch (style.alignment) {
        case TextAlignment::Center:
            pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
            break;
        case TextAlignment::Right:
            pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
            break;
        case TextAlignment::Justified:
            pango_layout_set_justify(layout, TRUE);
            pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
            break;
        default:
            pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
            break;
    }
    if (style.lineSpacing > 0) pango_layout_set_spacing(layout, units(style.lineSpacing));
    // One clipped line is cut at the edge, not at a word: it is laid out unwrapped and
    // the drawing clips it.
    bool singleClippedLine = style.lineBreakMode == LineBreakMode::Clip && maxLines == 1;
    if (width > 0 && width < kUnlimited && !singleClippedLine) {
        pango_layout_set_width(layout, units(width));
        pango_layout_set_wrap(layout,
                              style.lineBreakMode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        // One line ending in an ellipsis where it is cut (a one-line label): pango
        // ellipsizes a paragraph to one line itself, so a text of one paragraph is laid
        // out once rather than wrapped, counted and laid out again ellipsized.
        if (maxLines == 1 && isTruncating(style.lineBreakMode) && !hasLineBreak(text.utf16()))
            pango_layout_set_ellipsize(layout, ellipsizeFor(style.lineBreakMode));
    }
}

void TextLayout::Impl::fitLines(const ParagraphStyle& style, double width, int maxLines, double maxHeight) {
    // How many lines may show: the line limit, then the height limit (at least one).
    int total = pango_layout_get_line_count(layout);
    int visible = total;
    if (maxLines > 0) visible = std::min(visible, maxLines);
    if (maxHeight > 0 && visible > 1) {
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        int n = 0;
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            if (n > 0 && pt(logical.y + logical.height) > maxHeight + 1e-6) break;
            ++n;
        } while (n < visible && pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        visible = std::max(1, n);
    }
    if (visible < total && width > 0 && width < kUnlimited && isTruncating(style.lineBreakMode)) {
        // Let pango end the last visible line with an ellipsis: limit the height to
        // the bottom of that line.
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        for (int i = 1; i < visible; ++i) pango_layout_iter_next_line(it);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        pango_layout_iter_free(it);
        pango_layout_set_ellipsize(layout, ellipsizeFor(style.lineBreakMode));
        pango_layout_set_height(layout, logical.y + logical.height);
        total = pango_layout_get_line_count(layout);
        visible = std::min(visible, total);
    }
    truncated = visible < total || pango_layout_is_ellipsized(layout);
    collectLines(static_cast<size_t>(visible));
}

// pango gives the ellipsis the attributes of the first character it stands for: cut
// at an emoji, the ellipsis carries the emoji's box, and each of its glyphs would be
// drawn as the emoji's picture. The ellipsis is the one run of a box whose glyphs are
// the font's (a box's own glyphs are empty); it loses the box and shows as dots.
void TextLayout::Impl::keepEllipsisPlain(PangoLayoutLine* line) {
    for (GSList* r = line->runs; r; r = r->next) {
        auto* run = static_cast<PangoGlyphItem*>(r->data);
        if (!run || run->glyphs->num_glyphs == 0 || run->glyphs->glyphs[0].glyph == PANGO_GLYPH_EMPTY) continue;
        GSList*& attrs = run->item->analysis.extra_attrs;
        for (GSList* a = attrs; a;) {
            auto* attr = static_cast<PangoAttribute*>(a->data);
            GSList* next = a->next;
            if (attr->klass->type == PANGO_ATTR_SHAPE) {
                pango_attribute_destroy(attr);
                attrs = g_slist_delete_link(attrs, a);
            }
            a = next;
        }
    }
}

void TextLayout::Impl::collectLines(size_t count) {
    lines.clear();
    pangoLines.clear();
    size = {};
    if (text.empty()) return;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    size_t n = 0;
    do {
        PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(it);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        double baseline = pt(pango_layout_iter_get_baseline(it));
        Line line;
        line.frame = Rect(pt(logical.x), pt(logical.y), pt(logical.width), pt(logical.height));
        line.baseline = baseline;
        line.width = pt(logical.width);
        line.ascent = baseline - pt(logical.y);
        line.descent = pt(logical.y + logical.height) - baseline;
        size_t startUnit = map.unitOf(static_cast<size_t>(pl->start_index));
        line.range = {startUnit, 0};
        lines.push_back(line);
        pangoLines.push_back(pl);
        if (pango_layout_is_ellipsized(layout)) keepEllipsisPlain(pl);
        ++n;
    } while (n < count && pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    // A line's range runs to the next line's start, so delimiters belong to the line
    // they end; the last visible line runs to the end of the text.
    for (size_t i = 0; i < lines.size(); ++i) {
        size_t end = text.length();
        if (i + 1 < lines.size())
            end = lines[i + 1].range.location;
        else if (pango_layout_get_line_count(layout) > static_cast<int>(lines.size()) &&
                 !pango_layout_is_ellipsized(layout)) {
            PangoLayoutLine* next = pango_layout_get_line_readonly(layout, static_cast<int>(lines.size()));
            if (next) end = map.unitOf(static_cast<size_t>(next->start_index));
        }
        lines[i].range.length = end - lines[i].range.location;
    }
    // Spaces at a soft line end hang past the edge: they take no width, so a wrapped
    // block is never wider than its width.
    const std::u16string& u = text.utf16();
    for (size_t i = 0; i < lines.size(); ++i) {
        Line& l = lines[i];
        size_t end = l.range.end();
        if (end == 0 || end >= u.size()) continue;  // the text's own end keeps its spaces
        char16_t last = u[end - 1];
        if (last == u'\n' || last == u'\r' || last == 0x2028 || last == 0x2029) continue;
        size_t shown = end;
        while (shown > l.range.location && (u[shown - 1] == u' ' || u[shown - 1] == u'\t' || u[shown - 1] == 0x3000))
            --shown;
        if (shown == end) continue;
        l.width = std::max(0.0, xAt(i, map.byteOf(shown)) - l.frame.origin.x);
    }
    for (const Line& l : lines) size.width = std::max(size.width, l.width);
    size.height = lines.back().frame.maxY();
}

double TextLayout::Impl::xAt(size_t lineIndex, size_t byte) const {
    PangoLayoutLine* pl = pangoLines[lineIndex];
    size_t lineStart = static_cast<size_t>(pl->start_index);
    size_t lineEnd = lineStart + static_cast<size_t>(pl->length);
    int x = 0;
    if (byte >= lineEnd && lineEnd > lineStart) {
        const char* base = map.utf8().data();
        const char* prev = g_utf8_find_prev_char(base + lineStart, base + lineEnd);
        pango_layout_line_index_to_x(pl, prev ? static_cast<int>(prev - base) : static_cast<int>(lineStart), 1, &x);
    } else {
        pango_layout_line_index_to_x(pl, static_cast<int>(std::max(byte, lineStart)), 0, &x);
    }
    return lines[lineIndex].frame.origin.x + pt(x);
}

TextLayout::TextLayout(AttributedString text, double width, int maxLines, double maxHeight, Font defaultFont)
    : impl_(std::make_unique<Impl>(std::move(text), std::move(defaultFont))) {
    impl_->build(width, maxLines, maxHeight);
}

namespace {
AttributedString plainText(std::string_view text, const Font& font, LineBreakMode mode, TextAlignment alignment) {
    TextAttributes a;
    a.font = font;
    a.paragraph = ParagraphStyle{mode, alignment, 0};
    return AttributedString(text, std::move(a));
}
}  // namespace

TextLayout::TextLayout(std::string_view text, const Font& font, double width, int maxLines, LineBreakMode mode,
                       TextAlignment alignment)
    : TextLayout(plainText(text, font, mode, alignment), width, maxLines, 0, font) {}

TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

const AttributedString& TextLayout::text() const { return impl_->text; }
Size TextLayout::size() const { return impl_->size; }
const std::vector<TextLayout::Line>& TextLayout::lines() const { return impl_->lines; }
bool TextLayout::isTruncated() const { return impl_->truncated; }

std::string TextLayout::shownText() const {
    if (!impl_->truncated) return impl_->text.string();
    auto lock = FontRegistry::shared().lock();
    const std::string& utf8 = impl_->map.utf8();
    const auto& lines = impl_->pangoLines;
    std::string shown;
    for (size_t i = 0; i < lines.size(); ++i) {
        size_t end = static_cast<size_t>(lines[i]->start_index);
        for (GSList* r = lines[i]->runs; r; r = r->next) {
            const PangoItem* item = static_cast<PangoGlyphItem*>(r->data)->item;
            // The ellipsis run stands for the characters it replaces.
            if (item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS)
                shown += "\u2026";
            else
                shown.append(utf8, static_cast<size_t>(item->offset), static_cast<size_t>(item->length));
            end = std::max(end, static_cast<size_t>(item->offset + item->length));
        }
        // What lies between one line's last run and the next line: its line break or
        // the spaces it wrapped at.
        if (i + 1 < lines.size()) {
            const size_t next = static_cast<size_t>(lines[i + 1]->start_index);
            if (next > end) shown.append(utf8, end, next - end);
        }
    }
    return shown;
}

std::optional<size_t> TextLayout::characterIndexAt(Point p) const {
    auto lock = FontRegistry::shared().lock();
    for (size_t i = 0; i < impl_->lines.size(); ++i) {
        const Line& line = impl_->lines[i];
        if (p.y < line.frame.minY() || p.y >= line.frame.maxY()) continue;
        if (p.x < line.frame.minX() || p.x >= line.frame.maxX()) return std::nullopt;
        int index = 0, trailing = 0;
        pango_layout_line_x_to_index(impl_->pangoLines[i], units(p.x - line.frame.origin.x), &index, &trailing);
        size_t unit = impl_->map.unitOf(static_cast<size_t>(index));
        if (unit >= line.range.end()) return std::nullopt;
        return unit;
    }
    return std::nullopt;
}

size_t TextLayout::caretIndexAt(Point p) const {
    auto lock = FontRegistry::shared().lock();
    if (impl_->lines.empty()) return 0;
    size_t li = 0;
    while (li + 1 < impl_->lines.size() && p.y >= impl_->lines[li].frame.maxY()) ++li;
    const Line& line = impl_->lines[li];
    int index = 0, trailing = 0;
    pango_layout_line_x_to_index(impl_->pangoLines[li], units(p.x - line.frame.origin.x), &index, &trailing);
    const char* base = impl_->map.utf8().data();
    const char* at = base + index;
    if (trailing > 0) at = g_utf8_offset_to_pointer(at, trailing);
    size_t byte = std::min(static_cast<size_t>(at - base), impl_->map.utf8().size());
    return std::min(impl_->map.unitOf(byte), line.range.end());
}

Rect TextLayout::caretRect(size_t index) const {
    auto lock = FontRegistry::shared().lock();
    if (impl_->text.empty()) return Rect(0, 0, 0, impl_->defaultFont.lineHeight());
    index = std::min(index, impl_->text.length());
    size_t li = lineIndexFor(index);
    const Line& line = impl_->lines[li];
    double x = impl_->xAt(li, impl_->map.byteOf(index));
    return Rect(x, line.frame.minY(), 0, line.frame.height());
}

size_t TextLayout::lineIndexFor(size_t index) const {
    const auto& lines = impl_->lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (index < lines[i].range.end()) return i;
    }
    if (lines.empty()) return 0;
    // The end of a text that ends with a line break sits on the line after it.
    return lines.size() - 1;
}

std::vector<TextLayout::RunBox> TextLayout::runs(size_t lineIndex) const {
    std::vector<RunBox> out;
    if (lineIndex >= impl_->lines.size()) return out;
    auto lock = FontRegistry::shared().lock();
    const Line& line = impl_->lines[lineIndex];
    for (const AttributedString::Run& run : impl_->text.runs()) {
        size_t s = std::max(run.range.location, line.range.location);
        size_t e = std::min(run.range.end(), line.range.end());
        if (s >= e) continue;
        double x0 = impl_->xAt(lineIndex, impl_->map.byteOf(s));
        double x1 = impl_->xAt(lineIndex, impl_->map.byteOf(e));
        RunBox box;
        box.range = {s, e - s};
        if (run.attributes.slot)
            box.frame = Rect(std::min(x0, x1), line.baseline - run.attributes.slot->ascent, std::fabs(x1 - x0),
                             run.attributes.slot->ascent + run.attributes.slot->descent);
        else
            box.frame = Rect(std::min(x0, x1), line.frame.minY(), std::fabs(x1 - x0), line.frame.height());
        box.attributes = &run.attributes;
        out.push_back(box);
    }
    return out;
}

std::vector<TextLayout::RunBox> TextLayout::slotBoxes() const {
    std::vector<RunBox> out;
    for (size_t li = 0; li < impl_->lines.size(); ++li) {
        for (const RunBox& run : runs(li)) {
            if (!run.attributes->slot) continue;
            // One box per slot character.
            double w = run.attributes->slot->width;
            double x = run.frame.minX();
            for (size_t i = run.range.location; i < run.range.end(); ++i) {
                if (i > run.range.location && impl_->map.byteOf(i) == impl_->map.byteOf(i - 1)) continue;
                size_t next = i + 1;
                while (next < run.range.end() && impl_->map.byteOf(next) == impl_->map.byteOf(i)) ++next;
                RunBox one = run;
                one.range = {i, next - i};
                one.frame = Rect(x, run.frame.minY(), w, run.frame.height());
                x += w;
                out.push_back(one);
            }
        }
    }
    return out;
}

void TextLayout::draw(cairo_t* cr, Point origin, const Color& defaultColor) const {
    auto lock = FontRegistry::shared().lock();
    cairo_save(cr);
    cairo_translate(cr, origin.x, origin.y);
    defaultColor.setSource(cr);
    for (size_t i = 0; i < impl_->lines.size(); ++i) {
        const Line& line = impl_->lines[i];
        cairo_move_to(cr, line.frame.origin.x, line.baseline);
        pango_cairo_show_layout_line(cr, impl_->pangoLines[i]);
    }
    cairo_new_path(cr);
    for (const RunBox& box : slotBoxes()) {
        if (box.attributes->slot->image) box.attributes->slot->image->draw(cr, box.frame);
    }
    cairo_restore(cr);
}

// ---- static measuring -------------------------------------------------------------------

Size TextLayout::lineSize(std::string_view text, const Font& font) {
    if (text.empty()) return {};
    return cached(cacheKey('l', text, font, 0, 0, 0, LineBreakMode::WordWrap, 0),
                  [&] { return TextLayout(text, font, 0).size(); });
}

Size TextLayout::boundingSize(std::string_view text, const Font& font, Size maxSize, unsigned options,
                              LineBreakMode mode) {
    if (text.empty()) return {};
    if (!(options & kUsesLineFragmentOrigin)) return lineSize(text, font);
    double width = maxSize.width > 0 ? maxSize.width : 0;
    double height = maxSize.height > 0 ? maxSize.height : 0;
    if ((options & kTruncatesLastVisibleLine) && !isTruncating(mode)) mode = LineBreakMode::TruncateTail;
    return cached(cacheKey('b', text, font, width, height, options, mode, 0), [&] {
        TextAttributes a;
        a.font = font;
        a.paragraph = ParagraphStyle{mode, TextAlignment::Left, 0};
        return TextLayout(AttributedString(text, std::move(a)), width, 0, height, font).size();
    });
}

Size TextLayout::boundingSize(const AttributedString& text, Size maxSize, unsigned options) {
    if (text.empty()) return {};
    AttributedString copy = text;
    if (options & kTruncatesLastVisibleLine) {
        ParagraphStyle style = copy.paragraphStyle();
        if (!isTruncating(style.lineBreakMode)) {
            style.lineBreakMode = LineBreakMode::TruncateTail;
            copy.setParagraph({0, copy.length()}, style);
        }
    }
    double width = (options & kUsesLineFragmentOrigin) && maxSize.width > 0 ? maxSize.width : 0;
    double height = maxSize.height > 0 ? maxSize.height : 0;
    return TextLayout(std::move(copy), width, 0, height).size();
}

Size TextLayout::fittingSize(std::string_view text, const Font& font, double width, int numberOfLines,
                             LineBreakMode mode) {
    if (text.empty()) return {};
    width = width > 0 ? width : 0;
    return cached(cacheKey('f', text, font, width, 0, 0, mode, numberOfLines),
                  [&] { return TextLayout(text, font, width, numberOfLines, mode).size(); });
}

int TextLayout::lineCount(std::string_view text, const Font& font, double width, LineBreakMode mode) {
    if (text.empty()) return 0;
    width = width > 0 ? width : 0;
    Size s = cached(cacheKey('n', text, font, width, 0, 0, mode, 0), [&] {
        return Size{static_cast<double>(TextLayout(text, font, width, 0, mode).lines().size()), 0};
    });
    return static_cast<int>(s.width);
}

std::string TextLayout::truncated(std::string_view text, const Font& font, double width, LineBreakMode mode) {
    if (text.empty()) return {};
    if (width <= 0) return {};
    if (lineSize(text, font).width <= width) return std::string(text);
    std::u16string u = Utf16Map::toUtf16(text);
    std::vector<size_t> b = Utf16Map::graphemeBoundaries(u);
    const std::u16string ellipsis = u"\u2026";
    auto widthOf = [&](const std::u16string& s) { return lineSize(Utf16Map::toUtf8(s), font).width; };
    size_t clusters = b.size() - 1;
    // The most clusters that fit, found by bisection on a monotonic width.
    auto largest = [&](auto&& make) {
        size_t lo = 0, hi = clusters;
        while (lo < hi) {
            size_t mid = (lo + hi + 1) / 2;
            if (widthOf(make(mid)) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        return make(lo);
    };
    std::u16string out;
    switch (mode) {
        case LineBreakMode::TruncateHead:
            out = largest([&](size_t k) { return ellipsis + u.substr(b[clusters - k]); });
            break;
        case LineBreakMode::TruncateMiddle:
            out = largest([&](size_t k) {
                size_t head = (k + 1) / 2, tail = k / 2;
                return u.substr(0, b[head]) + ellipsis + u.substr(b[clusters - tail]);
            });
            break;
        case LineBreakMode::TruncateTail:
            out = largest([&](size_t k) { return u.substr(0, b[k]) + ellipsis; });
            break;
        default:
            out = largest([&](size_t k) { return u.substr(0, b[k]); });
            break;
    }
    return Utf16Map::toUtf8(out);
}

Size TextLayout::cachedMeasurement(const std::string& key, const std::function<Size()>& compute) {
    return cached(key, compute);
}

TextLayout::CacheStats TextLayout::cacheStats() {
    MeasureCache& c = measureCache();
    std::lock_guard lock(c.mutex);
    return {c.hits, c.misses, c.order.size(), c.limit()};
}

void TextLayout::CacheRoom::reserve(size_t entries) {
    MeasureCache& c = measureCache();
    std::lock_guard lock(c.mutex);
    c.room = c.room - entries_ + entries;
    entries_ = entries;
    c.trim();
}

namespace {

// Shared one-line layouts of short texts, most recently used first.
struct LineCache {
    static constexpr size_t kCapacity = 256;
    static constexpr size_t kLongestText = 256;  // bytes
    using Entry = std::pair<std::string, std::shared_ptr<const TextLayout>>;
    std::mutex mutex;
    std::list<Entry> order;
    std::unordered_map<std::string, std::list<Entry>::iterator> index;
};

LineCache& lineCache() {
    static LineCache* cache = new LineCache();
    return *cache;
}

}  // namespace

std::shared_ptr<const TextLayout> TextLayout::sharedLine(const std::string& text, const Font& font,
                                                         LineBreakMode mode) {
    if (text.size() > LineCache::kLongestText) return std::make_shared<const TextLayout>(text, font, 0, 1, mode);
    LineCache& c = lineCache();
    std::string key = cacheKey('l', text, font, 0, 0, 0, mode, 1);
    {
        std::lock_guard lock(c.mutex);
        if (auto it = c.index.find(key); it != c.index.end()) {
            c.order.splice(c.order.begin(), c.order, it->second);
            return it->second->second;
        }
    }
    auto layout = std::make_shared<const TextLayout>(text, font, 0, 1, mode);
    std::lock_guard lock(c.mutex);
    if (c.index.count(key)) return layout;  // another thread laid it out meanwhile
    c.order.emplace_front(key, layout);
    c.index.emplace(std::move(key), c.order.begin());
    if (c.order.size() > LineCache::kCapacity) {
        c.index.erase(c.order.back().first);
        c.order.pop_back();
    }
    return layout;
}

void TextLayout::resetCache(size_t capacity) {
    {
        LineCache& lines = lineCache();
        std::lock_guard lock(lines.mutex);
        lines.order.clear();
        lines.index.clear();
    }
    MeasureCache& c = measureCache();
    std::lock_guard lock(c.mutex);
    c.order.clear();
    c.index.clear();
    c.capacity = capacity;
    c.hits = c.misses = 0;
}

void TextLayout::drawText(cairo_t* cr, std::string_view text, const Rect& rect, const Font& font, const Color& color,
                          TextAlignment alignment, LineBreakMode mode, int numberOfLines) {
    if (text.empty()) return;
    TextAttributes a;
    a.font = font;
    a.paragraph = ParagraphStyle{mode, alignment, 0};
    double maxHeight = numberOfLines == 0 ? rect.height() : 0;
    TextLayout layout(AttributedString(text, std::move(a)), rect.width(), numberOfLines, maxHeight, font);
    cairo_save(cr);
    if (mode == LineBreakMode::Clip) {
        cairo_rectangle(cr, rect.minX(), rect.minY() - 1e4, rect.width(), 2e4 + rect.height());
        cairo_clip(cr);
    }
    layout.draw(cr, {rect.minX(), rect.minY()}, color);
    cairo_restore(cr);
}

}  // namespace gfx
