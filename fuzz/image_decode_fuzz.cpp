// Decodes arbitrary bytes as an image (PNG or JPEG, as picked by their first bytes),
// then re-encodes and draws whatever decoded, as the chat and feed do with pictures
// that arrive from the network.
#include <cstdint>
#include <string_view>

#include "platform/graphics/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto image = gfx::Image::fromData(bytes);
    if (!image) return 0;
    (void)image->pngData();
    (void)image->jpegData(0.5);
    auto stretched = image->stretchable({2, 2, 2, 2});
    gfx::Image::drawn(
        {16, 16}, [&](cairo_t* cr) { stretched->draw(cr, gfx::Rect(0, 0, 16, 16)); }, 1.0);
    return 0;
}
