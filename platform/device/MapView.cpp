/*
 * Converts between degrees and points with one linear mapping built from region_ and the view's
 * bounds, and uses it for the grid, the user's dot and the annotation views. A drag, setRegion()
 * and setCenterCoordinate() each write region_ and then call placeAnnotationViews(), because the
 * annotation views hold frames in points that would otherwise stay behind. The delegate hears
 * regionWillChange before the write and regionDidChange once the views have moved. entries_ pairs
 * each annotation with its view, and a removed view waits in reusable_ under its reuse identifier
 * until it is dequeued. Positions come from a LocationManager made on first use and end in
 * userLocation_, which draw() reads.
 */
#include "platform/device/MapView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/GestureRecognizer.h"

namespace device {

namespace {

constexpr const char* kDefaultPin = "cubby.defaultPin";

// A round grid step (1, 2 or 5 times a power of ten) giving about `lines` lines.
double gridStep(double span, double lines) {
    // A flat span has no logarithm to take, so any positive step will do; draw() then still gets a
    // finite loop.
    if (span <= 0) return 1;
    const double raw = span / lines;
    // The power of ten at or below the raw step. For a span of 0.01 and 8 lines, raw is 0.00125
    // and power 0.001, so 1 is too small and 2 fits: the step is 0.002.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power) return m * power;
    return 10 * power;
}

}  // namespace

MapView::MapView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::fromRGB(242, 239, 233));
    setClipsToBounds(true);
    auto pan = std::make_shared<ui::PanGestureRecognizer>([this](ui::GestureRecognizer& g) {
        auto& p = static_cast<ui::PanGestureRecognizer&>(g);
        using State = ui::GestureRecognizer::State;
        // The drag writes region_ itself instead of calling setCenterCoordinate(), so the delegate
        // gets one will/did pair around the whole drag and not one for each movement.
        if (p.state() == State::Began)
            if (auto d = delegate_.lock()) d->regionWillChange(*this, false);
        if (p.state() == State::Began || p.state() == State::Changed) {
            gfx::Point t = p.translationInView(this);
            const gfx::Size b = bounds().size;
            if (b.width > 0 && b.height > 0) {
                // The centre moves against the finger in longitude: dragging 80 points left on a
                // 320 point wide map with a span of 0.01 adds 0.0025. Latitude has the opposite
                // sign because y grows downwards while latitude grows upwards.
                region_.center.longitude -= t.x / b.width * region_.span.longitudeDelta;
                region_.center.latitude += t.y / b.height * region_.span.latitudeDelta;
            }
            // Zeroing the translation makes the next callback report only the movement since this
            // one; without it, earlier movement would be added again each time.
            p.setTranslation({0, 0}, this);
            placeAnnotationViews();
        }
        if (p.state() == State::Ended || p.state() == State::Cancelled)
            if (auto d = delegate_.lock()) d->regionDidChange(*this, false);
    });
    addGestureRecognizer(pan);
}

MapView::~MapView() {
    if (locationManager_) locationManager_->stopUpdatingLocation();
}

void MapView::setRegion(CoordinateRegion region, bool animated) {
    // Sent while region() still returns the old value. Both notifications go out even if the new
    // region equals the old one.
    if (auto d = delegate_.lock()) d->regionWillChange(*this, animated);
    region_ = region;
    regionChanged(animated);
}

void MapView::setCenterCoordinate(LocationCoordinate2D center, bool animated) {
    if (auto d = delegate_.lock()) d->regionWillChange(*this, animated);
    region_.center = center;
    regionChanged(animated);
}

void MapView::panBy(double dx, double dy) {
    const gfx::Size b = bounds().size;
    // Guards the divisions below; a map without a size does not move and notifies nobody.
    if (b.width <= 0 || b.height <= 0) return;
    setCenterCoordinate({region_.center.latitude + dy / b.height * region_.span.latitudeDelta,
                         region_.center.longitude - dx / b.width * region_.span.longitudeDelta});
}

void MapView::regionChanged(bool animated) {
    placeAnnotationViews();
    if (auto d = delegate_.lock()) d->regionDidChange(*this, animated);
}

// The centre lands in the middle of the bounds and a full span covers the full width or height. In
// a 320 by 284 view with spans of 0.01, a point 0.0025 north and east of the centre maps to (160 +
// 80, 142 - 71) = (240, 71). An axis whose span is not positive puts everything on its middle
// line.
gfx::Point MapView::convertCoordinateToPoint(LocationCoordinate2D c) const {
    const gfx::Size b = bounds().size;
    const CoordinateSpan& s = region_.span;
    return {
        b.width / 2 +
            (s.longitudeDelta > 0 ? (c.longitude - region_.center.longitude) / s.longitudeDelta * b.width : 0),
        b.height / 2 - (s.latitudeDelta > 0 ? (c.latitude - region_.center.latitude) / s.latitudeDelta * b.height : 0)};
}

// The inverse of convertCoordinateToPoint() for positive spans; a view without a size answers with
// the centre.
LocationCoordinate2D MapView::convertPointToCoordinate(gfx::Point p) const {
    const gfx::Size b = bounds().size;
    if (b.width <= 0 || b.height <= 0) return region_.center;
    return {region_.center.latitude - (p.y - b.height / 2) / b.height * region_.span.latitudeDelta,
            region_.center.longitude + (p.x - b.width / 2) / b.width * region_.span.longitudeDelta};
}

void MapView::addAnnotation(std::shared_ptr<MapAnnotation> annotation) {
    if (!annotation) return;
    std::shared_ptr<AnnotationView> view;
    // The delegate is asked before the entry is stored, so viewForAnnotation() on the map does not
    // find this annotation during the callback.
    if (auto d = delegate_.lock()) view = d->viewForAnnotation(*this, annotation);
    if (!view) view = std::make_shared<PinAnnotationView>(annotation, kDefaultPin);
    // A view the delegate took from the reuse pool was made for another annotation, so it has to
    // be bound to this one.
    view->setAnnotation(annotation);
    entries_.push_back({annotation, view});
    addSubview(view);
    placeAnnotationViews();
}

void MapView::removeAnnotation(const std::shared_ptr<MapAnnotation>& annotation) {
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.annotation == annotation; });
    // An annotation is matched by pointer, so an equal but separate object is not found and
    // nothing happens.
    if (it == entries_.end()) return;
    it->view->removeFromSuperview();
    it->view->prepareForReuse();
    reusable_[it->view->reuseIdentifier()].push_back(it->view);
    // Erased last, since the steps above still reach the view through the iterator.
    entries_.erase(it);
}

std::vector<std::shared_ptr<MapAnnotation>> MapView::annotations() const {
    std::vector<std::shared_ptr<MapAnnotation>> out;
    for (const auto& e : entries_) out.push_back(e.annotation);
    return out;
}

std::shared_ptr<AnnotationView> MapView::viewForAnnotation(const std::shared_ptr<MapAnnotation>& annotation) const {
    for (const auto& e : entries_)
        if (e.annotation == annotation) return e.view;
    return nullptr;
}

// Hands out the view pooled last and drops it from the pool, so the same view cannot be given to
// two annotations. Null means the caller has to make one.
std::shared_ptr<AnnotationView> MapView::dequeueReusableAnnotationView(const std::string& identifier) {
    auto it = reusable_.find(identifier);
    if (it == reusable_.end() || it->second.empty()) return nullptr;
    auto view = it->second.back();
    it->second.pop_back();
    return view;
}

// Keeps at most one annotation selected: every other entry is switched off on the way. An
// annotation that is not on the map, or null, therefore just clears the selection.
void MapView::selectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool) {
    for (auto& e : entries_) {
        const bool on = e.annotation == annotation;
        // Views already in the wanted state are skipped, so selecting the same annotation again
        // does not notify the delegate twice.
        if (e.view->isSelected() == on) continue;
        e.view->setSelected(on);
        if (on) {
            // Raised above its siblings so that neighbouring pins do not cover the selected view.
            bringSubviewToFront(e.view.get());
            if (auto d = delegate_.lock()) d->didSelectAnnotationView(*this, *e.view);
        }
    }
}

void MapView::deselectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool) {
    if (auto view = viewForAnnotation(annotation)) view->setSelected(false);
}

std::vector<std::shared_ptr<MapAnnotation>> MapView::selectedAnnotations() const {
    std::vector<std::shared_ptr<MapAnnotation>> out;
    for (const auto& e : entries_)
        if (e.view->isSelected()) out.push_back(e.annotation);
    return out;
}

void MapView::placeAnnotationViews() {
    for (auto& e : entries_) {
        // Puts the middle of the view's bottom edge on the coordinate, then shifts it by
        // centerOffset. A 20 by 32 pin for the point (160, 142) with no offset gets the frame
        // (150, 110, 20, 32).
        const gfx::Point p = convertCoordinateToPoint(e.annotation->coordinate());
        const gfx::Size s = e.view->bounds().size;
        e.view->setFrame(
            {p.x - s.width / 2 + e.view->centerOffset.x, p.y - s.height + e.view->centerOffset.y, s.width, s.height});
    }
}

// The points depend on the bounds, so a new size moves every annotation view although the region
// stays the same.
void MapView::layoutSubviews() { placeAnnotationViews(); }

void MapView::setShowsUserLocation(bool on) {
    if (on == showsUserLocation_) return;
    showsUserLocation_ = on;
    if (!on) {
        if (locationManager_) locationManager_->stopUpdatingLocation();
        return;
    }
    if (!locationManager_) {
        locationManager_ = std::make_shared<LocationManager>();
        // shared_from_this() needs the map to be owned by a shared_ptr already, so this cannot be
        // called from a constructor. The manager is kept when the location is switched off and
        // used again later.
        locationManager_->setDelegate(std::dynamic_pointer_cast<MapView>(shared_from_this()));
    }
    // While the user has not decided, only permission is requested; updates then start from
    // didChangeAuthorizationStatus().
    if (LocationManager::authorizationStatus() == AuthorizationStatus::NotDetermined)
        locationManager_->requestWhenInUseAuthorization();
    else
        locationManager_->startUpdatingLocation();
}

void MapView::didChangeAuthorizationStatus(LocationManager& manager, AuthorizationStatus) {
    // The answer may come after the location was switched off again, hence the check.
    if (showsUserLocation_) manager.startUpdatingLocation();
}

void MapView::didUpdateLocations(LocationManager&, const std::vector<Location>& locations) {
    // A batch that arrives after switching off is dropped, so userLocation_ keeps its last value.
    if (locations.empty() || !showsUserLocation_) return;
    std::optional<Location> old = userLocation_;
    // Only the last entry of a batch is kept; the callback gets the previous position, which is
    // empty the first time.
    userLocation_ = locations.back();
    if (onUserLocationChange) onUserLocationChange(old, *userLocation_);
    if (auto d = delegate_.lock()) d->didUpdateUserLocation(*this, *userLocation_);
}

void MapView::draw(cairo_t* cr, const gfx::Rect&) {
    const gfx::Size b = bounds().size;
    const CoordinateSpan& s = region_.span;
    // Lines every round step of latitude and of longitude; each fifth is darker.
    auto lines = [&](bool latitude) {
        const double span = latitude ? s.latitudeDelta : s.longitudeDelta;
        const double step = gridStep(span, 8);
        const double centre = latitude ? region_.center.latitude : region_.center.longitude;
        // Covers a whole span on either side of the centre, twice what is visible, so the lines
        // reach past both edges.
        const double first = std::floor((centre - span) / step);
        for (double k = first; k * step <= centre + span; k += 1) {
            const double v = k * step;
            const gfx::Point p = convertCoordinateToPoint(latitude ? LocationCoordinate2D{v, region_.center.longitude}
                                                                   : LocationCoordinate2D{region_.center.latitude, v});
            // k counts steps from zero degrees, not from the edge of the view, so a line keeps its
            // shade while the map pans. With a step of 0.002, every multiple of 0.01 is dark.
            const bool major = std::fmod(std::fabs(std::round(k)), 5.0) == 0;
            cairo_set_source_rgb(cr, major ? 0.72 : 0.84, major ? 0.70 : 0.82, major ? 0.66 : 0.78);
            cairo_set_line_width(cr, major ? 1.5 : 0.75);
            if (latitude) {
                cairo_move_to(cr, 0, p.y);
                cairo_line_to(cr, b.width, p.y);
            } else {
                cairo_move_to(cr, p.x, 0);
                cairo_line_to(cr, p.x, b.height);
            }
            cairo_stroke(cr);
        }
    };
    lines(true);
    lines(false);
    char text[64];
    std::snprintf(text, sizeof text, "%.5f, %.5f", region_.center.latitude, region_.center.longitude);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    cairo_set_source_rgb(cr, 0.45, 0.43, 0.4);
    cairo_move_to(cr, 6, b.height - 6);
    cairo_show_text(cr, text);
    if (showsUserLocation_ && userLocation_) {
        const gfx::Point p = convertCoordinateToPoint(userLocation_->coordinate());
        // Three discs painted over each other: a faint halo of radius 18, a white one of 8 and a
        // blue one of 6, which leaves a white ring 2 points wide.
        cairo_set_source_rgba(cr, 0.0, 0.48, 1.0, 0.18);
        cairo_arc(cr, p.x, p.y, 18, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_arc(cr, p.x, p.y, 8, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.0, 0.48, 1.0);
        cairo_arc(cr, p.x, p.y, 6, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

std::shared_ptr<gfx::Image> MapView::snapshot(double scale) {
    // Pending layout is done first, or the annotation views could be drawn at outdated places.
    layoutIfNeeded();
    return gfx::Image::drawn(
        bounds().size, [&](cairo_t* cr) { renderInContext(cr); }, scale);
}

}  // namespace device
