/*
 * Runs the bar's messages and fades, whose later steps may fire after a newer message has come.
 * `shown_` settles that: showing a message raises it, while hiding and the outcome timer remember
 * its value and do nothing more once it has changed. The later steps hold the bar weakly.
 */
#include "homework/CommonStatusBar.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace homework {

std::shared_ptr<CommonStatusBar> CommonStatusBar::shareStatusBar() {
    static const std::shared_ptr<CommonStatusBar> bar =
        std::make_shared<CommonStatusBar>(ui::Screen::main().statusBarFrame());
    return bar;
}

CommonStatusBar::CommonStatusBar(const gfx::Rect& frame) : ui::Window(frame) {
    setBackgroundColor(gfx::Color::black());
    setWindowLevel(ui::kWindowLevelStatusBar + 1);
    setHidden(true);
    label_ =
        std::make_shared<ui::Label>(gfx::Rect{{0, 0}, {ui::Screen::main().bounds().size.width, frame.size.height}});
    label_->setBackgroundColor(gfx::Color::black());
    label_->setTextColor(gfx::Color::white());
    label_->setFont(gfx::Font::systemFont(14));
    label_->setTextAlignment(gfx::TextAlignment::Center);
    addSubview(label_);
}

void CommonStatusBar::showStatusMessage(frame::Session& session, const std::string& message) {
    if (!session.isOpen()) return;
    // Counted only once the session is known to be open, so a refused message does not cancel a
    // fade that is under way.
    ++shown_;
    setHidden(false);
    // Also undoes a fade begun by `hide()`, which takes the alpha to 0.
    setAlpha(0.8);
    auto weak = std::weak_ptr<CommonStatusBar>(std::static_pointer_cast<CommonStatusBar>(shared_from_this()));
    session_ = session.show([weak] {
        if (auto self = weak.lock()) self->hide();
    });
    ui::animate(
        0.5, [this] { setFrame(frame()); },
        [weak, message](bool) {
            if (auto self = weak.lock()) self->label_->setText(message);
        });
}

void CommonStatusBar::hide() {
    const uint64_t shownBefore = shown_;
    session_.release();
    setAlpha(1.0);
    auto weak = std::weak_ptr<CommonStatusBar>(std::static_pointer_cast<CommonStatusBar>(shared_from_this()));
    ui::animate(
        0.5, [this] { setAlpha(0.0); },
        [weak, shownBefore](bool) {
            auto self = weak.lock();
            // If `hide()` began at count 3 and a message made it 4, the text and the window now
            // belong to that message.
            if (!self || self->shown_ != shownBefore) return;
            self->label_->setText("");
            self->setHidden(true);
        });
}

void CommonStatusBar::showOutcome(frame::Session& session, const std::string& message) {
    showStatusMessage(session, message);
    // Read after the message was counted: if it is the fifth, a sixth within the three seconds
    // makes the timer do nothing.
    const uint64_t outcome = shown_;
    auto weak = std::weak_ptr<CommonStatusBar>(std::static_pointer_cast<CommonStatusBar>(shared_from_this()));
    base::RunLoop::main().postAfter(kOutcomeSeconds, [weak, outcome] {
        if (auto self = weak.lock(); self && self->shown_ == outcome) self->hide();
    });
}

}  // namespace homework
