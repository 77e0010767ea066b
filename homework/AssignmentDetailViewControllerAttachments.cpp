// The answer screen's attachments: the box of the question's resources and a tap on
// one, which opens it by its kind (the picture viewer, the movie player or the
// document screen).
#include "frame/FrameAlerts.h"
#include "frame/views/Common.h"
#include "homework/AssignmentDetailViewController.h"
#include "homework/DocumentViewController.h"
#include "homework/ResourceKind.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Files.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/MoviePlayerViewController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"

namespace homework {

// The label's sizes follow from the strip's own frame. For a strip 300 wide and 40 high it starts
// at x 4, a third of the way down, and is 300 - 1.25 * 32 - 14 = 246 wide, which leaves 50 free at
// the right edge.
std::shared_ptr<ui::View> AssignmentDetailViewController::createResourceTitleView(const gfx::Rect& frame, int count) {
    auto strip = std::make_shared<ui::View>(frame);
    strip->setBackgroundColor(gfx::Color::white(0.93));
    strip->setBorderColor(gfx::Color::white(0.63));
    strip->setBorderWidth(0.4);
    const double w = frame.size.width, h = frame.size.height;
    frame::Common::createLabelWithFrame({4, h / 3, w - 1.25 * (h - 8) - 14, 2 * h / 3}, gfx::Color::clear(),
                                        "附件: 共" + std::to_string(count) + "个", gfx::TextAlignment::Left,
                                        gfx::Color::black(), gfx::Font::systemFont(18), strip.get());
    return strip;
}

// The icon and the accessibility label come from the suffix as stored, without lowering it first.
// An unusual spelling therefore changes what the row shows, while the tap decides separately,
// through openOf, how the resource opens.
std::shared_ptr<ui::View> AssignmentDetailViewController::createResourceItem(const base::Json& resource,
                                                                             const gfx::Rect& frame) {
    const ResourceLabel kind = ResourceKind::labelOf(base::stringOrEmpty(resource, "fileSuffix"));
    auto item =
        frame::Common::resourceItem(gfx::Image::named(kind.icon), base::stringOrEmpty(resource, "resourceName"), frame);
    item->setAccessibilityLabel(kind.label);
    return item;
}

// The box is sized before its rows are made: 40 for the title and 30 for each resource, so five
// resources give 190 and none leaves the title strip alone at 40. Row i starts at 40 + 30 * i, and
// row 2 therefore at 100.
std::shared_ptr<ui::View> AssignmentDetailViewController::GetResourceView() {
    const auto& resources = JsonData_.ResourceList;
    const int n = int(resources.size());
    auto box = std::make_shared<ui::View>(gfx::Rect{5, 0, view()->bounds().size.width - 20, 30.0 * n + 40});
    box->setCornerRadius(6);
    box->setBorderWidth(0.5);
    box->setBorderColor(gfx::Color::white(0.63));
    box->setBackgroundColor(gfx::Color::white());
    box->setClipsToBounds(true);
    const double bw = box->frame().size.width;
    box->addSubview(createResourceTitleView({0, 0, bw, 40}, n));
    // The tap handlers end up owned by the rows, and the rows by the box. Holding the screen or
    // the row strongly in them would make a cycle, so both are weak and are locked at each tap.
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    for (int i = 0; i < n; ++i) {
        auto row = createResourceItem(resources.at(size_t(i)), {0, 40 + 30.0 * i, bw, 30});
        // The tag is the resource's position in ResourceList, and the tap hands it back to
        // resourceItemTap as the index.
        row->setTag(i);
        row->setUserInteractionEnabled(true);
        std::weak_ptr<ui::View> weakRow = row;
        row->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak, weakRow](ui::GestureRecognizer&) {
            auto s = weak.lock();
            auto r = weakRow.lock();
            if (!s || !r) return;
            // The flash is feedback only: the row fades to 0.1 and its completion restores it,
            // while the resource is opened at once without waiting for either.
            ui::animate(
                0.1, [r] { r->setAlpha(0.1); },
                [weakRow](bool) {
                    if (auto again = weakRow.lock()) again->setAlpha(1.0);
                });
            s->resourceItemTap(r->tag());
        }));
        box->addSubview(row);
    }
    return box;
}

// The index is checked against the list again, so an index below zero or past the end opens
// nothing.
void AssignmentDetailViewController::resourceItemTap(long index) {
    const auto& resources = JsonData_.ResourceList;
    if (index < 0 || size_t(index) >= resources.size()) return;
    const base::Json& resource = resources.at(size_t(index));
    const std::string suffix = base::stringOrEmpty(resource, "fileSuffix");
    // The file is optional. Without a path the picture viewer and the document screen still open,
    // with an empty path, while the movie branch returns.
    const auto file = base::confinedJoinRelative(homeworkFolder(), base::stringOrEmpty(resource, "filePath"));
    switch (ResourceKind::openOf(suffix)) {
        case ResourceOpen::ImageViewer:
            showDownLoadPic(file ? file->string() : std::string());
            break;
        case ResourceOpen::MoviePlayer: {
            // The suffix comes from the package and becomes part of a file name below, so it is
            // first tested as a name of its own, behind "x.". These checks come before the
            // progress display, which an early return would leave up.
            if (!file || !base::exists(*file) || !base::isSafeComponent("x." + suffix)) return;
            if (auto a = frame::FrameAlerts::current()) a->showProgress(*session_, "loading...");
            std::weak_ptr<AssignmentDetailViewController> weak = self();
            // The stored file may have no extension, so a copy carrying the suffix is made beside
            // it: res/clip with mp4 is played as res/clip.mp4.
            const std::string copy = file->string() + "." + suffix;
            session_->dispatch([weak, source = file->string(), copy] {
                if (!base::exists(copy)) (void)base::copyFile(source, copy);  // an earlier copy stays
                // Played only in the session that asked for it.
                return frame::Session::Outcome{.then = [weak, copy] {
                    if (auto s = weak.lock()) s->createMPPlayerController(copy);
                    if (auto a = frame::FrameAlerts::current()) a->dismissProgress();
                }};
            });
            break;
        }
        case ResourceOpen::Unsupported:
            if (auto a = frame::FrameAlerts::current())
                a->showAlert(*session_, "提示", "暂不支持此格式视频播放", {"确定"}, {});
            break;
        case ResourceOpen::Document: {
            auto viewer = std::make_shared<DocumentViewController>();
            viewer->path = file ? file->string() : std::string();
            viewer->fileSufferx = ResourceKind::lower(suffix);
            viewer->fileName = ResourceKind::titleOf(base::stringOrEmpty(resource, "resourceName"));
            if (auto nav = navigationController()) nav->pushViewController(viewer, true);
            break;
        }
    }
}

// The viewer is made once and reused. It is created one screen height below the view, at y 568 on
// a view 568 high, so that the first showing slides up into place.
void AssignmentDetailViewController::showDownLoadPic(const std::string& path) {
    const gfx::Rect bounds = view()->bounds();
    if (!scanIV_) {
        scanIV_ = std::make_shared<frame::ScanImageView>(
            gfx::Rect{0, bounds.size.height, bounds.size.width, bounds.size.height},
            std::static_pointer_cast<frame::ScanImageDelegate>(self()));
    }
    scanIV_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    view()->addSubview(scanIV_);
    // An empty path sets no image, which also clears the picture of an earlier showing.
    scanIV_->imageV()->setImage(path.empty() ? nullptr : gfx::Image::fromFile(path));
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    auto viewer = scanIV_;
    ui::animate(
        0.3, [viewer, bounds] { viewer->setFrame(bounds); },
        [weak](bool) {
            // The bar is hidden only once the slide has ended, and RemoveView brings it back.
            auto s = weak.lock();
            if (!s) return;
            if (auto nav = s->navigationController()) nav->setNavigationBarHidden(true, false);
        });
}

void AssignmentDetailViewController::RemoveView() {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
    if (scanIV_) scanIV_->removeFromSuperview();
}

void AssignmentDetailViewController::createMPPlayerController(const std::string& path) {
    auto screen = std::make_shared<media::MoviePlayerViewController>(path);
    screen->moviePlayer()->prepareToPlay();
    std::weak_ptr<AssignmentDetailViewController> weak = self();
    std::weak_ptr<media::MoviePlayerViewController> weakScreen = screen;
    // The observer is tied to this player object, so another player's end does not close this
    // screen.
    movieFinished_ = base::NotificationCenter::shared().observe(
        media::MoviePlayerController::kPlaybackDidFinishNotification, screen->moviePlayer().get(),
        [weak, weakScreen](const base::Notification&) {
            auto s = weak.lock();
            if (!s) return;
            // Not from inside the notification's own delivery: the token goes later.
            base::DispatchQueue::main()->async([weak] {
                if (auto again = weak.lock()) again->movieFinished_.reset();
            });
            if (auto shown = weakScreen.lock()) shown->dismissViewController(true);
        });
    presentViewController(screen, true);
}

}  // namespace homework
