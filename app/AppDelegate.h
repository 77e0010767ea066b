// AppDelegate: the application delegate. It brings the application up in a fixed
// order (window, a 1 s pause, push client, messaging kit, notification
// registration, observers, the home screen inside a navigation controller),
// answers the life-cycle callbacks, carries the device token and the push
// client's id to where they are needed, and shows the one alert the messaging
// connection raises by itself (signed in on another device).
//
// Made by the process entry and held by the application object for the process.
// Life-cycle and kit status calls come on the main thread; the push client calls
// its delegate on its own thread, and the kit posts its message notification on
// the engine's thread: those hand their interface work to the main queue.
#pragma once

#include <memory>
#include <string>

#include "app/ViewController.h"
#include "messaging/kit/KWIM.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Timer.h"
#include "platform/device/PushClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace app {

class AppDelegate : public ui::ApplicationDelegate,
                    public KWIMConnectionStatusDelegate,
                    public device::PushClientDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // Feedback action sent for every received payload.
    static constexpr int kPayloadFeedbackAction = 90001;

    bool didFinishLaunching(ui::Application& app, const base::Json& launchOptions) override;
    void didBecomeActive(ui::Application& app) override;
    void willResignActive(ui::Application& app) override;
    void willTerminate(ui::Application& app) override;
    // Where her disk is full and no runtime folder takes what she made meanwhile, the
    // window's close says what will not be kept, in an alert, before the window goes:
    // 仍然关闭 (or a second close) ends, 取消 keeps the window.
    bool shouldCloseWindow(ui::Application& app, std::function<void()> closeNow) override;
    static constexpr const char* kCloseAnyway = "仍然关闭";
    // What the end would not keep for the next start, as the alert says it ("" when all
    // of it is kept).
    static std::string notKeptAtClose();
    void didRegisterUserNotificationSettings(ui::Application& app, unsigned types) override;
    bool respondsToDidRegisterUserNotificationSettings() const override { return true; }
    void didRegisterForRemoteNotifications(ui::Application& app, const std::vector<uint8_t>& token,
                                           const std::string& tokenDescription) override;
    void didFailToRegisterForRemoteNotifications(ui::Application& app, const std::string& error) override;
    void didReceiveRemoteNotification(ui::Application& app, const base::Json& userInfo) override;
    bool respondsToDidReceiveRemoteNotificationWithCompletion() const override { return true; }
    void didReceiveRemoteNotification(ui::Application& app, const base::Json& userInfo,
                                      std::function<void(ui::BackgroundFetchResult)> completion) override;
    void performFetch(ui::Application& app, std::function<void(ui::BackgroundFetchResult)> completion) override;
    // A message's notification the parent opened (the application not active) opens
    // its chat; one that comes while she is in front changes nothing.
    void didReceiveLocalNotification(ui::Application& app, const ui::LocalNotification& n) override;
    // One she clicked on the desktop opens its chat, whether the window had the focus
    // or not.
    void didOpenLocalNotification(ui::Application& app, const ui::LocalNotification& n) override;

    void startSdk();
    void receiveNotificationByLaunchingOptions(const base::Json& launchOptions);
    void didReceiveMessageNotification();

    // KWIMConnectionStatusDelegate
    void onKWIMConnectionStatusChanged(int status) override;
    // PushClientDelegate (the push client's thread)
    void onClientId(const std::string& clientId) override;
    void onError(const std::string& description) override;
    void onPayload(const device::PushPayload& payload) override;

    // "<0a1b 2c3d>" -> "0a1b2c3d".
    static std::string plainDeviceToken(const std::string& description);

    // Settings and the remembered sign-in a full disk refused are written as soon as a
    // write succeeds: tried every kSettingsRetry seconds while the application runs, and
    // at its end. True when nothing is left unwritten.
    static bool writePendingSettings();
    static constexpr double kSettingsRetry = 10;

    const std::shared_ptr<ui::Window>& window() const { return window_; }
    const std::shared_ptr<ViewController>& MainVC() const { return mainVC_; }

private:
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ViewController> mainVC_;
    base::NotificationCenter::Token messageObserver_;
    std::shared_ptr<base::Timer> settingsRetry_;
    bool closeAsked_ = false;  // the alert of what will not be kept is up
};

}  // namespace app
