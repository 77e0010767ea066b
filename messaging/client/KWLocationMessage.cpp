/*
 * Converts a place to and from two forms: the JSON message body (encode, decodeWithData) and the
 * archive (encodeWithCoder, initWithCoder). The two use different keys and picture formats, so
 * each must be read by its own counterpart. Both carry only latitude and longitude from the
 * location; altitude, accuracies and timestamp do not survive a round trip.
 */
#include "messaging/client/KWLocationMessage.h"

#include <cstdio>

#include "messaging/client/KWUtilities.h"

std::shared_ptr<KWLocationMessage> KWLocationMessage::messageWithLocationImage(std::shared_ptr<gfx::Image> image,
                                                                               KWLocation location,
                                                                               std::optional<std::string> name) {
    auto m = std::make_shared<KWLocationMessage>();
    m->thumbnailImage = KWUtilities::imageByScalingAndCropSize(image, {kThumbnailSide, kThumbnailSide});
    m->location = location;
    // Only an absent name is replaced; an empty one is kept. Longitude 116.404 and latitude 39.915
    // give "116.404000 39.915000".
    if (!name) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%lf %lf", location.longitude, location.latitude);
        name = buf;
    }
    m->locationName = std::move(name);
    return m;
}

std::string KWLocationMessage::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "location info (%f, %f)", location.longitude, location.latitude);
    return buf;
}

std::optional<std::string> KWLocationMessage::encode() const {
    base::Json body = base::Json::object();
    body["longitude"] = location.longitude;
    body["latitude"] = location.latitude;
    if (locationName) body["poi"] = *locationName;
    std::string thumb;
    if (thumbnailImage)
        if (auto jpeg = thumbnailImage->jpegData(0.3)) thumb = KWUtilities::base64EncodedStringFrom(*jpeg);
    // Written even without a picture, as an empty text, whereas poi and extra are left out when
    // absent.
    body["content"] = thumb;
    if (extra) body["extra"] = *extra;
    writeUser(body);
    return write(body);
}

void KWLocationMessage::decodeWithData(const std::optional<std::string>& data) {
    auto d = parseObject(data);
    if (!d) return;
    if (auto bytes = KWUtilities::dataWithBase64EncodedString(d->stringObjectForKey("content")))
        thumbnailImage = gfx::Image::fromData(*bytes, 1.0);
    extra = d->stringObjectForKey("extra");
    if (auto* u = d->objectForKey("user")) decodeUserInfo(*u);
    auto lat = d->objectForKey("latitude");
    auto lon = d->objectForKey("longitude");
    // The coordinates are taken only as a pair of JSON numbers. If one is missing or is a text
    // such as "39.9", the location keeps both its old values rather than mixing old and new.
    if (lat && lon && lat->is_number() && lon->is_number()) {
        location.latitude = lat->get<double>();
        location.longitude = lon->get<double>();
    }
    locationName = d->stringObjectForKey("poi");
}

// The picture is archived as PNG, so it loses nothing more here, unlike the JPEG in encode. The
// sender's user info is not archived.
base::Json KWLocationMessage::encodeWithCoder() const {
    base::Json a = base::Json::object();
    if (extra) a["extra"] = *extra;
    if (thumbnailImage && thumbnailImage->pngData())
        a["thumbnailImage"] = KWUtilities::base64EncodedStringFrom(*thumbnailImage->pngData());
    if (locationName) a["locationName"] = *locationName;
    a["latitude"] = location.latitude;
    a["longitude"] = location.longitude;
    return a;
}

void KWLocationMessage::initWithCoder(const base::Json& a) {
    extra = base::stringValue(a, "extra");
    if (auto bytes = KWUtilities::dataWithBase64EncodedString(base::stringValue(a, "thumbnailImage")))
        thumbnailImage = gfx::Image::fromData(*bytes, 1.0);
    locationName = base::stringValue(a, "locationName");
    location.latitude = base::doubleValue(a, "latitude");
    location.longitude = base::doubleValue(a, "longitude");
}
