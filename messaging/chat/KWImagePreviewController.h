// KWImagePreviewController: a picture message over the whole screen. An own message
// whose picture has not left the device is read from its file in the application's
// folders; any other is downloaded through the client with the percentage overlay.
// The picture zooms from 1 to 10 times, kept centred while smaller than the screen,
// and Save writes it to the photo library's saved photos. A picture that is gone or
// does not load shows why on white.
//
// Presented modally inside its own navigation controller by the chat screen. Main
// thread only; download reports arrive on the client's transfer thread and reach the
// screen through the main queue, holding it weakly.
#pragma once

#include <memory>

#include "messaging/chat/KWImageMessageProgressView.h"
#include "messaging/chat/KWMessageModel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

class KWImagePreviewController : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    static constexpr const char* kDeletedText = "图片已被删除";
    static constexpr const char* kFailedText = "图片加载失败";
    static constexpr double kOverlaySide = 135;
    static constexpr double kMaximumZoom = 10;

    std::string className() const override { return "KWImagePreviewController"; }

    std::shared_ptr<KWMessageModel> messageModel;
    const std::shared_ptr<ui::ImageView>& originalImageView() const { return original_; }
    const std::shared_ptr<KWImageMessageProgressView>& kwImageProressView() const { return overlay_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scroll_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return image_; }
    // The failure display, when one is shown.
    const std::shared_ptr<ui::Label>& failureLabel() const { return failureLabel_; }
    const std::shared_ptr<ui::ImageView>& failureImageView() const { return failureImage_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void startDownload(const std::shared_ptr<KWMessageModel>& model);
    void createScaleView(const std::shared_ptr<gfx::Image>& image);
    std::shared_ptr<ui::ImageView> createUIImageView(const std::shared_ptr<gfx::Image>& image, ui::View& parent);
    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView&) override { return image_; }
    void scrollViewDidZoom(ui::ScrollView& scroll) override;
    void leftBarButtonItemPressed();
    void rightBarButtonItemPressed();
    // The save's outcome: an alert saying whether the picture was saved.
    void imageDidFinishSaving(bool failed);
    virtual void imageDownloadDone() {}

private:
    // Shows the picture in `path`, or the deleted display when it does not load.
    void showFile(const std::string& path);
    void showFailure(bool deleted);
    void endLoading();

    std::shared_ptr<ui::ImageView> original_, image_, failureImage_;
    std::shared_ptr<KWImageMessageProgressView> overlay_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::Label> failureLabel_;
};
