// Locations in the chat: the picker moving the map and naming its centre, Done
// sending a location from the chat screen, the location cell's thumbnail and name
// strip and its tap opening the location view, which centres on valid coordinates
// only.
#include "messaging/chat/KWLocationPickerViewController.h"

#include "messaging/chat/KWLocationMessageCell.h"
#include "messaging/chat/KWLocationPickerMKMapViewDataSource.h"
#include "messaging/chat/KWLocationViewController.h"
#include "messaging/chat/testing/ChatTestSupport.h"
#include "messaging/client/KWLocationMessage.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/device/AnnotationView.h"
#include "platform/device/Geocoder.h"
#include "platform/device/LocationManager.h"
#include "platform/ui/TestDriver.h"

namespace {

// The one position the scripted location manager reports, so the picker's map is expected to
// settle on it.
constexpr device::LocationCoordinate2D kHere{39.9, 116.4};

// Chat fixture with a scripted position and a fixed geocoder table, so the places the picker lists
// come from the test's own data. The tests move time on themselves with advance().
class LocationMessagesTest : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        device::LocationManager::Script script;
        script.status = device::AuthorizationStatus::AuthorizedWhenInUse;
        script.positions = {{0.1, kHere}};
        device::LocationManager::setScript(script);
        // All three lie due north of kHere, by 0.0001, 0.001 and 0.003 degrees of latitude, which
        // is about 11 m, 111 m and 334 m. The first test expects them in that order, nearest
        // first.
        device::Geocoder::setTable({{"北门", device::Location({39.9001, 116.4})},
                                    {"小学", device::Location({39.9010, 116.4})},
                                    {"公园", device::Location({39.9030, 116.4})}});
        // The portrait's width of 40 enters the cell position checked in the last test.
        KWIM::sharedKWIM()->setGlobalMessagePortraitSize({40, 40});
    }
    void TearDown() override {
        // Script and table are set through static functions, so without the resets they could
        // still be in force in the next test.
        device::LocationManager::resetScript();
        device::Geocoder::resetTable();
        ChatFixture::TearDown();
    }
    // Goes in by the chat's plug-in board, then gives the push, the scripted position and the
    // geocoder's answer time to arrive. The result is null when the top screen is no picker, so
    // callers assert it before use.
    std::shared_ptr<KWLocationPickerViewController> openPicker() {
        open();
        screen_->pluginBoardViewClickedItemWithTag(*screen_->pluginBoardView(),
                                                   KWConversationViewController::kPluginLocation);
        advance(1);
        window_->layoutIfNeeded();
        return std::dynamic_pointer_cast<KWLocationPickerViewController>(nav_->topViewController());
    }
    // Places are std::any to the picker, so their names are read through the data source; a place
    // without a title counts as an empty string.
    std::vector<std::string> rows(KWLocationPickerViewController& picker) {
        std::vector<std::string> out;
        for (const auto& p : picker.pois()) out.push_back(picker.dataSource()->titleOfPlaceMark(p).value_or(""));
        return out;
    }
    // The sender is t1 in both directions; the direction argument alone tells a sent message from
    // a received one.
    static std::shared_ptr<KWMessage> locationMessage(uint64_t direction, device::LocationCoordinate2D at) {
        auto m = std::make_shared<KWMessage>();
        m->conversationType = ConversationType::kPrivate;
        m->targetId = "t1";
        m->senderUserId = "t1";
        m->messageId = 7;
        m->messageDirection = direction;
        m->content = KWLocationMessage::messageWithLocationImage(gfx::Image::colorImage(gfx::Color::gray(), {100, 100}),
                                                                 {at.latitude, at.longitude}, "北门");
        m->objectName = m->content->objectName();
        return m;
    }
};

TEST_F(LocationMessagesTest, ThePickerNamesTheMapCentreAndDoneSendsTheMarkedPlace) {
    auto picker = openPicker();
    ASSERT_TRUE(picker);
    auto source = std::dynamic_pointer_cast<KWLocationPickerMKMapViewDataSource>(picker->dataSource());
    auto map = source->map();
    // Holds only once a position has reached the map, since the test doesn't set the centre by
    // hand.
    EXPECT_EQ(map->centerCoordinate(), kHere);
    EXPECT_EQ(rows(*picker), (std::vector<std::string>{"北门", "小学", "公园"}));
    // With this data source every result is whole: the "More" footer never shows.
    EXPECT_FALSE(picker->tableView()->tableFooterView());

    // This data source does nothing on a selection, so the mark moves while the map stays, and the
    // pans below start from the same centre.
    picker->didSelectRowAtIndexPath(*picker->tableView(), ui::IndexPath::forRow(2, 0));
    EXPECT_EQ(picker->currentSelectedPoi(), 2);
    // Panning under 5 m from the last lookup asks nothing; further on the new result
    // replaces the list and the mark goes back to the first row.
    const auto lastLookup = source->lastPoiLocation();
    map->panBy(0, 1);
    advance(0.5);
    // lastLookup is a copy, because the accessor returns a reference to the member that the next
    // lookup overwrites.
    EXPECT_EQ(source->lastPoiLocation()->coordinate(), lastLookup->coordinate());
    EXPECT_EQ(picker->currentSelectedPoi(), 2);
    map->panBy(0, 40);
    advance(0.5);
    EXPECT_NE(source->lastPoiLocation()->coordinate(), lastLookup->coordinate());
    EXPECT_EQ(picker->currentSelectedPoi(), 0);

    // Done: the marked place's name with the centre's coordinate, not the place's.
    picker->didSelectRowAtIndexPath(*picker->tableView(), ui::IndexPath::forRow(1, 0));
    // Read after the pan, which may have changed the list, and before Done, which takes the picker
    // off the screen.
    const std::string marked = rows(*picker).at(1);
    const auto centre = map->centerCoordinate();
    picker->rightBarButtonItemPressed();
    advance(1);
    // The picker doesn't pop itself on Done; its delegate has to do so.
    EXPECT_NE(nav_->topViewController(), picker);
    const auto& sent = screen_->conversationDataRepository.back();
    auto location = std::dynamic_pointer_cast<KWLocationMessage>(sent->content);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->locationName, marked);
    EXPECT_DOUBLE_EQ(location->location.latitude, centre.latitude);
    EXPECT_DOUBLE_EQ(location->location.longitude, centre.longitude);
    // rfind() at position 0 is a starts-with test, so whatever the record holds after the object
    // name doesn't matter.
    ASSERT_NE(engine_.calls.end(), std::find_if(engine_.calls.begin(), engine_.calls.end(), [](const std::string& c) {
                  return c.rfind("send t1 KW:LBSMsg", 0) == 0;
              }));
    // Its cell shows the thumbnail with the name on the strip.
    auto cell = std::dynamic_pointer_cast<KWLocationMessageCell>(
        messageCellAt(static_cast<long>(screen_->conversationDataRepository.size()) - 1));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->pictureView()->image());
    EXPECT_EQ(cell->locationNameLabel()->text(), marked);
}

// With an empty table the lookup finds no places, so the data source doesn't call the completion
// and the list stays empty. The name then falls back to the centre coordinate, printed with six
// decimals: 116.4 becomes 116.400000.
TEST_F(LocationMessagesTest, DoneWithoutPlacesNamesTheCoordinateAndThePictureHasTheMapsPixelSize) {
    device::Geocoder::setTable({});
    auto picker = openPicker();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->pois().empty());
    EXPECT_EQ(picker->currentLocationName(), KWKitUtility::localized("Longitude") + ":116.400000 " +
                                                 KWKitUtility::localized("Latitude") + ":39.900000");
    auto map = picker->mapView();
    auto shot = picker->currentMapScreenShot();
    ASSERT_TRUE(shot);
    const double scale = ui::Screen::main().scale();
    // A map 320 pt wide at scale 2 must give 640 pixels; the cast drops any fraction of a pixel.
    EXPECT_EQ(shot->pixelWidth(), static_cast<int>(map->bounds().width() * scale));
    EXPECT_EQ(shot->pixelHeight(), static_cast<int>(map->bounds().height() * scale));
    EXPECT_EQ(shot->size().width, shot->pixelWidth());
}

// Works on a data source without a picker, so no location manager moves this map. kHere opens the
// window at 0 s, the report at 1.4 s still centres, and the one at 1.6 s comes after the 1.5 s and
// leaves the map where it was.
TEST_F(LocationMessagesTest, UserLocationReportsCentreTheMapOnlyInTheFirstSecondAndAHalf) {
    auto source = KWLocationPickerMKMapViewDataSource::create();
    source->map()->setFrame({0, 0, 320, 284});
    // Zero longitude counts as no fix: the report neither moves the map nor opens the window.
    source->userLocationChanged(device::Location({0, 0}));
    source->userLocationChanged(device::Location(kHere));
    EXPECT_EQ(source->map()->centerCoordinate(), kHere);
    advance(1.4);
    source->userLocationChanged(device::Location({39.95, 116.45}));
    EXPECT_EQ(source->map()->centerCoordinate(), (device::LocationCoordinate2D{39.95, 116.45}));
    advance(0.2);
    source->userLocationChanged(device::Location(kHere));
    EXPECT_EQ(source->map()->centerCoordinate(), (device::LocationCoordinate2D{39.95, 116.45}));
}

TEST_F(LocationMessagesTest, TheCellPlacesItsPictureAndATapOnTheStripOpensTheLocationView) {
    // A sent location ends 22 pt plus the portrait before the right edge.
    auto sent = std::make_shared<KWLocationMessageCell>();
    sent->setFrame({0, 0, 320, 134});
    sent->setDataModel(std::make_shared<KWMessageModel>(*locationMessage(kKWMessageDirectionSend, kHere)));
    // 320 - 22 - 40 for the portrait - 180 for the picture = 78.
    EXPECT_EQ(sent->messageContentView()->frame().minX(), 78);
    EXPECT_EQ(sent->messageContentView()->frame().width(), 180);
    EXPECT_EQ(sent->pictureView()->frame(), (gfx::Rect{0, 0, 180, 103.5}));
    // The strip is 20 high and ends at the picture's bottom edge: 103.5 - 20 = 83.5.
    EXPECT_EQ(sent->locationNameLabel()->frame(), (gfx::Rect{0, 83.5, 180, 20}));

    // Latitude 90 with longitude -180 lies right on the limits and still counts as valid; 90.5 is
    // half a degree beyond. The location view opens with its name in both cases, and only the
    // centring and the pin differ.
    struct Case {
        device::LocationCoordinate2D at;
        bool centred;
    } cases[] = {{{90, -180}, true}, {{90.5, 116.4}, false}};
    for (const auto& c : cases) {
        open();
        screen_->appendAndDisplayMessage(locationMessage(kKWMessageDirectionReceive, c.at));
        pump();
        auto cell = std::dynamic_pointer_cast<KWLocationMessageCell>(
            messageCellAt(static_cast<long>(screen_->conversationDataRepository.size()) - 1));
        ASSERT_TRUE(cell);
        // Aimed at the label rather than the picture, to prove that the strip opens the location
        // too.
        ASSERT_TRUE(ui::TestDriver().tap(cell->locationNameLabel().get()));
        advance(1);
        auto presented = std::dynamic_pointer_cast<ui::NavigationController>(nav_->presentedViewController());
        ASSERT_TRUE(presented);
        auto view = std::dynamic_pointer_cast<KWLocationViewController>(presented->topViewController());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->locationName, "北门");
        EXPECT_EQ(view->mapView()->centerCoordinate() == c.at, c.centred);
        // The selected pin is the one that shows the name in its callout; an invalid coordinate
        // must leave nothing selected.
        EXPECT_EQ(view->mapView()->selectedAnnotations().size(), c.centred ? 1u : 0u);
        if (c.centred) {
            auto pin = view->mapView()->viewForAnnotation(view->annotation());
            ASSERT_TRUE(pin && pin->calloutView());
            EXPECT_EQ(pin->calloutView()->text(), "北门");
        }
        // The view has to be gone before the next round, which looks for a newly presented one.
        view->leftBarButtonItemPressed();
        advance(1);
        EXPECT_FALSE(nav_->presentedViewController());
    }
}

}  // namespace
