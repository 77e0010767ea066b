// HtmlViewViewController: one web page in a full-screen web view with a back
// button: a resource's online page or its downloaded html file, or a page that
// ships with the application (initPath). The page is loaded again each time the
// screen is about to appear. Pushed by the library's lists; main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/net/Url.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"

namespace library {

class HtmlViewViewController : public ui::ViewController, public web::WebViewDelegate {
public:
    std::string className() const override { return "HtmlViewViewController"; }

    void initUrl(std::optional<net::Url> url) { HtmlUrl_ = std::move(url); }
    // An html page among the application's resources, by name without extension.
    void initPath(const std::string& name);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void LoadHtmlWebView();
    void BackToPre();

    const std::optional<net::Url>& HtmlUrl() const { return HtmlUrl_; }
    const std::shared_ptr<web::WebView>& HtmlWebView() const { return HtmlWebView_; }

private:
    std::optional<net::Url> HtmlUrl_;
    std::shared_ptr<web::WebView> HtmlWebView_;
};

}  // namespace library
