// KWUtilities: the client library's helpers: base64 text, image fitting and JPEG
// compression, the library's folders and the device facts reported to the engine.
// Stateless; any thread.
//
// The text obfuscation functions with a built-in key are deliberately not offered:
// nothing in the system calls them and a guessable key protects nothing.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

class KWUtilities {
public:
    // Standard base64, padded, without line breaks.
    static std::string base64EncodedStringFrom(std::string_view bytes);
    // White space and "=" are skipped; any other character outside the alphabet, a
    // text that is not ASCII, or a single leftover character gives nothing.
    static std::optional<std::string> dataWithBase64EncodedString(const std::optional<std::string>& text);

    static std::shared_ptr<gfx::Image> scaleImage(const std::shared_ptr<gfx::Image>& image, float factor);
    // Fits the whole image within the target (aspect kept; small images grow).
    static std::shared_ptr<gfx::Image> imageByScalingAndCropSize(const std::shared_ptr<gfx::Image>& image,
                                                                 gfx::Size target);
    // The image centred on a transparent target-sized canvas.
    static std::shared_ptr<gfx::Image> scaleToSize(gfx::Size target, const std::shared_ptr<gfx::Image>& image);
    static std::optional<std::string> compressedImageWithMaxDataLength(const std::shared_ptr<gfx::Image>& image,
                                                                       double maxDataLength);
    static std::optional<std::string> compressedImageAndScalingSize(const std::shared_ptr<gfx::Image>& image,
                                                                    gfx::Size target, double maxDataLength);
    // JPEG at `percent`; an image not smaller than the target on both sides is fitted
    // first. Nothing for no image.
    static std::optional<std::string> compressedImageAndScalingSizePercent(const std::shared_ptr<gfx::Image>& image,
                                                                           gfx::Size target, double percent);

    static std::filesystem::path applicationDocumentsDirectory();
    static std::filesystem::path kestDocumentsDirectory();
    static std::filesystem::path kestImageCacheDirectory();

    static std::string currentCarrier();
    static std::string currentNetWork();
    static std::string currentSystemVersion();
    static std::string currentDeviceModel();
    // The model text for a hardware identifier (the identifier itself when unknown).
    static std::string deviceModelFor(const std::string& identifier);
    // Local time "yyyy-MM-dd HH:mm:ss".
    static std::string currentSystemTime();
};
