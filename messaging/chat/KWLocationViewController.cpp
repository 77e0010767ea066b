/*
 * Builds the map and its pin when the view loads, then centres the map and opens the callout when
 * the view appears. The map calls back into viewForAnnotation for the pin's view, and the back
 * item dismisses the screen. location and locationName have to be set before the view loads.
 */
#include "messaging/chat/KWLocationViewController.h"

#include "messaging/chat/KWBackBarButtonItem.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/Log.h"
#include "platform/device/AnnotationView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

std::shared_ptr<ui::BarButtonItem> KWLocationViewController::backBarButtonItem(std::function<void()> action) {
    return KWBackBarButtonItem(KWKitUtility::localized("Back"), 42, std::move(action));
}

void KWLocationViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    mapView_ = std::make_shared<device::MapView>(view()->bounds());
    view()->addSubview(mapView_);
    // The delegate first: the map makes the pin's view when the annotation is added.
    mapView_->setDelegate(std::static_pointer_cast<device::MapViewDelegate>(
        std::static_pointer_cast<KWLocationViewController>(shared_from_this())));
    // The annotation copies both values here, so changing location later moves the region set in
    // viewDidAppear but not the pin.
    annotation_ = std::make_shared<KWLocationViewControllerAnnotation>(location, locationName);
    mapView_->addAnnotation(annotation_);
    if (title().empty()) setTitle(KWKitUtility::localized("LocationInformation"));
    configureNavigationBar();
}

void KWLocationViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (!location.isValid()) {
        LOG_INFO("经纬度无效！！！");
        return;
    }
    // Runs on every appearance, so a map the user has moved is centred again.
    mapView_->setRegion({location, {0.01, 0.01}}, false);
    mapView_->selectAnnotation(annotation_, true);
}

void KWLocationViewController::configureNavigationBar() {
    // The navigation item belongs to this controller and keeps the action; a strong capture would
    // make a cycle.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setLeftBarButtonItem(backBarButtonItem([weak] {
        if (auto self = std::static_pointer_cast<KWLocationViewController>(weak.lock()))
            self->leftBarButtonItemPressed();
    }));
}

void KWLocationViewController::leftBarButtonItemPressed() { dismissViewController(true); }

std::shared_ptr<device::AnnotationView> KWLocationViewController::viewForAnnotation(
    device::MapView& map, const std::shared_ptr<device::MapAnnotation>& a) {
    auto view = map.dequeueReusableAnnotationView(kPinIdentifier);
    if (view) {
        // A reused view still carries its former annotation; its colour and callout setting remain
        // from when it was made.
        view->setAnnotation(a);
        return view;
    }
    auto pin = std::make_shared<device::PinAnnotationView>(a, kPinIdentifier);
    pin->pinColor = device::PinAnnotationView::PinColor::Green;
    pin->canShowCallout = true;
    return pin;
}
