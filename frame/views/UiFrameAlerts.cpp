/*
 * Shows alerts and the progress overlay on behalf of a session. Whatever is shown registers a
 * dismissal with session.show() and keeps the returned Shown: an alert in its own handler, the
 * overlay in progress_. Success and error texts give up that registration first, so the session's
 * end leaves them alone.
 */
#include "frame/views/UiFrameAlerts.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"

namespace frame {

// A closed session shows nothing and onButton is never called. Buttons {A, B, C} become cancel A
// and others B and C, reported as 0, 1 and 2.
void UiFrameAlerts::showAlert(Session& session, const std::string& title, const std::string& message,
                              const std::vector<std::string>& buttons, std::function<void(int)> onButton) {
    if (!session.isOpen()) return;
    // The first button is the cancel button, so the indexes run in the given order.
    std::optional<std::string> cancel;
    std::vector<std::string> others;
    if (!buttons.empty()) {
        cancel = buttons.front();
        others.assign(buttons.begin() + 1, buttons.end());
    }
    auto alert =
        std::make_shared<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>(), cancel, others);
    // The alert holds its place in the session while it shows; the session's end
    // dismisses it unanswered.
    std::weak_ptr<ui::AlertView> weak = alert;
    // The session gets only a weak reference, since the alert's handler owns this registration and
    // a strong one would form a cycle.
    auto shown = std::make_shared<Session::Shown>(session.show([weak] {
        if (auto up = weak.lock()) up->dismissWithClickedButtonIndex(up->cancelButtonIndex(), false);
    }));
    alert->setHandler([onButton, shown](ui::AlertView&, long index) {
        if (onButton) onButton(static_cast<int>(index));
    });
    alert->show();
}

void UiFrameAlerts::showProgress(Session& session, const std::optional<std::string>& status) {
    if (!session.isOpen()) return;
    if (status)
        ui::ProgressHUD::showWithStatus(*status);
    else
        ui::ProgressHUD::show();
    // Dismissal is tied to the text, so an overlay showing another status by then stays up; no
    // status is matched as empty text.
    progress_ = session.show([status = status.value_or("")] { ui::ProgressHUD::dismissIfShowing(status); });
}

void UiFrameAlerts::showProgressBehindMessages(Session& session, const std::string& status) {
    // A visible success or error outcome is not overwritten by progress.
    if (ui::ProgressHUD::isVisible() && ui::ProgressHUD::kind() != ui::ProgressHUD::Kind::Progress) return;
    showProgress(session, status);
}

void UiFrameAlerts::showProgressSuccess(const std::string& text) {
    progress_.release();
    ui::ProgressHUD::showSuccessWithStatus(text);
}

void UiFrameAlerts::showProgressError(const std::string& text) {
    progress_.release();
    ui::ProgressHUD::showErrorWithStatus(text);
}

void UiFrameAlerts::dismissProgress() {
    progress_.release();
    ui::ProgressHUD::dismiss();
}

void UiFrameAlerts::dismissProgressShowing(const std::string& status) {
    // Compared before dismissing, so progress shown since with another text keeps its
    // registration.
    if (ui::ProgressHUD::status() == status) progress_.release();
    ui::ProgressHUD::dismissIfShowing(status);
}

}  // namespace frame
