// drawSampleScene: the picture drawn where a sample photo belongs (the sample photo
// library, and the stand-ins' class-feed pictures and library pictures): a
// playground under the sky, with a
// sun, clouds, hills, a tree, the kindergarten's house and children. `seed` picks
// the time of day, the colours and where things stand, so each picture differs and
// the same seed always gives the same picture. Draws on any cairo context of the
// given size; a free function, any thread.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace media {

inline uint32_t sceneSeed(const std::string& key) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : key) hash = (hash ^ c) * 16777619u;
    return hash;
}

inline void drawSampleScene(cairo_t* cr, double w, double h, uint32_t seed) {
    auto pick = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(n));
    };
    struct Sky {
        double top[3], bottom[3], sun[3];
    };
    static const Sky skies[] = {
        {{0.35, 0.6, 0.95}, {0.75, 0.88, 1.0}, {1.0, 0.85, 0.2}},  // noon
        {{0.95, 0.55, 0.35}, {1.0, 0.85, 0.6}, {1.0, 0.45, 0.2}},  // evening
        {{0.45, 0.7, 0.9}, {0.9, 0.95, 0.95}, {1.0, 0.95, 0.6}},   // morning
    };
    const Sky& sky = skies[pick(3)];
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, h * 0.65);
    cairo_pattern_add_color_stop_rgb(gradient, 0, sky.top[0], sky.top[1], sky.top[2]);
    cairo_pattern_add_color_stop_rgb(gradient, 1, sky.bottom[0], sky.bottom[1], sky.bottom[2]);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);

    const double u = std::min(w, h) / 10.0;
    cairo_set_source_rgb(cr, sky.sun[0], sky.sun[1], sky.sun[2]);
    cairo_arc(cr, w * (0.6 + pick(30) / 100.0), h * 0.18, u * 0.9, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    for (int i = 0; i < 2; ++i) {
        const double cx = w * (0.1 + 0.35 * i + pick(10) / 100.0), cy = h * (0.12 + pick(10) / 100.0);
        for (int j = 0; j < 3; ++j) cairo_arc(cr, cx + j * u * 0.7, cy + (j == 1 ? -u * 0.3 : 0), u * 0.5, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    // Hills, then the grass of the playground.
    cairo_set_source_rgb(cr, 0.45, 0.7, 0.4);
    cairo_move_to(cr, 0, h * 0.6);
    cairo_curve_to(cr, w * 0.25, h * 0.42, w * 0.5, h * 0.5, w * 0.7, h * 0.45);
    cairo_curve_to(cr, w * 0.85, h * 0.42, w, h * 0.5, w, h * 0.55);
    cairo_line_to(cr, w, h);
    cairo_line_to(cr, 0, h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.55, 0.8, 0.35);
    cairo_rectangle(cr, 0, h * 0.62, w, h * 0.38);
    cairo_fill(cr);

    // The house: walls, a red roof, a door and a window.
    const double hx = w * (0.05 + pick(15) / 100.0), hw = w * 0.28, hy = h * 0.42, hh = h * 0.24;
    cairo_set_source_rgb(cr, 0.98, 0.93, 0.8);
    cairo_rectangle(cr, hx, hy, hw, hh);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.85, 0.25, 0.2);
    cairo_move_to(cr, hx - hw * 0.08, hy);
    cairo_line_to(cr, hx + hw / 2, hy - hh * 0.6);
    cairo_line_to(cr, hx + hw * 1.08, hy);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.55, 0.35, 0.2);
    cairo_rectangle(cr, hx + hw * 0.4, hy + hh * 0.45, hw * 0.2, hh * 0.55);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.55, 0.8, 0.95);
    cairo_rectangle(cr, hx + hw * 0.1, hy + hh * 0.2, hw * 0.2, hh * 0.25);
    cairo_rectangle(cr, hx + hw * 0.7, hy + hh * 0.2, hw * 0.2, hh * 0.25);
    cairo_fill(cr);

    // A tree.
    const double tx = w * (0.78 + pick(12) / 100.0), ty = h * 0.5;
    cairo_set_source_rgb(cr, 0.5, 0.33, 0.2);
    cairo_rectangle(cr, tx - u * 0.2, ty, u * 0.4, h * 0.2);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.2, 0.55, 0.25);
    cairo_arc(cr, tx, ty - u * 0.2, u * 1.1, 0, 2 * M_PI);
    cairo_fill(cr);

    // Children on the grass, in bright clothes.
    static const double clothes[][3] = {{0.95, 0.35, 0.35}, {0.3, 0.55, 0.95}, {1.0, 0.75, 0.2}, {0.7, 0.4, 0.85}};
    const int children = 2 + pick(3);
    for (int i = 0; i < children; ++i) {
        const double cx = w * (0.42 + i * 0.1 + pick(4) / 100.0), base = h * (0.86 + pick(6) / 100.0);
        const double* c = clothes[(i + pick(4)) % 4];
        cairo_set_source_rgb(cr, c[0], c[1], c[2]);
        cairo_move_to(cr, cx - u * 0.35, base);
        cairo_line_to(cr, cx, base - u * 1.1);
        cairo_line_to(cr, cx + u * 0.35, base);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.98, 0.82, 0.68);
        cairo_arc(cr, cx, base - u * 1.3, u * 0.28, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.2, 0.15, 0.1);
        cairo_arc(cr, cx, base - u * 1.38, u * 0.29, M_PI, 2 * M_PI);
        cairo_fill(cr);
    }
}

}  // namespace media
