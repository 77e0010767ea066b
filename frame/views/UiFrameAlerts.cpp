#include "frame/views/UiFrameAlerts.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"

namespace frame {

void UiFrameAlerts::showAlert(const std::string& title, const std::string& message,
                              const std::vector<std::string>& buttons, std::function<void(int)> onButton) {
    // The first button is the cancel button, so the indexes run in the given order.
    std::optional<std::string> cancel;
    std::vector<std::string> others;
    if (!buttons.empty()) {
        cancel = buttons.front();
        others.assign(buttons.begin() + 1, buttons.end());
    }
    auto alert =
        std::make_shared<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>(), cancel, others);
    if (onButton) alert->setHandler([onButton](ui::AlertView&, long index) { onButton(static_cast<int>(index)); });
    alert->show();
}

void UiFrameAlerts::showProgress(const std::optional<std::string>& status) {
    if (status)
        ui::ProgressHUD::showWithStatus(*status);
    else
        ui::ProgressHUD::show();
}

void UiFrameAlerts::showProgressSuccess(const std::string& text) { ui::ProgressHUD::showSuccessWithStatus(text); }
void UiFrameAlerts::showProgressError(const std::string& text) { ui::ProgressHUD::showErrorWithStatus(text); }
void UiFrameAlerts::dismissProgress() { ui::ProgressHUD::dismiss(); }
void UiFrameAlerts::dismissProgressShowing(const std::string& status) { ui::ProgressHUD::dismissIfShowing(status); }

}  // namespace frame
