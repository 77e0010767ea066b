// Image: an immutable bitmap (a cairo ARGB32 surface, premultiplied) with a scale
// (pixels per point), optional cap insets for stretching, and the codecs the
// application needs (PNG through cairo, JPEG through libturbojpeg). Shared by
// std::shared_ptr; an Image is never changed after it is made, so any thread may read
// or draw it. Named images come from the application's resource folder (Resources.h).
#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gfx {

class Image : public std::enable_shared_from_this<Image> {
public:
    // Takes ownership of `surface` (one reference). `surface` must be an image surface.
    Image(cairo_surface_t* surface, double scale);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // An image of the application by name, with or without ".png" ("Btn_trash",
    // "Btn_trash.png", "NavBtn_back.png"); "@2x" files are preferred and give scale 2.
    // Looked up in Resources::folder()/images; nullptr when there is none. Loaded
    // images are kept, so asking twice gives the same object.
    static std::shared_ptr<Image> named(std::string_view name);
    // Forgets the images kept by named() (tests that switch resource folders).
    static void clearNamedCache();
    // Reads the image `base` + `ext` (a path below Resources::folder()/images) afresh,
    // keeping nothing: the "@2x" file first (scale 2), then the plain one, then "@3x".
    // nullptr when `base` would leave the folder or no file decodes.
    static std::shared_ptr<Image> loadResource(std::string_view base, std::string_view ext = ".png");

    // PNG or JPEG, told apart by their first bytes; nullptr when the bytes are neither
    // or do not decode. `scale` 1 unless the caller knows better.
    static std::shared_ptr<Image> fromData(std::string_view bytes, double scale = 1.0);
    static std::shared_ptr<Image> fromFile(const std::filesystem::path& path, double scale = 1.0);
    // For a picture about to be scaled down into `box` (pixels): a JPEG is decoded at
    // the smallest of the decoder's reductions that still fits the box as closely as
    // the full picture would (covering it when `covering`), which spares decoding
    // pixels the scaling would drop. Other files at full size. Scale 1.
    static std::shared_ptr<Image> fromFileForBox(const std::filesystem::path& path, Size box, bool covering = false);

    // A new image `size` points large at `scale` (pixels per point); `draw` paints on
    // a context whose user space is in points, origin top-left, starting transparent.
    static std::shared_ptr<Image> drawn(Size size, const std::function<void(cairo_t*)>& draw, double scale = 2.0);
    // A `size` image filled with one colour (1x1 pixel by default).
    static std::shared_ptr<Image> colorImage(const Color& color, Size size = {1, 1}, double scale = 1.0);

    // Size in points (pixel size / scale).
    Size size() const;
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;
    // The surface (owned by the image; do not draw into it).
    cairo_surface_t* surface() const { return surface_; }

    // Encoded bytes; nullopt when encoding fails.
    std::optional<std::string> pngData() const;
    // `quality` 0..1 as the application gives it.
    std::optional<std::string> jpegData(double quality) const;
    bool writePng(const std::filesystem::path& path) const;

    // The same pixels, stretched when drawn larger: the corners (cap insets, points)
    // keep their size, the edges stretch along one axis and the middle along both.
    std::shared_ptr<Image> stretchable(EdgeInsets capInsets) const;
    bool isStretchable() const { return stretchable_; }
    const EdgeInsets& capInsets() const { return capInsets_; }

    // How bars and buttons that tint their images treat this one: Automatic lets the
    // control decide, Original keeps the image's own colours, Template uses only its
    // alpha as a mask for the tint colour.
    enum class RenderingMode { Automatic, Original, Template };
    RenderingMode renderingMode() const { return renderingMode_; }
    std::shared_ptr<Image> withRenderingMode(RenderingMode mode) const;

    // A copy of the pixels scaled to `size` points (same scale).
    std::shared_ptr<Image> resized(Size size) const;

    // Draws into `rect` (points in the user space of `cr`), nine-sliced when
    // stretchable, scaled to fill otherwise. `alpha` multiplies the image's own.
    void draw(cairo_t* cr, const Rect& rect, double alpha = 1.0) const;

    // Makes the image, scaled into `rect` and filtered as draw() filters it (edges
    // padded), the source of `cr`, to be painted through a mask of the caller's.
    // Leaves the matrix of `cr` moved into the image's pixels: save and restore around
    // it. Not for stretchable images (their slices scale apart).
    void setSource(cairo_t* cr, const Rect& rect) const;

    // The colour of the pixel at (x, y) in pixels, unpremultiplied (tests, hit tests).
    Color pixel(int x, int y) const;

private:
    cairo_surface_t* surface_;
    double scale_;
    bool stretchable_ = false;
    EdgeInsets capInsets_;
    RenderingMode renderingMode_ = RenderingMode::Automatic;
};

}  // namespace gfx
