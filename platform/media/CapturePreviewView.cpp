/*
 * Paints the session's current picture into the view's bounds on each draw, scaled by the chosen
 * gravity. Without a picture it returns early and leaves the black background showing.
 */
#include "platform/media/CapturePreviewView.h"

#include <algorithm>

#include "platform/ui/TimedDrawing.h"

namespace media {

CapturePreviewView::CapturePreviewView(std::shared_ptr<CaptureSession> session, const gfx::Rect& frame)
    : ui::View(frame), session_(std::move(session)) {
    setBackgroundColor(gfx::Color::black());
    setClipsToBounds(true);
}

void CapturePreviewView::draw(cairo_t* cr, const gfx::Rect&) {
    if (!session_ || !session_->isRunning()) return;
    // The camera's picture moves on its own: the window draws it again now and then.
    ui::noteTimedDrawing();
    // Null while a device camera runs but has sent no frame yet; the redraw is already noted
    // above, so a later draw can pick the first one up.
    auto picture = session_->currentPicture();
    if (!picture) return;
    const gfx::Size b = bounds().size, p = picture->size();
    if (p.width <= 0 || p.height <= 0) return;
    gfx::Rect target{0, 0, b.width, b.height};
    if (gravity_ != VideoGravity::Resize) {
        const double sx = b.width / p.width, sy = b.height / p.height;
        // Fitting takes the smaller scale and leaves bars; filling takes the larger, and the
        // clipping set in the constructor cuts the overflow. A 100x100 picture in a 200x300 view
        // has scales 2 and 3: fit gives 200x200 at y 50, fill 300x300 at x -50.
        const double s = gravity_ == VideoGravity::ResizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
        target = {(b.width - p.width * s) / 2, (b.height - p.height * s) / 2, p.width * s, p.height * s};
    }
    picture->draw(cr, target);
}

}  // namespace media
