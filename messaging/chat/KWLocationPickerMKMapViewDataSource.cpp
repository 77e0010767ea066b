/*
 * Feeds the location picker from the platform map. create() wires the map's callbacks to this
 * object; early user positions centre the map, and region changes lead through fetchPOIInfo() to a
 * reverse lookup whose places go to completion_. The completion must be set before the first
 * lookup, since an answer without one is dropped and the lookup isn't repeated until the centre
 * moves on.
 */
#include "messaging/chat/KWLocationPickerMKMapViewDataSource.h"

#include <cmath>

#include "messaging/kit/KWKitUtility.h"
#include "platform/base/Clock.h"
#include "platform/ui/Screen.h"

std::shared_ptr<KWLocationPickerMKMapViewDataSource> KWLocationPickerMKMapViewDataSource::create() {
    auto self = std::shared_ptr<KWLocationPickerMKMapViewDataSource>(new KWLocationPickerMKMapViewDataSource());
    self->mapView_ = std::make_shared<device::MapView>(gfx::Rect{0, 0, 100, 100});
    self->annotationLayer_ = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, 35, 35});
    self->annotationLayer_->setImage(KWKitUtility::imageNamed("map_annotation", "Kestwin.bundle"));
    // Touches on the pin have to reach the map under it, so that a pan can begin there.
    self->annotationLayer_->setUserInteractionEnabled(false);
    self->mapView_->setShowsUserLocation(true);
    self->mapView_->setDelegate(std::static_pointer_cast<device::MapViewDelegate>(self));
    std::weak_ptr<KWLocationPickerMKMapViewDataSource> weak = self;
    // The map belongs to this object and keeps the callback, so a shared pointer in it would keep
    // both alive for good.
    self->mapView_->onUserLocationChange = [weak](const std::optional<device::Location>&, const device::Location& now) {
        if (auto s = weak.lock()) s->userLocationChanged(now);
    };
    return self;
}

// The pointer form of any_cast gives null for another type instead of throwing, so an unknown
// place simply has no title.
std::optional<std::string> KWLocationPickerMKMapViewDataSource::titleOfPlaceMark(const std::any& place) {
    if (const auto* p = std::any_cast<device::Placemark>(&place)) return p->name;
    return std::nullopt;
}

device::LocationCoordinate2D KWLocationPickerMKMapViewDataSource::locationCoordinate2DOfPlaceMark(
    const std::any& place) {
    if (const auto* p = std::any_cast<device::Placemark>(&place)) return p->location.coordinate();
    return {};
}

void KWLocationPickerMKMapViewDataSource::setMapViewCenter(device::LocationCoordinate2D center, bool animated) {
    mapView_->setCenterCoordinate(center, animated);
}

void KWLocationPickerMKMapViewDataSource::setMapViewCoordinateRegion(device::CoordinateRegion region, bool animated) {
    mapView_->setRegion(region, animated);
}

void KWLocationPickerMKMapViewDataSource::userLocationChanged(const device::Location& location) {
    // A map that has no fix yet reads (0, 0).
    if (std::abs(location.coordinate().longitude) < 0.000001) return;
    const double now = base::clock().now();
    // The first usable report opens the window. If it comes at 10.0 s, a report at 11.4 s still
    // centres and one at 11.5 s doesn't.
    if (!firstTimeLocationChanged_) firstTimeLocationChanged_ = now;
    if (now - *firstTimeLocationChanged_ >= kCentringWindow) return;
    const gfx::Rect b = mapView_->bounds();
    // Fits the span to the map's shape: 320 x 284 gives 0.01 by about 0.0113 degrees. A map
    // without height takes 1 to avoid dividing by zero.
    const double aspect = b.height() > 0 ? b.width() / b.height() : 1;
    mapView_->setRegion({location.coordinate(), {0.01, 0.01 * aspect}}, false);
}

void KWLocationPickerMKMapViewDataSource::regionDidChange(device::MapView&, bool) { fetchPOIInfo(); }

void KWLocationPickerMKMapViewDataSource::fetchPOIInfo() {
    const device::Location centre(mapView_->centerCoordinate());
    // Measured from the last centre looked up, so small pans add up: at 2, 4 and 6 m away, the
    // third one asks.
    if (lastPoiLocation_ && centre.distanceFromLocation(*lastPoiLocation_) < kLookupDistance) return;
    lastPoiLocation_ = centre;
    std::weak_ptr<KWLocationPickerMKMapViewDataSource> weak = weak_from_this();
    geocoder_.reverseGeocodeLocation(
        centre, [weak](const std::vector<device::Placemark>& places, const std::optional<base::Error>& error) {
            auto self = weak.lock();
            // After an error or an empty answer the picker keeps the list it has.
            if (!self || error || places.empty() || !self->completion_) return;
            std::vector<std::any> pois(places.begin(), places.end());
            self->completion_(pois, true, false, std::nullopt);
        });
}

std::shared_ptr<gfx::Image> KWLocationPickerMKMapViewDataSource::mapViewScreenShot() {
    const double scale = ui::Screen::main().scale();
    const gfx::Size size = mapView_->bounds().size;
    auto map = mapView_->snapshot(scale);
    auto pin = KWKitUtility::imageNamed("map_annotation", "Kestwin.bundle");
    // One point per pixel, so the picture's size in points is its pixel size; the
    // pin stands upright with its foot on the centre line.
    return gfx::Image::drawn(
        {size.width * scale, size.height * scale},
        [&](cairo_t* cr) {
            cairo_scale(cr, scale, scale);
            if (map) map->draw(cr, {0, 0, size.width, size.height});
            // Coordinates are in points: on a 320 x 284 map the pin covers x 144 to 176 and y 110
            // to 142.
            if (pin) pin->draw(cr, {size.width / 2 - 16, size.height / 2 - 32, 32, 32});
        },
        1.0);
}
