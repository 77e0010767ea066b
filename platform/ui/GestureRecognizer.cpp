/*
 * Turns touches into gestures through one state machine shared by the five recognisers. A subclass
 * compares the touches with a stored start point, or waits on a timer, and asks setState() for a
 * move. The first move out of Possible to Began or Ended goes through recognize(), which consults
 * the delegate, the touched views and the recognisers that must fail first, and may leave the
 * result pending. Actions then run from fire(), and resetIfDone() returns a finished recogniser to
 * Possible once it holds no touches. Points are kept in window coordinates and converted to a
 * view's only when asked for.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

double distance(gfx::Point a, gfx::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Schedules `fn` on the recogniser after `seconds`, skipped once the recogniser is
// gone.
template <typename R, typename F>
std::shared_ptr<base::Timer> schedule(R* self, double seconds, F fn) {
    // The timer's closure holds only a weak reference, so a running timer doesn't keep the
    // recogniser alive. A recogniser that no shared_ptr owns yields an empty weak pointer, and its
    // callback would do nothing.
    std::weak_ptr<GestureRecognizer> weak = self->weak_from_this();
    return base::Timer::scheduled(seconds, false, [weak, fn](base::Timer& t) {
        if (auto strong = weak.lock()) fn(static_cast<R&>(*strong), t);
    });
}

}  // namespace

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) actions_.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Disabling ends a gesture in progress as Cancelled, which runs the actions, and a possible
    // one as Failed, which doesn't run them but releases recognisers waiting on it. The touches
    // are dropped only afterwards, so a cancel action can still read its location.
    if (!enabled) {
        if (state_ == State::Began || state_ == State::Changed)
            setState(State::Cancelled);
        else if (state_ == State::Possible)
            setState(State::Failed);
        touches_.clear();
        reset();
    }
}

// Links both ways: this side consults requiredToFail_ before recognising, and the other side uses
// dependents_ to report its outcome. Both links are weak, so neither recogniser keeps the other
// alive. Null and self are ignored; waiting on itself could never resolve.
void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    if (!other || other.get() == this) return;
    requiredToFail_.push_back(other);
    other->dependents_.push_back(weak_from_this());
}

gfx::Point GestureRecognizer::locationInView(const View* view) const {
    gfx::Point c;
    std::vector<gfx::Point> pts;
    if (!touches_.empty())
        for (auto& t : touches_) pts.push_back(t->locationInWindow());
    else
        pts = lastLocations_;
    // With no touch ever seen, the window's origin stands in for the centroid.
    if (pts.empty()) return view ? view->convertPointFromView({0, 0}, nullptr) : c;
    // Averages the points: fingers at (100,150) and (200,150) give (150,150).
    for (auto& p : pts) {
        c.x += p.x / pts.size();
        c.y += p.y / pts.size();
    }
    return view ? view->convertPointFromView(c, nullptr) : c;
}

gfx::Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const {
    gfx::Point p;
    if (index < touches_.size())
        p = touches_[index]->locationInWindow();
    else if (index < lastLocations_.size())
        p = lastLocations_[index];
    return view ? view->convertPointFromView(p, nullptr) : p;
}

void GestureRecognizer::touchesBegan(const TouchSet&) {}
void GestureRecognizer::touchesMoved(const TouchSet&) {}
void GestureRecognizer::touchesEnded(const TouchSet&) {}
void GestureRecognizer::touchesCancelled(const TouchSet&) {
    if (state_ == State::Began || state_ == State::Changed)
        setState(State::Cancelled);
    else if (state_ == State::Possible)
        setState(State::Failed);
}

void GestureRecognizer::reset() {
    state_ = State::Possible;
    pending_ = false;
    pendingState_ = State::Possible;
}

void GestureRecognizer::addTouch(const std::shared_ptr<Touch>& t) { touches_.push_back(t); }

void GestureRecognizer::removeTouch(const Touch* t) {
    // Stores the points before erasing, so the departing touch is included and locationInView()
    // still answers after the last finger has gone, as when a delayed tap fires.
    lastLocations_.clear();
    for (auto& x : touches_) lastLocations_.push_back(x->locationInWindow());
    touches_.erase(std::remove_if(touches_.begin(), touches_.end(), [t](const auto& x) { return x.get() == t; }),
                   touches_.end());
}

void GestureRecognizer::resetIfDone() {
    // A finished state is kept while fingers remain down, which stops the rest of the same touch
    // sequence from starting a second gesture. A pending recogniser must also survive its lift, or
    // the recognition it is waiting to deliver would be lost.
    if (!touches_.empty() || pending_) return;
    if (state_ == State::Ended || state_ == State::Cancelled || state_ == State::Failed) reset();
}

bool GestureRecognizer::waitingForDependency() const {
    for (auto& w : requiredToFail_) {
        auto other = w.lock();
        // A dependency that is gone, disabled or attached to no view can't report a result, so it
        // isn't waited for.
        if (!other || !other->enabled_ || !other->view_) continue;
        if (other->state_ != State::Possible) continue;
        // Only a dependency that is tracking this gesture is waited for: one with
        // touches down, or one counting taps.
        bool tracking = !other->touches_.empty();
        // Between two taps no finger is down, but the running timer shows that the multi-tap may
        // still succeed.
        if (auto* tap = dynamic_cast<TapGestureRecognizer*>(other.get()); tap && tap->numberOfTapsRequired() > 1)
            tracking = tracking || tap->timer_ != nullptr;
        if (tracking) return true;
    }
    return false;
}

bool GestureRecognizer::allowsSimultaneous(GestureRecognizer& other) {
    // Consent from either side's delegate is enough; each is asked with its own recogniser first.
    if (auto d = delegate_.lock(); d && d->shouldRecognizeSimultaneously(*this, other)) return true;
    if (auto d = other.delegate_.lock(); d && d->shouldRecognizeSimultaneously(other, *this)) return true;
    return false;
}

void GestureRecognizer::fire() {
    // An action may release the last outside reference to this recogniser or change its targets.
    // The strong reference keeps it alive during the calls, and the loop runs over a copy of the
    // list.
    auto keep = weak_from_this().lock();
    auto actions = actions_;
    for (auto& a : actions)
        if (a) a(*this);
}

void GestureRecognizer::recognize(State s) {
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock(); d && !d->gestureRecognizerShouldBegin(*this)) {
        setState(State::Failed);
        return;
    }
    // The touched views may refuse (a control keeps its own taps).
    for (auto& t : touches_) {
        // Asks each view from the touched one up to, but not including, the view this recogniser
        // is attached to. One refusal fails the gesture.
        for (View* v = t->view(); v && v != view_; v = v->superview()) {
            if (!v->gestureRecognizerShouldBegin(*this)) {
                setState(State::Failed);
                return;
            }
        }
    }
    if (waitingForDependency()) {
        // state_ stays Possible while pending. The failure of the last tracked dependency calls
        // recognize() again with the stored state, so the delegate and the views are asked a
        // second time.
        pending_ = true;
        pendingState_ = s;
        return;
    }
    pending_ = false;
    // The order matters: the new state is in place before the window is told, and recognisers that
    // required this one to fail do so before its own actions run.
    state_ = s;
    if (view_)
        if (Window* w = view_->window()) w->recognizerStateChanged(*this);
    for (auto& d : std::vector(dependents_))
        if (auto dep = d.lock()) dep->dependencyResolved(*this, false);
    fire();
    resetIfDone();
}

// With several dependencies, one failure isn't enough: a pending recognition goes ahead only when
// waitingForDependency() finds none still tracking. If the dependency recognised instead, a
// recogniser still in Possible fails, even when its own gesture was complete.
void GestureRecognizer::dependencyResolved(GestureRecognizer&, bool failed) {
    if (failed) {
        if (pending_ && !waitingForDependency()) {
            pending_ = false;
            recognize(pendingState_);
        }
        return;
    }
    if (state_ == State::Possible) {
        pending_ = false;
        setState(State::Failed);
    }
}

void GestureRecognizer::setState(State s) {
    auto keep = weak_from_this().lock();
    switch (s) {
        case State::Possible:
            reset();
            return;
        case State::Began:
            // While a recognition is pending, further requests to begin or end are ignored, so
            // moves that arrive meanwhile can't recognise it twice.
            if (state_ == State::Possible && !pending_) recognize(State::Began);
            return;
        case State::Changed:
            if (state_ == State::Began || state_ == State::Changed) {
                state_ = State::Changed;
                fire();
            }
            return;
        case State::Ended:
            if (state_ == State::Possible) {
                if (!pending_) recognize(State::Ended);
            } else if (state_ == State::Began || state_ == State::Changed) {
                state_ = State::Ended;
                fire();
                resetIfDone();
            }
            return;
        case State::Cancelled:
            if (state_ == State::Began || state_ == State::Changed) {
                state_ = State::Cancelled;
                fire();
                resetIfDone();
                return;
            }
            // Cancelling before the gesture began has nothing to report to the actions, so it
            // counts as a failure.
            [[fallthrough]];
        case State::Failed:
            // Only a possible gesture can fail; one that has begun has to end or be cancelled.
            if (state_ != State::Possible) return;
            // Set before the dependents are told, because their waitingForDependency() would go on
            // waiting for a Possible recogniser with touches down. The loop copies the list, since
            // a released dependent runs its actions, which may register more.
            state_ = State::Failed;
            pending_ = false;
            for (auto& d : std::vector(dependents_))
                if (auto dep = d.lock()) dep->dependencyResolved(*this, true);
            resetIfDone();
            return;
    }
}

// ---- tap ------------------------------------------------------------------------------

void TapGestureRecognizer::touchesBegan(const TouchSet& touches) {
    // The next tap has started in time, so the wait ends; count_ keeps the taps made so far.
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (activeTouches().size() > size_t(touchesRequired_)) {
        setState(State::Failed);
        return;
    }
    if (!touches.empty()) start_ = touches.front()->locationInWindow();
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches) {
    for (auto& t : touches)
        if (distance(t->locationInWindow(), start_) > kAllowableMovement) {
            setState(State::Failed);
            return;
        }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches) {
    if (state() != State::Possible) return;
    // The last finger of this tap is lifting when every active touch is in `touches`.
    if (activeTouches().size() > touches.size()) return;
    // For a double tap the first lift makes the count 1 and starts the wait; the second makes it 2
    // and recognises. Between them the state stays Possible, so resetIfDone() doesn't clear the
    // count.
    ++count_;
    if (count_ >= taps_) {
        setState(Recognized);
        return;
    }
    timer_ = schedule(this, kMaximumTapInterval, [](TapGestureRecognizer& self, base::Timer& t) {
        // A callback from a timer that has since been replaced or dropped is ignored, so it can't
        // fail a newer tap.
        if (self.timer_.get() != &t) return;
        self.timer_.reset();
        if (self.state() == State::Possible) self.setState(State::Failed);
    });
}

void TapGestureRecognizer::touchesCancelled(const TouchSet&) { setState(State::Failed); }

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    count_ = 0;
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

// ---- long press -----------------------------------------------------------------------

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches) {
    if (state() != State::Possible || touches.empty()) return;
    if (activeTouches().size() > 1) {
        setState(State::Failed);
        return;
    }
    start_ = touches.front()->locationInWindow();
    timer_ = schedule(this, duration_, [](LongPressGestureRecognizer& self, base::Timer& t) {
        if (self.timer_.get() != &t) return;
        self.timer_.reset();
        // Moving too far fails the press without stopping the timer, so the state is checked again
        // here.
        if (self.state() == State::Possible && !self.activeTouches().empty()) self.setState(State::Began);
    });
}

void LongPressGestureRecognizer::beginNow() {
    if (state() != State::Possible || activeTouches().empty()) return;
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    setState(State::Began);
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches) {
    if (state() == State::Possible) {
        // Distance is taken from the landing point, not the previous move, so slow drift adds up.
        // Once the press has begun there is no limit.
        for (auto& t : touches)
            if (distance(t->locationInWindow(), start_) > movement_) setState(State::Failed);
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&) {
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else
        setState(State::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet& t) { GestureRecognizer::touchesCancelled(t); }

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

// ---- pan ------------------------------------------------------------------------------

gfx::Point PanGestureRecognizer::centroid() const { return locationInView(nullptr); }

void PanGestureRecognizer::touchesBegan(const TouchSet&) {
    if (state() == State::Possible) {
        start_ = last_ = centroid();
        lastTime_ = base::clock().now();
    } else {
        // A finger added mid-gesture: keep the translation continuous.
        gfx::Point c = centroid();
        // Shifts the origin by the centroid's jump. With origin (100,100) and last point
        // (120,100), a second finger at (220,100) moves the centroid to (170,100) and the origin
        // to (150,100), so the translation stays 20.
        origin_ = {origin_.x + (c.x - last_.x), origin_.y + (c.y - last_.y)};
        last_ = c;
    }
}

void PanGestureRecognizer::touchesMoved(const TouchSet&) {
    gfx::Point c = centroid();
    double now = base::clock().now();
    double dt = now - lastTime_;
    // Two moves at the same clock reading keep the earlier velocity, which avoids dividing by
    // zero.
    if (dt > 0) velocity_ = {(c.x - last_.x) / dt, (c.y - last_.y) / dt};
    last_ = c;
    lastTime_ = now;
    size_t n = activeTouches().size();
    if (state() == State::Possible) {
        if (n < minTouches_ || n > maxTouches_) return;
        if (distance(c, start_) >= kHysteresis) {
            // Measuring from the landing point includes the threshold distance in the first
            // translation: from (100,100) to (120,110) it begins at (20,10).
            origin_ = start_;
            setState(State::Began);
        }
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches) {
    if (activeTouches().size() > touches.size()) {
        // One finger of several lifted: measure on from the remaining ones.
        return;
    }
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else
        setState(State::Failed);
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& t) { GestureRecognizer::touchesCancelled(t); }

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    // The origin and last point are left alone, so the translation can still be read after the
    // gesture ends; the next one sets them again.
    velocity_ = {};
}

gfx::Point PanGestureRecognizer::translationInView(const View* view) const {
    if (!view) return {last_.x - origin_.x, last_.y - origin_.y};
    // Converting both points and subtracting cancels the view's offset, leaving only the effect of
    // its scale or rotation on the vector.
    gfx::Point a = view->convertPointFromView(origin_, nullptr);
    gfx::Point b = view->convertPointFromView(last_, nullptr);
    return {b.x - a.x, b.y - a.y};
}

void PanGestureRecognizer::setTranslation(gfx::Point t, const View* view) {
    gfx::Point w = t;
    if (view) {
        gfx::Point a = view->convertPointToView({0, 0}, nullptr);
        gfx::Point b = view->convertPointToView(t, nullptr);
        w = {b.x - a.x, b.y - a.y};
    }
    // Moves the origin so that the current point reads as `t`. At (140,130), setting (0,0) puts
    // the origin there, and a move to (150,130) then reads (10,0).
    origin_ = {last_.x - w.x, last_.y - w.y};
}

gfx::Point PanGestureRecognizer::velocityInView(const View* view) const {
    if (!view) return velocity_;
    gfx::Point a = view->convertPointFromView({0, 0}, nullptr);
    gfx::Point b = view->convertPointFromView(velocity_, nullptr);
    return {b.x - a.x, b.y - a.y};
}

// ---- pinch ----------------------------------------------------------------------------

double PinchGestureRecognizer::distance() const {
    const auto& t = activeTouches();
    if (t.size() < 2) return 0;
    // The qualifier is needed because this member hides the free function of the same name.
    return ui::distance(t[0]->locationInWindow(), t[1]->locationInWindow());
}

// Restarts measuring from the fingers' present distance. After setScale(1) at 150 apart, spreading
// to 200 gives 200/150, not a ratio to the original distance.
void PinchGestureRecognizer::setScale(double s) {
    scale_ = s;
    base_ = s;
    startDistance_ = distance();
}

void PinchGestureRecognizer::touchesBegan(const TouchSet&) {
    if (activeTouches().size() == 2) {
        startDistance_ = distance();
        base_ = scale_;
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&) {
    if (activeTouches().size() < 2 || startDistance_ <= 0) return;
    double d = distance();
    // Fingers that started 100 apart with base 1 and are now 150 apart give 1.5.
    double s = base_ * d / startDistance_;
    if (state() == State::Possible) {
        // Below a change of 5 the scale is left untouched, so a trembling pair of fingers doesn't
        // begin a pinch.
        if (std::fabs(d - startDistance_) >= 5) {
            velocity_ = s - scale_;
            scale_ = s;
            setState(State::Began);
        }
    } else if (state() == State::Began || state() == State::Changed) {
        velocity_ = s - scale_;
        scale_ = s;
        setState(State::Changed);
    }
}

// Once begun, the first finger to lift ends the pinch. Before that, it fails only when the last
// fingers lift.
void PinchGestureRecognizer::touchesEnded(const TouchSet& touches) {
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else if (activeTouches().size() <= touches.size())
        setState(State::Failed);
}

void PinchGestureRecognizer::touchesCancelled(const TouchSet& t) { GestureRecognizer::touchesCancelled(t); }

void PinchGestureRecognizer::reset() {
    GestureRecognizer::reset();
    scale_ = 1;
    base_ = 1;
    startDistance_ = 0;
    velocity_ = 0;
}

// ---- swipe ----------------------------------------------------------------------------

void SwipeGestureRecognizer::touchesBegan(const TouchSet&) {
    if (state() != State::Possible) return;
    if (activeTouches().size() == 1 || activeTouches().size() <= size_t(touchesRequired_))
        start_ = locationInView(nullptr);
}

// True means that a stroke matched, not that it was recognised: setState() may still fail it or
// leave it pending. direction_ is a mask, so several directions can be allowed at once.
bool SwipeGestureRecognizer::check(bool final) {
    if (state() != State::Possible) return false;
    if (activeTouches().size() != size_t(touchesRequired_) && !final) return false;
    gfx::Point c = locationInView(nullptr);
    double dx = c.x - start_.x, dy = c.y - start_.y;
    struct {
        unsigned dir;
        double along, across;
    } cases[] = {
        {Right, dx, std::fabs(dy)}, {Left, -dx, std::fabs(dy)}, {Down, dy, std::fabs(dx)}, {Up, -dy, std::fabs(dx)}};
    for (auto& k : cases) {
        // From (100,100) to (160,102), Right has 60 along and 2 across and matches. To (140,160)
        // it has 40 along but 60 across and doesn't.
        if ((direction_ & k.dir) && k.along >= kMinimumDistance && k.across < k.along) {
            setState(Recognized);
            return true;
        }
    }
    return false;
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&) { check(false); }

void SwipeGestureRecognizer::touchesEnded(const TouchSet&) {
    if (!check(true) && state() == State::Possible) setState(State::Failed);
}

void SwipeGestureRecognizer::touchesCancelled(const TouchSet&) { setState(State::Failed); }

void SwipeGestureRecognizer::reset() { GestureRecognizer::reset(); }

}  // namespace ui
