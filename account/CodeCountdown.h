// CodeCountdown: the get-code button of the phone screens, in its white container
// (the code field's right view): "获取验证码" while idle; after a code was sent it
// counts 59 down to 1, a tick a second on the platform clock, taking no touches, and
// then is idle again (0 is never shown). The timer holds the countdown weakly and
// stops for good when the countdown ends, so a closed screen gets no tick.
// Owned by its screen (shared, for the timer's weak reference); main thread only.
#pragma once

#include <functional>
#include <memory>

#include "frame/Session.h"
#include "platform/base/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace account {

class CodeCountdown : public std::enable_shared_from_this<CodeCountdown> {
public:
    // A container of `width` x `height` holding the button, which calls `onTap`.
    // Its count is a timer of `session` (the phone screen's), stopped at its end.
    static std::shared_ptr<CodeCountdown> make(frame::Session& session, double width, double height,
                                               std::function<void()> onTap);
    ~CodeCountdown();

    // A code was sent: tick at once, then every second, from 60.
    void start();
    void timerFire();

    bool isCounting() const;
    int waittime() const { return waittime_; }
    const std::shared_ptr<ui::View>& container() const { return container_; }
    const std::shared_ptr<ui::Button>& getcode() const { return button_; }
    const std::shared_ptr<ui::Label>& getcodeText() const { return label_; }
    const std::shared_ptr<base::Timer>& myTimer() const { return timer_; }

private:
    CodeCountdown() = default;

    std::shared_ptr<ui::View> container_;
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<base::Timer> timer_;
    int waittime_ = 0;
};

}  // namespace account
