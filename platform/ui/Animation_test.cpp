#include "platform/ui/Animation.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/UiTestSupport.h"
#include "platform/ui/View.h"

namespace ui {
namespace {

class AnimationTest : public testing::UiTest {};

TEST_F(AnimationTest, FinalStateAtOnceCompletionWhenTheClockPassesTheEnd) {
    auto v = std::make_shared<View>(gfx::Rect{0, 0, 10, 10});
    std::vector<bool> done;
    animate(
        0.3, 0.1,
        [&] {
            v->setAlpha(0.2);
            v->setFrame({5, 5, 20, 20});
        },
        [&](bool finished) { done.push_back(finished); });
    EXPECT_DOUBLE_EQ(v->alpha(), 0.2);
    EXPECT_EQ(v->frame(), (gfx::Rect{5, 5, 20, 20}));
    EXPECT_EQ(pendingAnimationCount(), 1u);
    advance(0.399);
    EXPECT_TRUE(done.empty());
    advance(0.002);
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_EQ(pendingAnimationCount(), 0u);
}

TEST_F(AnimationTest, CompletionsRunInEndOrderAndZeroDurationIsNeverSynchronous) {
    std::vector<std::string> order;
    animate(
        0.4, [] {}, [&](bool) { order.push_back("long"); });
    animate(
        0.1, [] {}, [&](bool) { order.push_back("short"); });
    animate(
        0, [] {}, [&](bool) { order.push_back("zero"); });
    EXPECT_TRUE(order.empty());
    advance(0);
    EXPECT_EQ(order, std::vector<std::string>{"zero"});
    advance(1);
    EXPECT_EQ(order, (std::vector<std::string>{"zero", "short", "long"}));
    // With animations off the completion still comes on the next turn.
    setAnimationsEnabled(false);
    animate(
        5, [] {}, [&](bool) { order.push_back("off"); });
    setAnimationsEnabled(true);
    advance(0);
    EXPECT_EQ(order.back(), "off");
}

TEST_F(AnimationTest, ChainedAnimationsFromCompletions) {
    auto v = std::make_shared<View>(gfx::Rect{0, 0, 10, 10});
    int steps = 0;
    std::function<void(bool)> next = [&](bool) {
        if (++steps < 5)
            animate(
                0.1,
                [&] {
                    v->setCenter({double(steps), 0});
                },
                next);
    };
    animate(
        0.1,
        [&] {
            v->setCenter({0, 0});
        },
        next);
    advance(0.45);
    EXPECT_EQ(steps, 4);
    advance(0.1);
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(v->center().x, 4);
}

TEST_F(AnimationTest, KeyframesApplyInStartOrder) {
    auto v = std::make_shared<View>();
    bool done = false;
    animateKeyframes(
        1.0, 0, 0,
        [&] {
            addKeyframe(0.5, 0.5, [&] { v->setAlpha(1.0); });
            addKeyframe(0.0, 0.5, [&] { v->setAlpha(0.3); });
        },
        [&](bool) { done = true; });
    EXPECT_DOUBLE_EQ(v->alpha(), 1.0);
    advance(1.0);
    EXPECT_TRUE(done);
}

TEST_F(AnimationTest, BeginCommitReportsItsName) {
    std::string stopped;
    beginAnimations("Move_bar");
    setAnimationDuration(0.25);
    setAnimationDidStop([&](const std::string& name, bool) { stopped = name; });
    commitAnimations();
    advance(0.2);
    EXPECT_EQ(stopped, "");
    advance(0.1);
    EXPECT_EQ(stopped, "Move_bar");
}

struct StopLog : AnimationDelegate {
    std::vector<std::pair<std::string, bool>> events;
    void animationDidStart(LayerAnimation&) override { events.push_back({"start", true}); }
    void animationDidStop(LayerAnimation&, bool finished) override { events.push_back({"stop", finished}); }
};

TEST_F(AnimationTest, LayerAnimationsShowTheirFinalValueAndHoldItWhenKept) {
    auto v = std::make_shared<View>();
    auto log = std::make_shared<StopLog>();
    auto fade = LayerAnimation::keyframe("opacity", {1, 0.5, 0}, {0, 0.5, 1});
    fade->duration = 0.5;
    fade->removedOnCompletion = false;
    fade->fillMode = FillMode::Forwards;
    fade->delegate = log;
    v->addAnimation(fade, "fade");
    EXPECT_DOUBLE_EQ(v->alpha(), 1.0);  // the model is untouched
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0.0);
    advance(0.6);
    EXPECT_EQ(log->events, (std::vector<std::pair<std::string, bool>>{{"start", true}, {"stop", true}}));
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0.0);  // held
    EXPECT_TRUE(v->animationForKey("fade"));

    auto pop = LayerAnimation::group({LayerAnimation::basic("transform.scale", 1.5, 1.0)});
    pop->duration = 0.2;
    v->addAnimation(pop, "pop");
    advance(0.3);
    EXPECT_FALSE(v->animationForKey("pop"));  // removed on completion
    EXPECT_TRUE(v->presentationTransform().isIdentity());

    // Removing a running animation reports it unfinished.
    auto again = LayerAnimation::basic("opacity", 0, 1);
    again->delegate = log;
    again->duration = 10;
    v->addAnimation(again, "again");
    v->removeAnimationForKey("again");
    EXPECT_EQ(log->events.back(), (std::pair<std::string, bool>{"stop", false}));
    advance(20);
    EXPECT_EQ(log->events.back(), (std::pair<std::string, bool>{"stop", false}));
}

}  // namespace
}  // namespace ui
