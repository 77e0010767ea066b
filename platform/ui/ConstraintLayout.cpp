/*
 * Positions a container's direct subviews from two kinds of rule: chains parsed from visual format
 * strings, and single equalities between attributes. Adding a rule only records it; apply() works
 * everything out afresh, chains first and then equalities, each in the order added. Spans gathers
 * what is known of each view per axis, and frames() turns that into rectangles. This is one pass
 * and not a solver: a rule sees what earlier rules set and otherwise the current frame, so a rule
 * must come after those it depends on.
 */
#include "platform/ui/ConstraintLayout.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unordered_map>

#include "platform/ui/View.h"

namespace ui {

namespace {

constexpr double kStandardGap = 8;

// A value in a format: a number or a metric name.
std::optional<double> value(std::string_view token, const ConstraintLayout::Metrics& metrics) {
    if (token.empty()) return std::nullopt;
    // The first character decides: a digit, minus or dot makes the token a number, and anything
    // else is looked up as a metric.
    if (std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '-' || token[0] == '.') {
        std::string s(token);
        char* end = nullptr;
        double v = std::strtod(s.c_str(), &end);
        // The whole token has to be numeric, so "12x" is refused and not read as 12.
        if (end != s.c_str() + s.size()) return std::nullopt;
        return v;
    }
    auto it = metrics.find(std::string(token));
    if (it == metrics.end()) return std::nullopt;
    return it->second;
}

double along(const gfx::Rect& r, bool vertical) { return vertical ? r.minY() : r.minX(); }
double extent(const gfx::Size& s, bool vertical) { return vertical ? s.height : s.width; }

// A negative intrinsic length counts as having none, and the current frame's length is used.
double naturalSize(View& v, bool vertical) {
    double n = extent(v.intrinsicContentSize(), vertical);
    return n >= 0 ? n : extent(v.frame().size, vertical);
}

}  // namespace

// Parses left to right into a local chain that is stored only at the very end, so a malformed
// format returns false and leaves the earlier rules as they were. For example "|-[a(80)]-12-[b]-|"
// gives leading 8, a of size 80, a gap of 12, b without a size, and trailing 8.
bool ConstraintLayout::addVisualFormat(std::string_view f, const Metrics& metrics, const Views& views) {
    Chain chain;
    size_t pos = 0;
    if (f.substr(0, 2) == "V:") {
        chain.vertical = true;
        pos = 2;
    } else if (f.substr(0, 2) == "H:") {
        pos = 2;
    }
    auto at = [&](char c) { return pos < f.size() && f[pos] == c; };
    // A connection: "-N-", "-metric-", "-" before a view or edge (standard gap), or
    // nothing (touching).
    auto connection = [&]() -> std::optional<double> {
        if (!at('-')) return 0.0;
        ++pos;
        if (at('[') || at('|')) return kStandardGap;
        size_t end = f.find('-', pos);
        // A gap with a value needs its closing dash; without one the format fails.
        if (end == std::string_view::npos) return std::nullopt;
        auto v = value(f.substr(pos, end - pos), metrics);
        pos = end + 1;
        return v;
    };
    if (at('|')) {
        ++pos;
        auto gap = connection();
        if (!gap) return false;
        // Set even when the gap is 0: having a value is what marks the chain as pinned to this
        // edge, so "|[a]" is pinned and "[a]" is not.
        chain.leading = *gap;
    }
    while (true) {
        if (!at('[')) return false;
        ++pos;
        size_t close = f.find(']', pos);
        if (close == std::string_view::npos) return false;
        std::string_view inner = f.substr(pos, close - pos);
        pos = close + 1;
        std::string_view name = inner, predicate;
        // Splits "a(80)" into the name "a" and the predicate "80". Empty parentheses leave an
        // empty predicate, which counts as none.
        if (size_t paren = inner.find('('); paren != std::string_view::npos) {
            if (inner.back() != ')') return false;
            name = inner.substr(0, paren);
            predicate = inner.substr(paren + 1, inner.size() - paren - 2);
        }
        auto vit = views.find(std::string(name));
        if (vit == views.end() || !vit->second) return false;
        Item item;
        item.view = vit->second;
        if (!predicate.empty()) {
            if (size_t atSign = predicate.find('@'); atSign != std::string_view::npos)
                predicate = predicate.substr(0, atSign);
            bool minimum = false;
            if (predicate.substr(0, 2) == "==")
                predicate.remove_prefix(2);
            else if (predicate.substr(0, 2) == ">=") {
                predicate.remove_prefix(2);
                minimum = true;
            } else if (predicate.substr(0, 2) == "<=")
                predicate.remove_prefix(2);
            // Numbers and metrics are tried before view names, so a metric wins over a view of the
            // same name.
            if (auto v = value(predicate, metrics)) {
                (minimum ? item.minimum : item.size) = *v;
            } else if (auto other = views.find(std::string(predicate)); other != views.end()) {
                item.sameSizeAs = other->second;
            } else {
                return false;
            }
        }
        chain.items.push_back(std::move(item));
        // A format may end right after a view, which leaves the trailing edge unpinned.
        if (pos >= f.size()) break;
        auto gap = connection();
        if (!gap) return false;
        if (at('|')) {
            chain.trailing = *gap;
            ++pos;
            if (pos != f.size()) return false;
            break;
        }
        // A gap is stored only when another view must follow, so gaps has one entry fewer than
        // items and gaps[i] lies between items i and i + 1. place() relies on this.
        chain.gaps.push_back(*gap);
    }
    chains_.push_back(std::move(chain));
    return true;
}

// A null view is ignored. A null other stands for the container, whose bounds read() then uses.
void ConstraintLayout::addConstraint(const std::shared_ptr<View>& view, Attribute attribute,
                                     const std::shared_ptr<View>& other, Attribute otherAttribute, double constant) {
    if (!view) return;
    equalities_.push_back({view, other, attribute, otherAttribute, constant});
}

// Only forgets the rules; views keep their frames.
void ConstraintLayout::removeAll() {
    chains_.clear();
    equalities_.clear();
}

// What apply learns of each constrained view, axis by axis: where it starts, ends,
// is centred and how long it is, within the container's bounds.
struct ConstraintLayout::Spans {
    struct Span {
        std::optional<double> start, end, size, center;
    };

    View& container;
    // The container's bounds, so positions are in the coordinates its subviews' frames use.
    gfx::Rect box;
    // Looking a view up creates an empty entry for it, even if it is only being read. frames()
    // then gives such a view its current position and length.
    std::unordered_map<View*, Span> axis[2];  // [0] horizontal, [1] vertical

    double edge0(bool v) const { return v ? box.minY() : box.minX(); }
    double length(bool v) const { return v ? box.height() : box.width(); }
    double sizeOf(View& v, bool vertical);
    // Places a chain's views one after the other; false when one of them is gone.
    bool place(const Chain& chain);
    double read(const std::shared_ptr<View>& v, Attribute a);
    void set(const Equality& e);
    // Each constrained view's frame; an axis with no constraint keeps the frame.
    std::unordered_map<View*, gfx::Rect> frames();
};

// Prefers a set size, then the distance between two set edges, then the current frame, all as
// known at this point of the pass.
double ConstraintLayout::Spans::sizeOf(View& v, bool vertical) {
    Span& s = axis[vertical][&v];
    if (s.size) return *s.size;
    if (s.start && s.end) return *s.end - *s.start;
    return extent(v.frame().size, vertical);
}

// Settles the lengths first, then walks from the pinned edge and records positions. Nothing is
// written to the spans until every view has been found alive.
bool ConstraintLayout::Spans::place(const Chain& chain) {
    bool vert = chain.vertical;
    size_t n = chain.items.size();
    std::vector<View*> views(n);
    std::vector<std::optional<double>> sizes(n);
    int flexible = -1;
    // Later views overwrite flexible, so it ends as the last one with no size of its own, or -1. A
    // view with a minimum takes the larger of that and its intrinsic length: a minimum of 50 over
    // an intrinsic 30 gives 50.
    for (size_t i = 0; i < n; ++i) {
        auto v = chain.items[i].view.lock();
        if (!v) return false;
        views[i] = v.get();
        const Item& it = chain.items[i];
        if (it.size)
            sizes[i] = *it.size;
        else if (it.minimum)
            sizes[i] = std::max(*it.minimum, std::max(0.0, extent(v->intrinsicContentSize(), vert)));
        else if (auto same = it.sameSizeAs.lock())
            sizes[i] = same.get() == &container ? length(vert) : sizeOf(*same, vert);
        else
            flexible = int(i);  // the last view without a size
    }
    bool both = chain.leading && chain.trailing;
    for (size_t i = 0; i < n; ++i) {
        if (sizes[i]) continue;
        // Open views other than the chain's flexible one (or, in a chain pinned
        // at one edge, the one farthest from it) take their natural size.
        bool open = both ? int(i) == flexible : (chain.leading ? i == n - 1 : (chain.trailing ? i == 0 : false));
        if (!open) sizes[i] = naturalSize(*views[i], vert);
    }
    double gaps = 0;
    for (double g : chain.gaps) gaps += g;
    if (both && flexible >= 0) {
        // In a box 320 wide, "|-[a(80)]-12-[b]-|" uses 8 + 8 + 12 + 80 = 108, which leaves 212 for
        // b. When the fixed parts exceed the box, the flexible view gets 0.
        double used = *chain.leading + *chain.trailing + gaps;
        for (size_t i = 0; i < n; ++i)
            if (int(i) != flexible) used += *sizes[i];
        sizes[flexible] = std::max(0.0, length(vert) - used);
    }
    if (chain.leading || !chain.trailing) {
        // A chain pinned to neither edge starts where its first view already is.
        double x = chain.leading ? edge0(vert) + *chain.leading : along(views[0]->frame(), vert);
        for (size_t i = 0; i < n; ++i) {
            Span& s = axis[vert][views[i]];
            // In the example above, a starts at 8 and b at 8 + 80 + 12 = 100; b then ends at 312,
            // which is 8 short of the edge.
            s.start = x;
            if (sizes[i]) {
                s.size = *sizes[i];
                x += *sizes[i] + (i + 1 < n ? chain.gaps[i] : 0);
            } else {
                break;  // the open last view: its far edge is left to others
            }
        }
    } else {
        // Pinned only at the far edge, the chain is walked backwards and records ends instead of
        // starts.
        double x = edge0(vert) + length(vert) - *chain.trailing;
        for (size_t k = n; k-- > 0;) {
            Span& s = axis[vert][views[k]];
            s.end = x;
            // Only the first view can be open here, so its near edge is left for an equality to
            // set.
            if (!sizes[k]) break;
            s.size = *sizes[k];
            // The gap before view k is gaps[k - 1]; the first view has none.
            x -= *sizes[k] + (k > 0 ? chain.gaps[k - 1] : 0);
        }
    }
    return true;
}

// Gives an attribute's value from what is known so far. A null view, or the container itself, is
// read from the box.
double ConstraintLayout::Spans::read(const std::shared_ptr<View>& v, Attribute a) {
    bool vert = a == Attribute::Top || a == Attribute::Bottom || a == Attribute::Height || a == Attribute::CenterY;
    if (!v || v.get() == &container) {
        switch (a) {
            case Attribute::Left:
            case Attribute::Top:
                return edge0(vert);
            case Attribute::Right:
            case Attribute::Bottom:
                return edge0(vert) + length(vert);
            case Attribute::Width:
            case Attribute::Height:
                return length(vert);
            case Attribute::CenterX:
            case Attribute::CenterY:
                return edge0(vert) + length(vert) / 2;
        }
    }
    Span& s = axis[vert][v.get()];
    double size = sizeOf(*v, vert);
    // With only the end known, the start is worked back from it: an end of 300 and a size of 80
    // give 220.
    double start = s.start ? *s.start : s.end ? *s.end - size : along(v->frame(), vert);
    switch (a) {
        case Attribute::Left:
        case Attribute::Top:
            return start;
        case Attribute::Right:
        case Attribute::Bottom:
            return start + size;
        case Attribute::Width:
        case Attribute::Height:
            return size;
        case Attribute::CenterX:
        case Attribute::CenterY:
            return start + size / 2;
    }
    return 0;
}

void ConstraintLayout::Spans::set(const Equality& e) {
    auto v = e.view.lock();
    if (!v) return;
    auto other = e.other.lock();
    if (!other && !e.other.expired()) return;
    // Read at once, so an equality sees the chains and the equalities before it. If a starts at 8
    // and is 80 long, the left of b set to the right of a plus 12 becomes 88 + 12 = 100.
    double target = read(other, e.otherAttribute) + e.constant;
    bool vert = e.attribute == Attribute::Top || e.attribute == Attribute::Bottom || e.attribute == Attribute::Height ||
                e.attribute == Attribute::CenterY;
    // Only the named value is stored, replacing one set by a chain or an earlier equality; the
    // span's other values stay, and frames() decides which of them count.
    Span& s = axis[vert][v.get()];
    switch (e.attribute) {
        case Attribute::Left:
        case Attribute::Top:
            s.start = target;
            break;
        case Attribute::Right:
        case Attribute::Bottom:
            s.end = target;
            break;
        case Attribute::Width:
        case Attribute::Height:
            s.size = target;
            break;
        case Attribute::CenterX:
        case Attribute::CenterY:
            s.center = target;
            break;
    }
}

// Reduces each span to a start and a length. Two edges win over a size, one edge with a size wins
// over a centre, and a single known edge or centre is completed with the natural size.
std::unordered_map<View*, gfx::Rect> ConstraintLayout::Spans::frames() {
    std::unordered_map<View*, gfx::Rect> frames;
    for (int a = 0; a < 2; ++a) {
        bool vert = a == 1;
        for (auto& [view, s] : axis[a]) {
            // The vertical pass continues from the rectangle the horizontal pass made, so the new
            // x and width are not lost.
            auto it = frames.find(view);
            gfx::Rect f = it == frames.end() ? view->frame() : it->second;
            double start, size;
            // A start of 8 from a chain and an end of 312 from an equality stretch the view to
            // 304, whatever size is also set.
            if (s.start && s.end) {
                start = *s.start;
                size = *s.end - *s.start;
            } else if (s.start && s.size) {
                start = *s.start;
                size = *s.size;
            } else if (s.end && s.size) {
                size = *s.size;
                start = *s.end - size;
            } else if (s.center) {
                size = s.size ? *s.size : naturalSize(*view, vert);
                start = *s.center - size / 2;
            } else if (s.start) {
                start = *s.start;
                size = naturalSize(*view, vert);
            } else if (s.end) {
                size = naturalSize(*view, vert);
                start = *s.end - size;
            } else {
                start = along(f, vert);
                size = s.size ? *s.size : extent(f.size, vert);
            }
            // Edges that cross give a length of 0, never a negative one.
            size = std::max(0.0, size);
            if (vert) {
                f.origin.y = start;
                f.size.height = size;
            } else {
                f.origin.x = start;
                f.size.width = size;
            }
            frames[view] = f;
        }
    }
    return frames;
}

// Computes all the frames before setting one, so every rule reads the geometry from before the
// call.
void ConstraintLayout::apply(View& container) const {
    Spans spans{container, container.bounds(), {}};
    // If a view in a chain no longer exists, the whole call stops here and no frame changes.
    for (const Chain& chain : chains_)
        if (!spans.place(chain)) return;
    for (const Equality& e : equalities_) spans.set(e);
    // Frames are in the container's coordinates, so a view that is not its direct subview is left
    // alone, even though other rules may have read it.
    for (auto& [view, f] : spans.frames())
        if (view->superview() == &container) view->setFrame(f);
}

}  // namespace ui
