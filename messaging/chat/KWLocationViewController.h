// KWLocationViewController: a location shown full screen: a map centred on it
// (0.01 degree across) with a green pin whose callout shows the place name, opened
// when the screen appears. A coordinate out of range leaves the map where it is and
// only logs. KWLocationViewControllerAnnotation is the pin's annotation.
//
// Presented by the chat screen inside a navigation controller of its own, which
// owns it; main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/device/MapAnnotation.h"
#include "platform/device/MapView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

class KWLocationViewControllerAnnotation : public device::MapAnnotation {
public:
    KWLocationViewControllerAnnotation(device::LocationCoordinate2D location, std::string locationName)
        : coordinate_(location), title_(std::move(locationName)) {}
    device::LocationCoordinate2D coordinate() const override { return coordinate_; }
    std::string title() const override { return title_; }
    void setCoordinate(device::LocationCoordinate2D c) { coordinate_ = c; }
    void setTitle(std::string t) { title_ = std::move(t); }

private:
    device::LocationCoordinate2D coordinate_;
    std::string title_;
};

class KWLocationViewController : public ui::ViewController, public device::MapViewDelegate {
public:
    static constexpr const char* kPinIdentifier = "PinAnnotationIdentifier";

    std::string className() const override { return "KWLocationViewController"; }

    device::LocationCoordinate2D location;
    std::string locationName;
    const std::shared_ptr<device::MapView>& mapView() const { return mapView_; }
    const std::shared_ptr<KWLocationViewControllerAnnotation>& annotation() const { return annotation_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void configureNavigationBar();
    void leftBarButtonItemPressed();

    std::shared_ptr<device::AnnotationView> viewForAnnotation(device::MapView& map,
                                                              const std::shared_ptr<device::MapAnnotation>& a) override;

    // The kit's back item: the back arrow and the "Back" text.
    static std::shared_ptr<ui::BarButtonItem> backBarButtonItem(std::function<void()> action);

private:
    std::shared_ptr<device::MapView> mapView_;
    std::shared_ptr<KWLocationViewControllerAnnotation> annotation_;
};
