// KWLocationPickerMKMapViewDataSource: the location picker's default map back end on
// the platform's map view: a 35 x 35 pin, the map centred on the user's location
// during the first 1.5 s after it is known (later reports leave the user's panning
// alone), a reverse-geocoded place list for every region change that moves the
// centre 5 m or more, and the map picture with the pin drawn above its centre.
//
// Owned by its picker; main thread only.
#pragma once

#include <memory>
#include <optional>

#include "messaging/chat/KWLocationPickerViewControllerDataSource.h"
#include "platform/device/Geocoder.h"
#include "platform/device/MapView.h"
#include "platform/ui/ImageView.h"

class KWLocationPickerMKMapViewDataSource : public KWLocationPickerViewControllerDataSource,
                                            public device::MapViewDelegate,
                                            public std::enable_shared_from_this<KWLocationPickerMKMapViewDataSource> {
public:
    static constexpr double kLookupDistance = 5;    // metres
    static constexpr double kCentringWindow = 1.5;  // seconds

    static std::shared_ptr<KWLocationPickerMKMapViewDataSource> create();

    const std::shared_ptr<device::MapView>& map() const { return mapView_; }
    const std::optional<device::Location>& lastPoiLocation() const { return lastPoiLocation_; }

    std::shared_ptr<ui::View> mapView() override { return mapView_; }
    std::shared_ptr<ui::View> annotationLayer() override { return annotationLayer_; }
    std::optional<std::string> titleOfPlaceMark(const std::any& place) override;
    device::LocationCoordinate2D locationCoordinate2DOfPlaceMark(const std::any& place) override;
    void setMapViewCenter(device::LocationCoordinate2D center, bool animated) override;
    void setMapViewCoordinateRegion(device::CoordinateRegion region, bool animated) override;
    void userSelectPlaceMark(const std::any&) override {}
    device::LocationCoordinate2D mapViewCenter() override { return mapView_->centerCoordinate(); }
    void setOnPoiSearchResult(PoiSearchResult completion) override { completion_ = std::move(completion); }
    // Every place arrives with the region changes.
    void beginFetchPoisOfCurrentLocation() override {}
    std::shared_ptr<gfx::Image> mapViewScreenShot() override;

    void regionDidChange(device::MapView&, bool animated) override;
    void fetchPOIInfo();
    void userLocationChanged(const device::Location& location);

private:
    KWLocationPickerMKMapViewDataSource() = default;

    std::shared_ptr<device::MapView> mapView_;
    std::shared_ptr<ui::ImageView> annotationLayer_;
    PoiSearchResult completion_;
    std::optional<double> firstTimeLocationChanged_;
    std::optional<device::Location> lastPoiLocation_;
    device::Geocoder geocoder_;
};
