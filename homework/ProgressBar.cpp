/*
 * Keeps the segments in a vector in recording order, each also a subview of the track, and works
 * only on the last one. A recording adds a segment with addProgressView() and then widens it with
 * setLastProgressToWidth(), which also moves the cursor. The cursor is a child of the bar rather
 * than the track and is added after it, so it is drawn over the segments. Blinking runs on a
 * separate repeating timer that does not own the bar.
 */
#include "homework/ProgressBar.h"

#include <algorithm>

#include "homework/SBCaptureToolKit.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace homework {

gfx::Color ProgressBar::normalColor() { return {0.2667, 0.8392, 0.9961}; }
gfx::Color ProgressBar::warningColor() { return {0.8784, 0.2588, 0.1529}; }

// Makes a new bar at each call; nothing is shared between callers.
std::shared_ptr<ProgressBar> ProgressBar::getInstance() {
    auto bar =
        std::make_shared<ProgressBar>(gfx::Rect{0, 0, ui::Screen::main().applicationFrame().size.width, kHeight});
    bar->setAutoresizingMask(0);
    return bar;
}

ProgressBar::ProgressBar(const gfx::Rect& frame) : ui::View(frame) { initalize(); }

ProgressBar::~ProgressBar() {
    if (shiningTimer_) shiningTimer_->invalidate();
}

void ProgressBar::initalize() {
    setBackgroundColor({0.0431, 0.0431, 0.0431});
    // The track is 18 high and starts at 2, which leaves 2 points above and below it in a bar of
    // 22.
    barView_ = std::make_shared<ui::View>(gfx::Rect{0, 2, frame().size.width, 18});
    barView_->setBackgroundColor({0.149, 0.149, 0.149});
    addSubview(barView_);
    progressIndicator_ = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, 10, kHeight});
    progressIndicator_->setBackgroundColor(gfx::Color::clear());
    progressIndicator_->setImage(gfx::Image::named("record_progressbar_front.png"));
    progressIndicator_->setCenter({0, frame().size.height / 2});
    addSubview(progressIndicator_);
}

std::shared_ptr<ui::View> ProgressBar::getProgressView() const {
    auto view = std::make_shared<ui::View>(gfx::Rect{0, 0, 1, 18});
    view->setBackgroundColor(normalColor());
    view->setAutoresizesSubviews(true);
    return view;
}

void ProgressBar::addProgressView() {
    auto view = getProgressView();
    if (!progressViewArray_.empty()) {
        auto& last = *progressViewArray_.back();
        // The end is taken before the old segment shrinks. One covering 0 to 100 becomes 99 wide
        // and the new one starts at 100. The cursor does not move until the new segment gets a
        // width.
        const double end = last.frame().origin.x + last.frame().size.width;
        // The old segment gives up its last point, so a gap of the track shows.
        SBCaptureToolKit::setViewToSizeWidth(last, last.frame().size.width - 1);
        SBCaptureToolKit::setViewToOriginX(*view, end);
    } else {
        SBCaptureToolKit::setViewToOriginX(*view, 0);
    }
    barView_->addSubview(view);
    progressViewArray_.push_back(view);
}

void ProgressBar::setLastProgressToWidth(double width) {
    if (progressViewArray_.empty()) return;
    // The width is the segment's whole width, not an increase, and is not limited here; only the
    // cursor is kept within the bar.
    SBCaptureToolKit::setViewToSizeWidth(*progressViewArray_.back(), width);
    refreshIndicatorPosition();
}

void ProgressBar::setLastProgressToStyle(int style) {
    if (progressViewArray_.empty()) return;
    if (style == kNormal) {
        progressViewArray_.back()->setBackgroundColor(normalColor());
        progressIndicator_->setHidden(false);
    } else if (style == kWarning) {
        progressViewArray_.back()->setBackgroundColor(warningColor());
        progressIndicator_->setHidden(true);
    }
}

void ProgressBar::deleteLastProgress() {
    if (progressViewArray_.empty()) return;
    progressViewArray_.back()->removeFromSuperview();
    progressViewArray_.pop_back();
    // A segment marked with the warning style has hidden the cursor, so it must be shown again
    // once that segment is gone. The segment before it does not get back the point it gave up.
    progressIndicator_->setHidden(false);
    refreshIndicatorPosition();
}

void ProgressBar::refreshIndicatorPosition() {
    double x = 0;
    if (!progressViewArray_.empty()) {
        const gfx::Rect f = progressViewArray_.back()->frame();
        // Segment positions can be used directly because the track starts at x = 0 of the bar. On
        // a bar 320 wide the 10-point cursor stops at 320 - 5 + 2 = 317.
        x = std::min(f.origin.x + f.size.width, frame().size.width - progressIndicator_->frame().size.width / 2 + 2);
    }
    progressIndicator_->setCenter({x, frame().size.height / 2});
}

void ProgressBar::startShining() {
    // Ends a timer that is already running, so a second call does not make the cursor blink twice
    // as often. The bar must be held by a shared_ptr for the next line.
    if (shiningTimer_) shiningTimer_->invalidate();
    std::weak_ptr<ProgressBar> weak = std::static_pointer_cast<ProgressBar>(shared_from_this());
    shiningTimer_ = base::Timer::scheduled(1.0, true, [weak](base::Timer&) {
        if (auto self = weak.lock()) self->onTimer();
    });
}

void ProgressBar::stopShining() {
    if (shiningTimer_) shiningTimer_->invalidate();
    shiningTimer_.reset();
    // The stop can come in the middle of a blink, when the cursor is faded out.
    progressIndicator_->setAlpha(1);
}

void ProgressBar::onTimer() {
    auto cursor = progressIndicator_;
    // Half a second out and half a second in fill the timer's one-second period. The closures hold
    // the cursor itself, so they stay valid if the bar goes away in between.
    ui::animate(
        0.5, [cursor] { cursor->setAlpha(0); },
        [cursor](bool) { ui::animate(0.5, [cursor] { cursor->setAlpha(1); }); });
}

}  // namespace homework
