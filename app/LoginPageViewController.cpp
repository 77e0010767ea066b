/*
 * Builds the login form under a sliding cover, sends the account and password to the server and
 * opens a session from the reply. viewDidLoad builds the form, then fills it with what was
 * remembered and, when account and password are both stored, signs in without a tap. That path and
 * AffirmLogin meet in LoginWithAccout, whose reply goes to loginReply, or to loginFailed when the
 * request itself failed. Sign-ins are numbered across login screens, so only the latest one's
 * reply is acted on. A success stores session and credentials, then announces itself and pops to
 * the root.
 */
#include "app/LoginPageViewController.h"

#include "frame/AppNames.h"
#include "frame/AppServerRequest.h"
#include "frame/DataBase.h"
#include "frame/Helper.h"
#include "frame/Session.h"
#include "platform/base/Keychain.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "frame/views/Palette.h"

namespace app {

namespace {
// Scale for the cover and the form's top offset, from the screen's height alone: a height of 720
// gives 2, so a length of 40 * s is 80.
double unit() { return static_cast<float>(ui::Screen::main().bounds().height() / 360); }

// One step of the shake; the next starts when this one completes.
void shakeStep(std::weak_ptr<ui::View> weak, size_t step) {
    // Four swings and a last 0 that puts the view back in place, 0.1 s each, so half a second in
    // all. The 5 in the check below is this array's length and must change with it. The view is
    // held weakly, so the chain stops once the view is gone.
    static const double kOffsets[] = {-8, 8, -8, 8, 0};
    auto view = weak.lock();
    if (!view || step >= 5) return;
    const double dx = kOffsets[step];
    ui::animate(
        0.1, [view, dx] { view->setTransform(gfx::AffineTransform::translation(dx, 0)); },
        [weak, step](bool) { shakeStep(weak, step + 1); });
}
}  // namespace

void LoginPageViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("登录页");
    view()->setBackgroundColor(gfx::Color::white());
    navigationItem().setHidesBackButton(true, true);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<LoginPageViewController>(weak.lock())) self->keyBordHide();
    });
    // Lets the touch go on to the view under it, so a tap on a button both lowers the keyboard and
    // presses the button.
    tap->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(tap);
    InitLoginView();

    // Must follow InitLoginView, which creates the fields and the toggle used from here on. With
    // no stored account the form stays blank; with an account but an empty password only the
    // account is filled in; with both, the sign-in starts at once, while the cover still lies over
    // the form.
    const auto account = base::UserDefaults::standard().string(frame::defaultsKey::kAccount);
    const std::string password = base::Keychain::shared().get("password").value_or("");
    if (!account) return;
    remember_->setSelected(true);
    if (!account->empty() && !password.empty()) {
        account_->setText(*account);
        password_->setText(password);
        LoginWithAccout(*account, password);
    } else if (!account->empty()) {
        account_->setText(*account);
    }
}

// The bar is hidden only while this screen shows; viewWillDisappear brings it back for the screen
// that follows, since both share one navigation controller.
void LoginPageViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void LoginPageViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

std::shared_ptr<ui::TextField> LoginPageViewController::makeField(const gfx::Rect& frame,
                                                                  const std::string& placeholder,
                                                                  const std::string& icon) {
    auto field = std::make_shared<ui::TextField>(frame);
    field->setPlaceholder(placeholder);
    field->setTextAlignment(gfx::TextAlignment::Left);
    field->setFont(gfx::Font::named("Times New Roman", 16));
    // Starting to edit empties the field, so a remembered password is retyped whole and not
    // amended.
    field->setClearsOnBeginEditing(true);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    field->setBorderWidth(1);
    field->setBorderColor(gfx::Color::gray());
    auto left = std::make_shared<ui::View>(gfx::Rect{0, 0, 30, 30});
    // A 20-point icon with 5 points around it in the 30-point left view.
    auto image = std::make_shared<ui::ImageView>(gfx::Rect{5, 5, 20, 20});
    image->setImage(gfx::Image::named(icon));
    left->addSubview(image);
    field->setLeftView(left);
    field->setLeftViewMode(ui::TextFieldViewMode::Always);
    // Needs the controller to be owned by a shared_ptr already. As delegate it receives the return
    // key in textFieldShouldReturn.
    field->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(shared_from_this()));
    view()->addSubview(field);
    return field;
}

// Each control is placed from the frame of the one above, so the order of creation matters. With s
// = 2 the account field spans y 100 to 140, the password field 139 to 179, the toggle 194 to 214,
// and the login button starts at 229.
void LoginPageViewController::InitLoginView() {
    const gfx::Rect screen = ui::Screen::main().bounds();
    const double W = screen.width(), s = unit();
    const gfx::Rect b = view()->bounds();

    account_ = makeField({10, 40 * s + 20, W - 20, 40}, " 账号:", "Log_per.png");
    // Starts one point higher than the account field ends, so that the two one-point borders fall
    // on each other and show as a single line.
    password_ = makeField({10, account_->frame().maxY() - 1, W - 20, 40}, " 密码:", "Log_key.png");
    password_->setSecureTextEntry(true);

    remember_ =
        std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{10, password_->frame().maxY() + 15, 20, 20});
    remember_->setBorderWidth(1);
    remember_->setBorderColor(frame::palette::linen());
    remember_->setImage(gfx::Image::named("Log_remyes.png"), ui::ControlStateSelected);
    remember_->setSelected(true);
    // Reacts to the press itself, while the login button waits for the release inside it.
    remember_->addTarget(this, ui::ControlEventTouchDown,
                         [this](ui::Control& c) { AffirmRem(static_cast<ui::Button&>(c)); });
    view()->addSubview(remember_);

    auto rememberLabel =
        std::make_shared<ui::Label>(gfx::Rect{remember_->frame().maxX() + 10, password_->frame().maxY() + 10, 100, 30});
    rememberLabel->setText("记住密码");
    rememberLabel->setTextAlignment(gfx::TextAlignment::Left);
    rememberLabel->setTextColor(gfx::Color::gray());
    view()->addSubview(rememberLabel);

    login_ =
        std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{10, remember_->frame().maxY() + 15, W - 20, 40});
    login_->setBackgroundColor(gfx::Color::fromRGB(251, 178, 50));
    auto loginLabel = std::make_shared<ui::Label>(gfx::Rect{0, 0, W - 10, 40});
    loginLabel->setText("登录");
    loginLabel->setTextAlignment(gfx::TextAlignment::Center);
    loginLabel->setFont(gfx::Font::systemFont(18));
    loginLabel->setTextColor(gfx::Color::white());
    login_->addSubview(loginLabel);
    login_->setTag(kLoginButtonTag);
    login_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { AffirmLogin(); });
    view()->addSubview(login_);

    // Added last, so it lies over the whole form. The picture takes all but the bottom 40 * s,
    // which is the bar: on a view 720 high with s = 2, 640 for the picture and 80 for the bar.
    preView_ = std::make_shared<ui::View>(b);
    prePicView_ = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, b.width(), b.height() - 40 * s});
    prePicView_->setImage(gfx::Image::named("Bg_PreView.png"));
    preView_->addSubview(prePicView_);
    preBut_ = std::make_shared<ui::Button>(ui::ButtonType::Custom,
                                           gfx::Rect{0, prePicView_->frame().maxY(), b.width(), 40 * s});
    preBut_->setBackgroundColor(frame::palette::linen());
    preBut_->setTag(kCoverBarTag);
    preBut_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { EnterLoginView(); });
    auto head = std::make_shared<ui::ImageView>(gfx::Rect{20, 10 * s, 26 * s, 26 * s});
    head->setImage(gfx::Image::named("Log_head.png"));
    preBut_->addSubview(head);
    auto barLabel = std::make_shared<ui::Label>(gfx::Rect{head->frame().maxX() + 10 * s, 10 * s, 30 * s, 26 * s});
    barLabel->setText("登录");
    barLabel->setFont(gfx::Font::systemFont(18));
    barLabel->setTextColor(gfx::Color::lightGray());
    preBut_->addSubview(barLabel);
    upView_ = std::make_shared<ui::ImageView>(gfx::Rect{b.width() - 30 * s, 20 * s, 16 * s, 8 * s});
    upView_->setImage(gfx::Image::named("Pic_uppull.png"));
    preBut_->addSubview(upView_);
    preView_->addSubview(preBut_);
    view()->addSubview(preView_);
}

// The bar's selected state records whether the cover is up. Raising moves the cover by the
// picture's height only, so the bar stays visible at the top and can be tapped to lower it again;
// the form begins 20 points below it. The arrow changes once the slide has completed.
void LoginPageViewController::EnterLoginView() {
    preBut_->setSelected(!preBut_->isSelected());
    auto cover = preView_;
    auto arrow = upView_;
    const gfx::Rect f = cover->frame();
    if (preBut_->isSelected()) {
        const double up = -prePicView_->frame().height();
        ui::animate(
            0.4,
            [cover, f, up] {
                cover->setFrame({f.x(), up, f.width(), f.height()});
            },
            [arrow](bool) { arrow->setImage(gfx::Image::named("Pic_downpull.png")); });
    } else {
        ui::animate(
            0.4,
            [cover, f] {
                cover->setFrame({f.x(), 0, f.width(), f.height()});
            },
            [arrow](bool) { arrow->setImage(gfx::Image::named("Pic_uppull.png")); });
    }
}

void LoginPageViewController::keyBordHide() {
    account_->resignFirstResponder();
    password_->resignFirstResponder();
}

// Return in the account field moves on to the password, and return there submits as the login
// button does. False tells the field not to carry out its own default for the key.
bool LoginPageViewController::textFieldShouldReturn(ui::TextField& field) {
    if (&field == account_.get()) {
        password_->becomeFirstResponder();
    } else if (&field == password_.get()) {
        AffirmLogin();
    }
    return false;
}

void LoginPageViewController::AffirmRem(ui::Button& toggle) { toggle.setSelected(!toggle.isSelected()); }

// Only empty text is refused here; the texts are passed on untrimmed, so a lone space counts as
// input.
void LoginPageViewController::AffirmLogin() {
    const std::string account = account_->text();
    const std::string password = password_->text();
    if (account.empty() || password.empty()) {
        view()->setUserInteractionEnabled(true);
        ui::ProgressHUD::showErrorWithStatus("账号和密码不能为空");
        return;
    }
    LoginWithAccout(account, password);
}

namespace {
// The sign-in asked for last, from whichever login screen: asking again supersedes it.
uint64_t lastSignIn = 0;
// Weak, because the login screen that sent the request owns the task through signInTask_. Being
// shared by all login screens, it lets a new one cancel the request of an earlier one.
std::weak_ptr<net::HttpTask> signingIn;
}  // namespace

LoginPageViewController::~LoginPageViewController() {
    if (signInTask_) signInTask_->cancel();
}

void LoginPageViewController::LoginWithAccout(const std::string& account, const std::string& password) {
    ++requests_;
    // The sign-in she asks for now is the one she gets: one still in flight (the
    // remembered account's automatic sign-in, or an earlier tap) is cancelled, and
    // should its reply be on its way already, it is dropped unread.
    if (auto earlier = signingIn.lock()) earlier->cancel();
    // The number travels with the reply handler. If the automatic sign-in is 1 and a tap makes 2,
    // a reply carrying 1 no longer equals lastSignIn and is dropped, even when cancelling came too
    // late.
    const uint64_t attempt = ++lastSignIn;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // No session yet: the query carries the token's key with an empty value. The
    // request belongs to no session, so only a later sign-in supersedes it.
    signInTask_ = frame::AppServerRequest{.action = "StudentLogin.action",
                                          .command = "iosLogin=&tokenId=",
                                          .method = frame::AppServerRequest::Method::PostForm,
                                          .tokenIn = frame::AppServerRequest::TokenIn::None,
                                          .form = {{"account", account}, {"pwd", password}},
                                          .accepted = net::jsonContentTypes(),
                                          .timeout = 10}
                      .sendForSignIn([weak, attempt, account, password](const frame::AppServerReply& reply) {
                          auto me = std::static_pointer_cast<LoginPageViewController>(weak.lock());
                          if (attempt != lastSignIn) {
                              LOG_INFO("a superseded sign-in's reply is dropped");
                              return;
                          }
                          // The attempt may still be the latest while its screen is gone; then no
                          // session is opened.
                          if (!me) return;
                          me->signInTask_.reset();
                          // The login reply is judged by "resultCode", not by "errorCode"; one
                          // that is not JSON is a refusal without a message, as any reply that
                          // is not an object.
                          if (reply.failed())
                              me->loginFailed(reply.error);
                          else
                              me->loginReply(reply.json, account, password);
                      });
    signingIn = signInTask_;
}

// Handles a reply that arrived, be it a refusal or a success. A resultCode of 0 is the refusal: it
// shows the server's message, shakes both fields and leaves the session and the stored credentials
// as they were. Any other value signs in.
void LoginPageViewController::loginReply(const base::Json& reply, const std::string& account,
                                         const std::string& password) {
    view()->setUserInteractionEnabled(true);
    if (base::intValue(reply, "resultCode") == 0) {
        ui::ProgressHUD::showErrorWithStatus(base::stringOrEmpty(reply, "msg"));
        animateShake(account_);
        animateShake(password_);
        return;
    }
    // The login screen can be on top while a session is still open: a sign-in as
    // another account ends that one first, whole, as a sign-out would.
    const auto open = frame::Session::current().parent().account();
    // Has to come before Session::signIn, which replaces the account compared here. Signing in
    // again as the same account posts nothing.
    if (open && *open != account) base::NotificationCenter::shared().post(frame::note::kEndSession);
    frame::HelperRecord session;
    session.tokenId = base::stringValue(reply, "tokenId");
    session.userId = base::stringValue(reply, "userId");
    // The account is the one submitted, while the other fields come from the reply.
    session.account = account;
    session.userName = base::stringValue(reply, "userName");
    session.portraitUrl = base::stringValue(reply, "portraitUrl");
    session.thumbPortraitUrl = base::stringValue(reply, "thumbPortraitUrl");
    frame::Session::signIn(session);
    frame::DataBase::sharedDataBase().keepSignInRecord(session);

    auto& defaults = base::UserDefaults::standard();
    defaults.set(frame::defaultsKey::kAccount, account);
    // With the toggle off an empty string overwrites any older password. The account is stored
    // either way, so the next viewDidLoad fills in the account and waits for a password.
    base::Keychain::shared().set("password", remember_->isSelected() ? password : std::string());
    defaults.synchronize();
    LOG_INFO("signed in as user " << session.userId.value_or(""));

    // The form is going: its keyboard goes with it, before the screens that follow.
    keyBordHide();
    // Posted only after session, record and credentials are stored, so that whoever hears it finds
    // the new session in place.
    base::NotificationCenter::shared().post(frame::note::kLoginSuccess);
    base::NotificationCenter::shared().post(frame::note::kRefreshPortrait);
    if (auto nav = navigationController()) nav->popToRootViewController(true);
}

// For a request that brought no usable reply. Unlike a refusal in loginReply it also posts
// kLoginFailed. The stored account and password stay, so a login screen loaded later can try them
// again.
void LoginPageViewController::loginFailed(const net::HttpError& error) {
    view()->setUserInteractionEnabled(true);
    animateShake(account_);
    animateShake(password_);
    ui::ProgressHUD::showErrorWithStatus(error.localizedDescription());
    base::NotificationCenter::shared().post(frame::note::kLoginFailed);
}

void LoginPageViewController::animateShake(const std::shared_ptr<ui::View>& view) { shakeStep(view, 0); }

}  // namespace app
