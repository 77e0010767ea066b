/*
 * Turns the phases of a touch into event bits and runs the registered actions whose mask shares a
 * bit with them. For an enabled control, each touch handler publishes the touch in currentTouch_,
 * updates tracking, inside and highlight state, sends its events, and then clears the pointer.
 * Actions therefore see the new state, and the touch pointer is not kept between phases. State
 * setters report through stateDidChange() only when the value really changes.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Touch.h"

namespace ui {

void Control::addTarget(const void* target, unsigned events, Action action) {
    if (!action || events == 0) return;
    // The id tells registrations apart, because std::function objects cannot be compared with each
    // other and several entries may share a target.
    targets_.push_back({target, events, std::move(action), nextId_++});
}

void Control::removeTarget(const void* target, unsigned events) {
    // Clears bits first and drops an entry only once its mask is empty. An entry for touch down
    // and up inside (0x41) that loses up inside (0x40) stays with 0x01.
    for (auto& r : targets_)
        if (!target || r.target == target) r.events &= ~events;
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const auto& r) { return r.events == 0; }),
                   targets_.end());
}

unsigned Control::allControlEvents() const {
    unsigned all = 0;
    for (auto& r : targets_) all |= r.events;
    return all;
}

void Control::sendActionsForControlEvents(unsigned events) {
    auto keep = weak_from_this().lock();  // an action may remove this control
    // Copy: an action may add or remove targets.
    auto regs = targets_;
    for (auto& r : regs) {
        // The test is on the whole mask, so an entry listening to several of the sent bits runs
        // once per send, not once per bit. Entries added by an action are not in the copy and wait
        // for the next send.
        if (!(r.events & events)) continue;
        // Skip registrations removed by an earlier action in this round.
        bool still = std::any_of(targets_.begin(), targets_.end(),
                                 [&](const auto& x) { return x.id == r.id && (x.events & events); });
        if (still) r.action(*this);
    }
}

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    stateDidChange();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateDidChange();
}

unsigned Control::state() const {
    // Normal is zero, not a bit, so it disappears once another bit is set: highlighted and
    // selected give 1 | 4 = 5.
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

bool Control::beginTracking(const Touch&) { return true; }
bool Control::continueTracking(const Touch&) { return true; }
void Control::endTracking(const Touch*) {}
void Control::cancelTracking() {}

// A disabled control passes its touches on up the responder chain.
void Control::touchesBegan(const TouchSet& touches) {
    if (!enabled_) return View::touchesBegan(touches);
    if (touches.empty()) return;
    const Touch& t = *touches.front();
    currentTouch_ = &t;
    tracking_ = beginTracking(t);
    touchInside_ = true;
    setHighlighted(true);
    unsigned events = ControlEventTouchDown;
    // The repeat bit is added to touch down, so a double tap still reaches plain touch-down
    // targets.
    if (t.tapCount() > 1) events |= ControlEventTouchDownRepeat;
    sendActionsForControlEvents(events);
    currentTouch_ = nullptr;
}

void Control::touchesMoved(const TouchSet& touches) {
    if (!enabled_) return View::touchesMoved(touches);
    if (touches.empty()) return;
    const Touch& t = *touches.front();
    currentTouch_ = &t;
    bool inside = pointInside(t.locationInView(this));
    // Once the hook returns false it is not called again until a new touch begins, but drag events
    // and highlighting go on.
    if (tracking_) tracking_ = continueTracking(t);
    unsigned events = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // Enter and exit compare with the previous position, so touchInside_ may be updated only after
    // both tests.
    if (inside && !touchInside_) events |= ControlEventTouchDragEnter;
    if (!inside && touchInside_) events |= ControlEventTouchDragExit;
    touchInside_ = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(events);
    currentTouch_ = nullptr;
}

void Control::touchesEnded(const TouchSet& touches) {
    if (!enabled_) return View::touchesEnded(touches);
    if (touches.empty()) return;
    const Touch& t = *touches.front();
    currentTouch_ = &t;
    bool inside = pointInside(t.locationInView(this));
    touchInside_ = inside;
    // The tracking hook runs before the event goes out, so a subclass can settle its final state
    // before actions read it.
    endTracking(&t);
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
    currentTouch_ = nullptr;
}

void Control::touchesCancelled(const TouchSet& touches) {
    if (!enabled_) return View::touchesCancelled(touches);
    // An empty set is not an early return here, unlike in the other phases: tracking and highlight
    // must be reset even when no touch is given.
    currentTouch_ = touches.empty() ? nullptr : touches.front().get();
    cancelTracking();
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
    currentTouch_ = nullptr;
}

bool Control::gestureRecognizerShouldBegin(GestureRecognizer& g) {
    // A single tap recogniser above a control must not steal the control's tap.
    if (g.view() == this) return true;
    if (!enabled_) return true;
    // The mask covers bits 0 to 11. A control whose targets listen only to value changed (bit 12)
    // does not block the recogniser, and neither does a recogniser that needs two taps.
    if (auto* tap = dynamic_cast<TapGestureRecognizer*>(&g))
        return !(tap->numberOfTapsRequired() == 1 && allControlEvents() & ControlEventAllTouchEvents);
    return true;
}

}  // namespace ui
