// CameraSignal: the picture and sound the synthetic camera "sees" and "hears": a
// scene of colour bars drifting sideways, a white square circling and the running
// time written in a corner, over a steady tone. The scene is drawn upright and then
// laid into the sensor picture the way a phone held upright stores it (the sensor
// picture turned by the inverse of `transform`), so a reader that honours the
// track's transform shows it upright again.
//
// Immutable after construction; any thread may call it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

struct AVFrame;

namespace media {

class CameraSignal {
public:
    // `width` x `height` is the sensor picture; `transform` maps it to the shown one.
    CameraSignal(int width, int height, gfx::AffineTransform transform, double toneHz = 440.0);

    int width() const { return width_; }
    int height() const { return height_; }
    const gfx::AffineTransform& transform() const { return transform_; }
    // The size of the upright picture.
    gfx::Size uprightSize() const;

    // The sensor picture at `seconds` into a YUV420P frame of the sensor's size.
    void fillFrame(double seconds, AVFrame* frame) const;
    // The upright picture at `seconds` (scale 1), for previews and still photos.
    std::shared_ptr<gfx::Image> uprightImage(double seconds) const;
    // Mono samples of the tone, from sample `first` on, at `rate` per second.
    void fillTone(int64_t first, int count, int rate, float* out) const;

private:
    void drawScene(cairo_t* cr, double seconds) const;

    int width_, height_;
    gfx::AffineTransform transform_;
    double toneHz_;
};

}  // namespace media
