// UiFrameAlerts: the application's FrameAlerts, shown with the alert view and the
// progress overlay, so code below the screens (the class context) can raise them.
// Both are the signed-in parent's: an alert, and the overlay while it shows progress,
// are taken down by the end of the session they were shown in (frame::Session). A
// success or error text is the outcome told, left to hide by itself.
// Installed by the application delegate at launch. Main thread only.
#pragma once

#include "frame/FrameAlerts.h"
#include "frame/Session.h"

namespace frame {

class UiFrameAlerts : public FrameAlerts {
public:
    void showAlert(Session& session, const std::string& title, const std::string& message,
                   const std::vector<std::string>& buttons, std::function<void(int)> onButton) override;
    void showProgress(Session& session, const std::optional<std::string>& status) override;
    void showProgressSuccess(const std::string& text) override;
    void showProgressError(const std::string& text) override;
    void showProgressBehindMessages(Session& session, const std::string& status) override;
    void dismissProgress() override;
    void dismissProgressShowing(const std::string& status) override;

private:
    Session::Shown progress_;
};

}  // namespace frame
