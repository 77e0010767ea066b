/*
 * Exercises MapView in a window with a scripted LocationManager: the coordinate mapping and
 * panning, pins with selection and reuse, and the user's location. The fixture shows a 320 by 284
 * map with a span of 0.01 both ways, so a quarter of the span is 80 points across and 71 down, and
 * the expected numbers follow from that. MapLog serves as the delegate, choosing the pins and
 * recording the notifications whose order the tests check.
 */
#include "platform/device/MapView.h"

#include <gtest/gtest.h>

#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace device {
namespace {

struct MapLog : MapViewDelegate {
    std::vector<std::string> events;
    std::shared_ptr<AnnotationView> viewForAnnotation(MapView& map, const std::shared_ptr<MapAnnotation>& a) override {
        if (a->title() == "plain") return nullptr;
        // The cast turns both an empty pool and a view of another type into null, and either way a
        // new pin is made. Colour and callout are set afterwards, so a reused pin gets them too.
        auto view = std::dynamic_pointer_cast<PinAnnotationView>(map.dequeueReusableAnnotationView("pin"));
        if (!view) view = std::make_shared<PinAnnotationView>(a, "pin");
        view->pinColor = PinAnnotationView::PinColor::Green;
        view->canShowCallout = true;
        return view;
    }
    void regionWillChange(MapView&, bool) override { events.push_back("will"); }
    void regionDidChange(MapView&, bool) override { events.push_back("did"); }
    void didUpdateUserLocation(MapView&, const Location&) override { events.push_back("user"); }
};

class MapViewTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        LocationManager::resetScript();
        map_ = std::make_shared<MapView>(gfx::Rect{0, 0, 320, 284});
        map_->setDelegate(log_);
        window_->addSubview(map_);
        map_->setRegion({{39.9087, 116.3975}, {0.01, 0.01}});
        // setRegion() has just logged a will/did pair; clearing it lets each test start from an
        // empty log.
        log_->events.clear();
    }
    void TearDown() override {
        LocationManager::resetScript();
        UiTest::TearDown();
    }
    // The fixture owns the delegate because the map holds it weakly.
    std::shared_ptr<MapLog> log_ = std::make_shared<MapLog>();
    std::shared_ptr<MapView> map_;
};

TEST_F(MapViewTest, CoordinatesAndPointsMapBothWaysAndADragPans) {
    EXPECT_EQ(map_->convertCoordinateToPoint({39.9087, 116.3975}), (gfx::Point{160, 142}));
    // A quarter of the span north and east: 160 + 80 = 240 and 142 - 71 = 71.
    gfx::Point p = map_->convertCoordinateToPoint({39.9112, 116.4000});
    EXPECT_NEAR(p.x, 240, 1e-6);
    EXPECT_NEAR(p.y, 71, 1e-6);
    LocationCoordinate2D back = map_->convertPointToCoordinate(p);
    EXPECT_NEAR(back.latitude, 39.9112, 1e-9);
    EXPECT_NEAR(back.longitude, 116.4000, 1e-9);

    ui::TestDriver driver;
    ASSERT_TRUE(driver.drag({200, 150}, {120, 150}));  // the picture moves left: east comes into view
    // All 80 points of the drag would add 0.0025 degrees. Asking for more than 0.002, or 64
    // points, leaves room for movement that does not reach the pan.
    EXPECT_GT(map_->centerCoordinate().longitude, 116.3975 + 0.002);
    EXPECT_NEAR(map_->centerCoordinate().latitude, 39.9087, 1e-9);
    ASSERT_FALSE(log_->events.empty());
    // Only the first and last events are fixed.
    EXPECT_EQ(log_->events.front(), "will");
    EXPECT_EQ(log_->events.back(), "did");
}

TEST_F(MapViewTest, ASnapshotShowsTheGridAndTwoPinsWithACallout) {
    auto school = std::make_shared<PointAnnotation>(LocationCoordinate2D{39.9087, 116.3975}, "阳光幼儿园");
    // The title "plain" makes MapLog return null, so this pin is the map's own default.
    auto gate = std::make_shared<PointAnnotation>(LocationCoordinate2D{39.9062, 116.3935}, "plain");
    map_->addAnnotation(school);
    map_->addAnnotation(gate);
    ASSERT_EQ(map_->annotations().size(), 2u);
    auto schoolView = std::dynamic_pointer_cast<PinAnnotationView>(map_->viewForAnnotation(school));
    auto gateView = std::dynamic_pointer_cast<PinAnnotationView>(map_->viewForAnnotation(gate));
    ASSERT_TRUE(schoolView && gateView);
    EXPECT_EQ(schoolView->pinColor, PinAnnotationView::PinColor::Green);
    EXPECT_EQ(gateView->pinColor, PinAnnotationView::PinColor::Red);
    // The pin's tip stands on its coordinate.
    EXPECT_EQ(schoolView->frame(), (gfx::Rect{150, 110, 20, 32}));

    map_->selectAnnotation(school, true);
    // The callout exists only once the pin is selected, and takes its text from the annotation's
    // title.
    ASSERT_TRUE(schoolView->calloutView());
    EXPECT_EQ(schoolView->calloutView()->text(), "阳光幼儿园");
    map_->selectAnnotation(gate);  // no callout for the delegate-less pin
    // Selecting the gate deselected the school, as only one annotation stays selected.
    EXPECT_FALSE(schoolView->isSelected());
    EXPECT_FALSE(gateView->calloutView());
    // Selected again so that the snapshot shows the callout.
    map_->selectAnnotation(school);

    auto shot = map_->snapshot(2.0);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 640);
    EXPECT_EQ(shot->pixelHeight(), 568);
    auto head = [&](const std::shared_ptr<PinAnnotationView>& v) {
        gfx::Rect f = v->frame();
        // Frames are in points and the image has two pixels per point: for the school's frame at
        // (150, 110) this reads pixel (326, 242).
        return shot->pixel(static_cast<int>((f.origin.x + 13) * 2), static_cast<int>((f.origin.y + 11) * 2));
    };
    gfx::Color green = head(schoolView), red = head(gateView);
    EXPECT_GT(green.g(), green.r() + 0.3);
    EXPECT_GT(red.r(), red.g() + 0.4);
    // The callout's white bubble lies above the school's pin.
    gfx::Color bubble = shot->pixel(160 * 2, (110 - 10) * 2);
    // Sampled 10 points above the pin's top edge at y = 110. Pure white sums to 3.
    EXPECT_GT(bubble.r() + bubble.g() + bubble.b(), 2.9);

    map_->removeAnnotation(gate);
    EXPECT_EQ(map_->annotations().size(), 1u);
    // The gate's view went to the pool under the default pin's identifier, so nothing waits under
    // "pin".
    EXPECT_FALSE(map_->dequeueReusableAnnotationView("pin"));
}

TEST_F(MapViewTest, TheUserLocationArrivesOnceAskedAndPermitted) {
    LocationManager::Script s;
    s.positions = {{0.5, {39.9090, 116.3980}}};
    LocationManager::setScript(s);
    std::vector<std::string> changes;
    map_->onUserLocationChange = [&](const std::optional<Location>& old, const Location& now) {
        changes.push_back(std::string(old ? "moved" : "first") + " " + std::to_string(now.coordinate().latitude));
    };
    map_->setShowsUserLocation(true);
    base::RunLoop::main().runUntilIdle();
    advance(1);
    ASSERT_TRUE(map_->userLocation());
    // The word "first" shows that no earlier position was passed, and the single entry that the
    // position was reported once.
    EXPECT_EQ(changes, std::vector<std::string>{"first 39.909000"});
    // No will or did appears: showing the user's location does not move the map.
    EXPECT_EQ(log_->events, std::vector<std::string>{"user"});
}

}  // namespace
}  // namespace device
