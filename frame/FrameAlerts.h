// FrameAlerts: how code below the screens (the class context, request handlers of
// later subsystems) shows an alert or the progress overlay without depending on
// the UI library. The application installs an implementation backed by its alert
// view and progress overlay at start-up; until then, and in tests that install
// nothing, every call does nothing.
//
// Call from the main thread (the implementation drives views). Installing and
// reading the current implementation is safe from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace frame {

class Session;

class FrameAlerts {
public:
    virtual ~FrameAlerts() = default;

    // An alert with an optional title, a message and buttons; `onButton` gets the
    // index of the pressed button (may be empty: no action). It is `session`'s, the
    // session of the screen that asks: its end takes the alert down, and a session
    // that has ended shows none.
    virtual void showAlert(Session& session, const std::string& title, const std::string& message,
                           const std::vector<std::string>& buttons, std::function<void(int)> onButton) {
        (void)session, (void)title, (void)message, (void)buttons, (void)onButton;
    }
    // The progress overlay: show (with a status text when given) as `session`'s, as
    // an alert is; show a success or an error text, dismiss.
    virtual void showProgress(Session& session, const std::optional<std::string>& status) {
        (void)session, (void)status;
    }
    virtual void showProgressSuccess(const std::string& text) { (void)text; }
    virtual void showProgressError(const std::string& text) { (void)text; }
    virtual void dismissProgress() {}
    // Progress of work behind the screens (a list loading for a screen not yet
    // shown): it shows only while no success or error text is up, so a message
    // already showing stays its whole time.
    virtual void showProgressBehindMessages(Session& session, const std::string& status) {
        showProgress(session, status);
    }
    // Dismisses the overlay only while it still shows progress with this status text,
    // so a late answer never hides an overlay another screen put up since.
    virtual void dismissProgressShowing(const std::string& status) { (void)status; }

    static std::shared_ptr<FrameAlerts> current();
    // Null restores the silent default.
    static void setCurrent(std::shared_ptr<FrameAlerts> alerts);

    // The signed-in-elsewhere alert ("errorCode" "10005"): "否" posts
    // "__logout_not", "是" posts "Relogin"; neither does anything once a sign-out
    // or another sign-in has come since the alert was shown. Shown in `session`.
    static void showReloginAlert(Session& session);
};

}  // namespace frame
