/*
 * Turns the location-sharing contents into JSON and back: the base class handles the shared keys
 * and calls the writeFields and readFields hooks for what a subclass adds.
 */
#include "messaging/client/KWRealTimeLocationMessages.h"

#include "platform/base/Clock.h"

std::optional<std::string> KWRealTimeLocationContent::encode() const {
    base::Json body = base::Json::object();
    writeFields(body);
    if (extra) body["extra"] = *extra;
    writeUser(body);
    return write(body);
}

// Data that does not parse to an object leaves every field as it was, so a position message then
// still has no location. An "extra" that is not a string is skipped.
void KWRealTimeLocationContent::decodeWithData(const std::optional<std::string>& data) {
    auto d = parseObject(data);
    if (!d) return;
    if (auto* e = d->objectForKey("extra"); e && e->is_string()) extra = e->get<std::string>();
    if (auto* u = d->objectForKey("user")) decodeUserInfo(*u);
    readFields(*d);
}

std::shared_ptr<KWRealTimeLocationStatusMessage> KWRealTimeLocationStatusMessage::messageWithLocation(
    std::optional<KWLocation> location) {
    auto m = std::make_shared<KWRealTimeLocationStatusMessage>();
    m->location = location;
    return m;
}

void KWRealTimeLocationStatusMessage::writeFields(base::Json& body) const {
    body["latitude"] = location ? location->latitude : 0.0;
    body["longitude"] = location ? location->longitude : 0.0;
}

void KWRealTimeLocationStatusMessage::readFields(const KWDictionary& d) {
    KWLocation l;
    l.latitude = d.doubleForKey("latitude").value_or(0);
    l.longitude = d.doubleForKey("longitude").value_or(0);
    // The body carries no time, so a received position is stamped with this device's clock on
    // decoding.
    l.timestamp = base::clock().now();
    location = l;
}
