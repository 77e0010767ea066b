/*
 * Turns the element tree into a vertical list of text and image blocks, then draws and hit-tests
 * that list. The constructor walks the body and drives a Builder, which keeps a stack of inherited
 * styles and gathers inline text into one paragraph until a block boundary or an image flushes it
 * into a positioned block. Link targets travel as a custom text attribute, or on the image block
 * itself, and linkAt reads them back. Drawing and look-ups use only the finished blocks, so a
 * later change to the document shows only in a new PageLayout.
 */
#include "platform/web/PageLayout.h"

#include <algorithm>
#include <cstdlib>

#include "platform/graphics/Image.h"
#include "platform/ui/Painter.h"
#include "platform/web/DomWalk.h"

namespace web {
namespace {

const char* const kHrefKey = "href";

// The inline state an element passes to its descendants. Each entered element copies its parent's
// style and changes the copy, so leaving it only needs a pop.
struct Style {
    double size = PageLayout::kBodyFontSize;
    bool bold = false;
    gfx::Color color = gfx::Color::black();
    std::optional<std::string> href;
    bool pre = false;
};

// ASCII blanks only: the bytes of a no-break space do not match, so it is neither collapsed nor
// dropped.
bool isLayoutSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Call only after isHeading, which keeps the index within the table: "h3" gives index 2, size 18.
double headingSize(const std::string& tag) {
    static const double sizes[] = {24, 20, 18, 16, 14, 13};
    return sizes[tag[1] - '1'];
}

bool isHeading(const std::string& tag) { return tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6'; }

// The space a block keeps above and below itself.
double blockGap(const std::string& tag) {
    if (tag == "p" || tag == "ul" || tag == "ol" || tag == "blockquote" || tag == "pre" || tag == "table") return 8;
    if (isHeading(tag)) return 10;
    if (tag == "li") return 2;
    return 0;
}

// Reads a positive length from the start of the text, ignoring what follows: "120px" gives 120.
// Missing, zero, negative and above 10000 all give nothing, and the negated comparison also
// rejects NaN.
std::optional<double> number(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(text->c_str(), &end);
    if (end == text->c_str() || !(v > 0) || v > 10000) return std::nullopt;
    return v;
}

// Holds references to the look-up and the block list, so it must not outlive either; the
// PageLayout constructor uses it as a local. Calls to enter and leave must pair up, and finish
// comes last.
class Builder {
public:
    Builder(double width, const PageLayout::ImageLookup& images, std::vector<PageLayout::Block>& blocks)
        : width_(width), images_(images), blocks_(blocks) {
        // The base style stays at the bottom of the stack, so styles_.back() is valid at all
        // times.
        styles_.emplace_back();
    }

    void enter(Node* n) {
        Style s = styles_.back();
        std::string tag = HtmlDocument::tagName(n);
        if (isBlockTag(tag)) block(blockGap(tag));
        if (isHeading(tag)) {
            s.size = headingSize(tag);
            s.bold = true;
        } else if (tag == "b" || tag == "strong" || tag == "th") {
            s.bold = true;
        } else if (tag == "small") {
            s.size *= 0.85;
        } else if (tag == "pre") {
            s.pre = true;
        } else if (tag == "a") {
            if (auto href = HtmlDocument::attribute(n, "href")) {
                s.href = href;
                s.color = gfx::Color(0, 0.33, 0.8, 1);
            }
        }
        // Pushed before the bullet, break or image below is added, so these take the element's own
        // style and an image sees the link around it.
        styles_.push_back(s);
        if (tag == "li") appendRaw("• ");
        if (tag == "br") {
            appendRaw("\n");
            atLineStart_ = true;
        }
        // Only asks for a space, so cells read "1 2" while the first cell of an empty paragraph
        // gets none in front.
        if (tag == "td" || tag == "th") space_ = true;
        if (tag == "img") image(n);
    }

    void leave(Node* n) {
        if (styles_.size() > 1) styles_.pop_back();
        std::string tag = HtmlDocument::tagName(n);
        if (isBlockTag(tag)) block(blockGap(tag));
    }

    // Collapses white space across text nodes, because a pending space is kept in space_ and
    // written only before the next visible character. "a " followed by " b" in another element
    // first adds "a", then " b", giving "a b". Blanks at the start of a line or the end of a
    // paragraph are therefore never written.
    void text(std::string_view s) {
        const Style& st = styles_.back();
        std::string chunk;
        for (char c : s) {
            if (!st.pre && isLayoutSpace(c)) {
                space_ = true;
                continue;
            }
            if (space_ && !atLineStart_ && !(chunk.empty() && paragraph_.empty())) chunk += ' ';
            space_ = false;
            chunk += c;
            atLineStart_ = st.pre && c == '\n';
        }
        if (!chunk.empty()) appendRaw(chunk);
    }

    // Ends the paragraph and asks for `gap` points before what follows.
    void block(double gap) {
        flush();
        // Adjoining gaps merge into the larger one: a paragraph's 8 followed by a heading's 10
        // leaves 10, not 18.
        gap_ = std::max(gap_, gap);
    }

    double finish() {
        flush();
        return y_ + PageLayout::kMargin;
    }

private:
    gfx::TextAttributes attributes() const {
        const Style& st = styles_.back();
        gfx::TextAttributes a;
        a.font = st.bold ? gfx::Font::boldSystemFont(st.size) : gfx::Font::systemFont(st.size);
        a.color = st.color;
        if (st.href) {
            a.underline = true;
            // Carried with the characters so that linkAt can find the target from a character
            // index.
            a.custom[kHrefKey] = *st.href;
        }
        return a;
    }

    void appendRaw(std::string_view s) {
        paragraph_.append(s, attributes());
        atLineStart_ = !s.empty() && s.back() == '\n';
    }

    // Stacks the block under the previous one. The caller sets the frame's size; this sets its
    // origin and uses up the gap, which is ignored for the first block so that it starts at the
    // margin.
    void place(PageLayout::Block b, double height) {
        y_ += blocks_.empty() ? 0 : gap_;
        b.frame.origin = {PageLayout::kMargin, y_};
        y_ += height;
        gap_ = 0;
        blocks_.push_back(std::move(b));
    }

    void flush() {
        // Reset even when there is no text, so a space pending from before the boundary cannot
        // leak into the next paragraph.
        space_ = false;
        atLineStart_ = true;
        if (paragraph_.empty()) return;
        // A paragraph of nothing but breaks and blanks shows nothing.
        bool blank = true;
        for (char16_t c : paragraph_.utf16())
            if (c != u' ' && c != u'\n') blank = false;
        // Dropped without touching gap_, so the spacing already asked for still applies to the
        // next block.
        if (blank) {
            paragraph_ = gfx::AttributedString();
            return;
        }
        PageLayout::Block b;
        b.text = std::make_unique<gfx::TextLayout>(std::move(paragraph_), contentWidth(), 0, 0,
                                                   gfx::Font::systemFont(PageLayout::kBodyFontSize));
        // The paragraph was moved from above, so it is given a fresh value before more text is
        // added.
        paragraph_ = gfx::AttributedString();
        gfx::Size size = b.text->size();
        b.frame.size = {contentWidth(), size.height};
        place(std::move(b), size.height);
    }

    void image(Node* n) {
        // Ends the running text first, which puts the image on its own line even in mid-sentence.
        flush();
        auto src = HtmlDocument::attribute(n, "src");
        if (!src) return;
        PageLayout::Block b;
        b.image = images_ ? images_(*src) : nullptr;
        b.href = styles_.back().href;
        auto w = number(HtmlDocument::attribute(n, "width"));
        auto h = number(HtmlDocument::attribute(n, "height"));
        // Zero stands for a missing attribute. Without a picture nothing fills it in, so an image
        // lacking either attribute is dropped by the size check below.
        gfx::Size size{w.value_or(0), h.value_or(0)};
        if (b.image) {
            gfx::Size natural = b.image->size();
            if (natural.width <= 0 || natural.height <= 0) return;
            // One given side sets the other by the picture's proportions: width 100 for a 400 by
            // 200 picture gives height 50. Two given sides are taken as they are, even if that
            // distorts it.
            if (w && !h)
                size.height = natural.height * *w / natural.width;
            else if (h && !w)
                size.width = natural.width * *h / natural.height;
            else if (!w && !h)
                size = natural;
        }
        if (size.width <= 0 || size.height <= 0) return;
        // Shrinks in proportion: at a content width of 304, a 608 by 400 image becomes 304 by 200.
        if (size.width > contentWidth()) {
            size.height = size.height * contentWidth() / size.width;
            size.width = contentWidth();
        }
        b.frame.size = size;
        gap_ = std::max(gap_, 4.0);
        place(std::move(b), size.height);
        gap_ = 4;
    }

    double contentWidth() const { return std::max(1.0, width_ - 2 * PageLayout::kMargin); }

    double width_;
    const PageLayout::ImageLookup& images_;
    std::vector<PageLayout::Block>& blocks_;
    std::vector<Style> styles_;
    gfx::AttributedString paragraph_;
    bool space_ = false;
    bool atLineStart_ = true;
    double y_ = PageLayout::kMargin;
    double gap_ = 0;
};

}  // namespace

PageLayout::PageLayout(const HtmlDocument& document, double width, const ImageLookup& images) {
    Builder builder(width, images, blocks_);
    Node* body = document.body();
    walkTree(
        body,
        [&](Node* n) {
            if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
                if (n->content) builder.text(reinterpret_cast<const char*>(n->content));
                return false;
            }
            if (!HtmlDocument::isElement(n)) return false;
            std::string tag = HtmlDocument::tagName(n);
            // The body is exempt, so the root is entered even if it is itself marked hidden.
            if (n != body && (isUnrenderedTag(tag) || isHiddenElement(n))) return false;
            builder.enter(n);
            return true;
        },
        [&](Node* n) {
            if (!HtmlDocument::isElement(n)) return;
            std::string tag = HtmlDocument::tagName(n);
            // Must match the test made on entry: a leave without its enter would pop the style of
            // an enclosing element.
            if (n != body && (isUnrenderedTag(tag) || isHiddenElement(n))) return;
            builder.leave(n);
        });
    height_ = builder.finish();
}

void PageLayout::draw(cairo_t* cr, const gfx::Rect& visible) const {
    for (const Block& b : blocks_) {
        if (b.frame.maxY() < visible.minY() || b.frame.minY() > visible.maxY()) continue;
        if (b.text) {
            b.text->draw(cr, b.frame.origin);
        } else if (b.image) {
            ui::Painter::drawImage(cr, *b.image, b.frame, ui::ContentMode::ScaleToFill);
        } else {
            // An image block without its picture yet; save and restore keep the grey from reaching
            // later drawing.
            cairo_save(cr);
            cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
            cairo_rectangle(cr, b.frame.origin.x, b.frame.origin.y, b.frame.size.width, b.frame.size.height);
            cairo_fill(cr);
            cairo_restore(cr);
        }
    }
}

// The first block containing the point decides. A text frame spans the whole content width, so
// being inside it is not enough: the character found there must carry a link.
std::optional<std::string> PageLayout::linkAt(gfx::Point p) const {
    for (const Block& b : blocks_) {
        if (!b.frame.contains(p)) continue;
        if (!b.text) return b.href;
        gfx::Point local{p.x - b.frame.origin.x, p.y - b.frame.origin.y};
        auto index = b.text->characterIndexAt(local);
        if (!index || *index >= b.text->text().length()) return std::nullopt;
        const auto& custom = b.text->text().attributesAt(*index).custom;
        auto it = custom.find(kHrefKey);
        if (it == custom.end()) return std::nullopt;
        return it->second;
    }
    return std::nullopt;
}

std::string PageLayout::text() const {
    std::string out;
    for (const Block& b : blocks_) {
        // Image blocks add neither text nor an empty line.
        if (!b.text) continue;
        if (!out.empty()) out += '\n';
        out += b.text->text().string();
    }
    return out;
}

}  // namespace web
