/*
 * Shows the page at one address in a web view below the bars. The address comes from `initUrl` or
 * `initPath` and has to be set before the screen appears, because `viewWillAppear` starts the
 * load. `viewDidLoad` has made the web view by then.
 */
#include "library/HtmlViewViewController.h"

#include "frame/views/BarInsets.h"
#include "frame/views/Common.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/graphics/Resources.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace library {

void HtmlViewViewController::initPath(const std::string& name) {
    // Cleared first, so a refused or missing name leaves no address instead of the previous one.
    HtmlUrl_.reset();
    // Checked before the name is joined to the folder: "../outside" would lead out of it.
    if (!base::isSafeComponent(name)) return;
    const auto file = gfx::Resources::folder() / "html" / (name + ".html");
    std::error_code ec;
    // With `ec` given, a file system error counts as "no such file" and does not throw.
    if (std::filesystem::is_regular_file(file, ec)) HtmlUrl_ = net::Url::fromFilePath(file.string());
    LOG_INFO("html page " << (HtmlUrl_ ? HtmlUrl_->str() : std::string("(none)")));
}

void HtmlViewViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto back = frame::Common::GetButtonWithPic("NavBtn_back.png");
    back->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { BackToPre(); });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
    // The page starts below the bars, as the notices page does: under them its
    // title would be covered.
    HtmlWebView_ = std::make_shared<web::WebView>(
        frame::belowBars({0, 0, ui::Screen::main().bounds().size.width, view()->frame().size.height}));
    HtmlWebView_->setScalesPageToFit(true);
    HtmlWebView_->setDelegate(std::dynamic_pointer_cast<web::WebViewDelegate>(shared_from_this()));
    view()->addSubview(HtmlWebView_);
}

void HtmlViewViewController::viewWillAppear(bool) { LoadHtmlWebView(); }

void HtmlViewViewController::LoadHtmlWebView() {
    // Without an address, or before `viewDidLoad`, nothing is requested.
    if (HtmlUrl_ && HtmlWebView_) HtmlWebView_->loadRequest(web::WebRequest{*HtmlUrl_});
}

void HtmlViewViewController::BackToPre() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

}  // namespace library
