#include "platform/media/CapturePreviewView.h"

#include <algorithm>

#include "platform/base/Clock.h"
#include "platform/media/SyntheticCamera.h"

namespace media {

CapturePreviewView::CapturePreviewView(std::shared_ptr<CaptureSession> session, const gfx::Rect& frame)
    : ui::View(frame), session_(std::move(session)) {
    setBackgroundColor(gfx::Color::black());
    setClipsToBounds(true);
}

void CapturePreviewView::draw(cairo_t* cr, const gfx::Rect&) {
    if (!session_ || !session_->isRunning()) return;
    auto picture = SyntheticCamera::signal().uprightImage(base::clock().now() - session_->startedAt());
    const gfx::Size b = bounds().size, p = picture->size();
    if (p.width <= 0 || p.height <= 0) return;
    gfx::Rect target{0, 0, b.width, b.height};
    if (gravity_ != VideoGravity::Resize) {
        const double sx = b.width / p.width, sy = b.height / p.height;
        const double s = gravity_ == VideoGravity::ResizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
        target = {(b.width - p.width * s) / 2, (b.height - p.height * s) / 2, p.width * s, p.height * s};
    }
    picture->draw(cr, target);
}

}  // namespace media
