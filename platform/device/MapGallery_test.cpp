// Renders a map view with the user's location, two pins and a callout to
// map_gallery.png in the test's build folder (and its snapshot beside it), for a
// person to look at. The checks only guard the picture's setup.
#include <gtest/gtest.h>

#include <iostream>

#include "platform/device/MapView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace device {
namespace {

struct GreenPins : MapViewDelegate {
    // The title decides the pin: the kindergarten gets a green one with a callout, and null for
    // the other title leaves the map to make its default pin, so the picture shows both kinds.
    std::shared_ptr<AnnotationView> viewForAnnotation(MapView&, const std::shared_ptr<MapAnnotation>& a) override {
        if (a->title() != "阳光幼儿园") return nullptr;
        auto view = std::make_shared<PinAnnotationView>(a, "PinAnnotationIdentifier");
        view->pinColor = PinAnnotationView::PinColor::Green;
        view->canShowCallout = true;
        return view;
    }
};

class MapGalleryTest : public ui::testing::UiTest {};

TEST_F(MapGalleryTest, RendersAMapWithTwoPins) {
    LocationManager::Script s;
    s.status = AuthorizationStatus::AuthorizedWhenInUse;
    s.positions = {{0.2, {39.9073, 116.3958}}};
    // Set before the map starts asking for locations. With the status already authorized,
    // setShowsUserLocation() starts updates directly instead of requesting permission first.
    LocationManager::setScript(s);
    window_->setBackgroundColor(gfx::Color::white());
    auto title = std::make_shared<ui::Label>(gfx::Rect{0, 20, 320, 44});
    title->setText("位置 Location");
    title->setTextAlignment(gfx::TextAlignment::Center);
    window_->addSubview(title);
    auto map = std::make_shared<MapView>(gfx::Rect{0, 64, 320, 504});
    // The map keeps only a weak reference, so this local must outlive the addAnnotation() calls,
    // or both pins would come out as the default.
    auto delegate = std::make_shared<GreenPins>();
    map->setDelegate(delegate);
    window_->addSubview(map);
    map->setRegion({{39.9080, 116.3965}, {0.01, 0.01}});
    map->setShowsUserLocation(true);
    // With a span of 0.01 over 320 points, 0.001 degrees east of the centre puts this pin 32
    // points right of the middle, at x = 192; the second pin lands at x = 80.
    auto school = std::make_shared<PointAnnotation>(LocationCoordinate2D{39.9087, 116.3975}, "阳光幼儿园");
    map->addAnnotation(school);
    map->addAnnotation(std::make_shared<PointAnnotation>(LocationCoordinate2D{39.9055, 116.3940}, "天安门广场"));
    map->selectAnnotation(school, true);
    base::RunLoop::main().runUntilIdle();
    advance(1);
    window_->layoutIfNeeded();
    ASSERT_TRUE(map->userLocation());

    ui::TestDriver driver;
    auto path = std::filesystem::current_path() / "map_gallery.png";
    ASSERT_TRUE(driver.screenshot(path, 2.0));
    std::cout << "gallery: " << path << "\n";
    // Holds the map alone, unlike the window screenshot above; 320 points at scale 2 give the 640
    // pixels checked below.
    auto shot = map->snapshot(2.0);
    ASSERT_TRUE(shot && shot->writePng(std::filesystem::current_path() / "map_snapshot.png"));
    EXPECT_EQ(shot->pixelWidth(), 640);
    LocationManager::resetScript();
}

}  // namespace
}  // namespace device
