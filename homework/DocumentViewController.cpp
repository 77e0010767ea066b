#include "homework/DocumentViewController.h"

#include <atomic>

#include "frame/FrameAlerts.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Files.h"
#include "platform/ui/NavigationController.h"

namespace homework {
namespace {

bool plainExtension(const std::string& suffix) {
    if (suffix.empty() || suffix.size() > 16) return false;
    for (char c : suffix)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string uniqueCopyPath(const std::string& suffix) {
    static std::atomic<unsigned> counter{0};
    const auto folder = base::AppHome::tmp() / "documents";
    return (folder / ("doc-" + std::to_string(static_cast<long long>(base::clock().now() * 1000)) + "-" +
                      std::to_string(counter++) + "." + suffix))
        .string();
}

}  // namespace

void DocumentViewController::viewDidLoad() {
    app::RootViewController::viewDidLoad();
    myNavBar_->setNavBar(4);
    myNavBar_->setNavBarTitle(fileName);
    view()->setBackgroundColor({1.0, 0.45, 0.45});
    const gfx::Rect bounds = view()->bounds();
    webView_ = std::make_shared<web::WebView>(gfx::Rect{0, 64, bounds.size.width, bounds.size.height - 64});
    webView_->setScalesPageToFit(true);
    webView_->setPageScriptsEnabled(false);  // a downloaded document is only shown
    view()->addSubview(webView_);

    if (!plainExtension(fileSufferx)) return;
    const std::string copy = uniqueCopyPath(fileSufferx);
    std::weak_ptr<DocumentViewController> weak = std::static_pointer_cast<DocumentViewController>(shared_from_this());
    base::DispatchQueue::global()->async([weak, source = path, copy] {
        (void)base::makeFolders(std::filesystem::path(copy).parent_path());
        const bool copied = base::copyFile(source, copy).ok();
        base::DispatchQueue::main()->async([weak, copy, copied] {
            auto self = weak.lock();
            if (!self || self->left_) {  // gone before the copy was made
                if (copied) (void)base::removeAll(copy);
                return;
            }
            if (copied) {
                self->copy_ = copy;
                if (auto url = net::Url::fromFilePath(copy)) self->webView_->loadRequest({*url});
            }
            if (auto alerts = app::FrameAlerts::current()) alerts->dismissProgress();
        });
    });
}

void DocumentViewController::goBack() {
    left_ = true;
    if (!copy_.empty()) {
        base::DispatchQueue::global()->async([copy = copy_] { (void)base::removeAll(copy); });
        copy_.clear();
    }
    if (auto alerts = app::FrameAlerts::current()) alerts->dismissProgress();
    if (auto nav = navigationController()) nav->popViewController(true);
}

}  // namespace homework
