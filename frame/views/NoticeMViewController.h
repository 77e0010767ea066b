// NoticeMViewController: the notices screen ("通知"): the application server's parent
// notification page in a web view. The page decides, through the script function
// "jsFunctionIsShowADDFabuDel(edit, publish, delete)", which button the bar shows at
// its right. Back steps back inside the page (reloading the page it returns to)
// before it leaves for the home screen. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "frame/Session.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"

namespace frame {

class NoticeMViewController : public ui::ViewController, public web::WebViewDelegate {
public:
    // Tags of the right bar buttons, for tests and tours.
    static constexpr int kEditTag = 931, kDeleteTag = 932, kPublishTag = 933;

    std::string className() const override { return "NoticeMViewController"; }
    void viewDidLoad() override;

    void LoadNotcieWeb();
    void BackToMainPage();
    void jsFunctionIsShowADD(bool edit, bool publish, bool del);
    void FaBu();
    void DeleteNoti();

    bool shouldStartLoadWithRequest(web::WebView&, const web::WebRequest&, web::NavigationType) override;
    void webViewDidStartLoad(web::WebView&) override;
    void webViewDidFinishLoad(web::WebView&) override;

    const std::shared_ptr<web::WebView>& NoticeWebView() const { return web_; }
    bool goback() const { return goback_; }
    // The page's address for a session token.
    static std::string pageAddress(const std::string& token);

private:
    void bindScriptFunction();

    HeldSession session_{Session::current()};  // the session it was made in
    std::shared_ptr<web::WebView> web_;
    bool goback_ = false;
    web::ScriptContext* jsContext_ = nullptr;
};

}  // namespace frame
