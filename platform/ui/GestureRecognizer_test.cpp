/*
 * Drives the recognisers with simulated touches on a window and a clock that the tests advance by
 * hand, so waits and durations are exact. The fixture attaches recognisers to one logging view.
 * Each test then compares two records: the states seen by the recogniser's actions, and the
 * letters the view logged for the touch calls it received. Together they show both which gesture
 * won and whether the view lost its touches to it.
 */
#include "platform/ui/GestureRecognizer.h"

#include <gtest/gtest.h>

#include "platform/ui/Control.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

using State = GestureRecognizer::State;

// Records the touch calls a view gets.
class TouchLog : public View {
public:
    using View::View;
    void touchesBegan(const TouchSet&) override { log += "B"; }
    void touchesMoved(const TouchSet&) override { log += "M"; }
    void touchesEnded(const TouchSet&) override { log += "E"; }
    void touchesCancelled(const TouchSet&) override { log += "C"; }
    std::string log;
};

class GestureTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The view spans 50 to 250 on both axes of the window, so the window point (100,100) is
        // (50,50) inside it.
        view_ = std::make_shared<TouchLog>(gfx::Rect{50, 50, 200, 200});
        window_->addSubview(view_);
    }
    template <typename G>
    std::shared_ptr<G> add(std::vector<State>* states) {
        // The action keeps a raw pointer, so the vector must outlive the last time the recogniser
        // fires. It stores the state as it is during the call, before any reset to Possible.
        auto g = std::make_shared<G>([states](GestureRecognizer& r) { states->push_back(r.state()); });
        view_->addGestureRecognizer(g);
        return g;
    }
    void tap(gfx::Point p) { window_->tapAt(p); }
    std::shared_ptr<TouchLog> view_;
};

TEST_F(GestureTest, TapRecognisesAndCancelsTheViewsTouchesUnlessToldNotTo) {
    std::vector<State> states;
    auto tapG = add<TapGestureRecognizer>(&states);
    tap({100, 100});
    EXPECT_EQ(states, std::vector<State>{State::Ended});
    // The tap recognises at lift-off, so the view gets a cancel in place of its touchesEnded.
    EXPECT_EQ(view_->log, "BC");
    EXPECT_EQ(tapG->state(), State::Possible);  // reset for the next gesture
    // No finger is down any more: the point comes from the stored last locations, 100 in the
    // window less the view's offset of 50.
    EXPECT_DOUBLE_EQ(tapG->locationInView(view_.get()).x, 50);

    tapG->setCancelsTouchesInView(false);
    view_->log.clear();
    advance(1);
    tap({100, 100});
    EXPECT_EQ(states.size(), 2u);
    EXPECT_EQ(view_->log, "BE");
}

TEST_F(GestureTest, TapOutsideTheViewOrDraggedTooFarIsNoTap) {
    std::vector<State> states;
    add<TapGestureRecognizer>(&states);
    tap({10, 10});
    window_->touchBegan(1, {100, 100});
    // Moving 20 points exceeds the tap's allowance of 10.
    window_->touchMoved(1, {120, 100});
    window_->touchEnded(1, {120, 100});
    EXPECT_TRUE(states.empty());
    // The first tap landed outside the view and logged nothing; the drag failed as a tap, so the
    // view kept its whole sequence.
    EXPECT_EQ(view_->log, "BME");
}

TEST_F(GestureTest, SingleTapWaitsForDoubleTapToFailOnTheClock) {
    std::vector<State> singles, doubles;
    auto single = add<TapGestureRecognizer>(&singles);
    auto dbl = add<TapGestureRecognizer>(&doubles);
    dbl->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(dbl);

    tap({100, 100});
    EXPECT_TRUE(singles.empty());  // still waiting
    advance(0.2);
    EXPECT_TRUE(singles.empty());
    // 0.4 seconds in all have passed, more than the 0.35 allowed between taps. The double tap
    // fails, and that releases the pending single tap.
    advance(0.2);  // the double tap's wait ran out
    EXPECT_EQ(singles.size(), 1u);
    EXPECT_TRUE(doubles.empty());

    advance(1);
    tap({100, 100});
    advance(0.1);
    // Lands 0.1 seconds after the first lift, so the double tap completes, and the single tap that
    // requires its failure fails.
    tap({102, 101});
    EXPECT_EQ(doubles.size(), 1u);
    advance(1);
    EXPECT_EQ(singles.size(), 1u);  // the single tap failed instead
    EXPECT_EQ(single->state(), State::Possible);
    EXPECT_EQ(dbl->state(), State::Possible);
}

TEST_F(GestureTest, LongPressBeginsWhenTheClockPassesTheDuration) {
    std::vector<State> states;
    auto lp = add<LongPressGestureRecognizer>(&states);
    lp->setMinimumPressDuration(1.0);
    window_->touchBegan(1, {100, 100});
    advance(0.99);
    EXPECT_TRUE(states.empty());
    // The total is now 1.01 seconds, just past the duration of 1.
    advance(0.02);
    EXPECT_EQ(states, std::vector<State>{State::Began});
    window_->touchMoved(1, {103, 100});
    window_->touchEnded(1, {103, 100});
    EXPECT_EQ(states, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    // The press began before the finger moved, so the view was cancelled first and saw neither the
    // move nor the lift.
    EXPECT_EQ(view_->log, "BC");

    // Lifting early, or wandering off, is no long press.
    states.clear();
    window_->touchBegan(1, {100, 100});
    window_->touchEnded(1, {100, 100});
    window_->touchBegan(2, {100, 100});
    window_->touchMoved(2, {130, 100});
    // The 30-point move has already failed the press, so letting the clock pass the duration must
    // not begin it.
    advance(2);
    window_->touchEnded(2, {130, 100});
    EXPECT_TRUE(states.empty());
}

TEST_F(GestureTest, PanReportsTranslationAndSetTranslationRebases) {
    std::vector<State> states;
    auto pan = add<PanGestureRecognizer>(&states);
    std::vector<gfx::Point> translations;
    pan->addTarget([&](GestureRecognizer& g) {
        translations.push_back(static_cast<PanGestureRecognizer&>(g).translationInView(view_.get()));
    });
    window_->touchBegan(1, {100, 100});
    window_->touchMoved(1, {105, 100});  // under the threshold
    EXPECT_TRUE(states.empty());
    // About 22 points from the landing point, past the threshold of 10.
    window_->touchMoved(1, {120, 110});
    window_->touchMoved(1, {140, 130});
    pan->setTranslation({0, 0}, view_.get());
    window_->touchMoved(1, {150, 130});
    window_->touchEnded(1, {150, 130});
    EXPECT_EQ(states, (std::vector<State>{State::Began, State::Changed, State::Changed, State::Ended}));
    // The action also runs for the lift, which makes the fourth entry.
    ASSERT_EQ(translations.size(), 4u);
    EXPECT_EQ(translations[0], (gfx::Point{20, 10}));
    EXPECT_EQ(translations[1], (gfx::Point{40, 30}));
    // Measured from (140,130), where setTranslation() put the origin, rather than from the landing
    // point.
    EXPECT_EQ(translations[2], (gfx::Point{10, 0}));
}

TEST_F(GestureTest, PinchScaleFollowsTheFingersAndCanBeReset) {
    std::vector<State> states;
    auto pinch = add<PinchGestureRecognizer>(&states);
    std::vector<double> scales;
    pinch->addTarget([&](GestureRecognizer& g) {
        auto& p = static_cast<PinchGestureRecognizer&>(g);
        scales.push_back(p.scale());
        // Resetting inside the action rebases the distance at 150, so the next move reads 200/150
        // instead of 200/100.
        p.setScale(1);  // the application applies the scale and resets it
    });
    window_->touchBegan(1, {100, 150});
    window_->touchBegan(2, {200, 150});
    window_->touchMoved(2, {250, 150});  // distance 100 -> 150
    window_->touchMoved(1, {50, 150});   // 150 -> 200
    window_->touchEnded(1, {50, 150});
    window_->touchEnded(2, {250, 150});
    // The lift runs the action too, so there are more entries than the two moves.
    ASSERT_GE(scales.size(), 2u);
    EXPECT_DOUBLE_EQ(scales[0], 1.5);
    EXPECT_NEAR(scales[1], 200.0 / 150.0, 1e-9);
    EXPECT_EQ(states.back(), State::Ended);
}

TEST_F(GestureTest, AWindowClosedWithFingersDownLetsItsViewsGo) {
    std::vector<State> states;
    auto pinch = add<PinchGestureRecognizer>(&states);
    window_->touchBegan(1, {100, 150});
    window_->touchBegan(2, {200, 150});
    window_->touchMoved(2, {250, 150});
    ASSERT_EQ(states.back(), State::Began);
    // Watches the view without owning it. Once the window and the test's own references are gone,
    // it expires only if no touch or recogniser still holds the view.
    std::weak_ptr<View> view = view_;
    window_.reset();
    EXPECT_EQ(pinch->numberOfTouches(), 0u);
    EXPECT_EQ(pinch->state(), State::Possible);
    view_.reset();
    pinch.reset();
    EXPECT_TRUE(view.expired());
}

TEST_F(GestureTest, SwipeRecognisesOnlyItsDirection) {
    struct Case {
        unsigned dir;
        gfx::Point to;
        bool fires;
    } cases[] = {
        {SwipeGestureRecognizer::Right, {160, 102}, true},
        {SwipeGestureRecognizer::Right, {60, 100}, false},
        {SwipeGestureRecognizer::Left, {60, 100}, true},
        {SwipeGestureRecognizer::Up, {100, 40}, true},  // ends outside the view: still a swipe
        {SwipeGestureRecognizer::Down, {100, 160}, true},
        {SwipeGestureRecognizer::Right, {140, 160}, false},  // more sideways than along
    };
    // Each stroke starts at (100,100) and needs at least 30 points along an allowed direction,
    // with less movement across it.
    for (auto& c : cases) {
        std::vector<State> states;
        auto sw = add<SwipeGestureRecognizer>(&states);
        sw->setDirection(c.dir);
        window_->touchBegan(1, {100, 100});
        window_->touchMoved(1, c.to);
        window_->touchEnded(1, c.to);
        EXPECT_EQ(!states.empty(), c.fires) << c.dir << " to " << c.to.x << "," << c.to.y;
        // The recogniser has to go before this round's `states` does, since its action points to
        // it; it would also compete with the next round's.
        view_->removeGestureRecognizer(sw.get());
        advance(1);
    }
}

TEST_F(GestureTest, OnlyOneRecogniserWinsUnlessTheDelegateAllowsBoth) {
    std::vector<State> pans, swipes;
    auto pan = add<PanGestureRecognizer>(&pans);
    auto swipe = add<SwipeGestureRecognizer>(&swipes);
    window_->touchBegan(1, {100, 100});
    // 15 points pass the pan's threshold of 10 but not the swipe's 30, so the pan begins first and
    // the swipe fails before its stroke is long enough.
    window_->touchMoved(1, {115, 100});  // pan begins first
    window_->touchMoved(1, {160, 100});
    window_->touchEnded(1, {160, 100});
    EXPECT_FALSE(pans.empty());
    EXPECT_TRUE(swipes.empty());

    struct Both : GestureRecognizerDelegate {
        bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override { return true; }
    };
    auto both = std::make_shared<Both>();
    // Only the pan gets the delegate, because one side's consent is enough.
    pan->setDelegate(both);
    pans.clear();
    advance(1);
    window_->touchBegan(1, {100, 100});
    window_->touchMoved(1, {115, 100});
    window_->touchMoved(1, {160, 100});
    window_->touchEnded(1, {160, 100});
    EXPECT_FALSE(pans.empty());
    EXPECT_EQ(swipes.size(), 1u);
}

TEST_F(GestureTest, DelegateCanRefuseTheStartAndDisabledRecognisersSeeNothing) {
    std::vector<State> states;
    auto tapG = add<TapGestureRecognizer>(&states);
    struct No : GestureRecognizerDelegate {
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return false; }
    };
    auto no = std::make_shared<No>();
    tapG->setDelegate(no);
    tap({100, 100});
    EXPECT_TRUE(states.empty());
    // A refused tap fails without cancelling anything, so the view sees its touch through to the
    // end.
    EXPECT_EQ(view_->log, "BE");
    // With the refusing delegate removed, only the disabling can explain the silence that follows.
    tapG->setDelegate({});
    tapG->setEnabled(false);
    advance(1);
    tap({100, 100});
    EXPECT_TRUE(states.empty());
}

TEST_F(GestureTest, ATapOnAnAncestorDoesNotStealAControlsTap) {
    std::vector<State> states;
    add<TapGestureRecognizer>(&states);
    auto control = std::make_shared<Control>(gfx::Rect{10, 10, 50, 50});
    int ups = 0;
    control->addTarget(ControlEventTouchUpInside, [&](Control&) { ++ups; });
    view_->addSubview(control);
    // The control covers 60 to 110 on both window axes, so it is the touched view. The recogniser
    // on its parent asks it before recognising, and it refuses.
    tap({70, 70});
    EXPECT_EQ(ups, 1);
    EXPECT_TRUE(states.empty());
    tap({200, 200});  // elsewhere on the view the recogniser still works
    EXPECT_EQ(states.size(), 1u);
}

}  // namespace
}  // namespace ui
