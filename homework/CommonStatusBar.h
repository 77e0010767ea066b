// CommonStatusBar: the one-line window over the system status bar that shows how a
// homework submission goes ("正在提交", "已提交:40%", "提交成功！"...). One per
// process, made on first use and never released. A message appears when its 0.5 s
// animation completes, so of several messages in a row the last to complete stays;
// hide() fades out over 0.5 s, then clears the text and hides the window, unless a
// message was shown meanwhile: a message shown after a hide stays. An outcome
// (showOutcome) stays readable for kOutcomeSeconds, then hides unless another
// message came. A message belongs to the session it is shown in, the one of the
// work it tells of: that session's end hides the bar, and a session that has ended
// shows none (frame::Session).
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frame/Session.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace homework {

class CommonStatusBar : public ui::Window {
public:
    static std::shared_ptr<CommonStatusBar> shareStatusBar();
    std::string className() const override { return "CommonStatusBar"; }

    void showStatusMessage(frame::Session& session, const std::string& message);
    void hide();
    void showOutcome(frame::Session& session, const std::string& message);
    static constexpr double kOutcomeSeconds = 3.0;

    const std::shared_ptr<ui::Label>& MesStatusLabel() const { return label_; }
    void setMesStatusLabel(std::shared_ptr<ui::Label> label) { label_ = std::move(label); }

    explicit CommonStatusBar(const gfx::Rect& frame);

private:
    std::shared_ptr<ui::Label> label_;
    uint64_t shown_ = 0;             // messages shown so far
    frame::Session::Shown session_;  // while a message shows
};

}  // namespace homework
