// PngBytes: the PNG encoding of a cairo surface, for the pictures the stand-in
// server draws (portraits, feed pictures). A free function; any thread.
#pragma once

#include <cairo.h>

#include <string>

namespace standin {

std::string pngBytes(cairo_surface_t* surface);

}  // namespace standin
