/*
 * Shows a server page in a web view that fills the screen below the bars. viewDidLoad builds the
 * web view and then calls LoadAttendanceWeb, which takes the class and user from the held session,
 * has pageAddress form the address and loads it. LoadAttendanceWeb uses web_ unchecked, so the
 * view must have loaded before it is called from elsewhere.
 */
#include "account/AttendanceViewController.h"

#include "account/ScreenChrome.h"

#include "frame/ClassSelect.h"
#include "frame/Helper.h"
#include "frame/views/Common.h"
#include "platform/base/Config.h"
#include "platform/base/Log.h"
#include "platform/net/UrlBuilder.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

namespace account {

void AttendanceViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("到园");
    setBackButton(*this, [this] { BackToMainPage(); });
    web_ = std::make_shared<web::WebView>(belowBars(view()->frame()));
    web_->setScalesPageToFit(true);
    web_->setDelegate(std::static_pointer_cast<AttendanceViewController>(shared_from_this()));
    view()->addSubview(web_);
    LoadAttendanceWeb();
}

// The double slash after the base address is part of the address the test expects.
std::string AttendanceViewController::pageAddress(const std::string& classId, const std::string& userId) {
    return net::UrlBuilder(base::Config::shared().get("appServerBase") + "//pallido/pqparentmobilepage")
        .command("viewattendclsrecord")
        .query("classId", classId)
        .query("userId", userId)
        .str();
}

// Overwrites an id given through setAttendanceClassId: with 101 set and 102 selected, the page
// asks for 102. With no class selected the query carries an empty classId.
void AttendanceViewController::LoadAttendanceWeb() {
    // The class selected now is the one the page shows.
    classId_ = session_->classes().SelClassId();
    const std::string address = pageAddress(classId_.value_or(""), session_->parent().userId().value_or(""));
    // An address that does not parse is logged and the web view keeps what it had.
    if (auto url = net::Url::parse(address))
        web_->loadRequest({*url});
    else
        LOG_WARN("arrival records: not an address");
}

void AttendanceViewController::BackToMainPage() {
    if (auto nav = navigationController()) nav->popToRootViewController(false);
}

}  // namespace account
