/*
 * Builds rounded-rect paths, places images in boxes by content mode, cuts images to rounded
 * corners and paints composing text, on the caller's cairo context. drawImage() and the corner
 * mask both take the picture's place from fit(), so they agree on geometry.
 * drawImageCutToCorners() turns down what it cannot handle, then paints a cached copy when the box
 * sits on whole pixels, and otherwise goes through a mask made for that one call. The cache is the
 * state shared between calls: a mutex guards it, it owns its surfaces and it holds the images
 * weakly.
 */
#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/graphics/DevicePixels.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"

namespace ui {

void Painter::roundedRect(cairo_t* cr, const gfx::Rect& rect, double radius) {
    gfx::Rect r = rect.standardized();
    // A 100 x 40 rect asked for radius 30 gets min(30, 50, 20) = 20, so opposite arcs meet but
    // never cross.
    double rad = std::min({radius, r.width() / 2, r.height() / 2});
    if (rad <= 0) {
        cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
        return;
    }
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    // Without a new sub-path, cairo would join the first arc to whatever point the context was
    // left at. The arcs run clockwise from the top right, and cairo_arc() itself adds the straight
    // edge from the end of one to the start of the next.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - rad, y0 + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, x1 - rad, y1 - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, x0 + rad, y1 - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + rad, y0 + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Scaling modes change the size, while the others keep `c` and only move it, so the result may
// stick out of `box`; clipping is left to the caller.
gfx::Rect Painter::fit(gfx::Size c, const gfx::Rect& box, ContentMode mode) {
    double bw = box.width(), bh = box.height();
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw:
            return box;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            // An image without area would divide by zero below.
            if (c.width <= 0 || c.height <= 0) return box;
            double sx = bw / c.width, sy = bh / c.height;
            // For a 200 x 100 image in a 50 x 50 box the ratios are 0.25 and 0.5. Fit takes 0.25
            // and gives 50 x 25, centred with 12.5 above and below; fill takes 0.5 and gives 100 x
            // 50, 25 over on each side.
            double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            double w = c.width * s, h = c.height * s;
            return {box.midX() - w / 2, box.midY() - h / 2, w, h};
        }
        default:
            break;
    }
    // Starts centred on both axes; the modes below override just the axis they pin, so Top stays
    // centred across and a mode not listed stays centred both ways.
    double x = box.midX() - c.width / 2, y = box.midY() - c.height / 2;
    switch (mode) {
        case ContentMode::Top:
            y = box.minY();
            break;
        case ContentMode::Bottom:
            y = box.maxY() - c.height;
            break;
        case ContentMode::Left:
            x = box.minX();
            break;
        case ContentMode::Right:
            x = box.maxX() - c.width;
            break;
        case ContentMode::TopLeft:
            x = box.minX();
            y = box.minY();
            break;
        case ContentMode::TopRight:
            x = box.maxX() - c.width;
            y = box.minY();
            break;
        case ContentMode::BottomLeft:
            x = box.minX();
            y = box.maxY() - c.height;
            break;
        case ContentMode::BottomRight:
            x = box.maxX() - c.width;
            y = box.maxY() - c.height;
            break;
        default:
            break;
    }
    return {x, y, c.width, c.height};
}

void Painter::drawImage(cairo_t* cr, const gfx::Image& image, const gfx::Rect& box, ContentMode mode, double alpha) {
    gfx::Rect target = image.isStretchable() && mode == ContentMode::ScaleToFill ? box : fit(image.size(), box, mode);
    // The clip is set only when the picture leaves the box, and the restore below takes it off the
    // caller's context again.
    bool overflow = !box.contains(target);
    if (overflow) {
        cairo_save(cr);
        cairo_rectangle(cr, box.minX(), box.minY(), box.width(), box.height());
        cairo_clip(cr);
    }
    image.draw(cr, target, alpha);
    if (overflow) cairo_restore(cr);
}

namespace {

// Copies of images scaled and cut to rounded boxes, in device pixels, for
// Painter::drawImageCutToCorners. Keyed by the image's address; an entry holds the
// image weakly and counts only while that same image lives.
class CutImageCache {
public:
    using Key = std::tuple<const gfx::Image*, int, double, double, double, double, double>;

    // A reference to the copy of `image` for `key`, `w` x `h` device pixels, made by
    // `make` when missing (or when its image died and the address came back); nullptr
    // when `make` refused the image.
    template <typename Make>
    cairo_surface_t* get(const Key& key, const gfx::Image& image, int w, int h, Make&& make) {
        // Held while `make` runs too, so one copy is made per key even with several threads. The
        // mutex is not recursive: `make` must not come back to this cache.
        std::lock_guard lock(mutex_);
        ++clock_;
        auto it = entries_.find(key);
        // A new image can be allocated at a dead one's address and so match its key. Only a live
        // weak pointer to this very image proves the entry is its own.
        if (it != entries_.end() && it->second.image.lock().get() == &image) {
            it->second.used = clock_;
            return it->second.surface ? cairo_surface_reference(it->second.surface) : nullptr;
        }
        // The stale entry has to go before the emplace below, which would leave an existing key
        // untouched and so lose the new surface while still counting its bytes.
        if (it != entries_.end()) drop(it);
        // An image it refuses keeps an entry without a copy, so it is not looked at again.
        cairo_surface_t* surface = make();
        // Cairo reports a failed creation through an error surface, not null. Nothing is recorded
        // for it, so the next paint tries again, unlike a refusal.
        if (surface && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        const size_t bytes = surface ? size_t(w) * size_t(h) * 4 : 0;
        // Entries of images gone first, then the least recently painted.
        for (auto e = entries_.begin(); e != entries_.end();) e = e->second.image.expired() ? drop(e) : std::next(e);
        // A 512 x 512 copy takes 1 MiB, so four of them fill the byte budget. Refused images take
        // no bytes but still count towards the entry limit. The scan for the oldest is linear,
        // over at most 64 entries.
        while (!entries_.empty() && (entries_.size() >= kMaxEntries || bytes_ + bytes > kMaxBytes)) {
            auto oldest = entries_.begin();
            for (auto e = entries_.begin(); e != entries_.end(); ++e)
                if (e->second.used < oldest->second.used) oldest = e;
            drop(oldest);
        }
        entries_.emplace(key, Entry{image.weak_from_this(), surface, bytes, clock_});
        bytes_ += bytes;
        // The extra reference belongs to the caller, who must destroy it; the copy then outlives
        // an eviction by another thread in the middle of a paint.
        return surface ? cairo_surface_reference(surface) : nullptr;
    }

private:
    static constexpr size_t kMaxEntries = 64;
    static constexpr size_t kMaxBytes = size_t{4} << 20;
    // Owns one reference to `surface`, released in drop(); null marks a refused image. `used` is
    // the clock value of the last get() that hit or made the entry.
    struct Entry {
        std::weak_ptr<const gfx::Image> image;
        cairo_surface_t* surface;
        size_t bytes;
        uint64_t used;
    };
    // Returns the entry after the erased one, so the sweep in get() can go on while erasing.
    std::map<Key, Entry>::iterator drop(std::map<Key, Entry>::iterator it) {
        bytes_ -= it->second.bytes;
        if (it->second.surface) cairo_surface_destroy(it->second.surface);
        return entries_.erase(it);
    }
    std::mutex mutex_;
    std::map<Key, Entry> entries_;
    size_t bytes_ = 0;
    uint64_t clock_ = 0;
};

// Whether every pixel of `image` is opaque. Scaling a translucent image rounds its
// colour and its alpha apart, and the two roundings together may move a pixel over a
// background by two levels.
bool opaque(const gfx::Image& image) {
    cairo_surface_t* s = image.surface();
    // Pixels can be read directly only from an image surface; other types and formats count as not
    // opaque, which merely sends the image through the mask.
    if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    const cairo_format_t format = cairo_image_surface_get_format(s);
    if (format == CAIRO_FORMAT_RGB24) return true;
    if (format != CAIRO_FORMAT_ARGB32) return false;
    // Cairo wants pending drawing flushed before the pixels are read from outside.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        // Rows are `stride` bytes apart, which may exceed w * 4. ARGB32 keeps alpha in the top
        // byte of a native-endian word, so the shift below works on either byte order.
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x)
            if ((row[x] >> 24) != 0xff) return false;
    }
    return true;
}

CutImageCache& cutImages() {
    // Allocated once and never deleted, so painting during program exit does not meet a destroyed
    // cache.
    static auto* cache = new CutImageCache();
    return *cache;
}

// Paints `image` into `box` by `mode` through a mask of the clips that drawing it in
// place under the rounded rect sets (the corners, the box where the picture overflows
// it, the picture's own rect): the same coverage and the same scaled pixels, in one
// composite, where the clip has cairo composite the scaled picture once per span of
// the corners' edges.
bool drawThroughCornerMask(cairo_t* cr, const gfx::Image& image, const gfx::Rect& box, ContentMode mode,
                           double radius) {
    const gfx::Rect target = Painter::fit(image.size(), box, mode);
    if (target.isEmpty()) return false;
    double x0 = box.minX(), y0 = box.minY(), x1 = box.maxX(), y1 = box.maxY();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    // Rounds outwards so partly covered edge pixels get a place in the mask: a box from 10.4 to
    // 50.2 starts at 10 and is 51 - 10 = 41 wide.
    const int x = int(std::floor(x0)), y = int(std::floor(y0));
    const int w = int(std::ceil(x1)) - x, h = int(std::ceil(y1)) - y;
    if (w <= 0 || h <= 0 || w > 2048 || h > 2048) return false;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return false;
    }
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // With this offset the mask can use the same user matrix as `cr`, while device pixel (x, y)
    // lands on its pixel (0, 0).
    cairo_surface_set_device_offset(mask, -x, -y);
    cairo_t* c = cairo_create(mask);
    cairo_set_matrix(c, &m);
    Painter::roundedRect(c, box, radius);
    // Successive clips intersect, so the final paint leaves in each mask pixel the coverage common
    // to the corners, the box and the picture.
    cairo_clip(c);
    if (!box.contains(target)) {
        cairo_rectangle(c, box.minX(), box.minY(), box.width(), box.height());
        cairo_clip(c);
    }
    cairo_rectangle(c, target.minX(), target.minY(), target.width(), target.height());
    cairo_clip(c);
    cairo_paint(c);
    cairo_destroy(c);
    cairo_surface_flush(mask);
    // The offset must be cleared, as cairo_mask_surface() below places the mask at (x, y) itself
    // and would otherwise shift it twice.
    cairo_surface_set_device_offset(mask, 0, 0);
    cairo_save(cr);
    // Cairo fixes a source to the matrix in force when it is set. The picture therefore goes in
    // under the user matrix, and only then does the identity matrix let the mask lie on device
    // pixels.
    image.setSource(cr, target);
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, mask, x, y);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
    return true;
}

}  // namespace

bool Painter::drawImageCutToCorners(cairo_t* cr, const gfx::Image& image, const gfx::Rect& rect, ContentMode mode,
                                    double radius) {
    const gfx::Rect box = rect.standardized();
    if (box.isEmpty() || image.isStretchable() || !gfx::scalesAndMoves(cr)) return false;
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    // An image no shared_ptr owns gives no weak pointer, so the cache could not tell when it dies.
    if (!gfx::onWholePixels(cr, box) || image.weak_from_this().expired())
        return drawThroughCornerMask(cr, image, box, mode, radius);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double x = box.minX(), y = box.minY();
    cairo_user_to_device(cr, &x, &y);
    // Removes floating-point residue from the transform, so the copy lands exactly on the pixel
    // grid.
    x = std::round(x);
    y = std::round(y);
    const int w = int(std::lround(box.width() * m.xx)), h = int(std::lround(box.height() * m.yy));
    // Larger pictures than avatars and thumbnails are not kept.
    if (w > 512 || h > 512) return drawThroughCornerMask(cr, image, box, mode, radius);
    // The box's position is left out: the same avatar in many rows shares one copy. The scale is
    // in, so a 40-point box makes separate copies at 1x (40 pixels) and 2x (80).
    const CutImageCache::Key key{&image, int(mode), box.width(), box.height(), radius, m.xx, m.yy};
    cairo_surface_t* cut = cutImages().get(key, image, w, h, [&]() -> cairo_surface_t* {
        if (!opaque(image)) return nullptr;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* c = cairo_create(s);
        // Scale first, then move: the box's top left corner maps to pixel (0, 0) of the copy. The
        // new surface starts transparent, and what the corners cut off stays so.
        cairo_scale(c, m.xx, m.yy);
        cairo_translate(c, -box.minX(), -box.minY());
        roundedRect(c, box, radius);
        cairo_clip(c);
        drawImage(c, image, box, mode);
        cairo_destroy(c);
        cairo_surface_flush(s);
        return s;
    });
    if (!cut) return drawThroughCornerMask(cr, image, box, mode, radius);
    cairo_save(cr);
    // One pixel of the copy must cover one device pixel; under the user matrix it would be scaled
    // a second time.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, cut, x, y);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
    // Gives back the reference from get(); the cache keeps its own.
    cairo_surface_destroy(cut);
    return true;
}

// Fills the background first, then draws the text and its underline over it. Empty text draws
// nothing and returns 0, so the caret stays where it was.
double Painter::drawMarkedText(cairo_t* cr, gfx::Point at, double lineHeight, const std::string& text,
                               const gfx::Font& font, const gfx::Color& color) {
    if (text.empty()) return 0;
    double width = gfx::TextLayout::lineSize(text, font).width;
    cairo_save(cr);
    cairo_rectangle(cr, at.x, at.y, width, lineHeight);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    // One unit wider than measured, as slack for the last glyph under Clip.
    gfx::TextLayout::drawText(cr, text, {at.x, at.y, width + 1, lineHeight}, font, color, gfx::TextAlignment::Left,
                              gfx::LineBreakMode::Clip, 1);
    color.setSource(cr);
    // For a line height of 20 the underline runs from 18.5 to 19.5, inside the background.
    cairo_rectangle(cr, at.x, at.y + lineHeight - 1.5, width, 1);
    cairo_fill(cr);
    cairo_restore(cr);
    return width;
}

}  // namespace ui
