/*
 * Loads the picture of one message and shows it in a zoomable view, or explains why it cannot.
 * messageModel must be set before the view appears, because viewDidAppear() puts up the progress
 * overlay and starts loading from it. startDownload() chooses between a local file and the client;
 * both successful routes meet in showFile(), and each outcome ends in endLoading(), which removes
 * the overlay and calls the imageDownloadDone() hook. The loaded picture is kept twice: in
 * original_, which Save reads, and in image_ inside the scroll view laid over it.
 */
#include "messaging/chat/KWImagePreviewController.h"

#include <algorithm>

#include "messaging/chat/KWAssetHelper.h"
#include "messaging/chat/KWDismissModal.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWImageMessage.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/AppHome.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Files.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace {

using Weak = std::weak_ptr<ui::ViewController>;

// Gives null once the screen is gone. The unchecked cast holds because the weak pointers passed in
// here are all taken from a KWImagePreviewController.
std::shared_ptr<KWImagePreviewController> previewOf(const Weak& weak) {
    return std::static_pointer_cast<KWImagePreviewController>(weak.lock());
}

// A stored address is followed only into the application's own folders.
std::string insideApplication(const std::string& path) {
    // The closing slash makes the prefix test stop at a folder boundary: with a root of /app,
    // /app/a.jpg passes while /app2/a.jpg does not.
    const std::string root = base::AppHome::root().string() + "/";
    if (path.rfind(root, 0) != 0) return {};
    // The prefix alone would let ".." climb back out, so the remainder is joined again under
    // confinement. A refused path comes back empty, which showFile() treats as a picture that is
    // gone.
    auto joined = base::confinedJoinRelative(base::AppHome::root(), path.substr(root.size()));
    return joined ? joined->string() : std::string();
}

}  // namespace

void KWImagePreviewController::viewDidLoad() {
    Weak weak = weak_from_this();
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withTitle(
        KWKitUtility::localized("Cancel"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            if (auto s = previewOf(weak)) s->leftBarButtonItemPressed();
        }));
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
        KWKitUtility::localized("Save"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            if (auto s = previewOf(weak)) s->rightBarButtonItemPressed();
        }));
    view()->setBackgroundColor(gfx::Color::black());
    original_ = std::make_shared<ui::ImageView>(view()->bounds());
    original_->setContentMode(ui::ContentMode::ScaleAspectFit);
    view()->addSubview(original_);
    overlay_ = std::make_shared<KWImageMessageProgressView>(gfx::Rect{0, 0, kOverlaySide, kOverlaySide});
}

void KWImagePreviewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // The overlay must be in place before loading starts: a local file is shown within
    // startDownload() itself, and an overlay added afterwards would never be removed.
    view()->addSubview(overlay_);
    const gfx::Rect b = view()->bounds();
    overlay_->setCenter({b.width() / 2, b.height() / 2});
    overlay_->startAnimating();
    startDownload(messageModel);
}

void KWImagePreviewController::startDownload(const std::shared_ptr<KWMessageModel>& model) {
    // A missing model or another kind of content gives null here and so an empty address.
    auto content = model ? std::dynamic_pointer_cast<KWImageMessage>(model->content) : nullptr;
    // imageUrl() keeps a local path inside the application's folders (or drops it).
    const std::string url = content ? content->imageUrl().value_or("") : "";
    // Only a sent message whose address does not begin with "http" is read from disk. A received
    // message, or no model at all, goes to the client whatever its address.
    const bool own = model && model->messageDirection == kKWMessageDirectionSend;
    if (!own || url.rfind("http", 0) == 0) {
        Weak weak = weak_from_this();
        KWIMClient::sharedKWIMClient()->downloadMediaFile(
            static_cast<uint32_t>(model ? model->conversationType : 0), model ? model->targetId : std::nullopt, 1, url,
            [weak](int percent) {
                // The views may be touched only on the main queue, so each report hops there
                // first, and the weak pointer is locked after the hop because the screen may close
                // in between.
                base::DispatchQueue::main()->async([weak, percent] {
                    if (auto s = previewOf(weak)) s->overlay_->updateProgress(percent);
                });
            },
            [weak](const std::string& path) {
                base::DispatchQueue::main()->async([weak, path] {
                    if (auto s = previewOf(weak)) s->showFile(path);
                });
            },
            [weak](int code) {
                base::DispatchQueue::main()->async([weak, code] {
                    auto s = previewOf(weak);
                    if (!s) return;
                    // Code 404 shows the deleted text and any other code the general failure. This
                    // route has to call endLoading() itself, while showFile() does so for the
                    // success route.
                    s->showFailure(code == 404);
                    s->endLoading();
                });
            });
        return;
    }
    showFile(insideApplication(url));
}

void KWImagePreviewController::showFile(const std::string& path) {
    // An empty path and a file that does not decode end the same way, in the deleted display.
    auto picture = path.empty() ? nullptr : gfx::Image::fromFile(path);
    if (picture) {
        original_->setImage(picture);
        createScaleView(picture);
    } else {
        showFailure(true);
    }
    endLoading();
}

void KWImagePreviewController::endLoading() {
    overlay_->stopAnimating();
    overlay_->removeFromSuperview();
    imageDownloadDone();
}

void KWImagePreviewController::showFailure(bool deleted) {
    const gfx::Rect b = view()->bounds();
    const double midX = b.width() / 2, midY = b.height() / 2;
    // Half of the label's 150 is taken from the middle to centre it. In a view of 320 x 480 it
    // starts at (85, 240), and the icon's centre lies above it at (160, 190).
    failureLabel_ = std::make_shared<ui::Label>(gfx::Rect{midX - 75, midY, 150, 30});
    failureLabel_->setTextAlignment(gfx::TextAlignment::Center);
    failureLabel_->setText(deleted ? kDeletedText : kFailedText);
    view()->addSubview(failureLabel_);
    failureImage_ =
        std::make_shared<ui::ImageView>(KWKitUtility::imageNamed(deleted ? "exclamation" : "broken", "Kestwin.bundle"));
    failureImage_->setCenter({midX, midY - 50});
    view()->addSubview(failureImage_);
    view()->setBackgroundColor(gfx::Color::white());
}

void KWImagePreviewController::createScaleView(const std::shared_ptr<gfx::Image>& image) {
    const gfx::Rect b = view()->bounds();
    scroll_ = std::make_shared<ui::ScrollView>(b);
    scroll_->setBackgroundColor(gfx::Color::black());
    // The cast goes by way of this class because ui::ViewController and ui::ScrollViewDelegate are
    // related only through it.
    scroll_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(
        std::static_pointer_cast<KWImagePreviewController>(shared_from_this())));
    scroll_->setShowsHorizontalScrollIndicator(false);
    scroll_->setShowsVerticalScrollIndicator(false);
    scroll_->setMaximumZoomScale(kMaximumZoom);
    // Made before the zoom scale is set, so that viewForZoomingInScrollView() and
    // scrollViewDidZoom() already have a picture to work on.
    image_ = createUIImageView(image, *scroll_);
    scroll_->setContentSize(b.size);
    scroll_->setMinimumZoomScale(1);
    scroll_->setZoomScale(scroll_->minimumZoomScale());
    scroll_->addSubview(image_);
    image_->setCenter({scroll_->bounds().width() / 2, scroll_->bounds().height() / 2});
    view()->addSubview(scroll_);
}

std::shared_ptr<ui::ImageView> KWImagePreviewController::createUIImageView(const std::shared_ptr<gfx::Image>& image,
                                                                           ui::View& parent) {
    auto view = std::make_shared<ui::ImageView>(image);
    view->setContentMode(ui::ContentMode::ScaleAspectFill);
    const gfx::Size s = image->size();
    const gfx::Size p = parent.bounds().size;
    // The larger ratio decides, so both sides fit: 4000 x 3000 in 375 x 667 gives about 10.67 and
    // a frame of 375 x 281.25. A picture that already fits has a ratio of at most 1 and keeps its
    // own size instead of being enlarged.
    const double r = std::max(s.width / p.width, s.height / p.height);
    view->setFrame(r > 1 ? gfx::Rect{0, 0, s.width / r, s.height / r} : gfx::Rect{0, 0, s.width, s.height});
    return view;
}

void KWImagePreviewController::scrollViewDidZoom(ui::ScrollView& scroll) {
    if (!image_) return;
    const gfx::Rect f = image_->frame();
    const gfx::Rect b = scroll.bounds();
    const gfx::Size c = scroll.contentSize();
    // Each axis is handled alone: a side longer than the screen is centred in the content so that
    // all of it can be scrolled to, a shorter one in the screen. A frame of 750 x 562.5 with
    // content 750 x 1334 and bounds 375 x 667 is centred at (375, 333.5).
    const double x = f.width() > b.width() ? c.width : b.width();
    const double y = f.height() > b.height() ? c.height : b.height();
    image_->setCenter({x / 2, y / 2});
}

void KWImagePreviewController::leftBarButtonItemPressed() { KWDismissModal(*this); }

void KWImagePreviewController::rightBarButtonItemPressed() {
    // Taken from original_, so the current zoom has no effect on what is saved.
    auto picture = original_ ? original_->image() : nullptr;
    // Nothing loaded (still loading, or a failure shown): there is nothing to save.
    if (!picture) return imageDidFinishSaving(true);
    Weak weak = weak_from_this();
    KWAssetHelper::shareAssetHelper().assetLibrary()->writeImageToSavedPhotosAlbum(
        picture, [weak](base::Result<std::string> url) {
            // A result without a value means the write failed.
            if (auto s = previewOf(weak)) s->imageDidFinishSaving(!url);
        });
}

void KWImagePreviewController::imageDidFinishSaving(bool failed) {
    auto alert =
        std::make_shared<ui::AlertView>("", KWKitUtility::localized(failed ? "SavePhotoFailed" : "SavePhotoSuccess"),
                                        std::weak_ptr<ui::AlertViewDelegate>{}, KWKitUtility::localized("OK"));
    alert->show();
}
