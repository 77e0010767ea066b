#include "platform/ui/Application.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/NotificationPresenter.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

Application& Application::shared() {
    static Application app;
    return app;
}

void Application::reset() {
    for (auto& s : scheduled_) s.timer->invalidate();
    if (backgroundExpiry_) backgroundExpiry_->invalidate();
    delegate_.reset();
    window_.reset();
    state_ = ApplicationState::Inactive;
    launched_ = false;
    badge_ = 0;
    statusBarHidden_ = false;
    networkActivity_ = false;
    idleTimerDisabled_ = false;
    scheduled_.clear();
    delivered_.clear();
    presenter_.reset();
    limitsBackgroundTime_ = true;
    unreadCount_ = 0;
    notificationTypes_ = 0;
    registeredForRemote_ = false;
    tokenProvider_ = nullptr;
    backgroundTasks_.clear();
    backgroundExpiry_.reset();
    openedURLs_.clear();
}

Window* Application::keyWindow() const {
    if (Window* key = Window::keyWindow()) return key;
    return window_.get();
}

std::vector<Window*> Application::windows() const { return Window::windows(); }

std::shared_ptr<ViewController> Application::rootViewController() const {
    return window_ ? window_->rootViewController() : nullptr;
}

void Application::post(const char* name) { base::NotificationCenter::shared().post(name); }

// --- life cycle ----------------------------------------------------------------------------

bool Application::launch(const base::Json& options) {
    if (launched_) return true;
    launched_ = true;
    state_ = ApplicationState::Inactive;
    bool ok = delegate_ ? delegate_->didFinishLaunching(*this, options) : true;
    post(kApplicationDidFinishLaunchingNotification);
    return ok;
}

void Application::becomeActive() {
    if (state_ == ApplicationState::Active) return;
    state_ = ApplicationState::Active;
    if (delegate_) delegate_->didBecomeActive(*this);
    post(kApplicationDidBecomeActiveNotification);
}

void Application::resignActive() {
    if (state_ != ApplicationState::Active) return;
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->willResignActive(*this);
    post(kApplicationWillResignActiveNotification);
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background) return;
    resignActive();
    state_ = ApplicationState::Background;
    if (delegate_) delegate_->didEnterBackground(*this);
    post(kApplicationDidEnterBackgroundNotification);
    armBackgroundExpiry();
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background) {
        becomeActive();
        return;
    }
    if (backgroundExpiry_) {
        backgroundExpiry_->invalidate();
        backgroundExpiry_.reset();
    }
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->willEnterForeground(*this);
    post(kApplicationWillEnterForegroundNotification);
    becomeActive();
}

void Application::terminate() {
    if (delegate_) delegate_->willTerminate(*this);
    post(kApplicationWillTerminateNotification);
}

bool Application::windowShouldClose(std::function<void()> closeNow) {
    return !delegate_ || delegate_->shouldCloseWindow(*this, std::move(closeNow));
}

void Application::receiveMemoryWarning() {
    if (delegate_) delegate_->didReceiveMemoryWarning(*this);
    post(kApplicationDidReceiveMemoryWarningNotification);
}

// --- local notifications ---------------------------------------------------------------------

uint64_t Application::scheduleLocalNotification(LocalNotification n) {
    n.id = nextId_++;
    double delay = std::max(0.0, n.fireDate - base::clock().now());
    uint64_t id = n.id;
    auto timer = base::Timer::scheduled(delay, false, [id](base::Timer&) { Application::shared().fire(id); });
    scheduled_.push_back(Scheduled{std::move(n), std::move(timer)});
    return id;
}

void Application::fire(uint64_t id) {
    auto it =
        std::find_if(scheduled_.begin(), scheduled_.end(), [&](const Scheduled& s) { return s.notification.id == id; });
    if (it == scheduled_.end()) return;
    LocalNotification n = std::move(it->notification);
    scheduled_.erase(it);
    presentLocalNotificationNow(std::move(n));
}

void Application::presentLocalNotificationNow(LocalNotification n) {
    if (n.id == 0) n.id = nextId_++;
    if (state_ == ApplicationState::Active) {
        if (delegate_) delegate_->didReceiveLocalNotification(*this, n);
        return;
    }
    // Not in front: the system shows it and sets the badge it carries.
    if (n.applicationIconBadgeNumber > 0) badge_ = n.applicationIconBadgeNumber;
    if (presenter_) presenter_->present(n);
    delivered_.push_back(std::move(n));
}

void Application::openLocalNotification(const LocalNotification& n) {
    if (delegate_) delegate_->didOpenLocalNotification(*this, n);
}

void Application::cancelLocalNotification(uint64_t id) {
    auto it =
        std::find_if(scheduled_.begin(), scheduled_.end(), [&](const Scheduled& s) { return s.notification.id == id; });
    if (it == scheduled_.end()) return;
    it->timer->invalidate();
    scheduled_.erase(it);
}

void Application::cancelAllLocalNotifications() {
    for (auto& s : scheduled_) s.timer->invalidate();
    scheduled_.clear();
    delivered_.clear();
}

void Application::withdrawDeliveredNotifications(const std::string& thread) {
    if (thread.empty()) return;
    std::erase_if(delivered_, [&](const LocalNotification& n) { return n.threadIdentifier == thread; });
    if (presenter_) presenter_->withdraw(thread);
}

void Application::withdrawAllDeliveredNotifications() {
    delivered_.clear();
    if (presenter_) presenter_->withdrawAll();
}

std::vector<LocalNotification> Application::scheduledLocalNotifications() const {
    std::vector<LocalNotification> out;
    for (const auto& s : scheduled_) out.push_back(s.notification);
    return out;
}

// --- remote notifications -------------------------------------------------------------------------

void Application::registerUserNotificationSettings(unsigned types) {
    notificationTypes_ = types;
    // The answer comes after the current event, as the system asks the user first.
    base::RunLoop::main().post([types] {
        auto& app = Application::shared();
        if (app.delegate_) app.delegate_->didRegisterUserNotificationSettings(app, types);
    });
}

void Application::registerForRemoteNotificationTypes(unsigned types) {
    notificationTypes_ = types;
    registerForRemoteNotifications();
}

std::string Application::deviceTokenDescription(const std::vector<uint8_t>& token) {
    std::string out = "<";
    char hex[3];
    for (size_t i = 0; i < token.size(); ++i) {
        if (i > 0 && i % 4 == 0) out += ' ';
        std::snprintf(hex, sizeof hex, "%02x", token[i]);
        out += hex;
    }
    out += ">";
    return out;
}

void Application::registerForRemoteNotifications() {
    base::RunLoop::main().post([] {
        auto& app = Application::shared();
        base::Result<std::vector<uint8_t>> token = base::fail("");
        if (app.tokenProvider_) {
            token = app.tokenProvider_();
        } else {
            // Without a push service the device still has a stable token of its own,
            // derived from the application's home, so a run can register.
            size_t h = std::hash<std::string>{}(base::AppHome::root().string());
            std::vector<uint8_t> bytes(32);
            for (size_t i = 0; i < bytes.size(); ++i) {
                h = h * 6364136223846793005ULL + 1442695040888963407ULL;
                bytes[i] = static_cast<uint8_t>(h >> 56);
            }
            token = std::move(bytes);
        }
        if (!app.delegate_) return;
        if (token) {
            app.registeredForRemote_ = true;
            app.delegate_->didRegisterForRemoteNotifications(app, *token, deviceTokenDescription(*token));
        } else {
            const std::string& why = token.error().message;
            app.delegate_->didFailToRegisterForRemoteNotifications(app, why.empty() ? "no push service" : why);
        }
    });
}

void Application::deliverRemoteNotification(const base::Json& userInfo,
                                            std::function<void(BackgroundFetchResult)> completion) {
    if (!completion) completion = [](BackgroundFetchResult) {};
    if (!delegate_) {
        completion(BackgroundFetchResult::NoData);
        return;
    }
    if (delegate_->respondsToDidReceiveRemoteNotificationWithCompletion()) {
        delegate_->didReceiveRemoteNotification(*this, userInfo, std::move(completion));
    } else {
        delegate_->didReceiveRemoteNotification(*this, userInfo);
        completion(BackgroundFetchResult::NoData);
    }
}

// --- background tasks --------------------------------------------------------------------------------

uint64_t Application::beginBackgroundTask(std::function<void()> expirationHandler) {
    uint64_t id = nextId_++;
    backgroundTasks_.push_back(BackgroundTask{id, std::move(expirationHandler)});
    if (state_ == ApplicationState::Background && !backgroundExpiry_) armBackgroundExpiry();
    return id;
}

void Application::setLimitsBackgroundTime(bool on) {
    limitsBackgroundTime_ = on;
    if (!on && backgroundExpiry_) {
        backgroundExpiry_->invalidate();
        backgroundExpiry_.reset();
    } else if (on && state_ == ApplicationState::Background && !backgroundTasks_.empty() && !backgroundExpiry_) {
        armBackgroundExpiry();
    }
}

void Application::endBackgroundTask(uint64_t id) {
    auto it = std::find_if(backgroundTasks_.begin(), backgroundTasks_.end(), [&](auto& t) { return t.id == id; });
    if (it != backgroundTasks_.end()) backgroundTasks_.erase(it);
}

void Application::armBackgroundExpiry() {
    if (backgroundExpiry_) backgroundExpiry_->invalidate();
    backgroundExpiry_.reset();
    if (!limitsBackgroundTime_) return;
    backgroundExpiry_ = base::Timer::scheduled(kBackgroundTimeAllowed, false, [](base::Timer&) {
        auto& app = Application::shared();
        app.backgroundExpiry_.reset();
        // Handlers normally end their own task; copy first, as they change the list.
        auto tasks = app.backgroundTasks_;
        for (auto& t : tasks)
            if (t.expiration) t.expiration();
    });
}

// --- URLs --------------------------------------------------------------------------------------------------

bool Application::canOpenURL(const std::string& url) const {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= url.size()) return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url)) return false;
    openedURLs_.push_back(url);
    return true;
}

bool Application::handleOpenURL(const std::string& url, const std::string& sourceApplication) {
    return delegate_ ? delegate_->openURL(*this, url, sourceApplication) : false;
}

}  // namespace ui
