#include "app/ViewController.h"

#include <algorithm>

#include "account/AttendanceViewController.h"
#include "account/SettingViewController.h"
#include "app/LoginPageViewController.h"
#include "app/ParentChat.h"
#include "app/UnreadCountFollower.h"
#include "frame/AppNames.h"
#include "frame/AppServerRequest.h"
#include "frame/ClassSelect.h"
#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "frame/Session.h"
#include "frame/SignInGeneration.h"
#include "frame/UserFolder.h"
#include "frame/views/CameraManageViewController.h"
#include "app/ChatListViewController.h"
#include "frame/views/NoticeMViewController.h"
#include "frame/views/Common.h"
#include "frame/views/FeatureScreens.h"
#include "platform/net/UrlBuilder.h"
#include "platform/ui/RemoteImage.h"
#include "library/TreasuryViewController.h"
#include "messaging/wire/ConversationType.h"
#include "classcircle/WXViewController.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Files.h"
#include "platform/base/Keychain.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/media/ImagePickerController.h"
#include "platform/media/MoviePlayerViewController.h"
#include "platform/media/MultiImagePickerController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"

namespace app {

namespace {

void showBadgeCount(ui::Label& badge, const std::string& count) {
    const bool show = base::leadingInteger(count) >= 1;
    badge.setHidden(!show);
    if (show) badge.setText(count);
}

}  // namespace

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

void ViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("主页");

    // Observers: everything they touch is the interface, so a post from another
    // thread is carried over to the main thread first, for the sign-in it came in.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto observe = [this, weak](const char* name, void (ViewController::*operation)()) {
        observers_.push_back(
            base::NotificationCenter::shared().observe(name, nullptr, [weak, operation](const base::Notification&) {
                auto run = [weak, operation] {
                    if (auto self = lockAs<ViewController>(weak)) ((*self).*operation)();
                };
                if (base::RunLoop::main().isMainThread())
                    run();
                else
                    base::DispatchQueue::main()->async(frame::SignInGeneration::now().guard(run));
            }));
    };
    // A session's end closes whatever is presented over the screens (a player as its
    // 完成 would) and the alerts still up, while that session is still the current
    // one: a screen that shows again as a picker over it closes asks nothing in its
    // name.
    frame::Session::setEndHook([weak] {
        if (auto self = lockAs<ViewController>(weak)) self->closePresentedScreens();
        ui::AlertView::dismissAll();
    });
    observe(frame::note::kRelogin, &ViewController::ReLogin);
    observe(frame::note::kLogout, &ViewController::OutLogin);
    observe(frame::note::kEndSession, &ViewController::endSession);
    observe(frame::note::kChatCount, &ViewController::GetChatNumToRead);
    observe(frame::note::kCameraListReady, &ViewController::GetCamListOk);
    observe(frame::note::kLoginSuccess, &ViewController::LoginSuccess);
    observe(frame::note::kRefreshPortrait, &ViewController::refreshUserId);
    observe(frame::note::kRefreshContacts, &ViewController::refreshTalkerId);
    // The chat badge shows the unread total the window's title shows, counted once for
    // both on every change of the store (the messages waiting for a parent arrive only
    // after the chat has connected, when the home screen is already up).
    observers_.push_back(base::NotificationCenter::shared().observe(
        kUnreadTotalNotification, nullptr, [weak](const base::Notification& n) {
            if (auto self = lockAs<ViewController>(weak)) self->showChatCount(base::intValue(n.userInfo, "count"));
        }));

    const gfx::Rect screen = ui::Screen::main().bounds();
    const double W = screen.width(), H = screen.height();
    scale_ = view()->bounds().width() / (ui::Screen::main().isPad() ? 500 : 360);
    const double s = scale_;

    auto background = frame::Common::image_byScalingToSize(gfx::Image::named("Bg_MainPage.png"), view()->bounds().size);
    if (background) view()->setBackgroundColor(gfx::Color::patternImage(background));

    const double barWidth = navigationController() ? navigationController()->navigationBar()->bounds().width() : W;
    titleView_ = std::make_shared<frame::TitleButtonView>(
        gfx::Rect{0, 0, barWidth > 0 ? barWidth : W, 44},
        std::dynamic_pointer_cast<frame::TitleButtonViewDelegate>(shared_from_this()));
    titleView_->Title("选择班级");
    titleView_->btn()->setTag(kTitleTag);
    navigationItem().setTitleView(titleView_);

    personalBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom,
                                                gfx::Rect{W - 25 * s - 40 * s, 25 * s + 64, 45 * s, 45 * s});
    personalBtn_->setTag(kPersonalCenterTag);
    personalBtn_->setClipsToBounds(true);
    personalBtn_->setCornerRadius(5);
    picView_ = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, 45 * s, 45 * s});
    personalBtn_->addSubview(picView_);
    picSetView_ = std::make_shared<ui::ImageView>(gfx::Rect{23 * s, 23 * s, 20 * s, 20 * s});
    picSetView_->setImage(gfx::Image::named("Pic_setting.png"));
    personalBtn_->addSubview(picSetView_);
    personalBtn_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { EnterPersonalCenter(); });
    view()->addSubview(personalBtn_);
    showPortrait();

    const gfx::Rect p = personalBtn_->frame();
    cameraBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom,
                                              gfx::Rect{p.x(), p.maxY() + 20 * s, p.width(), p.height()});
    auto camImage = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, p.width(), p.height()});
    camImage->setImage(gfx::Image::named("Btn_cam.png"));
    cameraBtn_->addSubview(camImage);
    cameraBtn_->setTag(kCameraTag);
    cameraBtn_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { EnterCamView(); });
    cameraBtn_->setHidden(true);
    view()->addSubview(cameraBtn_);

    HomePageOverView();
    (void)H;
    // The navigation controller is still installing this screen's view while it
    // loads: the login screen goes on top once that is done.
    base::RunLoop::main().post([weak] {
        if (auto self = lockAs<ViewController>(weak)) self->TakeLoginView();
    });
}

std::shared_ptr<ui::Button> ViewController::addMenuButton(const gfx::Rect& frame, const char* image,
                                                          void (ViewController::*action)()) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, frame);
    button->setBackgroundImage(gfx::Image::named(image));
    button->addTarget(this, ui::ControlEventTouchUpInside, [this, action](ui::Control&) { (this->*action)(); });
    view()->addSubview(button);
    menu_.push_back(button);
    return button;
}

void ViewController::HomePageOverView() {
    const double s = scale_;
    const gfx::Rect screen = ui::Screen::main().bounds();
    auto bNoti = addMenuButton({25 * s, 25 * s + 64, 120 * s, 120 * s}, "But_Noti.png", &ViewController::EnterNoti);
    bNoti->setTag(kNoticeTag);
    auto bAsm = addMenuButton({155 * s, 25 * s + 64, 120 * s, 120 * s}, "But_SCAssignment.png",
                              &ViewController::EnterSCAssignment);
    bAsm->setTag(kHomeworkTag);
    auto bContact =
        addMenuButton({25 * s, 155 * s + 64, 120 * s, 120 * s}, "But_SCContact.png", &ViewController::EnterSCContact);
    bContact->setTag(kContactTag);
    addMenuButton({155 * s, 155 * s + 64, 120 * s, 120 * s}, "But_ClassCircle.png", &ViewController::EnterClassCircle)
        ->setTag(kClassCircleTag);
    addMenuButton({25 * s, 285 * s + 64, 120 * s, 120 * s}, "But_SCSignIn.png", &ViewController::EnterSCSignIn)
        ->setTag(kSignInTag);
    auto bTreasury =
        addMenuButton({155 * s, 285 * s + 64, 120 * s, 120 * s}, "But_Treasury.png", &ViewController::EnterTreasury);
    bTreasury->setTag(kTreasuryTag);

    auto makeBadge = [](ui::Button& holder) {
        auto badge = std::make_shared<ui::Label>(gfx::Rect{holder.bounds().width() - 25, 5, 20, 20});
        badge->setBackgroundColor(gfx::Color::red());
        badge->setTextColor(gfx::Color::white());
        badge->setTextAlignment(gfx::TextAlignment::Center);
        badge->setFont(gfx::Font::systemFont(12));
        badge->setClipsToBounds(true);
        badge->setCornerRadius(10);
        badge->setHidden(true);
        holder.addSubview(badge);
        return badge;
    };
    notiBadge_ = makeBadge(*bNoti);
    asmBadge_ = makeBadge(*bAsm);
    numView_ = std::make_shared<ui::View>(gfx::Rect{bContact->bounds().width() - 25, 5, 20, 20});
    numView_->setUserInteractionEnabled(false);
    bContact->addSubview(numView_);

    const double bottom = bTreasury->frame().maxY();
    schoolTxt_ = std::make_shared<ui::Label>(
        gfx::Rect{25 * s, screen.height() / 2 + bottom / 2 - 15 * s, screen.width() - 25 * s, 30 * s});
    schoolTxt_->setFont(gfx::Font::systemFont(18));
    schoolTxt_->setTextColor(gfx::Color::white());
    schoolTxt_->setText(kSchoolPlaceholder);
    view()->addSubview(schoolTxt_);
}

std::shared_ptr<ui::Button> ViewController::menuButton(int index) const {
    return index >= 0 && static_cast<size_t>(index) < menu_.size() ? menu_[static_cast<size_t>(index)] : nullptr;
}

void ViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // A spinner of the screen that went is taken down; a message (the class list's
    // failure, said as the home shows) stays its time, as any other.
    if (ui::ProgressHUD::isVisible() && ui::ProgressHUD::kind() == ui::ProgressHUD::Kind::Progress)
        ui::ProgressHUD::dismiss();
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
    showPortrait();
    GetNoticeNumToRead();
    GetChatNumToRead();
}

void ViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    ui::ProgressHUD::dismiss();
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void ViewController::showPortrait() {
    if (!picView_) return;
    // No thumbnail address (empty or absent): the bundle picture, also while loading
    // and after a failed load, which the next appearance tries again.
    ui::RemoteImage::setImage(picView_, session_->parent().thumbPortraitUrl().value_or(""),
                              gfx::Image::named("Btn_Person.png"));
}

// --- menu -------------------------------------------------------------------------------

void ViewController::EnterNoti() {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<frame::NoticeMViewController>(), true);
}

void ViewController::EnterSCAssignment() {
    if (auto nav = navigationController())
        nav->pushViewController(frame::FeatureScreens::make("AssignmentListViewController", "我的作业"), true);
}

void ViewController::EnterClassCircle() {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<classcircle::WXViewController>(), true);
}

void ViewController::EnterTreasury() {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<library::TreasuryViewController>(), false);
}

void ViewController::EnterPersonalCenter() {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<account::SettingViewController>(), true);
}

void ViewController::EnterCamView() {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<frame::CameraManageViewController>(), true);
}

void ViewController::ChoseCam(const frame::CamMode& camera) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    camera_.present(*this, net::UrlBuilder::escapeAddress(camera.cameraUrl.value_or("")), view()->bounds(), [weak] {
        auto self = weak.lock();
        auto nav = self ? self->navigationController() : nullptr;
        if (nav && nav->topViewController() != self) nav->popViewController(true);
    });
}

bool ViewController::hasChosenClass() const {
    const auto selected = session_->classes().SelClassId();
    return selected && *selected != frame::kAllClasses;
}

void ViewController::EnterSCContact() {
    if (!hasChosenClass()) {
        std::make_shared<ui::AlertView>("", "请选择具体班级", std::weak_ptr<ui::AlertViewDelegate>(),
                                        std::string("确定"))
            ->show();
        return;
    }
    if (!chatList_) chatList_ = std::make_shared<ChatListViewController>();
    chatList_->setChatSession(chat_ ? chat_->chat() : nullptr);
    if (auto nav = navigationController()) nav->pushViewController(chatList_, true);
}

bool ViewController::openNotifiedChat(const base::Json& userInfo) {
    const base::Json& kw = base::objectMember(userInfo, "kw");
    const std::string code = base::stringOrEmpty(kw, "cType"), target = base::stringOrEmpty(kw, "tId");
    // The kit's codes of the kinds the chat list shows: a teacher's private chat, a discussion.
    const uint32_t type = code == "PR" ? ConversationType::kPrivate : code == "DS" ? ConversationType::kDiscussion : 0;
    auto nav = navigationController();
    if (!type || target.empty() || !nav) return false;
    putAwayWhatLiesOnTop();
    // The chat opens over the chat list: an open chat gives way to it, any other screen
    // stays beneath it as it is (a post being written with its text and pictures), and
    // back leads to it.
    const auto& stack = nav->viewControllers();
    if (chatList_ && std::find(stack.begin(), stack.end(), chatList_) != stack.end()) {
        nav->popToViewController(chatList_.get(), false);
    } else {
        if (!chatList_) chatList_ = std::make_shared<ChatListViewController>();
        chatList_->setChatSession(chat_ ? chat_->chat() : nullptr);
        nav->pushViewController(chatList_, false);
    }
    chatList_->openConversation(type, target, std::nullopt);
    return true;
}

void ViewController::putAwayWhatLiesOnTop() {
    // An alert or a sheet with a 取消 goes as a press on its 取消; one without stays,
    // over the chat, for her to answer.
    const auto cancels = [](const auto& shown) {
        const long index = shown->cancelButtonIndex();
        return index >= 0 &&
               (shown->buttonTitleAtIndex(index) == "取消" || shown->buttonTitleAtIndex(index) == "Cancel");
    };
    for (const auto& alert : ui::AlertView::visibleAlerts())
        if (cancels(alert)) alert->pressButtonAtIndex(alert->cancelButtonIndex());
    for (const auto& sheet : ui::ActionSheet::visibleSheets())
        if (cancels(sheet)) sheet->pressButtonAtIndex(sheet->cancelButtonIndex());
    auto nav = navigationController();
    std::vector<std::shared_ptr<ui::ViewController>> shown;
    for (auto p = nav ? nav->presentedViewController() : nullptr; p; p = p->presentedViewController())
        shown.push_back(p);
    // From the top down: a picker as its 取消 (its owner takes it down and keeps what it
    // keeps), a player as its 完成; whatever is left goes at once.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (auto picker = std::dynamic_pointer_cast<media::MultiImagePickerController>(*it))
            picker->cancel();
        else if (auto single = std::dynamic_pointer_cast<media::ImagePickerController>(*it))
            single->cancel();
        else if (auto player = std::dynamic_pointer_cast<media::MoviePlayerViewController>(*it))
            player->moviePlayer()->finishByUser();
    }
    if (nav && nav->presentedViewController() && !nav->presentedViewController()->isBeingDismissed())
        nav->dismissViewController(false);
}

void ViewController::EnterSCSignIn() {
    if (!hasChosenClass()) {
        std::make_shared<ui::AlertView>("", "请选择具体班级", std::weak_ptr<ui::AlertViewDelegate>(),
                                        std::string("确定"))
            ->show();
        return;
    }
    auto attendance = std::make_shared<account::AttendanceViewController>();
    attendance->setAttendanceClassId(session_->classes().SelClassId());
    if (auto nav = navigationController()) nav->pushViewController(attendance, true);
}

// --- session -------------------------------------------------------------------------------

void ViewController::TakeLoginView() {
    auto nav = navigationController();
    if (!nav) return;
    // The login screen lies over the home screen alone: the screens of a session that
    // ended go (so no way back from the login screen leads into them), and so do the
    // caret and the on-screen keys a field of theirs held.
    if (auto* typing = ui::Responder::currentFirstResponder()) typing->resignFirstResponder();
    nav->popToRootViewController(false);
    nav->pushViewController(std::make_shared<LoginPageViewController>(), false);
}

void ViewController::ReLogin() {
    // The session the server refused is over: whoever signs in next, this parent
    // again (by the remembered password) or another, begins with nothing of it.
    endSession();
    TakeLoginView();
}

void ViewController::OutLogin() {
    auto& defaults = base::UserDefaults::standard();
    if (!defaults.contains(frame::defaultsKey::kAccount)) defaults.set(frame::defaultsKey::kAccount, "");
    base::Keychain::shared().set("password", "");
    defaults.synchronize();
    endSession();
    TakeLoginView();
}

void ViewController::endSession() {
    base::checkMainThread();
    // The session goes whole: its requests, uploads and downloads are cut short, its
    // timers stop, what it shows comes down, what it held of the parent is let go (as
    // it registered when it began: forgetParent) and, as part of its end (the hook set
    // when this screen loads), whatever is presented over the screens goes. The next
    // one, without a parent, is the one this screen works in until she signs in.
    frame::Session::signOut();
    session_.renew();
    keepContacts();
}

void ViewController::forgetParent() {
    // The chat goes offline and its store closes, so the next parent's conversations
    // stay empty until her own chat connects, and nothing she writes is stored or sent
    // as this one. Nothing of this account's classes, contacts or cameras stays in
    // sight (the session, ending, empties its class context), and no count of its
    // messages either.
    KWIM::sharedKWIM()->logout();
    KWIM::sharedKWIM()->clearUserInfoCache();
    // Her notifications go with her session: none stays on the desktop for the next
    // parent, and a click on one still shown does nothing.
    ui::Application::shared().withdrawAllDeliveredNotifications();
    chatList_.reset();
    if (choseClassVC_) choseClassVC_->removeFromSuperview();
    choseClassVC_.reset();
    if (cameraBtn_) cameraBtn_->setHidden(true);
    if (titleView_) titleView_->Title("选择班级");
    if (schoolTxt_) schoolTxt_->setText(kSchoolPlaceholder);
    personInf_ = base::Json();
    noticeNum_ = assignmentNum_ = "0";
    if (notiBadge_) notiBadge_->setHidden(true);
    if (asmBadge_) asmBadge_->setHidden(true);
    UnreadCountFollower::show(0);
}

void ViewController::closePresentedScreens() {
    auto nav = navigationController();
    if (!nav) return;
    // A player ends as its 完成 ends it, so the screen that plays it takes it down
    // and lets it go; whatever else lies over the screens goes at once. The login
    // screen that comes next is then what shows, and nothing of this parent plays
    // on behind it.
    std::vector<std::shared_ptr<media::MoviePlayerViewController>> players;
    for (auto shown = nav->presentedViewController(); shown; shown = shown->presentedViewController())
        if (auto player = std::dynamic_pointer_cast<media::MoviePlayerViewController>(shown))
            players.push_back(std::move(player));
    for (const auto& player : players) player->moviePlayer()->finishByUser();
    if (nav->presentedViewController()) nav->dismissViewController(false);
}

void ViewController::GetNoticeNumToRead() {
    frame::AppServerRequest{.action = "Common.action", .command = "getInitAllMessageCount"}.send(
        *session_, self(), [](ViewController& me, const frame::AppServerReply& reply) {
            if (!reply.failed()) {
                me.noticeCountReply(reply);
                return;
            }
            std::make_shared<ui::AlertView>("未读通知", "请求失败了", std::weak_ptr<ui::AlertViewDelegate>(),
                                            std::string("确定"))
                ->show();
        });
}

void ViewController::noticeCountReply(const std::string& body) {
    noticeCountReply(frame::AppServerReply::fromBody(body));
}

void ViewController::noticeCountReply(const frame::AppServerReply& reply) {
    // Only "0" counts: a reply without a code resets the notice count like any other.
    if (reply.ok()) {
        noticeNum_ = base::stringOrEmpty(reply.json, "notificationCount");
        assignmentNum_ = base::stringOrEmpty(reply.json, "newStuAsmCount");
    } else {
        noticeNum_ = "0";
    }
    if (notiBadge_) showBadgeCount(*notiBadge_, noticeNum_);
    if (asmBadge_) showBadgeCount(*asmBadge_, assignmentNum_);
}

void ViewController::GetChatNumToRead() {
    // Counted by the one follower of the total, whose count the badge takes (and the
    // window's title with it).
    UnreadCountFollower::count();
}

void ViewController::showChatCount(int64_t unread) {
    chatNum_ = std::to_string(std::max<int64_t>(0, unread));
    showChatBadge();
}

void ViewController::showChatBadge() {
    // Each count gets a new badge in place of the last.
    if (!numView_) return;
    if (chatBadge_) chatBadge_->removeFromSuperview();
    chatBadge_ = frame::Common::GetBadge(chatNum_, gfx::Color::red());
    numView_->addSubview(chatBadge_);
}

void ViewController::GetCamListOk() {
    if (cameraBtn_) cameraBtn_->setHidden(false);
}

// --- class choice -----------------------------------------------------------------------------

void ViewController::ManageClass() {
    const auto classId = base::UserDefaults::standard().string(frame::defaultsKey::kClassId);
    auto& classes = session_->classes();
    const std::string name = classes.GetClassName(classId);
    if (!name.empty()) {
        titleView_->Title(name);
        classes.ChangeClass(classId);
    } else {
        ChoseClassView();
    }
}

void ViewController::ChoseClassView() {
    // One picker at a time: the last one goes before the new one is laid over the
    // screen, even one still waiting for a first choice.
    if (choseClassVC_) choseClassVC_->removeFromSuperview();
    choseClassVC_ = frame::ManageClassView::create(
        view()->bounds(), std::dynamic_pointer_cast<frame::ManageClassViewDelegate>(shared_from_this()),
        session_->classes().MyClassList());
    view()->addSubview(choseClassVC_);
    // The picker is the session's: its end takes it down.
    classPickerShown_ = session_->show([picker = std::weak_ptr(choseClassVC_)] {
        if (auto shown = picker.lock()) shown->removeFromSuperview();
    });
}

void ViewController::ChoseClass(const frame::ClassModel& model) {
    titleView_->Title(model.className.value_or(""));
    session_->classes().ChangeClass(model.classId);
    frame::ClassSelect::keepChosenClass(model.classId, session_->parent().userId().value_or(""));
}

void ViewController::getUserInfoWithUserId(const std::string& userId,
                                           std::function<void(std::shared_ptr<KWUserInfo>)> completion) {
    if (!completion) return;
    auto record = [](const std::optional<std::string>& id, const std::optional<std::string>& name,
                     const std::optional<std::string>& portrait) {
        auto info = std::make_shared<KWUserInfo>();
        info->setUserId(id);
        info->setName(name);
        info->setPortraitUri(portrait);
        return info;
    };
    std::shared_ptr<const frame::Helper> parent;
    {
        std::lock_guard lock(lookupParentMutex_);
        parent = lookupParent_;
    }
    const frame::HelperRecord session = parent ? parent->snapshot() : frame::HelperRecord{};
    if (session.userId && *session.userId == userId)
        return completion(record(session.userId, session.userName, session.portraitUrl));
    if (const auto teachers = contacts())  // one snapshot
        for (const frame::TeacherMode& teacher : *teachers)
            if (teacher.teacherId && *teacher.teacherId == userId)
                return completion(record(teacher.teacherId, teacher.teacherName, teacher.portraitUrl));
    // Teachers of the other classes and anyone else writing to the parent: the
    // messaging server knows every account. Someone it does not know either is shown
    // by id, so no row or message goes without a name. An answer that comes after a
    // sign-out goes nowhere: the kit's cache is the next parent's by then.
    const frame::SignInGeneration signIn = frame::SignInGeneration::now();
    KWIMClient::sharedKWIMClient()->getUserInfo(
        userId, signIn.guard([completion, userId, record](std::shared_ptr<KWUserInfo> info) {
            if (info && info->rawName() && !info->rawName()->empty())
                completion(record(userId, info->rawName(), info->portraitUri));
            else
                completion(record(userId, userId, std::nullopt));
        }),
        signIn.guard([completion, userId, record](int) { completion(record(userId, userId, std::nullopt)); }));
}

void ViewController::keepContacts() {
    std::lock_guard lock(contactsMutex_);
    contacts_ = session_->sharedClasses();
}

frame::ClassSelect::List<frame::TeacherMode> ViewController::contacts() const {
    std::lock_guard lock(contactsMutex_);
    return contacts_ ? contacts_->ChatArr() : nullptr;
}

void ViewController::refreshUserId() {
    const frame::HelperRecord session = session_->parent().snapshot();
    KWUserInfo info;
    info.setUserId(session.userId);
    info.setName(session.userName);
    info.setPortraitUri(session.portraitUrl);
    KWIM::sharedKWIM()->refreshUserInfoCache(info, session.userId.value_or(""));
}

void ViewController::refreshTalkerId() {
    const auto teachers = contacts();
    if (!teachers) return;
    for (const frame::TeacherMode& teacher : *teachers) {
        KWUserInfo info;
        info.setUserId(teacher.teacherId);
        info.setName(teacher.teacherName);
        info.setPortraitUri(teacher.portraitUrl);
        KWIM::sharedKWIM()->refreshUserInfoCache(info, teacher.teacherId.value_or(""));
    }
}

}  // namespace app
