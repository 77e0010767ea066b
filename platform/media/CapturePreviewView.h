// CapturePreviewView: the live picture of a capture session (its currentPicture(): the
// camera's latest frame, or the synthetic scene at the platform clock's time), fitted
// by the video gravity. Shows
// black while the session is not running. Drawn afresh each time the window renders.
// Owns nothing but a shared reference to the session; main thread only.
#pragma once

#include <memory>

#include "platform/media/CaptureSession.h"
#include "platform/ui/View.h"

namespace media {

class CapturePreviewView : public ui::View {
public:
    enum class VideoGravity { Resize, ResizeAspect, ResizeAspectFill };

    explicit CapturePreviewView(std::shared_ptr<CaptureSession> session, const gfx::Rect& frame = {});
    std::string className() const override { return "CapturePreviewView"; }

    const std::shared_ptr<CaptureSession>& session() const { return session_; }
    VideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(VideoGravity gravity) { gravity_ = gravity; }

    void draw(cairo_t* cr, const gfx::Rect& rect) override;

private:
    std::shared_ptr<CaptureSession> session_;
    VideoGravity gravity_ = VideoGravity::ResizeAspect;
};

}  // namespace media
