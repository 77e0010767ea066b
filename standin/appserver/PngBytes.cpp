/*
 * Encodes a cairo surface as PNG in memory, collecting the encoder's output in a string.
 */
#include "standin/appserver/PngBytes.h"

namespace standin {

namespace {
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
    // Cairo may deliver one picture in several pieces, so each is appended.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

std::string pngBytes(cairo_surface_t* surface) {
    std::string png;
    cairo_surface_write_to_png_stream(surface, appendPng, &png);
    return png;
}

}  // namespace standin
