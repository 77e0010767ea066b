// MapView: a map of a region (centre and span). Since no map tiles exist here it
// draws a plain grid (a line every round fraction of a degree) with the centre's
// coordinate written in a corner; on it sit the annotation views, a blue dot for the
// user's location when shown, and callouts of selected annotations. A drag pans the
// map (regionWillChange / regionDidChange to the delegate); snapshot() renders it.
// When showsUserLocation is on, the map runs its own LocationManager and reports
// the user's location through the delegate and onUserLocationChange.
//
// Owned by its screen; main thread only. The delegate is held weakly.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/device/AnnotationView.h"
#include "platform/device/LocationManager.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace device {

class MapView;

class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // Null: the map makes a red pin with no callout.
    virtual std::shared_ptr<AnnotationView> viewForAnnotation(MapView& /*map*/,
                                                              const std::shared_ptr<MapAnnotation>& /*a*/) {
        return nullptr;
    }
    virtual void regionWillChange(MapView& /*map*/, bool /*animated*/) {}
    virtual void regionDidChange(MapView& /*map*/, bool /*animated*/) {}
    virtual void didUpdateUserLocation(MapView& /*map*/, const Location& /*location*/) {}
    virtual void didSelectAnnotationView(MapView& /*map*/, AnnotationView& /*view*/) {}
};

class MapView : public ui::View, public LocationManagerDelegate {
public:
    explicit MapView(const gfx::Rect& frame);
    ~MapView() override;
    std::string className() const override { return "MapView"; }

    void setDelegate(std::weak_ptr<MapViewDelegate> d) { delegate_ = std::move(d); }

    // --- region ----------------------------------------------------------------------
    const CoordinateRegion& region() const { return region_; }
    // The region is shown as given: the span fills the view's width and height.
    void setRegion(CoordinateRegion region, bool animated = false);
    LocationCoordinate2D centerCoordinate() const { return region_.center; }
    void setCenterCoordinate(LocationCoordinate2D center, bool animated = false);
    gfx::Point convertCoordinateToPoint(LocationCoordinate2D c) const;
    LocationCoordinate2D convertPointToCoordinate(gfx::Point p) const;
    // Moves the picture by (dx, dy) points as a drag does.
    void panBy(double dx, double dy);

    // --- annotations -------------------------------------------------------------------
    void addAnnotation(std::shared_ptr<MapAnnotation> annotation);
    void removeAnnotation(const std::shared_ptr<MapAnnotation>& annotation);
    std::vector<std::shared_ptr<MapAnnotation>> annotations() const;
    std::shared_ptr<AnnotationView> viewForAnnotation(const std::shared_ptr<MapAnnotation>& annotation) const;
    std::shared_ptr<AnnotationView> dequeueReusableAnnotationView(const std::string& identifier);
    void selectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool animated = false);
    void deselectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool animated = false);
    std::vector<std::shared_ptr<MapAnnotation>> selectedAnnotations() const;

    // --- the user's location ---------------------------------------------------------------
    bool showsUserLocation() const { return showsUserLocation_; }
    void setShowsUserLocation(bool on);
    // The newest position reported, if any (coordinate (0, 0) until then).
    const std::optional<Location>& userLocation() const { return userLocation_; }
    std::function<void(const std::optional<Location>& old, const Location& now)> onUserLocationChange;

    // The map as it shows now, with its annotations, at `scale` pixels per point.
    std::shared_ptr<gfx::Image> snapshot(double scale = 2.0);

    void draw(cairo_t* cr, const gfx::Rect& rect) override;
    void layoutSubviews() override;

    // LocationManagerDelegate
    void didUpdateLocations(LocationManager&, const std::vector<Location>& locations) override;
    void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus status) override;

private:
    void regionChanged(bool animated);
    void placeAnnotationViews();

    std::weak_ptr<MapViewDelegate> delegate_;
    CoordinateRegion region_{{39.9087, 116.3975}, {0.05, 0.05}};
    struct Entry {
        std::shared_ptr<MapAnnotation> annotation;
        std::shared_ptr<AnnotationView> view;
    };
    std::vector<Entry> entries_;
    std::map<std::string, std::vector<std::shared_ptr<AnnotationView>>> reusable_;
    bool showsUserLocation_ = false;
    std::shared_ptr<LocationManager> locationManager_;
    std::optional<Location> userLocation_;
    gfx::Point panStart_;
};

}  // namespace device
