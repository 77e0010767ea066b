// KWLocationPickerViewControllerDataSource: what the location picker needs of its
// map back end: the map view and the centre pin to show, the names of places (which
// the picker keeps as opaque values), the map's centre and region, the result
// callback for place lookups, and the picture sent with the location. Called on the
// main thread.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/device/Location.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

class KWLocationPickerViewControllerDataSource {
public:
    // places, clear-previous, has-more, error
    using PoiSearchResult =
        std::function<void(const std::vector<std::any>&, bool, bool, const std::optional<base::Error>&)>;

    virtual ~KWLocationPickerViewControllerDataSource() = default;
    virtual std::shared_ptr<ui::View> mapView() = 0;
    virtual std::shared_ptr<ui::View> annotationLayer() = 0;
    virtual std::optional<std::string> titleOfPlaceMark(const std::any& place) = 0;
    virtual device::LocationCoordinate2D locationCoordinate2DOfPlaceMark(const std::any& place) = 0;
    virtual void setMapViewCenter(device::LocationCoordinate2D center, bool animated) = 0;
    virtual void setMapViewCoordinateRegion(device::CoordinateRegion region, bool animated) = 0;
    virtual void userSelectPlaceMark(const std::any& place) = 0;
    virtual device::LocationCoordinate2D mapViewCenter() = 0;
    // Whether the data source takes a result callback.
    virtual bool respondsToSetOnPoiSearchResult() const { return true; }
    virtual void setOnPoiSearchResult(PoiSearchResult completion) = 0;
    virtual void beginFetchPoisOfCurrentLocation() = 0;
    virtual std::shared_ptr<gfx::Image> mapViewScreenShot() = 0;
};
