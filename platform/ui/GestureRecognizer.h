// GestureRecognizer and its kinds (tap, long press, pan, pinch, swipe): objects
// attached to a view that turn the touches landing in it (or its subviews) into
// gestures and call their actions.
//
// Window feeds every recogniser on the touched view and its ancestors before the
// view itself. When one recognises (a discrete gesture) or begins (a continuous one):
// the others sharing its touches fail unless a delegate lets them run together, and
// with cancelsTouchesInView (the default) the view gets touchesCancelled instead of
// the rest of its touches. A recogniser that requires another to fail waits, in the
// possible state, until that one fails (then it recognises) or recognises (then it
// fails). Times (long-press duration, the wait for a second tap) run on
// base::clock() through the main run loop.
//
// The view holds its recognisers; a recogniser's view() is a plain back pointer.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Timer.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Responder.h"

namespace ui {

class View;
class Window;
class GestureRecognizer;

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer& /*other*/) { return false; }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    static constexpr State Recognized = State::Ended;
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();

    void addTarget(Action action) { actions_.push_back(std::move(action)); }
    void removeAllTargets() { actions_.clear(); }

    State state() const { return state_; }
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool on) { cancelsTouchesInView_ = on; }
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
    void setDelaysTouchesBegan(bool on) { delaysTouchesBegan_ = on; }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }

    // This recogniser waits for `other` to fail before it recognises.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // The centroid of the current (or last) touches in `view`'s coordinates (null:
    // the window's).
    gfx::Point locationInView(const View* view) const;
    size_t numberOfTouches() const { return touches_.size(); }
    gfx::Point locationOfTouch(size_t index, const View* view) const;

    // --- for subclasses and Window -------------------------------------------
    virtual void touchesBegan(const TouchSet& touches);
    virtual void touchesMoved(const TouchSet& touches);
    virtual void touchesEnded(const TouchSet& touches);
    virtual void touchesCancelled(const TouchSet& touches);
    // Back to Possible with no touches; subclasses clear their own state too.
    virtual void reset();
    // Whether the recogniser is discrete (tap, swipe) or continuous (pan, pinch,
    // long press).
    virtual bool isContinuous() const { return false; }

protected:
    // Moves the state machine; see the file comment for how recognition resolves.
    void setState(State state);
    const std::vector<std::shared_ptr<Touch>>& activeTouches() const { return touches_; }

private:
    friend class View;
    friend class Window;
    void fire();
    void recognize(State state);
    void dependencyResolved(GestureRecognizer& other, bool failed);
    bool waitingForDependency() const;
    void resetIfDone();
    void addTouch(const std::shared_ptr<Touch>& t);
    void removeTouch(const Touch* t);
    bool allowsSimultaneous(GestureRecognizer& other);

    State state_ = State::Possible;
    std::vector<Action> actions_;
    View* view_ = nullptr;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesBegan_ = false;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
    std::vector<std::weak_ptr<GestureRecognizer>> dependents_;
    std::vector<std::shared_ptr<Touch>> touches_;
    std::vector<gfx::Point> lastLocations_;  // window points of the last touches seen
    bool pending_ = false;                   // recognised, waiting for a dependency
    State pendingState_ = State::Possible;
};

// Recognises N taps of one finger, each lifting within 10 points of where it landed
// and each next tap starting within kMaximumTapInterval of the previous lift.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kMaximumTapInterval = 0.35;
    static constexpr double kAllowableMovement = 10;
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int n) { taps_ = std::max(1, n); }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = std::max(1, n); }

    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void touchesCancelled(const TouchSet& touches) override;
    void reset() override;

private:
    friend class GestureRecognizer;
    int taps_ = 1;
    int touchesRequired_ = 1;
    int count_ = 0;
    gfx::Point start_;
    std::shared_ptr<base::Timer> timer_;
};

// Begins once a finger has stayed down (moving at most allowableMovement) for
// minimumPressDuration on the clock; then changes as it moves and ends at lift-off.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    bool isContinuous() const override { return true; }
    double minimumPressDuration() const { return duration_; }
    void setMinimumPressDuration(double s) { duration_ = s; }
    double allowableMovement() const { return movement_; }
    void setAllowableMovement(double m) { movement_ = m; }
    // Begins now, as if the finger down had been held long enough (a desktop's right
    // click); nothing unless a finger is down and the press is still possible.
    void beginNow();

    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void touchesCancelled(const TouchSet& touches) override;
    void reset() override;

private:
    double duration_ = 0.5;
    double movement_ = 10;
    gfx::Point start_;
    std::shared_ptr<base::Timer> timer_;
};

// Begins when a finger has moved 10 points; translation is measured from the
// point where the gesture began (and can be reset with setTranslation).
class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kHysteresis = 10;
    using GestureRecognizer::GestureRecognizer;
    bool isContinuous() const override { return true; }
    gfx::Point translationInView(const View* view) const;
    void setTranslation(gfx::Point translation, const View* view);
    // Points per second in `view`'s coordinates over the last move.
    gfx::Point velocityInView(const View* view) const;
    size_t minimumNumberOfTouches() const { return minTouches_; }
    void setMinimumNumberOfTouches(size_t n) { minTouches_ = n; }
    size_t maximumNumberOfTouches() const { return maxTouches_; }
    void setMaximumNumberOfTouches(size_t n) { maxTouches_ = n; }

    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void touchesCancelled(const TouchSet& touches) override;
    void reset() override;

private:
    gfx::Point centroid() const;
    size_t minTouches_ = 1;
    size_t maxTouches_ = 1000;
    gfx::Point start_;   // window point where tracking started
    gfx::Point origin_;  // window point translation is measured from
    gfx::Point last_;
    double lastTime_ = 0;
    gfx::Point velocity_;
};

// Two fingers; scale is the distance between them over the distance when the
// gesture began, times the scale the gesture had then (settable).
class PinchGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    bool isContinuous() const override { return true; }
    double scale() const { return scale_; }
    void setScale(double s);
    double velocity() const { return velocity_; }

    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void touchesCancelled(const TouchSet& touches) override;
    void reset() override;

private:
    double distance() const;
    double scale_ = 1;
    double base_ = 1;  // scale when the current measuring started
    double startDistance_ = 0;
    double velocity_ = 0;
};

// A quick stroke of at least 30 points in an allowed direction, straying less
// sideways than it travels.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    enum Direction : unsigned { Right = 1 << 0, Left = 1 << 1, Up = 1 << 2, Down = 1 << 3 };
    static constexpr double kMinimumDistance = 30;
    using GestureRecognizer::GestureRecognizer;
    unsigned direction() const { return direction_; }
    void setDirection(unsigned d) { direction_ = d; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = std::max(1, n); }

    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void touchesCancelled(const TouchSet& touches) override;
    void reset() override;

private:
    bool check(bool final);
    unsigned direction_ = Right;
    int touchesRequired_ = 1;
    gfx::Point start_;
};

}  // namespace ui
