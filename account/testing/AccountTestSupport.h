// Test fixture of the account screens: the screen fixture (private home, manual
// clock, the program's stand-in application server, key window) with the alerts shown
// by the real views, signed in directly on the server as the first sample parent,
// and a navigation controller whose root stands for the home screen.
// Main thread only; for the account library's tests.
#pragma once

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "frame/testing/ScreenTest.h"
#include "frame/views/UiFrameAlerts.h"
#include "platform/base/Json.h"
#include "platform/net/HttpClient.h"
#include "platform/base/testing/SourceDir.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "standin/appserver/AppServer.h"

namespace account::testing {

class AccountTest : public frame::testing::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (HasFatalFailure()) return;  // without its server nothing here can be made
        frame::FrameAlerts::setCurrent(std::make_shared<frame::UiFrameAlerts>());
        restoreAccounts();
        signInOnServer("zhangxiaoming");
        root_ = std::make_shared<ui::ViewController>();
        showRoot(root_);
    }

    // The sample accounts as shipped: tests change passwords, phones and cards.
    static void restoreAccounts() {
        std::ifstream in(base::sourceDir() / "standin/data/appserver/accounts.json");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto accounts = base::parseJson(text);
        ASSERT_TRUE(accounts);
        server_->data().update("accounts", [&](base::Json& list) { list = *accounts; });
    }

    // A fresh session for the account, as sign-in leaves it.
    void signInOnServer(const std::string& account) {
        const auto record = server_->data().find("accounts", "account", account);
        frame::HelperRecord session;
        session.tokenId = server_->sessions().issue(account);
        session.userId = base::stringOrEmpty(*record, "userId");
        session.userName = base::stringOrEmpty(*record, "userName");
        session.account = account;
        session.portraitUrl = base::stringOrEmpty(*record, "portraitUrl");
        session.thumbPortraitUrl = base::stringOrEmpty(*record, "thumbPortraitUrl");
        frame::Session::signIn(session);
    }

    // The requests of a command since the test began.
    std::vector<standin::AppRequest> sent(const std::string& command) const {
        std::vector<standin::AppRequest> out;
        for (const auto& r : server_->requestLog())
            if (r.command == command) out.push_back(r);
        return out;
    }
    bool replied(const std::string& command, size_t count = 1) {
        return pumpUntil([&] { return sent(command).size() >= count && net::HttpClient::shared().activeCount() == 0; });
    }
    // Forgets the overlay's last text, so a test sees whether anything was shown.
    static void resetOverlay() {
        ui::ProgressHUD::showWithStatus("");
        ui::ProgressHUD::dismiss();
    }
    static std::string alertText() {
        auto alert = ui::AlertView::topAlert();
        return alert ? alert->title() + "|" + alert->message() : "";
    }

    std::shared_ptr<ui::ViewController> root_;
};

}  // namespace account::testing
