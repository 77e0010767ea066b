// Control: a view that turns touches into control events (touch down, drag
// enter/exit, touch up inside/outside, cancel) and sends them to targets, and holds
// the enabled / selected / highlighted state. A plain Control is also used as a
// full-screen backdrop that closes something on touch-up-inside.
//
// Targets are std::functions, optionally registered under a target pointer so they
// can be removed together. The touch being handled is readable during an action
// (currentTouch()). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

// Event bits, as the application's code names them by value.
enum ControlEvent : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchDragEnter = 1 << 4,
    ControlEventTouchDragExit = 1 << 5,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
    ControlEventAllTouchEvents = 0x00000FFF,
    ControlEventAllEditingEvents = 0x000F0000,
    ControlEventAllEvents = 0xFFFFFFFF,
};

// State bits; per-state values (titles, images) are looked up by these.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
    ControlStateApplication = 0x00FF0000,
};

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    Control() = default;
    explicit Control(const gfx::Rect& frame) : View(frame) {}
    std::string className() const override { return "Control"; }

    // Adds `action` for every event in `events`. `target` (may be null) only groups
    // registrations for removeTarget.
    void addTarget(const void* target, unsigned events, Action action);
    void addTarget(unsigned events, Action action) { addTarget(nullptr, events, std::move(action)); }
    // Removes `target`'s registrations for `events` (a null target: all of them).
    void removeTarget(const void* target, unsigned events = ControlEventAllEvents);
    // The events some target listens to.
    unsigned allControlEvents() const;
    // Calls the actions registered for any bit of `events`, in registration order.
    virtual void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }
    // Normal, or a combination of the highlighted, disabled and selected bits.
    unsigned state() const;

    // The touch whose phase is being sent (null outside an action).
    const Touch* currentTouch() const { return currentTouch_; }

    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void touchesCancelled(const TouchSet& touches) override;
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

protected:
    // Tracking hooks for controls that follow the finger (slider, switch). Return
    // false from begin/continue to stop tracking.
    virtual bool beginTracking(const Touch& touch);
    virtual bool continueTracking(const Touch& touch);
    virtual void endTracking(const Touch* touch);
    virtual void cancelTracking();
    // Called whenever enabled/selected/highlighted changes.
    virtual void stateDidChange() { setNeedsDisplay(); }

private:
    struct Registration {
        const void* target;
        unsigned events;
        Action action;
        uint64_t id;
    };
    std::vector<Registration> targets_;
    uint64_t nextId_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    const Touch* currentTouch_ = nullptr;
};

}  // namespace ui
