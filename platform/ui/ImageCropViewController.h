// ImageCropViewController: the image crop editor. It shows `sourceImage` (or, until
// that is set, `previewImage`) behind a crop frame of `cropSize` points in the
// middle of its view, with the area outside the frame dimmed, and a toolbar with
// "取消" and the save button "选取". The user pans and pinches the image; the scale
// stays within minimumScale..maximumScale of the size at which the image just
// covers the frame, and when a gesture ends an image that is larger than the frame
// is moved back so that it covers it. "选取" hands the framed part of the image to
// `doneCallback` (at the screen's scale, cropSize points), "取消" hands it nothing
// with the canceled flag.
//
// Subclasses hear each gesture start and end through startTransformHook and
// endTransformHook. Tests script the editor through beginTransform, panBy, pinchBy,
// endTransform, done and cancel, the same calls the gestures and buttons make.
// Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

namespace ui {

class Toolbar;

class ImageCropViewController : public ViewController {
public:
    using DoneCallback = std::function<void(std::shared_ptr<gfx::Image> image, bool canceled)>;

    ImageCropViewController();
    std::string className() const override { return "ImageCropViewController"; }

    gfx::Size cropSize() const { return cropSize_; }
    void setCropSize(gfx::Size size);
    double minimumScale() const { return minimumScale_; }
    void setMinimumScale(double s) { minimumScale_ = s; }
    double maximumScale() const { return maximumScale_; }
    void setMaximumScale(double s) { maximumScale_ = s; }
    const std::shared_ptr<gfx::Image>& sourceImage() const { return sourceImage_; }
    void setSourceImage(std::shared_ptr<gfx::Image> image);
    const std::shared_ptr<gfx::Image>& previewImage() const { return previewImage_; }
    void setPreviewImage(std::shared_ptr<gfx::Image> image);
    void setDoneCallback(DoneCallback callback) { doneCallback_ = std::move(callback); }
    const std::shared_ptr<BarButtonItem>& saveButton() const { return saveButton_; }
    const std::shared_ptr<BarButtonItem>& cancelButton() const { return cancelButton_; }

    // Back to the image covering the frame, centred.
    void reset(bool animated);

    // The frame and the image, in the view's coordinates.
    gfx::Rect cropRect() const;
    gfx::Rect imageRect() const;
    // The current scale relative to the covering size (1 after reset).
    double scale() const { return scale_; }

    void beginTransform();
    void panBy(double dx, double dy);
    void pinchBy(double factor);
    void endTransform();
    void done();
    void cancel();
    // Its way out is "取消": a desktop's escape does what it does.
    bool closeOverlay() override {
        cancel();
        return true;
    }

    void loadView() override;
    void viewDidLoad() override;

protected:
    virtual void startTransformHook() {}
    virtual void endTransformHook() {}

private:
    class CropView;
    const std::shared_ptr<gfx::Image>& shownImage() const { return sourceImage_ ? sourceImage_ : previewImage_; }
    double coverScale() const;
    void redraw();

    gfx::Size cropSize_{320, 320};
    double minimumScale_ = 1;
    double maximumScale_ = 3;
    std::shared_ptr<gfx::Image> sourceImage_;
    std::shared_ptr<gfx::Image> previewImage_;
    DoneCallback doneCallback_;
    std::shared_ptr<BarButtonItem> saveButton_;
    std::shared_ptr<BarButtonItem> cancelButton_;
    std::shared_ptr<Toolbar> toolbar_;
    double scale_ = 1;
    gfx::Point offset_;  // image centre minus frame centre
    bool transforming_ = false;
    double lastPinch_ = 1;
    gfx::Point lastPan_;
};

}  // namespace ui
