/*
 * Gathers stateless helpers for the messaging client: base64, picture scaling and JPEG
 * compression, storage paths, and descriptions of the device and time. The picture helpers build
 * on one another: the two compressedImageAndScaling forms fit a picture through
 * imageByScalingAndCropSize and then encode it, either towards a byte limit or at a given quality.
 * A null image passes through each of them as a null or absent result, so callers need to test
 * only the final value. The device helpers draw on uname() and return an empty string when it
 * fails.
 */
#include "messaging/client/KWUtilities.h"

#include <sys/utsname.h>

#include <cmath>
#include <ctime>

#include "platform/base/AppHome.h"
#include "platform/base/Base64.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"

// The platform's base64 follows the same lenient reading rules the client needs.
std::string KWUtilities::base64EncodedStringFrom(std::string_view bytes) { return base::base64Encode(bytes); }

std::optional<std::string> KWUtilities::dataWithBase64EncodedString(const std::optional<std::string>& text) {
    // Keeps absent input apart from empty text, which does go to the decoder.
    if (!text) return std::nullopt;
    return base::base64Decode(*text);
}

std::shared_ptr<gfx::Image> KWUtilities::scaleImage(const std::shared_ptr<gfx::Image>& image, float factor) {
    if (!image) return nullptr;
    // Both sides are multiplied by the same factor, so proportions hold: 200 by 100 at 0.5 is
    // drawn at 100 by 50.
    gfx::Size s = image->size();
    return gfx::Image::drawn(
        {s.width * factor, s.height * factor},
        [&](cairo_t* cr) {
            image->draw(cr, {0, 0, s.width * factor, s.height * factor});
        },
        1.0);
}

std::shared_ptr<gfx::Image> KWUtilities::imageByScalingAndCropSize(const std::shared_ptr<gfx::Image>& image,
                                                                   gfx::Size target) {
    if (!image) return nullptr;
    gfx::Size s = image->size();
    // Guards the divisions below against a zero side.
    if (s.width <= 0 || s.height <= 0) return nullptr;
    // The smaller ratio makes the whole picture fit, so nothing is cut off: 300 by 200 into 100 by
    // 100 gives min(0.333, 0.5), and the result is 100 by 67 after rounding. The factor is not
    // capped at 1, so a picture smaller than the target is enlarged.
    double f = std::min(target.width / s.width, target.height / s.height);
    gfx::Size out{std::round(s.width * f), std::round(s.height * f)};
    return gfx::Image::drawn(
        out,
        [&](cairo_t* cr) {
            image->draw(cr, {0, 0, out.width, out.height});
        },
        1.0);
}

std::shared_ptr<gfx::Image> KWUtilities::scaleToSize(gfx::Size target, const std::shared_ptr<gfx::Image>& image) {
    if (!image) return nullptr;
    // Measures in pixels, unlike imageByScalingAndCropSize, which uses size().
    float pw = static_cast<float>(image->pixelWidth()), ph = static_cast<float>(image->pixelHeight());
    if (pw <= 0 || ph <= 0) return nullptr;
    float r = std::min(static_cast<float>(target.height) / ph, static_cast<float>(target.width) / pw);
    double w = pw * r, h = ph * r;
    // The result is exactly the target size, with the picture centred on it. For 400 by 200 pixels
    // into 100 by 100, r is 0.25, the picture is drawn at 100 by 50, and the offsets are x 0 and y
    // 25. Truncating keeps the offsets whole.
    double x = std::trunc((target.width - w) / 2), y = std::trunc((target.height - h) / 2);
    return gfx::Image::drawn(
        target,
        [&](cairo_t* cr) {
            image->draw(cr, {x, y, w, h});
        },
        1.0);
}

std::optional<std::string> KWUtilities::compressedImageWithMaxDataLength(const std::shared_ptr<gfx::Image>& image,
                                                                         double maxDataLength) {
    if (!image) return std::nullopt;
    auto full = image->jpegData(1.0);
    // Also passes on a failed encoding, which is returned as absent.
    if (!full || full->size() <= maxDataLength) return full;
    // The share of the full size that is allowed becomes the quality: a limit of 50000 against
    // 200000 bytes gives 0.25. The ratio is below 1 here because anything within the limit has
    // already returned. This second encoding is returned without being measured, so the limit
    // guides the quality and is not a promise about the size.
    return image->jpegData(maxDataLength / static_cast<double>(full->size()));
}

std::optional<std::string> KWUtilities::compressedImageAndScalingSize(const std::shared_ptr<gfx::Image>& image,
                                                                      gfx::Size target, double maxDataLength) {
    // A picture that cannot be scaled arrives as null and comes back as an absent result.
    return compressedImageWithMaxDataLength(imageByScalingAndCropSize(image, target), maxDataLength);
}

std::optional<std::string> KWUtilities::compressedImageAndScalingSizePercent(const std::shared_ptr<gfx::Image>& image,
                                                                             gfx::Size target, double percent) {
    if (!image) return std::nullopt;
    gfx::Size s = image->size();
    // Only a picture smaller than the target on both sides skips scaling, which keeps small
    // pictures from being enlarged. With a 100 by 100 target, 80 by 60 is encoded as it is, while
    // 300 by 50 is fitted to 100 by 17.
    if (s.width < target.width && s.height < target.height) return image->jpegData(percent);
    auto fitted = imageByScalingAndCropSize(image, target);
    // fitted is null when the picture has a side of zero or less.
    return fitted ? fitted->jpegData(percent) : std::nullopt;
}

std::filesystem::path KWUtilities::applicationDocumentsDirectory() { return base::AppHome::documents(); }

// Composes the path only; no directory is created here.
std::filesystem::path KWUtilities::kestDocumentsDirectory() { return applicationDocumentsDirectory() / "io.kestwin"; }

std::filesystem::path KWUtilities::kestImageCacheDirectory() {
    auto caches = base::AppHome::caches();
    LOG_DEBUG("cacheDirectory=" << caches.string());
    return caches / "Kestwin";
}

// No SIM and no telephony service on this platform.
std::string KWUtilities::currentCarrier() { return ""; }

// Loopback and the desktop's network count as the local network.
std::string KWUtilities::currentNetWork() { return "WIFI"; }

std::string KWUtilities::currentSystemVersion() {
    struct utsname u {};
    if (uname(&u) != 0) return "";
    // This is the kernel's release string, not the name or version of a distribution.
    return u.release;
}

std::string KWUtilities::deviceModelFor(const std::string& id) {
    static const std::pair<const char*, const char*> kModels[] = {
        {"iPhone1,1", "iPhone 2G (A1203)"},
        {"iPhone1,2", "iPhone 3G (A1241/A1324)"},
        {"iPhone2,1", "iPhone 3GS (A1303/A1325)"},
        {"iPhone3,1", "iPhone 4 (A1332)"},
        {"iPhone3,2", "iPhone 4 (A1332)"},
        {"iPhone3,3", "iPhone 4 (A1349)"},
        {"iPhone4,1", "iPhone 4S (A1387/A1431)"},
        {"iPhone5,1", "iPhone 5 (A1428)"},
        {"iPhone5,2", "iPhone 5 (A1429/A1442)"},
        {"iPhone5,3", "iPhone 5c (A1456/A1532)"},
        {"iPhone5,4", "iPhone 5c (A1507/A1516/A1526/A1529)"},
        {"iPhone6,1", "iPhone 5s (A1453/A1533)"},
        {"iPhone6,2", "iPhone 5s (A1457/A1518/A1528/A1530)"},
        {"iPhone7,1", "iPhone 6 Plus (A1522/A1524)"},
        {"iPhone7,2", "iPhone 6 (A1549/A1586)"},
        {"iPod1,1", "iPod Touch 1G (A1213)"},
        {"iPod2,1", "iPod Touch 2G (A1288)"},
        {"iPod3,1", "iPod Touch 3G (A1318)"},
        {"iPod4,1", "iPod Touch 4G (A1367)"},
        {"iPod5,1", "iPod Touch 5G (A1421/A1509)"},
        {"iPad1,1", "iPad 1G (A1219/A1337)"},
        {"iPad2,1", "iPad 2 (A1395)"},
        {"iPad2,2", "iPad 2 (A1396)"},
        {"iPad2,3", "iPad 2 (A1397)"},
        {"iPad2,4", "iPad 2 (A1395+New Chip)"},
        {"iPad2,5", "iPad Mini 1G (A1432)"},
        {"iPad2,6", "iPad Mini 1G (A1454)"},
        {"iPad2,7", "iPad Mini 1G (A1455)"},
        {"iPad3,1", "iPad 3 (A1416)"},
        {"iPad3,2", "iPad 3 (A1403)"},
        {"iPad3,3", "iPad 3 (A1430)"},
        {"iPad3,4", "iPad 4 (A1458)"},
        {"iPad3,5", "iPad 4 (A1459)"},
        {"iPad3,6", "iPad 4 (A1460)"},
        {"iPad4,1", "iPad Air (A1474)"},
        {"iPad4,2", "iPad Air (A1475)"},
        {"iPad4,3", "iPad Air (A1476)"},
        {"iPad4,4", "iPad Mini 2G (A1489)"},
        {"iPad4,5", "iPad Mini 2G (A1490)"},
        {"iPad4,6", "iPad Mini 2G (A1491)"},
        {"i386", "iPhone Simulator"},
        {"x86_64", "iPhone Simulator"},
    };
    // Compares the text exactly, the first match winning. An identifier outside the table, such as
    // "aarch64", is returned unchanged, so the result is empty only for an empty id.
    for (auto& [key, model] : kModels)
        if (id == key) return model;
    return id;
}

std::string KWUtilities::currentDeviceModel() {
    struct utsname u {};
    if (uname(&u) != 0) return "";
    return deviceModelFor(u.machine);
}

std::string KWUtilities::currentSystemTime() {
    time_t t = static_cast<time_t>(base::clock().now());
    struct tm local {};
    // localtime_r fills the caller's struct, so concurrent calls do not share the static buffer
    // that localtime uses. The text is in local time and carries no zone.
    localtime_r(&t, &local);
    char buf[32];
    // A four-digit year gives 19 characters plus the terminator, which fits well within the 32
    // bytes.
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}
