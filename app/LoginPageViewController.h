// LoginPageViewController: the sign-in screen. It signs a parent in with the
// child's account and password against the application server, fills the session
// (Helper), opens the account's store, remembers the account (and, when asked,
// the password in the keychain), posts "__loginSuccess_not" and "refreshpic" and
// goes back to the home screen. With a remembered account and password it signs
// in by itself as soon as it has loaded. The sign-in asked for last stands: a tap on
// 登录 cancels one still in flight, and a superseded sign-in's reply is dropped.
//
// Pushed (never presented) by the home screen. Main thread only; the HTTP client
// answers on the main queue.
#pragma once

#include <memory>
#include <string>

#include "platform/base/JsonFwd.h"
#include "platform/net/HttpError.h"
#include "platform/net/HttpTask.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace app {

class LoginPageViewController : public ui::ViewController, public ui::TextFieldDelegate {
public:
    // Tags of the login button and of the cover's bar, for scripted tours.
    static constexpr int kLoginButtonTag = 904;
    static constexpr int kCoverBarTag = 905;

    ~LoginPageViewController() override;
    std::string className() const override { return "LoginPageViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void InitLoginView();
    // The cover's bar: slides the cover up over the form's top or back down.
    void EnterLoginView();
    void keyBordHide();
    void AffirmRem(ui::Button& toggle);
    void AffirmLogin();
    // Return in the account field moves to the password; in the password it signs in.
    bool textFieldShouldReturn(ui::TextField& field) override;
    // Sends a sign-in; it supersedes one still in flight from any login screen.
    void LoginWithAccout(const std::string& account, const std::string& password);
    // Five 0.1 s steps: 8 points left, right, left, right, back.
    static void animateShake(const std::shared_ptr<ui::View>& view);

    // The login reply (a JSON value, any kind) and a transport failure.
    void loginReply(const base::Json& reply, const std::string& account, const std::string& password);
    void loginFailed(const net::HttpError& error);

    const std::shared_ptr<ui::TextField>& TF_account() const { return account_; }
    const std::shared_ptr<ui::TextField>& TF_password() const { return password_; }
    const std::shared_ptr<ui::Button>& Bth_RemPassword() const { return remember_; }
    const std::shared_ptr<ui::Button>& Btn_login() const { return login_; }
    const std::shared_ptr<ui::View>& PreView() const { return preView_; }
    const std::shared_ptr<ui::Button>& PreBut() const { return preBut_; }
    // Requests sent so far (tests of the automatic sign-in).
    int requestCount() const { return requests_; }

private:
    std::shared_ptr<ui::TextField> makeField(const gfx::Rect& frame, const std::string& placeholder,
                                             const std::string& icon);

    std::shared_ptr<ui::TextField> account_, password_;
    std::shared_ptr<ui::Button> remember_, login_;
    std::shared_ptr<ui::View> preView_;
    std::shared_ptr<ui::ImageView> prePicView_, upView_;
    std::shared_ptr<ui::Button> preBut_;
    int requests_ = 0;
    std::shared_ptr<net::HttpTask> signInTask_;  // the sign-in this screen has in flight
};

}  // namespace app
