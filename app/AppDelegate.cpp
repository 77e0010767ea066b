#include "app/AppDelegate.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "account/AccountScreens.h"
#include "app/UnreadCountFollower.h"
#include "frame/AppNames.h"
#include "frame/FrameAlerts.h"
#include "frame/Session.h"
#include "frame/views/UiFrameAlerts.h"
#include "homework/HomeworkScreens.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/publicservice/PublicServiceSetup.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/DateFormat.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Keychain.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace app {

namespace {
// The application object offers user-notification settings from system version 8.
bool offersUserNotificationSettings() { return ui::Screen::main().systemMajorVersion() >= 8; }

// How long the end waits for the push client's thread: its work is local (a file, the
// delegate's calls), so far less than the engine's threads are given.
constexpr double kPushClientEndsWithin = 2;
}  // namespace

bool AppDelegate::didFinishLaunching(ui::Application& app, const base::Json& launchOptions) {
    // A start begins with a session of no parent: nothing a session before it began
    // (in a process that went on) runs or shows in it.
    frame::Session::signOut();
    homework::registerHomeworkScreens();
    account::registerAccountScreens();
    installPublicService();
    frame::FrameAlerts::setCurrent(std::make_shared<frame::UiFrameAlerts>());

    window_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    window_->setBackgroundColor(gfx::Color::white());
    app.setWindow(window_);
    // The launch picture stays up for a moment; the clock stands still in tests.
    base::sleepFor(1.0);
    window_->makeKeyAndVisible();

    startSdk();
    KWIM::sharedKWIM()->initWithAppKey(base::Config::shared().get("imAppKey"));
    // The window's title counts the unread messages from here on, on every change.
    UnreadCountFollower::install(*KWIMClient::sharedKWIMClient());
    receiveNotificationByLaunchingOptions(launchOptions);

    constexpr unsigned kTypes =
        ui::UserNotificationTypeBadge | ui::UserNotificationTypeSound | ui::UserNotificationTypeAlert;
    if (offersUserNotificationSettings())
        app.registerUserNotificationSettings(kTypes);
    else
        app.registerForRemoteNotificationTypes(kTypes);

    std::weak_ptr<AppDelegate> weak = weak_from_this();
    messageObserver_ = base::NotificationCenter::shared().observe(kKWKitDispatchMessageNotification, nullptr,
                                                                  [weak](const base::Notification&) {
                                                                      if (auto self = weak.lock())
                                                                          self->didReceiveMessageNotification();
                                                                  });
    KWIM::sharedKWIM()->setConnectionStatusDelegate(weak_from_this());

    // Bars take the appearance when they are made, so it is set before the
    // navigation controller makes its bar.
    auto& appearance = ui::NavigationBar::appearance();
    appearance.tintColor = gfx::Color::white();
    appearance.titleTextAttributes.foregroundColor = gfx::Color::white();
    appearance.barTintColor = gfx::Color(0.996, 0.455, 0.447, 1.0);

    if (settingsRetry_) settingsRetry_->invalidate();
    settingsRetry_ = base::Timer::scheduled(kSettingsRetry, true, [](base::Timer&) { writePendingSettings(); });

    mainVC_ = std::make_shared<ViewController>();
    auto nav = std::make_shared<ui::NavigationController>(mainVC_);
    window_->setRootViewController(nav);
    return true;
}

void AppDelegate::startSdk() {
    auto& config = base::Config::shared();
    auto& push = device::PushClient::shared();
    push.start(config.get("pushAppId"), config.get("pushAppKey"), config.get("pushAppSecret"), weak_from_this());
    push.setBackgroundRunning(true);
    push.setLocationReporting(true, true);
}

void AppDelegate::receiveNotificationByLaunchingOptions(const base::Json& launchOptions) {
    if (const base::Json* payload = base::member(launchOptions, ui::kLaunchOptionsRemoteNotificationKey))
        LOG_INFO("launched with remote notification " << payload->dump());
}

void AppDelegate::didBecomeActive(ui::Application& app) {
    app.cancelAllLocalNotifications();
    app.setApplicationIconBadgeNumber(0);
    // The window's count and the chat badge, from one count.
    if (mainVC_)
        mainVC_->GetChatNumToRead();
    else
        UnreadCountFollower::count();
    startSdk();
}

void AppDelegate::willResignActive(ui::Application&) {
    base::NotificationCenter::shared().post(frame::note::kInterrupt);
}

bool AppDelegate::writePendingSettings() {
    const bool defaults = base::UserDefaults::standard().synchronize();
    return base::Keychain::shared().synchronize() && defaults;
}

void AppDelegate::willTerminate(ui::Application&) {
    // The application's part of its end (the shell's end lists the whole, in order):
    // 0. settings made while the disk was full are written if there is room now (else
    //    kept in the desktop session's runtime folder);
    // 1. the kit's session and the engine end: the open chat stores its draft, then the
    //    engine's threads are joined and the store closes. No thread of it may outlive
    //    main, where the exit handlers destroy what it reads; one that will not end (a
    //    connection hung past every time-out) leaves no safe way down but at once;
    // 2. the parent's session ends: its requests are cut, its timers stop, what it
    //    shows comes down, and whatever is presented over the screens closes;
    // 3. the push client's thread ends, waited for up to kPushClientEndsWithin (past
    //    that, a line says so and the thread is left to end by itself).
    if (settingsRetry_) settingsRetry_->invalidate();
    const bool settingsKept = writePendingSettings();
    if (!KWIM::sharedKWIM()->applicationWillEnd()) {
        LOG_ERROR("the messaging engine did not end; the application ends at once");
        std::fflush(nullptr);
        std::_Exit(1);
    }
    // What nothing could take (her disk full, and no runtime folder) is said, in one
    // line, while she is there to read it.
    std::string lost = settingsKept ? "" : "the remembered sign-in and the settings made on the full disk";
    if (const auto notKept = KWIMClient::sharedKWIMClient()->notKeptForNextStart(); !notKept.empty())
        lost += (lost.empty() ? "" : " and ") + notKept + " made while the store was held";
    if (!lost.empty()) {
        LOG_WARN("the disk is full: " << lost << " will not be kept for the next start");
        std::fprintf(stderr, "cubby: the disk is full: %s will not be kept for the next start\n", lost.c_str());
    }
    frame::Session::signOut();
    (void)device::PushClient::shared().end(kPushClientEndsWithin);
}

std::string AppDelegate::notKeptAtClose() {
    std::vector<std::string> lost;
    if (!writePendingSettings()) lost.push_back("记住的登录和设置");
    const auto [messages, drafts] = KWIMClient::sharedKWIMClient()->notKeptCounts();
    if (messages) lost.push_back(std::to_string(messages) + "条消息");
    if (drafts) lost.push_back(std::to_string(drafts) + "条草稿");
    if (lost.empty()) return "";
    std::string said = "手机存储空间已满，";
    for (size_t i = 0; i < lost.size(); ++i) said += (i == 0 ? "" : "和") + lost[i];
    return said + "关闭后将无法保留";
}

bool AppDelegate::shouldCloseWindow(ui::Application&, std::function<void()> closeNow) {
    // A second close while she is asked is her answer.
    if (closeAsked_) return true;
    const std::string said = notKeptAtClose();
    if (said.empty()) return true;
    LOG_WARN("the window's close asks first: " << said);
    closeAsked_ = true;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    frame::FrameAlerts::current()->showAlert(frame::Session::current(), "提示", said, {"取消", kCloseAnyway},
                                             [weak, closeNow = std::move(closeNow)](int index) {
                                                 auto self = weak.lock();
                                                 if (self) self->closeAsked_ = false;
                                                 if (index == 1) closeNow();
                                             });
    return false;
}

void AppDelegate::didRegisterUserNotificationSettings(ui::Application& app, unsigned) {
    app.registerForRemoteNotifications();
}

std::string AppDelegate::plainDeviceToken(const std::string& description) {
    std::string token;
    for (char c : description)
        if (c != '<' && c != '>' && c != ' ') token += c;
    return token;
}

void AppDelegate::didRegisterForRemoteNotifications(ui::Application&, const std::vector<uint8_t>&,
                                                    const std::string& tokenDescription) {
    const std::string token = plainDeviceToken(tokenDescription);
    KWIMClient::sharedKWIMClient()->setDeviceToken(token);
    device::PushClient::shared().registerDeviceToken(token);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(ui::Application&, const std::string& error) {
    device::PushClient::shared().registerDeviceToken("");
    LOG_WARN("remote notification registration failed: " << error);
}

void AppDelegate::didReceiveRemoteNotification(ui::Application& app, const base::Json&) {
    if (app.applicationState() == ui::ApplicationState::Active) app.setApplicationIconBadgeNumber(0);
}

void AppDelegate::didReceiveRemoteNotification(ui::Application&, const base::Json& userInfo,
                                               std::function<void(ui::BackgroundFetchResult)> completion) {
    const base::Json& aps = base::objectMember(userInfo, "aps");
    const base::Json* payload = base::member(userInfo, "payload");
    const base::Json* available = base::member(aps, "content-available");
    if (payload && available)
        LOG_INFO("[APN]" << base::DateFormat::formatNow("yyyy-MM-dd HH:mm:ss") << ", " << payload->dump()
                         << ", [content-available: " << available->dump() << "]");
    if (completion) completion(ui::BackgroundFetchResult::NewData);
}

void AppDelegate::performFetch(ui::Application&, std::function<void(ui::BackgroundFetchResult)> completion) {
    device::PushClient::shared().resume();
    if (completion) completion(ui::BackgroundFetchResult::NewData);
}

void AppDelegate::didReceiveLocalNotification(ui::Application& app, const ui::LocalNotification& n) {
    if (app.applicationState() == ui::ApplicationState::Active || !mainVC_) return;
    mainVC_->openNotifiedChat(n.userInfo);
}

void AppDelegate::didOpenLocalNotification(ui::Application&, const ui::LocalNotification& n) {
    if (mainVC_) mainVC_->openNotifiedChat(n.userInfo);
}

void AppDelegate::didReceiveMessageNotification() {
    // Posted on the engine's thread: the badge belongs to the main thread.
    base::DispatchQueue::main()->async([] { ui::Application::shared().setApplicationIconBadgeNumber(0); });
}

void AppDelegate::onKWIMConnectionStatusChanged(int status) {
    if (status != KWConnectionStatusKickedOfflineByOtherClient && status != KWConnectionStatusSignOut) return;
    std::make_shared<ui::AlertView>("提示", "您的帐号在别的设备上登录，您被迫下线！",
                                    std::weak_ptr<ui::AlertViewDelegate>(), std::string("知道了"))
        ->show();
}

void AppDelegate::onClientId(const std::string& clientId) {
    base::UserDefaults::standard().set(frame::defaultsKey::kClientId, clientId);
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (self && self->mainVC_) self->mainVC_->sendClientIdToServer();
    });
}

void AppDelegate::onError(const std::string& description) { LOG_WARN("push client error: " << description); }

void AppDelegate::onPayload(const device::PushPayload& payload) {
    auto& push = device::PushClient::shared();
    const auto bytes = push.retrievePayload(payload.payloadId);
    std::string text = "(null)";
    if (bytes) {
        const std::u16string wide = base::Text::toUtf16(*bytes);
        // Text that is not valid UTF-8 is logged as absent, as the decoder gives none.
        if (base::Text::toUtf8(wide) == *bytes) text = *bytes;
    }
    LOG_INFO("payloadId=" << payload.payloadId << ", taskId=" << payload.taskId << ", messageId=" << payload.messageId
                          << ", payloadMsg:" << text << (payload.offline ? "<离线消息>" : ""));
    push.sendFeedback(kPayloadFeedbackAction, payload.taskId, payload.messageId);
}

}  // namespace app
