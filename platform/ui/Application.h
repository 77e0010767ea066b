// Application: the process's application object. It holds the application
// delegate, the main window, the life-cycle state, the icon badge and the local
// notifications, and announces every life-cycle change twice: as a notification on
// base::NotificationCenter (names below) and as a delegate call.
//
// The shell drives it (launch, then active; on a desktop, background while its
// window is not focused and foreground again when it is); tests drive the same calls
// directly. Local notifications fire on base::clock() through the main run loop:
// while active they reach the delegate; otherwise they are presented (kept in
// deliveredLocalNotifications, added to the badge and shown through the
// notification presenter).
//
// One per process (shared()); main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Json.h"
#include "platform/base/Result.h"
#include "platform/base/Timer.h"

namespace ui {

class Application;
class NotificationPresenter;
class ViewController;
class Window;

inline constexpr const char* kApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunching";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActive";
inline constexpr const char* kApplicationWillResignActiveNotification = "ApplicationWillResignActive";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackground";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForeground";
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminate";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification = "ApplicationDidReceiveMemoryWarning";

// The launch options key holding a remote notification's payload.
inline constexpr const char* kLaunchOptionsRemoteNotificationKey = "remoteNotification";
inline constexpr const char* kLaunchOptionsLocalNotificationKey = "localNotification";
inline constexpr const char* kLaunchOptionsURLKey = "url";

enum class ApplicationState { Active, Inactive, Background };

// Alert, badge and sound, as the registration mask counts them.
enum UserNotificationType : unsigned {
    UserNotificationTypeNone = 0,
    UserNotificationTypeBadge = 1 << 0,
    UserNotificationTypeSound = 1 << 1,
    UserNotificationTypeAlert = 1 << 2,
};

struct LocalNotification {
    double fireDate = 0;     // seconds since the epoch (base::clock())
    std::string alertTitle;  // who it is from (empty: the application's name)
    std::string alertBody;
    std::string alertAction;
    // The thread it belongs to (a conversation): a later one of the same thread
    // replaces it where it is shown, and the thread's end withdraws it.
    std::string threadIdentifier;
    std::string soundName;
    long applicationIconBadgeNumber = 0;
    base::Json userInfo;
    uint64_t id = 0;  // set by the application when scheduled
};

enum class BackgroundFetchResult { NewData = 0, NoData = 1, Failed = 2 };

// Every call is optional; the defaults do nothing. Calls whose presence changes
// what the application does say so with a responds... query.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application&, const base::Json& /*launchOptions*/) { return true; }
    virtual void didBecomeActive(Application&) {}
    virtual void willResignActive(Application&) {}
    virtual void didEnterBackground(Application&) {}
    virtual void willEnterForeground(Application&) {}
    virtual void willTerminate(Application&) {}
    // The window's close was asked (its close button, the desktop's quit): true to end
    // now; false when the delegate asks her first and calls `closeNow` once she agrees.
    virtual bool shouldCloseWindow(Application&, std::function<void()> /*closeNow*/) { return true; }
    virtual void didReceiveMemoryWarning(Application&) {}
    virtual void didReceiveLocalNotification(Application&, const LocalNotification&) {}
    // The person opened a notification from outside the application (a click on the
    // desktop's notification), in front or not. By default it is received as a phone
    // receives a tapped one.
    virtual void didOpenLocalNotification(Application& app, const LocalNotification& n) {
        didReceiveLocalNotification(app, n);
    }
    virtual bool openURL(Application&, const std::string& /*url*/, const std::string& /*sourceApplication*/) {
        return false;
    }
    // Remote (push) notifications.
    virtual void didRegisterUserNotificationSettings(Application&, unsigned /*types*/) {}
    // Answers whether didRegisterUserNotificationSettings is implemented; the
    // application then registers through the settings path instead of the old one.
    virtual bool respondsToDidRegisterUserNotificationSettings() const { return false; }
    virtual void didRegisterForRemoteNotifications(Application&, const std::vector<uint8_t>& /*token*/,
                                                   const std::string& /*tokenDescription*/) {}
    virtual void didFailToRegisterForRemoteNotifications(Application&, const std::string& /*error*/) {}
    virtual void didReceiveRemoteNotification(Application&, const base::Json& /*userInfo*/) {}
    // The fetch-completion form; when answered it is used instead of the plain one.
    virtual bool respondsToDidReceiveRemoteNotificationWithCompletion() const { return false; }
    virtual void didReceiveRemoteNotification(Application&, const base::Json& /*userInfo*/,
                                              std::function<void(BackgroundFetchResult)> completion) {
        completion(BackgroundFetchResult::NoData);
    }
    virtual void performFetch(Application&, std::function<void(BackgroundFetchResult)> completion) {
        completion(BackgroundFetchResult::NoData);
    }
};

class Application {
public:
    static Application& shared();

    // --- the delegate and the window ------------------------------------------------
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }
    // The application's main window (the delegate makes it and hands it over).
    const std::shared_ptr<Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<Window> w) { window_ = std::move(w); }
    Window* keyWindow() const;
    std::vector<Window*> windows() const;
    // The main window's root controller.
    std::shared_ptr<ViewController> rootViewController() const;

    // --- life cycle ----------------------------------------------------------------------
    ApplicationState applicationState() const { return state_; }
    bool isLaunched() const { return launched_; }
    // didFinishLaunching (state inactive), then nothing else; the shell follows with
    // becomeActive().
    bool launch(const base::Json& options = base::Json::object());
    void becomeActive();
    void resignActive();
    // Resigns active first when needed.
    void enterBackground();
    // Enters the foreground and becomes active again.
    void enterForeground();
    void terminate();
    // Asks the delegate whether the window's close may end the application now
    // (ApplicationDelegate::shouldCloseWindow).
    bool windowShouldClose(std::function<void()> closeNow);
    void receiveMemoryWarning();

    // --- badge, status bar ------------------------------------------------------------------
    long applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(long n) { badge_ = n; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool on) { networkActivity_ = on; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool on) { idleTimerDisabled_ = on; }
    // The count of unread messages a desktop shows beside the application's name (its
    // window's title; 0 shows none). The icon badge stays as the phone keeps it.
    long unreadCount() const { return unreadCount_; }
    void setUnreadCount(long n) { unreadCount_ = n; }

    // --- local notifications ----------------------------------------------------------------
    uint64_t scheduleLocalNotification(LocalNotification n);
    void presentLocalNotificationNow(LocalNotification n);
    // The person opened `n` from outside the application (a click on the desktop's
    // notification, old or new, while the window has the focus or not): the
    // delegate's didOpenLocalNotification.
    void openLocalNotification(const LocalNotification& n);
    void cancelLocalNotification(uint64_t id);
    void cancelAllLocalNotifications();
    std::vector<LocalNotification> scheduledLocalNotifications() const;
    // Takes the shown notifications of `thread` (every one: all of them) off the
    // person's desktop: what they announced was seen, or belongs to a session that ended.
    void withdrawDeliveredNotifications(const std::string& thread);
    void withdrawAllDeliveredNotifications();
    // Notifications that came while the application was not active (tests).
    const std::vector<LocalNotification>& deliveredLocalNotifications() const { return delivered_; }
    // Who shows those to the person (null: nobody).
    const std::shared_ptr<NotificationPresenter>& notificationPresenter() const { return presenter_; }
    void setNotificationPresenter(std::shared_ptr<NotificationPresenter> p) { presenter_ = std::move(p); }

    // --- remote notifications ----------------------------------------------------------------
    void registerUserNotificationSettings(unsigned types);
    void registerForRemoteNotificationTypes(unsigned types);
    void registerForRemoteNotifications();
    unsigned enabledRemoteNotificationTypes() const { return notificationTypes_; }
    bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }
    // Where device tokens come from: the push stand-in installs one; it answers the
    // token, or why there is none.
    using TokenProvider = std::function<base::Result<std::vector<uint8_t>>()>;
    void setRemoteNotificationTokenProvider(TokenProvider p) { tokenProvider_ = std::move(p); }
    // Hands a received push to the delegate (the completion form when it answers it).
    void deliverRemoteNotification(const base::Json& userInfo,
                                   std::function<void(BackgroundFetchResult)> completion = {});
    // "<0a1b2c3d 4e5f...>" - the token as the delegate's description text shows it.
    static std::string deviceTokenDescription(const std::vector<uint8_t>& token);

    // --- background tasks ------------------------------------------------------------------------
    static constexpr uint64_t kInvalidBackgroundTask = 0;
    static constexpr double kBackgroundTimeAllowed = 180;
    // The expiration handler runs when the task outlives the allowed background time.
    uint64_t beginBackgroundTask(std::function<void()> expirationHandler);
    // Whether the platform stops an application some time after it went to the
    // background, as a phone does (the default). A desktop window out of focus keeps
    // running: its shell says so, background tasks then never expire, and what would
    // wind down for the phone's limit (the messaging connection) stays.
    bool limitsBackgroundTime() const { return limitsBackgroundTime_; }
    void setLimitsBackgroundTime(bool on);
    void endBackgroundTask(uint64_t id);
    size_t activeBackgroundTaskCount() const { return backgroundTasks_.size(); }

    // --- URLs ----------------------------------------------------------------------------------------
    // Records the address (there is no other application to hand it to) and answers
    // whether it looks openable (a scheme and something after it).
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url) const;
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    // Another application asks this one to open a URL: goes to the delegate.
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication = "");

    // Back to a fresh, unlaunched application (tests).
    void reset();

private:
    Application() = default;
    void post(const char* name);
    void fire(uint64_t id);
    void armBackgroundExpiry();

    std::shared_ptr<ApplicationDelegate> delegate_;
    std::shared_ptr<Window> window_;
    ApplicationState state_ = ApplicationState::Inactive;
    bool launched_ = false;
    long badge_ = 0;
    bool statusBarHidden_ = false;
    bool networkActivity_ = false;
    bool idleTimerDisabled_ = false;
    struct Scheduled {
        LocalNotification notification;
        std::shared_ptr<base::Timer> timer;
    };
    std::vector<Scheduled> scheduled_;
    std::vector<LocalNotification> delivered_;
    std::shared_ptr<NotificationPresenter> presenter_;
    bool limitsBackgroundTime_ = true;
    long unreadCount_ = 0;
    uint64_t nextId_ = 1;
    unsigned notificationTypes_ = 0;
    bool registeredForRemote_ = false;
    TokenProvider tokenProvider_;
    struct BackgroundTask {
        uint64_t id;
        std::function<void()> expiration;
    };
    std::vector<BackgroundTask> backgroundTasks_;
    std::shared_ptr<base::Timer> backgroundExpiry_;
    std::vector<std::string> openedURLs_;
};

}  // namespace ui
