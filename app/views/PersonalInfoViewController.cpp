/*
 * Shows the portrait and opens it in a full-screen viewer. viewDidLoad builds the portrait and its
 * tap; the tap runs showPortrait, which creates the viewer once, slides it up and then hides the
 * navigation bar, and RemoveView brings the bar back and detaches the viewer. UpLoadImage works
 * apart from the views: it changes only the session's addresses and posts a notification.
 */
#include "app/views/PersonalInfoViewController.h"

#include "app/frame/AppNames.h"
#include "app/frame/AppServerReply.h"
#include "app/frame/Helper.h"
#include "platform/ui/RemoteImage.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"

namespace app {

void PersonalInfoViewController::viewDidLoad() {
    PlaceholderScreen::viewDidLoad();
    const double w = view()->bounds().width();
    // Centred across the view: at a width of 320 the left edge is 320 / 2 - 40 = 120 and the right
    // edge 200.
    portrait_ = std::make_shared<ui::ImageView>(gfx::Rect{w / 2 - 40, 170, 80, 80});
    // No portrait yet: the bundle picture; otherwise the thumbnail, with no placeholder.
    const auto& helper = Helper::shareHelper();
    if (helper.portraitUrl().value_or("").empty())
        portrait_->setImage(gfx::Image::named("icon01.png"));
    else
        ui::RemoteImage::setImage(portrait_, helper.thumbPortraitUrl().value_or(""), nullptr);
    portrait_->setContentMode(ui::ContentMode::ScaleAspectFit);
    portrait_->setTag(kPortraitTag);
    portrait_->setUserInteractionEnabled(true);
    portrait_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { showPortrait(); }));
    view()->addSubview(portrait_);
}

// A reply that is not ok leaves the session as it was. Both addresses are stored before the post,
// so an observer that reads Helper finds the new pair.
void PersonalInfoViewController::UpLoadImage(const base::Json& reply) {
    if (!AppServerReply::fromJson(reply).ok()) return;
    Helper::shareHelper().setPortraitUrl(base::stringValue(reply, "portraitUrl"));
    Helper::shareHelper().setThumbPortraitUrl(base::stringValue(reply, "thumbPortraitUrl"));
    base::NotificationCenter::shared().post(note::kRefreshPortrait);
}

void PersonalInfoViewController::showPortrait() {
    const gfx::Rect b = view()->bounds();
    // Either branch starts the viewer one full height down: in a view 480 high it begins at y =
    // 480 and slides to 0.
    if (!scanIV_)
        scanIV_ = std::make_shared<ScanImageView>(
            gfx::Rect{0, b.height(), b.width(), b.height()},
            std::dynamic_pointer_cast<ScanImageDelegate>(shared_from_this()));
    else
        scanIV_->setFrame({0, b.height(), b.width(), b.height()});
    scanIV_->setTag(kViewerTag);
    view()->addSubview(scanIV_);
    // Taken from the portrait at each opening, so a reused viewer shows the picture the portrait
    // holds now.
    scanIV_->imageV()->setImage(portrait_->image());
    auto viewer = scanIV_;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The bar goes only when the 0.3 second slide has ended. The completion holds the screen
    // weakly and does nothing if it is gone by then.
    ui::animate(0.3, [viewer, b] { viewer->setFrame(b); },
                [weak](bool) {
                    auto self = weak.lock();
                    if (auto nav = self ? self->navigationController() : nullptr) nav->setNavigationBarHidden(true, false);
                });
}

void PersonalInfoViewController::RemoveView() {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
    // scanIV_ keeps its object, which showPortrait reuses.
    if (scanIV_) scanIV_->removeFromSuperview();
}

}  // namespace app
