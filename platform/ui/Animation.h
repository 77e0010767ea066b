// Animation: view animations as this platform runs them. Changes made inside an
// animation block are applied at once (the final state is what views, hit tests
// and screenshots see), and the completion runs when base::clock() passes the end
// (delay + duration), from the main run loop. With a ManualClock a test moves time
// with RunLoop::main().advance(seconds) and sees completions in order.
//
// Layer animations (LayerAnimation, added with View::addAnimation) leave the model
// values alone; the view is drawn with the animation's final value while it runs,
// and afterwards too when it is kept (removedOnCompletion false with a forwards fill).
//
// Main thread only.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class View;

enum AnimationOptions : unsigned {
    AnimationOptionNone = 0,
    AnimationOptionLayoutSubviews = 1 << 0,
    AnimationOptionAllowUserInteraction = 1 << 1,
    AnimationOptionBeginFromCurrentState = 1 << 2,
    AnimationOptionRepeat = 1 << 3,
    AnimationOptionAutoreverse = 1 << 4,
    AnimationOptionCurveEaseInOut = 0 << 16,
    AnimationOptionCurveEaseIn = 1u << 16,
    AnimationOptionCurveEaseOut = 2u << 16,
    AnimationOptionCurveLinear = 3u << 16,
};

enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

using AnimationCompletion = std::function<void(bool finished)>;

// Block animations. A completion of an animation with no time (duration and delay
// 0, or animations disabled) runs on the next turn of the run loop, never inside
// the call. A repeating animation never completes.
void animate(double duration, std::function<void()> changes, AnimationCompletion completion = {});
void animate(double duration, double delay, std::function<void()> changes, AnimationCompletion completion = {});
void animate(double duration, double delay, unsigned options, std::function<void()> changes,
             AnimationCompletion completion = {});

// Keyframe groups: inside `keyframes`, addKeyframe() adds a step at a relative start
// and duration (0..1 of the whole); the steps are applied in start order at once.
void animateKeyframes(double duration, double delay, unsigned options, std::function<void()> keyframes,
                      AnimationCompletion completion = {});
void addKeyframe(double relativeStart, double relativeDuration, std::function<void()> changes);

// The old begin/commit style: property changes between the two calls form one
// animation; the did-stop callback gets the animation's name.
void beginAnimations(const std::string& name);
void setAnimationDuration(double seconds);
void setAnimationDelay(double seconds);
void setAnimationCurve(AnimationCurve curve);
void setAnimationDidStop(std::function<void(const std::string& name, bool finished)> didStop);
void commitAnimations();

void setAnimationsEnabled(bool enabled);
bool areAnimationsEnabled();
void performWithoutAnimation(const std::function<void()>& changes);

// Inside an animation block: its duration (views that animate their own state, like
// a scroll view's offset, use it); 0 outside.
double currentAnimationDuration();
// Animations whose completion has not run yet (block and begin/commit styles).
size_t pendingAnimationCount();

// ---- layer animations ---------------------------------------------------------------

enum class FillMode { Removed, Forwards, Backwards, Both };
enum class TimingFunction { Default, Linear, EaseIn, EaseOut, EaseInEaseOut };

class LayerAnimation;

// Told when a layer animation starts and stops. Held weakly.
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(LayerAnimation&) {}
    virtual void animationDidStop(LayerAnimation&, bool /*finished*/) {}
};

// A property animation on "opacity" or "transform.scale" (basic from/to, or
// keyframe values), or a group of them. Fields are set before View::addAnimation.
class LayerAnimation : public std::enable_shared_from_this<LayerAnimation> {
public:
    static constexpr double kRepeatForever = HUGE_VAL;

    static std::shared_ptr<LayerAnimation> basic(std::string keyPath, std::optional<double> from,
                                                 std::optional<double> to);
    static std::shared_ptr<LayerAnimation> keyframe(std::string keyPath, std::vector<double> values,
                                                    std::vector<double> keyTimes = {});
    static std::shared_ptr<LayerAnimation> group(std::vector<std::shared_ptr<LayerAnimation>> animations);

    std::string keyPath;
    std::optional<double> fromValue, toValue;
    std::vector<double> values;
    std::vector<double> keyTimes;
    std::vector<TimingFunction> timingFunctions;
    TimingFunction timingFunction = TimingFunction::Default;
    std::vector<std::shared_ptr<LayerAnimation>> animations;  // a group's members
    double duration = 0.25;
    double beginTime = 0;  // delay after being added
    double repeatCount = 0;
    bool autoreverses = false;
    bool cumulative = false;
    bool removedOnCompletion = true;
    FillMode fillMode = FillMode::Removed;
    std::weak_ptr<AnimationDelegate> delegate;
    std::function<void(LayerAnimation&, bool finished)> didStop;

    // beginTime + duration x repeats (x2 when autoreversing); infinite when repeating
    // forever.
    double totalTime() const;
    bool isRunning() const { return running_; }
    bool isFinished() const { return finished_; }
    // The value this animation shows for `keyPath` (its own or a group member's):
    // the final value while it runs or while a forwards fill holds it; nullopt
    // otherwise, and for animations that repeat forever.
    std::optional<double> presentedValue(const std::string& keyPath) const;

private:
    friend class View;
    std::optional<double> finalValue() const;
    void started(std::weak_ptr<View> view, const std::string& key);
    void stopped(bool finished);
    bool running_ = false;
    bool finished_ = false;
    unsigned generation_ = 0;
};

}  // namespace ui
