// ScanImageView: the full-screen picture viewer: a black view with one aspect-fit
// image view that two fingers zoom (kept below twice the fitted size), one finger
// drags while zoomed in (edges kept from coming inside the viewer), and a tap
// slides away, after which the delegate is asked to remove the viewer. The zoom
// carries over from one showing to the next.
//
// Callers set the picture on imageV(). Holds the delegate weakly. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace frame {

class ScanImageDelegate {
public:
    virtual ~ScanImageDelegate() = default;
    virtual void RemoveView() = 0;
};

class ScanImageView : public ui::View {
public:
    ScanImageView(const gfx::Rect& frame, std::weak_ptr<ScanImageDelegate> delegate);
    std::string className() const override { return "ScanImageView"; }

    const std::shared_ptr<ui::ImageView>& imageV() const { return imageV_; }
    void setImageV(std::shared_ptr<ui::ImageView> imageView);
    std::shared_ptr<ScanImageDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScanImageDelegate> delegate) { delegate_ = std::move(delegate); }
    float scale() const { return scale_; }

    void tap(ui::GestureRecognizer& recognizer);
    // Slides away as a tap makes it.
    void slideAway();
    bool closeOverlay() override;
    void pinchGesture(ui::PinchGestureRecognizer& recognizer);
    void panGes(ui::PanGestureRecognizer& recognizer);

private:
    std::shared_ptr<ui::ImageView> imageV_;
    float scale_ = 1.0f;
    std::weak_ptr<ScanImageDelegate> delegate_;
};

}  // namespace frame
