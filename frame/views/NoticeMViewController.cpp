/*
 * Loading the view builds the back button and the web view, then requests the notification page
 * with the session's token. The web view reports each load back to this screen, which binds the
 * script function again at every stage so that the page can call it. That call ends in
 * jsFunctionIsShowADD, which replaces the right bar button. The goback_ flag links BackToMainPage
 * with webViewDidFinishLoad, where the page returned to is reloaded.
 */
#include "frame/views/NoticeMViewController.h"

#include "frame/Helper.h"
#include "frame/views/BarInsets.h"
#include "frame/views/Common.h"
#include "platform/base/Config.h"
#include "platform/base/Log.h"
#include "platform/net/UrlBuilder.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace frame {

void NoticeMViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("通知");
    auto back = Common::GetButtonWithPic("NavBtn_back.png");
    back->setTag(kBackButtonTag);
    back->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { BackToMainPage(); });
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
    web_ = std::make_shared<web::WebView>(belowBars(view()->frame()));
    web_->setScalesPageToFit(true);
    // Set before the load below, so that its first callbacks already reach this screen.
    // shared_from_this needs the screen to be owned by a shared_ptr.
    web_->setDelegate(std::static_pointer_cast<NoticeMViewController>(shared_from_this()));
    view()->addSubview(web_);
    goback_ = false;
    LoadNotcieWeb();
}

// The command goes in as a bare name and the token as an escaped value: "a b&c" becomes
// tokenId=a%20b%26c.
std::string NoticeMViewController::pageAddress(const std::string& token) {
    return net::UrlBuilder(base::Config::shared().get("appServerBase") + "//pallido/pqparentmobilenotification")
        .command("parentnotification")
        .query("tokenId", token)
        .str();
}

void NoticeMViewController::LoadNotcieWeb() {
    LOG_INFO("获取通知的页面");
    // An address that does not parse loads nothing, and the web view stays as it is.
    if (auto url = net::Url::parse(pageAddress(session_->parent().token()))) web_->loadRequest({*url});
}

void NoticeMViewController::BackToMainPage() {
    if (web_->canGoBack()) {
        // Set before goBack, so that the finish callback of this step finds it.
        goback_ = true;
        web_->goBack();
    } else if (auto nav = navigationController()) {
        nav->popToRootViewController(false);
    }
}

bool NoticeMViewController::shouldStartLoadWithRequest(web::WebView& view, const web::WebRequest&,
                                                       web::NavigationType) {
    // Binding this early makes the function available before the page's scripts run; the request
    // itself goes ahead in any case.
    if (&view == web_.get()) bindScriptFunction();
    return true;
}

void NoticeMViewController::webViewDidStartLoad(web::WebView& view) {
    if (&view == web_.get()) bindScriptFunction();
}

void NoticeMViewController::webViewDidFinishLoad(web::WebView& view) {
    // Reloads once per back step. With the flag cleared, later finishes, the reload's own
    // included, do not start another.
    if (goback_) {
        view.reload();
        goback_ = false;
    }
    bindScriptFunction();
}

void NoticeMViewController::bindScriptFunction() {
    // Taken once and reused for later pages, which relies on the web view keeping the same context
    // object.
    if (!jsContext_) jsContext_ = &web_->scriptContext();
    jsContext_->setExceptionHandler([](web::ScriptContext& context, const std::string& exception) {
        // Puts the exception back on the context, where it can still be read after the handler
        // returns.
        context.setException(exception);
        LOG_WARN("异常信息：" << exception);
    });
    // Held weakly because the screen owns the web view and its context; a strong pointer would let
    // the screen keep itself alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    jsContext_->setFunction("jsFunctionIsShowADDFabuDel", [weak](const web::ScriptArguments& args) {
        LOG_INFO("jsFunctionIsShowADDFabuDel " << args.int32(0) << "," << args.int32(1) << "," << args.int32(2));
        // Any non-zero number counts as true and a missing argument reads as 0, so a call with (0,
        // '1') arrives as false, true, false and shows the publish button.
        if (auto self = std::static_pointer_cast<NoticeMViewController>(weak.lock()))
            self->jsFunctionIsShowADD(args.int32(0) != 0, args.int32(1) != 0, args.int32(2) != 0);
        return std::optional<std::string>();
    });
}

void NoticeMViewController::jsFunctionIsShowADD(bool edit, bool publish, bool del) {
    LOG_INFO((edit ? "YES" : "NO") << "," << (publish ? "YES" : "NO") << "," << (del ? "YES" : "NO"));
    std::shared_ptr<ui::Button> button;
    // Edit wins over delete, and delete over publish: (false, true, true) enters here, and since
    // edit is false it gets the delete picture and tag.
    if (edit || del) {
        button = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{0, 0, 20, 20});
        button->setBackgroundImage(gfx::Image::named(edit ? "But_Edit.png" : "But_Delete.png"));
        button->setTag(edit ? kEditTag : kDeleteTag);
        button->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { DeleteNoti(); });
    } else if (publish) {
        button = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{0, 6, 67, 23});
        auto label = std::make_shared<ui::Label>(gfx::Rect{0, 0, 65, 22});
        label->setText("发布");
        label->setTextAlignment(gfx::TextAlignment::Right);
        label->setFont(gfx::Font::systemFont(18));
        label->setTextColor(gfx::Color::white());
        button->addSubview(label);
        button->setTag(kPublishTag);
        button->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { FaBu(); });
    } else {
        // With no flag set, the button from an earlier call stays in the bar.
        return;
    }
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(button));
}

void NoticeMViewController::FaBu() { LOG_INFO("发布"); }
void NoticeMViewController::DeleteNoti() { LOG_INFO("删除"); }

}  // namespace frame
