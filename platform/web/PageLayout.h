// PageLayout: a page's body laid out as a reader sees it, in reading order, with a
// plain block layout: headings, paragraphs, list items and other blocks one under
// the other, text wrapped to the width, line breaks, images on lines of their own
// (scaled down to the width), links blue and underlined. It answers which link is
// under a point, so a tap on a link can navigate.
//
// Built from the document after the page loads and again when the document or an
// image changes. Owned by the web view that shows it; main thread only.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/TextLayout.h"
#include "platform/web/HtmlDocument.h"

namespace gfx {
class Image;
}

namespace web {

class PageLayout {
public:
    // The picture for an <img> source as written in the page, or null while there
    // is none (the image then takes the size its attributes give, drawn as a box).
    using ImageLookup = std::function<std::shared_ptr<gfx::Image>(const std::string& src)>;

    static constexpr double kMargin = 8;
    static constexpr double kBodyFontSize = 16;

    PageLayout() = default;
    PageLayout(const HtmlDocument& document, double width, const ImageLookup& images);

    double height() const { return height_; }
    // Draws the blocks that meet `visible` (layout coordinates, origin top-left).
    void draw(cairo_t* cr, const gfx::Rect& visible) const;
    // The href, as written, of the link under `p`.
    std::optional<std::string> linkAt(gfx::Point p) const;
    // The text of every block in order, one block to a line (for tests and logs).
    std::string text() const;

    struct Block {
        gfx::Rect frame;
        std::unique_ptr<gfx::TextLayout> text;  // a text block
        std::shared_ptr<gfx::Image> image;      // an image block (may be unloaded)
        std::optional<std::string> href;        // an image inside a link
    };
    const std::vector<Block>& blocks() const { return blocks_; }

private:
    std::vector<Block> blocks_;
    double height_ = 0;
};

}  // namespace web
