// KWLocationPickerViewController: the screen for choosing a location to send: a map
// in the upper half with a fixed pin in its middle, moved under the pin by the user,
// and below it the places found at the map's centre, the first one marked. Done
// hands the centre coordinate, the marked place's name (or the coordinate as text)
// and a picture of the map to the delegate, which sends it and closes the picker.
// Location updates centre the map on the user while the picker lives, paused in
// the background.
//
// Pushed by the chat screen, whose navigation controller owns it; main thread only.
// The delegate is held weakly.
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messaging/chat/KWLocationPickerViewControllerDataSource.h"
#include "platform/base/NotificationCenter.h"
#include "platform/device/LocationManager.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class KWLocationPickerViewController;

class KWLocationPickerViewControllerDelegate {
public:
    virtual ~KWLocationPickerViewControllerDelegate() = default;
    virtual void locationPickerDidSelectLocation(KWLocationPickerViewController& picker,
                                                 device::LocationCoordinate2D location, const std::string& locationName,
                                                 const std::shared_ptr<gfx::Image>& mapScreenShot) = 0;
};

class KWLocationPickerViewController : public ui::ViewController,
                                       public device::LocationManagerDelegate,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "LocationCell";
    static constexpr double kFetchMoreDistance = 30;

    // The default map back end is made when none is given.
    static std::shared_ptr<KWLocationPickerViewController> create(
        std::shared_ptr<KWLocationPickerViewControllerDataSource> dataSource = nullptr);
    ~KWLocationPickerViewController() override;
    std::string className() const override { return "KWLocationPickerViewController"; }

    void setDelegate(std::weak_ptr<KWLocationPickerViewControllerDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<KWLocationPickerViewControllerDataSource>& dataSource() const { return dataSource_; }
    const std::shared_ptr<ui::View>& mapViewContainer() const { return mapViewContainer_; }
    const std::shared_ptr<ui::View>& mapView() const { return mapView_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<device::LocationManager>& locationManager() const { return locationManager_; }
    const std::shared_ptr<ui::View>& annotationLayer() const { return annotationLayer_; }
    const std::vector<std::any>& pois() const { return pois_; }
    int currentSelectedPoi() const { return currentSelectedPoi_; }
    const std::shared_ptr<ui::View>& tableViewFooterView() const { return footer_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void configureNavigationBar();
    void leftBarButtonItemPressed();
    void rightBarButtonItemPressed();
    device::LocationCoordinate2D currentLocationCoordinate2D();
    std::string currentLocationName();
    std::shared_ptr<gfx::Image> currentMapScreenShot();
    void loadMorePoi();
    void onPoiSearchResult(const std::vector<std::any>& pois, bool clearPreviousResult, bool hasMore,
                           const std::optional<base::Error>& error);
    void setBusyIndicator(bool busy, bool hidden);
    void startStandardUpdates();
    void startTrackingLocation();
    void stopTrackingLocation();
    void appSuspend();
    void appResume();

    // LocationManagerDelegate
    void didUpdateLocations(device::LocationManager&, const std::vector<device::Location>& locations) override;
    void didChangeAuthorizationStatus(device::LocationManager&, device::AuthorizationStatus status) override;
    // TableViewDataSource, TableViewDelegate
    long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(pois_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override;
    void scrollViewDidEndDecelerating(ui::ScrollView&) override;

private:
    KWLocationPickerViewController() = default;
    double distanceToEnd() const;

    std::weak_ptr<KWLocationPickerViewControllerDelegate> delegate_;
    std::shared_ptr<KWLocationPickerViewControllerDataSource> dataSource_;
    std::shared_ptr<ui::View> mapViewContainer_, mapView_, annotationLayer_, footer_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<device::LocationManager> locationManager_;
    std::vector<std::any> pois_;
    int currentSelectedPoi_ = 0;
    std::shared_ptr<ui::Label> moreLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> busyIndicator_;
    base::NotificationCenter::Token suspendToken_, resumeToken_;
};
