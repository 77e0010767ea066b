/*
 * Works out the scale between screen points and window pixels, first for opening the window, then
 * for drawing and mouse mapping at whatever size it has. opening picks a scale and lowers it to
 * the room there is; pointAt undoes the Placement that placed returns.
 */
#include "platform/shell/WindowScale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace shell::window_scale {

double fitting(gfx::Size screenPoints, gfx::Size usablePixels, gfx::Size frame) {
    // kScales runs from large to small, so the first that fits is the largest.
    for (double scale : kScales)
        if (screenPoints.width * scale + frame.width <= usablePixels.width &&
            screenPoints.height * scale + frame.height <= usablePixels.height)
            return scale;
    return kScales[std::size(kScales) - 1];
}

double clamped(double asked, gfx::Size screenPoints, gfx::Size usablePixels, gfx::Size frame) {
    // A 320 x 568 screen on 1366 x 768 usable pixels with a 16 x 48 frame has room for min(4.218,
    // 1.267), so 2 asked gives 1.26. Rounding down keeps the window within the room.
    const double room = std::min((usablePixels.width - frame.width) / screenPoints.width,
                                 (usablePixels.height - frame.height) / screenPoints.height);
    if (asked <= room) return asked;
    return std::max(kMinimum, std::floor(room * 100) / 100);
}

Opening opening(std::optional<double> asked, gfx::Size screenPoints, gfx::Size usablePixels, gfx::Size frame) {
    Opening o;
    o.wanted = asked ? *asked : fitting(screenPoints, usablePixels, frame);
    o.scale = clamped(o.wanted, screenPoints, usablePixels, frame);
    return o;
}

Placement placed(gfx::Size screenPoints, gfx::Size windowPixels) {
    Placement p;
    // The floor of 0.01 keeps pointAt from dividing by zero when the window has no size.
    p.scale =
        std::max(0.01, std::min(windowPixels.width / screenPoints.width, windowPixels.height / screenPoints.height));
    const double w = std::min(windowPixels.width, std::round(screenPoints.width * p.scale));
    const double h = std::min(windowPixels.height, std::round(screenPoints.height * p.scale));
    p.picture = {std::floor((windowPixels.width - w) / 2), std::floor((windowPixels.height - h) / 2), w, h};
    return p;
}

gfx::Point pointAt(const Placement& placement, double x, double y) {
    return {(x + 0.5 - placement.picture.minX()) / placement.scale,
            (y + 0.5 - placement.picture.minY()) / placement.scale};
}

base::Result<double> parse(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    // The range test is negated so that nan, which from_chars reads and which fails both
    // comparisons, is refused too. at != end refuses trailing text, as in "1.5x".
    if (text.empty() || error != std::errc() || at != end || !(value >= kMinimum && value <= kMaximum))
        return base::fail("a scale is a number from 0.25 to 4, not \"" + std::string(text) + "\"");
    return value;
}

base::Result<std::optional<double>> requested(std::optional<double> option) {
    if (option) return option;
    const char* env = std::getenv("CUBBY_SCALE");
    // A variable set to nothing counts as unset, so it does not reach parse and fail there.
    if (!env || !*env) return std::optional<double>{};
    auto value = parse(env);
    if (!value) return base::fail("CUBBY_SCALE: " + value.error().message);
    return std::optional<double>{*value};
}

}  // namespace shell::window_scale
