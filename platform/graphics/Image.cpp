/*
 * Loads, draws, encodes and paints bitmaps held in cairo surfaces, each with a scale that relates
 * pixels to points. Encoded bytes are recognised by their signature, checked for size and decoded;
 * named resources take the same path behind a locked cache. An Image owns one reference to its
 * surface, so stretchable and recoloured variants share pixels instead of copying them. Painting
 * goes through paintPart, once for a plain image and slice by slice for a stretchable one, and
 * setScaledSource maps source pixels onto the target rectangle.
 */
#include "platform/graphics/Image.h"

#include "platform/base/Files.h"
#include "platform/graphics/Resources.h"

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace gfx {

namespace {

// Images arrive from the network: their stated size is bounded before any pixel
// memory is allocated (40 megapixels, 160 MB as ARGB32).
constexpr long long kMaxPixels = 40'000'000;

// The side limits are tested before the product, so huge stated sizes are refused without an
// overflowing multiplication. 8000 by 5000 is exactly 40,000,000 and still passes.
bool acceptableSize(long long w, long long h) {
    return w > 0 && h > 0 && w <= 32767 && h <= 32767 && w * h <= kMaxPixels;
}

// Every image keeps ARGB32 so codecs and pixel reads have one layout to handle.
cairo_surface_t* toArgb32(cairo_surface_t* s) {
    // Takes over the caller's reference: the surface is either handed back or destroyed here, so
    // callers must not use or free the one they passed in.
    if (!s || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        if (s) cairo_surface_destroy(s);
        return nullptr;
    }
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) return s;
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

// Read position within the encoded bytes, kept between cairo's successive calls to readPng. It
// only views the bytes, which must outlive the decoding.
struct ReadCursor {
    std::string_view bytes;
    size_t pos = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* c = static_cast<ReadCursor*>(closure);
    // pos never passes the end, so the subtraction cannot wrap. A truncated file ends in a read
    // error, which leaves cairo's surface in an error state that toArgb32 turns into nullptr.
    if (c->bytes.size() - c->pos < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, c->bytes.data() + c->pos, length);
    c->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writePngChunk(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* decodePng(std::string_view bytes) {
    // The IHDR chunk follows the signature: length, "IHDR", width, height (big-endian).
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return nullptr;
    // The first byte is widened before the shift, so a value with its top bit set stays positive
    // instead of becoming a negative int.
    auto be32 = [&](size_t at) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        return (static_cast<long long>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    };
    // Eight signature bytes, four of length and four of type put the width at offset 16 and the
    // height at 20. Testing them here comes before cairo allocates anything.
    if (!acceptableSize(be32(16), be32(20))) return nullptr;
    ReadCursor cursor{bytes};
    return toArgb32(cairo_image_surface_create_from_png_stream(readPng, &cursor));
}

// `box` (pixels) asks for the smallest of the decoder's own reductions that still has
// the picture fitted within the box (or, `covering`, covering it); empty: full size.
cairo_surface_t* decodeJpeg(std::string_view bytes, Size box = {}, bool covering = false) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return nullptr;
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    cairo_surface_t* out = nullptr;
    if (tjDecompressHeader3(tj, src, static_cast<unsigned long>(bytes.size()), &w, &h, &subsamp, &colorspace) == 0 &&
        acceptableSize(w, h)) {
        if (box.width > 0 && box.height > 0) {
            const double fx = box.width / w, fy = box.height / h;
            // Capping at 1.0 means the picture is never enlarged. For 4000 by 3000 in a 1000 by
            // 1000 box, fitting takes min(0.25, 0.333) and needs 1000 by 750; covering takes the
            // larger factor instead.
            const double f = std::min(1.0, covering ? std::max(fx, fy) : std::min(fx, fy));
            const int needW = static_cast<int>(std::floor(w * f)), needH = static_cast<int>(std::floor(h * f));
            int count = 0;
            tjscalingfactor* factors = tjGetScalingFactors(&count);
            // Starting from full size gives a fallback when no factor qualifies, and since only
            // smaller widths replace it, the result stays within the size already accepted.
            int bestW = w, bestH = h;
            for (int i = 0; factors && i < count; ++i) {
                const int sw = TJSCALED(w, factors[i]), sh = TJSCALED(h, factors[i]);
                // Both sides must reach the needed size, so any later scaling to the box only
                // shrinks. In the example above, a 1/4 reduction gives exactly 1000 by 750 and is
                // accepted, while 1/8 is too small.
                if (sw >= needW && sh >= needH && sw < bestW) bestW = sw, bestH = sh;
            }
            w = bestW;
            h = bestH;
        }
        out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(out) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(out);
            unsigned char* dst = cairo_image_surface_get_data(out);
            int stride = cairo_image_surface_get_stride(out);
            // Cairo's ARGB32 is native-endian: B, G, R, A in memory on little-endian.
            int pf = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? TJPF_BGRA : TJPF_ARGB;
            // A warning, such as one for damaged data, keeps whatever was decoded; only a fatal
            // error discards the surface.
            if (tjDecompress2(tj, src, static_cast<unsigned long>(bytes.size()), dst, w, stride, h, pf, 0) != 0 &&
                tjGetErrorCode(tj) == TJERR_FATAL) {
                cairo_surface_destroy(out);
                out = nullptr;
            } else {
                // The pixels were written behind cairo's back, so it has to be told before the
                // surface is used for drawing.
                cairo_surface_mark_dirty(out);
            }
        } else {
            cairo_surface_destroy(out);
            out = nullptr;
        }
    }
    tjDestroy(tj);
    return out;
}

bool isPng(std::string_view b) { return b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8); }
bool isJpeg(std::string_view b) { return b.size() >= 3 && b[0] == '\xff' && b[1] == '\xd8' && b[2] == '\xff'; }

// A resource name is one or more plain path components: no "..", no absolute path, no
// backslash or NUL, so a name can never reach outside the images folder.
bool safeResourceName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    // The bound includes name.size() so that a trailing slash yields one last empty part: "icons/"
    // is refused, as is "a//b".
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        std::string_view part =
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (part.find('\\') != std::string_view::npos || part.find('\0') != std::string_view::npos) return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

struct NamedCache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Image>, std::less<>> images;
};

// Allocated once and not destroyed, so the cache stays usable while other static objects are being
// torn down.
NamedCache& namedCache() {
    static NamedCache* cache = new NamedCache();
    return *cache;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// Takes over the caller's reference without adding one; the destructor releases it. A scale that
// is not positive becomes 1.0, which keeps the division in size() valid.
Image::Image(cairo_surface_t* surface, double scale) : surface_(surface), scale_(scale > 0 ? scale : 1.0) {}

Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

std::shared_ptr<Image> Image::named(std::string_view name) {
    if (!safeResourceName(name)) return nullptr;
    std::string base(name);
    std::string ext = ".png";
    if (endsWith(base, ".png")) {
        base.resize(base.size() - 4);
    } else if (endsWith(base, ".jpg") || endsWith(base, ".jpeg")) {
        size_t dot = base.rfind('.');
        ext = base.substr(dot);
        base.resize(dot);
    }
    if (endsWith(base, "@2x")) base.resize(base.size() - 3);
    // "x" and "x.png" are one image.
    std::string key = base + ext;
    NamedCache& cache = namedCache();
    // Held through the load as well, so two threads asking for the same name decode it once and
    // receive the same Image.
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.images.find(key); it != cache.images.end()) return it->second;
    std::shared_ptr<Image> image = loadResource(base, ext);
    // Failures are not remembered, so a name that could not be loaded is looked up on disk again
    // at the next call.
    if (image) cache.images.emplace(std::move(key), image);
    return image;
}

std::shared_ptr<Image> Image::loadResource(std::string_view base, std::string_view ext) {
    // The base is checked again because stripping can empty it: "@2x.png" passes as a full name
    // but leaves nothing here.
    if (!safeResourceName(base)) return nullptr;
    const std::filesystem::path folder = Resources::imagesFolder();
    // The order sets the preference: double density, then plain, then triple. A file that exists
    // but does not decode falls through to the next candidate.
    for (auto [suffix, scale] : {std::pair{"@2x", 2.0}, std::pair{"", 1.0}, std::pair{"@3x", 3.0}}) {
        std::filesystem::path candidate = folder / (std::string(base) + suffix + std::string(ext));
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        if (auto image = fromFile(candidate, scale)) return image;
    }
    return nullptr;
}

// Releases only the cache's own references. Images still held elsewhere live on, and the next
// named() call loads a separate Image.
void Image::clearNamedCache() {
    NamedCache& cache = namedCache();
    std::lock_guard lock(cache.mutex);
    cache.images.clear();
}

std::shared_ptr<Image> Image::fromData(std::string_view bytes, double scale) {
    cairo_surface_t* s = nullptr;
    // The leading bytes decide the format, so a file's extension has no influence; anything other
    // than PNG or JPEG gives nullptr.
    if (isPng(bytes))
        s = decodePng(bytes);
    else if (isJpeg(bytes))
        s = decodeJpeg(bytes);
    if (!s) return nullptr;
    return std::make_shared<Image>(s, scale);
}

std::shared_ptr<Image> Image::fromFile(const std::filesystem::path& path, double scale) {
    auto bytes = base::readFile(path);
    if (!bytes) return nullptr;
    return fromData(*bytes, scale);
}

std::shared_ptr<Image> Image::fromFileForBox(const std::filesystem::path& path, Size box, bool covering) {
    auto bytes = base::readFile(path);
    if (!bytes) return nullptr;
    // Only JPEG can be reduced while decoding, so other formats come back at full size and callers
    // cannot count on a result near the box size.
    if (!isJpeg(*bytes)) return fromData(*bytes, 1.0);
    cairo_surface_t* s = decodeJpeg(*bytes, box, covering);
    return s ? std::make_shared<Image>(s, 1.0) : nullptr;
}

std::shared_ptr<Image> Image::drawn(Size size, const std::function<void(cairo_t*)>& draw, double scale) {
    if (scale <= 0) scale = 1;
    // Partial pixels round up: 10.2 points at scale 2 is 20.4 and gives 21 pixels. The small
    // subtraction keeps floating-point noise just above 20 from adding a pixel, and an empty size
    // still gets one.
    int w = std::max(1, static_cast<int>(std::ceil(size.width * scale - 1e-9)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * scale - 1e-9)));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_t* cr = cairo_create(s);
    // With this scale in place the callback draws in points, whatever the pixel density.
    cairo_scale(cr, scale, scale);
    if (draw) draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return std::make_shared<Image>(s, scale);
}

std::shared_ptr<Image> Image::colorImage(const Color& color, Size size, double scale) {
    return drawn(
        size,
        [&](cairo_t* cr) {
            color.setSource(cr);
            // SOURCE stores the colour with its own alpha in place of what is there, with no
            // blending.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
        },
        scale);
}

int Image::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int Image::pixelHeight() const { return cairo_image_surface_get_height(surface_); }
// Derived from whole pixels, so it can exceed the size asked of drawn(): 10.2 points at scale 2
// became 21 pixels and reads back as 10.5.
Size Image::size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }

std::optional<std::string> Image::pngData() const {
    std::string out;
    if (cairo_surface_write_to_png_stream(surface_, writePngChunk, &out) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    return out;
}

std::optional<std::string> Image::jpegData(double quality) const {
    tjhandle tj = tjInitCompress();
    if (!tj) return std::nullopt;
    // Pending drawing must reach memory before the pixels are read directly.
    cairo_surface_flush(surface_);
    const unsigned char* src = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    // Quality runs from 0 to 1: 0.85 becomes 85, while 0 becomes 1, the lowest value passed on.
    int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    int pf = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? TJPF_BGRX : TJPF_XRGB;
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    std::optional<std::string> out;
    // Transparent pixels end up black: JPEG has no alpha and the pixels are premultiplied.
    if (tjCompress2(tj, src, pixelWidth(), stride, pixelHeight(), pf, &jpeg, &size, TJSAMP_420, q, 0) == 0)
        out = std::string(reinterpret_cast<const char*>(jpeg), size);
    // The compressor allocates this buffer itself, so it is released with the library's own
    // function after the copy, also when compression failed.
    if (jpeg) tjFree(jpeg);
    tjDestroy(tj);
    return out;
}

bool Image::writePng(const std::filesystem::path& path) const {
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<Image> Image::stretchable(EdgeInsets capInsets) const {
    // The extra reference is the one the new Image will release. Both images then show the same
    // pixels, so changing the surface through one would change the other.
    auto copy = std::make_shared<Image>(cairo_surface_reference(surface_), scale_);
    copy->stretchable_ = true;
    copy->capInsets_ = capInsets;
    copy->renderingMode_ = renderingMode_;
    return copy;
}

std::shared_ptr<Image> Image::withRenderingMode(RenderingMode mode) const {
    auto copy = std::make_shared<Image>(cairo_surface_reference(surface_), scale_);
    copy->stretchable_ = stretchable_;
    copy->capInsets_ = capInsets_;
    copy->renderingMode_ = mode;
    return copy;
}

std::shared_ptr<Image> Image::resized(Size size) const {
    auto out = drawn(
        size,
        [&](cairo_t* cr) {
            // Going through draw() means a stretchable image is resized by its nine slices,
            // keeping its corners where there is room, rather than scaled as a whole.
            draw(cr, Rect({0, 0}, size));
        },
        scale_);
    if (!out) return out;
    // Set before the call to stretchable(), which copies the mode from the image it is called on.
    out->renderingMode_ = renderingMode_;
    if (stretchable_) return out->stretchable(capInsets_);
    return out;
}

namespace {

// The colour of pixel (x, y) of `s` when it is opaque.
std::optional<std::array<unsigned char, 3>> opaquePixel(cairo_surface_t* s, int x, int y) {
    if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
    const cairo_format_t format = cairo_image_surface_get_format(s);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return std::nullopt;
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s))
        return std::nullopt;
    cairo_surface_flush(s);
    uint32_t v;
    std::memcpy(&v, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4, 4);
    // A translucent pixel is refused because its stored channels are premultiplied and the caller
    // fills with a plain opaque colour. RGB24 has no alpha, so its top byte is not consulted.
    if (format == CAIRO_FORMAT_ARGB32 && (v >> 24) != 0xff) return std::nullopt;
    return std::array<unsigned char, 3>{static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                                        static_cast<unsigned char>(v)};
}

// Makes the source pixel rect `src` of `s`, scaled into the user-space rect `dst`,
// the source of `cr` (edges padded). Changes the matrix of `cr`.
void setScaledSource(cairo_t* cr, cairo_surface_t* s, double sx, double sy, double sw, double sh, const Rect& dst) {
    // After these two steps one user unit equals one source pixel, and the negative offset puts
    // pixel (sx, sy) at the corner of dst. The source is set last because cairo ties it to the
    // matrix in force at that moment.
    cairo_translate(cr, dst.origin.x, dst.origin.y);
    cairo_scale(cr, dst.size.width / sw, dst.size.height / sh);
    cairo_set_source_surface(cr, s, -sx, -sy);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    // Filtering changes nothing along an axis that lands pixel for pixel or that
    // stretches one source pixel (the middle slices of stretchable images); sampling
    // the nearest pixel there lets the rasteriser copy instead of interpolate.
    double ux = 1, uy = 0, vx = 0, vy = 1, ox = -sx, oy = -sy;
    cairo_user_to_device_distance(cr, &ux, &uy);
    cairo_user_to_device_distance(cr, &vx, &vy);
    cairo_user_to_device(cr, &ox, &oy);
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    const bool axisAligned = std::abs(uy) < 1e-9 && std::abs(vx) < 1e-9;
    // A 20-pixel image drawn 10 points wide on a context scaled by 2 gives 0.5 * 2 = 1 device
    // pixel per source pixel. It still needs a whole offset, as half a pixel of shift calls for
    // interpolation.
    const bool exactX = sw <= 1 || (std::abs(ux - 1) < 1e-9 && whole(ox));
    const bool exactY = sh <= 1 || (std::abs(vy - 1) < 1e-9 && whole(oy));
    cairo_pattern_set_filter(p, axisAligned && exactX && exactY ? CAIRO_FILTER_FAST : CAIRO_FILTER_GOOD);
}

// Paints the source pixel rect `src` of `s` into the user-space rect `dst`.
void paintPart(cairo_t* cr, cairo_surface_t* s, double sx, double sy, double sw, double sh, const Rect& dst,
               double alpha) {
    // Zero caps and squeezed-out middles arrive here as empty slices; returning early also avoids
    // dividing by a zero source size.
    if (sw <= 0 || sh <= 0 || dst.size.width <= 0 || dst.size.height <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, dst.origin.x, dst.origin.y, dst.size.width, dst.size.height);
    cairo_clip(cr);
    // One opaque pixel stretched (the middle of a bubble), under a matrix that only
    // scales and moves, is sampled for the nearest pixel, so as its colour everywhere:
    // filled as that colour under the same clip, the same pixels come out, those the
    // clip covers in part included, without the image being scaled.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (sw == 1 && sh == 1 && sx == std::floor(sx) && sy == std::floor(sy) && m.xy == 0 && m.yx == 0 && alpha >= 1) {
        // When the pixel is not opaque this falls through to the general path below, under the
        // same clip.
        if (auto rgb = opaquePixel(s, static_cast<int>(sx), static_cast<int>(sy))) {
            cairo_set_source_rgb(cr, (*rgb)[0] / 255.0, (*rgb)[1] / 255.0, (*rgb)[2] / 255.0);
            cairo_paint(cr);
            cairo_restore(cr);
            return;
        }
    }
    setScaledSource(cr, s, sx, sy, sw, sh, dst);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

}  // namespace

// Leaves the matrix of cr changed, so callers that draw more should save and restore around it.
// The rect must not be empty, since a zero scale puts the context into an error state.
void Image::setSource(cairo_t* cr, const Rect& rect) const {
    setScaledSource(cr, surface_, 0, 0, pixelWidth(), pixelHeight(), rect.standardized());
}

void Image::draw(cairo_t* cr, const Rect& rectIn, double alpha) const {
    Rect rect = rectIn.standardized();
    if (rect.isEmpty() || alpha <= 0) return;
    double pw = pixelWidth(), ph = pixelHeight();
    if (!stretchable_) {
        paintPart(cr, surface_, 0, 0, pw, ph, rect, alpha);
        return;
    }
    // Nine slices. Cap insets are in points; a rect smaller than the caps shrinks
    // them in proportion so the corners still meet.
    double l = capInsets_.left, r = capInsets_.right, t = capInsets_.top, b = capInsets_.bottom;
    Size sz = size();
    l = std::clamp(l, 0.0, sz.width);
    // Left and top take precedence: on an image 20 points wide, a left cap of 30 becomes 20 and
    // the right cap is cut to 0, so the source edges never cross.
    r = std::clamp(r, 0.0, sz.width - l);
    t = std::clamp(t, 0.0, sz.height);
    b = std::clamp(b, 0.0, sz.height - t);
    // Caps of 10 and 10 in a rect 10 wide give 0.5, so each is drawn 5 wide. The source edges
    // below keep the full caps, which are therefore squeezed, not cropped.
    double kx = (l + r > rect.size.width && l + r > 0) ? rect.size.width / (l + r) : 1.0;
    double ky = (t + b > rect.size.height && t + b > 0) ? rect.size.height / (t + b) : 1.0;
    double dl = l * kx, dr = r * kx, dt = t * ky, db = b * ky;
    // Source edges are in pixels and target edges in user units. For 40 pixels at scale 2 with
    // side caps of 8, srcX is 0, 16, 24, 40, and a rect 100 wide from 0 gives dstX 0, 8, 92, 100.
    double srcX[4] = {0, l * scale_, pw - r * scale_, pw};
    double srcY[4] = {0, t * scale_, ph - b * scale_, ph};
    double dstX[4] = {rect.minX(), rect.minX() + dl, rect.maxX() - dr, rect.maxX()};
    double dstY[4] = {rect.minY(), rect.minY() + dt, rect.maxY() - db, rect.maxY()};
    // Caps that leave no middle (as "left 80%, right 20%" does) stretch the one pixel
    // row or column where the caps meet, so the middle is never left empty.
    auto slice = [](const double* src, int i, double total, double& from, double& length) {
        from = src[i];
        length = src[i + 1] - src[i];
        if (i == 1 && length < 1) {
            // With 40 pixels and both inner edges at 32, column 32 is stretched. If the left cap
            // takes the whole width, the edge is at 40, past the last pixel, so column 39 is used.
            from = std::clamp(std::floor(src[1]) - (src[1] >= total ? 1 : 0), 0.0, std::max(0.0, total - 1));
            length = 1;
        }
    };
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Neighbouring slices share their edge values, so no gap opens between them.
            Rect dst(dstX[col], dstY[row], dstX[col + 1] - dstX[col], dstY[row + 1] - dstY[row]);
            double sx, sw, sy, sh;
            slice(srcX, col, pw, sx, sw);
            slice(srcY, row, ph, sy, sh);
            paintPart(cr, surface_, sx, sy, sw, sh, dst, alpha);
        }
    }
}

Color Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return Color::clear();
    cairo_surface_flush(surface_);
    // Rows are stepped by the stride, which may be larger than four bytes per pixel times the
    // width.
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    uint32_t v;
    std::memcpy(&v, row + x * 4, 4);
    double a = ((v >> 24) & 0xff) / 255.0;
    if (a == 0) return Color::clear();
    // Undoes premultiplication: a stored 64 with alpha 128 gives 0.5. The cap at 1.0 covers a
    // channel stored slightly above its alpha, and alpha 0 has already returned, so the division
    // is defined.
    auto ch = [&](int shift) { return std::min(1.0, ((v >> shift) & 0xff) / 255.0 / a); };
    return Color(ch(16), ch(8), ch(0), a);
}

}  // namespace gfx
