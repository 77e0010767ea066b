/*
 * Lets the user pick a place by moving a map under a fixed pin. Device positions move the map
 * through the data source, and the data source's search results fill pois_, which the table shows.
 * currentSelectedPoi_ marks a row of pois_ and decides the name handed over, while the coordinate
 * comes from the map's centre. create() subscribes to results before the views exist, and
 * viewDidLoad() builds them and starts location updates, so results may arrive while there is no
 * table yet. Tracking then follows the authorisation and the app's moves to and from the
 * background.
 */
#include "messaging/chat/KWLocationPickerViewController.h"

#include <cstdio>

#include "messaging/chat/KWLocationPickerMKMapViewDataSource.h"
#include "messaging/chat/KWLocationViewController.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

std::shared_ptr<KWLocationPickerViewController> KWLocationPickerViewController::create(
    std::shared_ptr<KWLocationPickerViewControllerDataSource> dataSource) {
    auto self = std::shared_ptr<KWLocationPickerViewController>(new KWLocationPickerViewController());
    self->dataSource_ = dataSource ? std::move(dataSource) : KWLocationPickerMKMapViewDataSource::create();
    // Reporting results is optional for a data source. Without it the list stays empty and the
    // name falls back to the coordinate.
    if (self->dataSource_->respondsToSetOnPoiSearchResult()) {
        // The picker owns the data source, which may keep the callback, so a shared pointer here
        // would form a cycle and neither would be freed.
        std::weak_ptr<KWLocationPickerViewController> weak = self;
        self->dataSource_->setOnPoiSearchResult(
            [weak](const std::vector<std::any>& pois, bool clear, bool more, const std::optional<base::Error>& error) {
                if (auto s = weak.lock()) s->onPoiSearchResult(pois, clear, more, error);
            });
    }
    return self;
}

KWLocationPickerViewController::~KWLocationPickerViewController() {
    // The manager is first made in viewDidLoad(), so a picker whose view never loaded has none.
    if (locationManager_) stopTrackingLocation();
}

void KWLocationPickerViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setEdgesForExtendedLayout(0);
    const gfx::Rect b = view()->bounds();
    if (!mapViewContainer_) {
        mapViewContainer_ = std::make_shared<ui::View>(gfx::Rect{b.minX(), b.minY(), b.width(), b.height() / 2});
        view()->addSubview(mapViewContainer_);
    }
    // A title set before the view loads is kept.
    if (title().empty()) setTitle(KWKitUtility::localized("PickLocation"));
    mapView_ = dataSource_->mapView();
    mapView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    mapView_->setFrame(mapViewContainer_->bounds());
    mapViewContainer_->addSubview(mapView_);
    // The pin's foot marks the map's centre.
    annotationLayer_ = dataSource_->annotationLayer();
    const gfx::Rect c = mapViewContainer_->bounds();
    const gfx::Rect p = annotationLayer_->bounds();
    // For a 320 x 284 container and a 35 x 35 pin, x = 160 - 17.5 = 142.5 and y = 142 - 35 = 107,
    // which puts the bottom edge at 142.
    annotationLayer_->setFrame({c.midX() - p.width() / 2, c.height() / 2 - p.height(), p.width(), p.height()});
    // Added after the map so that the pin lies over it.
    mapViewContainer_->addSubview(annotationLayer_);
    tableView_ = std::make_shared<ui::TableView>(gfx::Rect{b.minX(), b.height() / 2, b.width(), b.height() / 2});
    auto self = std::static_pointer_cast<KWLocationPickerViewController>(shared_from_this());
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    view()->addSubview(tableView_);
    // Built here but not yet attached: setBusyIndicator() puts it under the table while there is
    // more to fetch and takes it off otherwise.
    footer_ = std::make_shared<ui::View>(gfx::Rect{0, 0, b.width(), 44});
    footer_->setBackgroundColor(gfx::Color::clear());
    moreLabel_ = std::make_shared<ui::Label>(footer_->bounds());
    moreLabel_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    moreLabel_->setText(KWKitUtility::localized("More"));
    moreLabel_->setTextAlignment(gfx::TextAlignment::Center);
    footer_->addSubview(moreLabel_);
    busyIndicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    busyIndicator_->setCenter({b.width() / 2, 22});
    footer_->addSubview(busyIndicator_);
    auto more = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    more->setFrame(footer_->bounds());
    more->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    std::weak_ptr<KWLocationPickerViewController> weak = self;
    more->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto s = weak.lock()) s->loadMorePoi();
    });
    // Added last, the button covers both label and spinner, so the whole footer takes the tap.
    footer_->addSubview(more);
    configureNavigationBar();
    startStandardUpdates();
    auto& center = base::NotificationCenter::shared();
    // Both callbacks hold a plain this, so the observations must not outlast the picker; their
    // tokens are its members for that reason.
    suspendToken_ = center.observe(ui::kApplicationDidEnterBackgroundNotification, nullptr,
                                   [this](const base::Notification&) { appSuspend(); });
    resumeToken_ = center.observe(ui::kApplicationWillEnterForegroundNotification, nullptr,
                                  [this](const base::Notification&) { appResume(); });
}

// Repeats the split of viewDidLoad() for the current bounds; the map follows its container through
// its resizing mask. The table is made after the container and the pin, so once it exists all
// three can be placed.
void KWLocationPickerViewController::viewDidLayoutSubviews() {
    if (!mapViewContainer_ || !tableView_) return;
    const gfx::Rect b = view()->bounds();
    mapViewContainer_->setFrame({b.minX(), b.minY(), b.width(), b.height() / 2});
    const gfx::Rect p = annotationLayer_->bounds();
    // A quarter of the view's height is the middle of the upper half: with a height of 568 the
    // centre line is at 142.
    annotationLayer_->setFrame({b.width() / 2 - p.width() / 2, b.height() / 4 - p.height(), p.width(), p.height()});
    tableView_->setFrame({b.minX(), b.height() / 2, b.width(), b.height() / 2});
}

void KWLocationPickerViewController::configureNavigationBar() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Locks anew at each press, so the bar buttons don't keep the picker alive and do nothing once
    // it is gone.
    auto picker = [weak] { return std::static_pointer_cast<KWLocationPickerViewController>(weak.lock()); };
    navigationItem().setLeftBarButtonItem(KWLocationViewController::backBarButtonItem([picker] {
        if (auto s = picker()) s->leftBarButtonItemPressed();
    }));
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
        KWKitUtility::localized("Done"), ui::BarButtonItemStyle::Plain, [picker](ui::BarButtonItem&) {
            if (auto s = picker()) s->rightBarButtonItemPressed();
        }));
}

void KWLocationPickerViewController::leftBarButtonItemPressed() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

// Without a delegate Done has no effect. The picker stays open here, as closing it is left to the
// delegate.
void KWLocationPickerViewController::rightBarButtonItemPressed() {
    auto d = delegate_.lock();
    if (!d) return;
    d->locationPickerDidSelectLocation(*this, currentLocationCoordinate2D(), currentLocationName(),
                                       currentMapScreenShot());
}

// The centre counts even when the marked row is a place some way off, because marking a row
// needn't move the map.
device::LocationCoordinate2D KWLocationPickerViewController::currentLocationCoordinate2D() {
    return dataSource_->mapViewCenter();
}

// Uses the marked place if the index falls inside the list; a place without a title gives an empty
// name. With an empty list the index 0 is out of range and the coordinate is spelled out, as in
// "Longitude:116.400000 Latitude:39.900000" with the two words localized.
std::string KWLocationPickerViewController::currentLocationName() {
    if (currentSelectedPoi_ >= 0 && currentSelectedPoi_ < static_cast<int>(pois_.size()))
        return dataSource_->titleOfPlaceMark(pois_[static_cast<size_t>(currentSelectedPoi_)]).value_or("");
    const auto c = currentLocationCoordinate2D();
    char text[128];
    std::snprintf(text, sizeof text, ":%lf", c.longitude);
    // Copies the longitude out of text before the next snprintf() overwrites the buffer.
    std::string name = KWKitUtility::localized("Longitude") + text + " ";
    std::snprintf(text, sizeof text, ":%lf", c.latitude);
    return name + KWKitUtility::localized("Latitude") + text;
}

std::shared_ptr<gfx::Image> KWLocationPickerViewController::currentMapScreenShot() {
    return dataSource_->mapViewScreenShot();
}

// The spinner goes on before the request, so that a data source answering at once can switch it
// off again through onPoiSearchResult().
void KWLocationPickerViewController::loadMorePoi() {
    setBusyIndicator(true, false);
    dataSource_->beginFetchPoisOfCurrentLocation();
}

// A clearing result replaces the list and marks its first row; any other is appended and the mark
// stays, so 3 places with row 2 marked plus 2 more give 5 with row 2 still marked. An error isn't
// looked at, but the spinner stops all the same. Places that arrive before the table exists are
// kept for it.
void KWLocationPickerViewController::onPoiSearchResult(const std::vector<std::any>& pois, bool clearPreviousResult,
                                                       bool hasMore, const std::optional<base::Error>&) {
    if (clearPreviousResult) {
        pois_.clear();
        currentSelectedPoi_ = 0;
    }
    pois_.insert(pois_.end(), pois.begin(), pois.end());
    if (tableView_) tableView_->reloadData();
    setBusyIndicator(false, !hasMore);
}

// The footer has three states: hidden takes it off whatever busy says, busy shows the spinner in
// place of the label, and neither shows "More" ready for a tap.
void KWLocationPickerViewController::setBusyIndicator(bool busy, bool hidden) {
    if (!tableView_) return;
    if (hidden) {
        tableView_->setTableFooterView(nullptr);
        return;
    }
    if (tableView_->tableFooterView() != footer_) tableView_->setTableFooterView(footer_);
    moreLabel_->setHidden(busy);
    busyIndicator_->setHidden(!busy);
    if (busy)
        busyIndicator_->startAnimating();
    else
        busyIndicator_->stopAnimating();
}

// The delegate and the filters are set before tracking starts, so they hold from the first update
// on. Calling it again reuses the manager.
void KWLocationPickerViewController::startStandardUpdates() {
    if (!locationManager_) locationManager_ = std::make_shared<device::LocationManager>();
    locationManager_->setDelegate(std::static_pointer_cast<device::LocationManagerDelegate>(
        std::static_pointer_cast<KWLocationPickerViewController>(shared_from_this())));
    locationManager_->desiredAccuracy = device::LocationManager::kAccuracyKilometer;
    locationManager_->distanceFilter = 200;
    startTrackingLocation();
}

// If the user hasn't been asked yet, this only asks; didChangeAuthorizationStatus() calls it again
// once access is granted. After a refusal nothing starts, and the map can still be panned by hand.
// Needs locationManager_ to be set.
void KWLocationPickerViewController::startTrackingLocation() {
    using device::AuthorizationStatus;
    switch (device::LocationManager::authorizationStatus()) {
        case AuthorizationStatus::NotDetermined:
            locationManager_->requestWhenInUseAuthorization();
            break;
        case AuthorizationStatus::AuthorizedAlways:
        case AuthorizationStatus::AuthorizedWhenInUse:
            locationManager_->startUpdatingLocation();
            break;
        default:
            break;
    }
}

void KWLocationPickerViewController::stopTrackingLocation() {
    const auto status = device::LocationManager::authorizationStatus();
    if (status == device::AuthorizationStatus::AuthorizedAlways ||
        status == device::AuthorizationStatus::AuthorizedWhenInUse)
        locationManager_->stopUpdatingLocation();
}

void KWLocationPickerViewController::appSuspend() {
    if (locationManager_) stopTrackingLocation();
}

// Goes through the authorisation check again, so a permission changed while the app was in the
// background takes effect on return.
void KWLocationPickerViewController::appResume() {
    if (locationManager_) startTrackingLocation();
}

void KWLocationPickerViewController::didUpdateLocations(device::LocationManager&,
                                                        const std::vector<device::Location>& locations) {
    if (locations.empty()) return;
    const auto centre = locations.back().coordinate();
    dataSource_->setMapViewCenter(centre, false);
    dataSource_->setMapViewCoordinateRegion({centre, {0.01, 0.01}}, true);
}

void KWLocationPickerViewController::didChangeAuthorizationStatus(device::LocationManager&,
                                                                  device::AuthorizationStatus status) {
    if (status == device::AuthorizationStatus::NotDetermined) {
        locationManager_->requestWhenInUseAuthorization();
    } else if (status == device::AuthorizationStatus::AuthorizedAlways ||
               status == device::AuthorizationStatus::AuthorizedWhenInUse) {
        startTrackingLocation();
    }
}

std::shared_ptr<ui::TableViewCell> KWLocationPickerViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                         const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    const auto row = static_cast<size_t>(path.row);
    // A row past the end of the list gets an empty text instead of reading outside pois_.
    cell->textLabel()->setText(row < pois_.size() ? dataSource_->titleOfPlaceMark(pois_[row]).value_or("") : "");
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    // Cells are reused, so the mark has to be cleared explicitly, or an old checkmark would turn
    // up on another row.
    cell->setAccessoryType(static_cast<int>(row) == currentSelectedPoi_ ? ui::TableViewCellAccessoryType::Checkmark
                                                                        : ui::TableViewCellAccessoryType::None);
    return cell;
}

// The cast turns a negative row into a huge number, so the one comparison rejects it too. The full
// reload removes the old checkmark and draws the new one.
void KWLocationPickerViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    const auto row = static_cast<size_t>(path.row);
    if (row >= pois_.size()) return;
    dataSource_->userSelectPlaceMark(pois_[row]);
    currentSelectedPoi_ = static_cast<int>(row);
    table.reloadData();
}

// Points of content still below the visible part: 600 high, scrolled by 300 in a table of 284,
// leaves 16, which is under the 30 that trigger a fetch. A list shorter than the table gives a
// negative value and counts as at its end.
double KWLocationPickerViewController::distanceToEnd() const {
    return tableView_->contentSize().height - tableView_->contentOffset().y - tableView_->bounds().height();
}

void KWLocationPickerViewController::scrollViewDidEndScrollingAnimation(ui::ScrollView&) {
    if (distanceToEnd() < kFetchMoreDistance) dataSource_->beginFetchPoisOfCurrentLocation();
}

// Fetches only while the footer is attached; once a result has said there is no more, the footer
// is gone and scrolling to the end asks nothing here.
void KWLocationPickerViewController::scrollViewDidEndDecelerating(ui::ScrollView&) {
    if (tableView_->tableFooterView() == footer_ && distanceToEnd() < kFetchMoreDistance) {
        dataSource_->beginFetchPoisOfCurrentLocation();
        setBusyIndicator(true, false);
    }
}
