// WindowScale: how many desktop-window pixels show one point of the phone screen.
// The window opens at the largest of kScales at which the phone screen and the
// window's frame fit the display's usable area; --scale or CUBBY_SCALE, when given,
// set it instead. Whichever does not fit (on a display too short for even the
// smallest of kScales, that one) is lowered to the largest scale that fits, and the
// window says so. Once open, the window's size sets the scale: the
// screen is drawn anew at the largest scale the window holds, centred, its aspect
// kept. The desktop shell draws the screen and maps the mouse at this scale; the
// phone's own scale (Screen::scale, which picks images) does not change. Plain
// functions; any thread.
#pragma once

#include <optional>
#include <string_view>

#include "platform/base/Result.h"
#include "platform/graphics/Geometry.h"

namespace shell::window_scale {

inline constexpr double kScales[] = {2, 1.5, 1.25, 1};
// What a window manager adds around the picture, in pixels: borders and a title bar.
inline constexpr gfx::Size kFrame{16, 48};
// The bounds a scale asked for must lie in.
inline constexpr double kMinimum = 0.25, kMaximum = 4;

// The largest of kScales at which `screenPoints` plus `frame` fits `usablePixels`.
double fitting(gfx::Size screenPoints, gfx::Size usablePixels, gfx::Size frame = kFrame);

// `asked` when `screenPoints` plus `frame` fits `usablePixels` at it; else the
// largest scale that fits, in hundredths (kMinimum when not even that fits).
double clamped(double asked, gfx::Size screenPoints, gfx::Size usablePixels, gfx::Size frame = kFrame);

// Where the screen lies in a window of `windowPixels`: the largest scale at which it
// fits, and the rectangle of window pixels it fills, centred.
struct Placement {
    double scale = 1;
    gfx::Rect picture;
};
Placement placed(gfx::Size screenPoints, gfx::Size windowPixels);
// The screen point a mouse at window pixel (x, y) is over: the pixel's centre, as the
// picture draws it there (the left and top edges of a pixel lie half a pixel before
// the point its colour was drawn for).
gfx::Point pointAt(const Placement& placement, double x, double y);

// The scale a window opens at: `asked` (--scale), else the largest of kScales that
// fits (the smallest when none does), lowered by clamped when it does not fit.
struct Opening {
    double wanted = 1;  // what was asked for, or the scale of kScales chosen
    double scale = 1;   // what the window opens at
    bool lowered() const { return scale < wanted; }
};
Opening opening(std::optional<double> asked, gfx::Size screenPoints, gfx::Size usablePixels, gfx::Size frame = kFrame);

// A scale as written ("1.5"): a number from kMinimum to kMaximum.
base::Result<double> parse(std::string_view text);

// The scale asked for: `option` (--scale) when set, else CUBBY_SCALE from the
// environment, else none (the window then fits the display). Fails on a value
// parse refuses.
base::Result<std::optional<double>> requested(std::optional<double> option);

}  // namespace shell::window_scale
