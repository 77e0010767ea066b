#include "homework/DocumentViewController.h"

#include <atomic>
#include <utility>

#include "frame/FrameAlerts.h"
#include "frame/views/BarInsets.h"
#include "frame/views/Common.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

namespace homework {
namespace {

bool plainExtension(const std::string& suffix) {
    if (suffix.empty() || suffix.size() > 16) return false;
    for (char c : suffix)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::filesystem::path copiesFolder() { return base::AppHome::tmp() / "documents"; }

std::string uniqueCopyPath(const std::string& suffix) {
    static std::atomic<unsigned> counter{0};
    return (copiesFolder() / ("doc-" + std::to_string(static_cast<long long>(base::clock().now() * 1000)) + "-" +
                              std::to_string(counter++) + "." + suffix))
        .string();
}

// Copies that a process killed while a document was open never removed. Only the
// first viewer of a process sweeps them, as no other viewer of this process can be
// using the folder yet.
bool takeSweep() {
    static bool swept = false;
    return !std::exchange(swept, true);
}

}  // namespace

void DocumentViewController::viewDidLoad() {
    frame::RootViewController::viewDidLoad();
    myNavBar_->setNavBar(4);
    myNavBar_->setNavBarTitle(fileName);
    // The navigation controller's bar lies over the screen's own: the title and the
    // back button a parent sees are the navigation item's.
    setTitle(fileName);
    std::weak_ptr<DocumentViewController> weakSelf =
        std::static_pointer_cast<DocumentViewController>(shared_from_this());
    auto back = frame::Common::GetButtonWithPic("NavBtn_back.png");
    back->setTag(frame::kBackButtonTag);
    back->addTarget(ui::ControlEventTouchUpInside, [weakSelf](ui::Control&) {
        if (auto self = weakSelf.lock()) self->goBack();
    });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
    view()->setBackgroundColor({1.0, 0.45, 0.45});
    const gfx::Rect bounds = view()->bounds();
    webView_ = std::make_shared<web::WebView>(gfx::Rect{0, 64, bounds.size.width, bounds.size.height - 64});
    webView_->setScalesPageToFit(true);
    webView_->setPageScriptsEnabled(false);  // a downloaded document is only shown
    view()->addSubview(webView_);

    if (!plainExtension(fileSufferx)) return;
    const std::string copy = uniqueCopyPath(fileSufferx);
    std::weak_ptr<DocumentViewController> weak = std::static_pointer_cast<DocumentViewController>(shared_from_this());
    session_->dispatch([weak, source = path, copy, sweep = takeSweep()] {
        if (sweep) (void)base::removeAll(copiesFolder());
        (void)base::makeFolders(std::filesystem::path(copy).parent_path());
        const bool copied = base::copyFile(source, copy).ok();
        auto drop = [copy, copied] {
            if (copied) (void)base::removeAll(copy);
        };
        // Its session ended meanwhile: the copy goes.
        return frame::Session::Outcome{.then =
                                           [weak, copy, copied, drop] {
                                               auto self = weak.lock();
                                               // Gone before the copy was made.
                                               if (!self || self->left_) return drop();
                                               if (copied) {
                                                   self->copy_ = copy;
                                                   if (auto url = net::Url::fromFilePath(copy))
                                                       self->webView_->loadRequest({*url});
                                               }
                                               if (auto alerts = frame::FrameAlerts::current())
                                                   alerts->dismissProgress();
                                           },
                                       .dropped = drop};
    });
}

void DocumentViewController::goBack() {
    if (auto alerts = frame::FrameAlerts::current()) alerts->dismissProgress();
    if (auto nav = navigationController()) nav->popViewController(true);
}

// Every way off the navigation stack ends here: the back button, a pop from the
// edge swipe or a key, a stack replaced by a new sign-in.
void DocumentViewController::didMoveToParentViewController(ui::ViewController* parent) {
    frame::RootViewController::didMoveToParentViewController(parent);
    if (parent) return;
    left_ = true;
    if (copy_.empty()) return;
    session_->dispatch([copy = copy_] {
        (void)base::removeAll(copy);
        return frame::Session::Outcome{};
    });
    copy_.clear();
}

}  // namespace homework
