#include "frame/FrameAlerts.h"

#include <mutex>

#include "frame/AppNames.h"
#include "frame/SignInGeneration.h"
#include "platform/base/NotificationCenter.h"

namespace frame {

namespace {

std::mutex& alertsMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<FrameAlerts>& installed() {
    static std::shared_ptr<FrameAlerts> alerts = std::make_shared<FrameAlerts>();
    return alerts;
}

}  // namespace

std::shared_ptr<FrameAlerts> FrameAlerts::current() {
    std::lock_guard lock(alertsMutex());
    return installed();
}

void FrameAlerts::setCurrent(std::shared_ptr<FrameAlerts> alerts) {
    std::lock_guard lock(alertsMutex());
    installed() = alerts ? std::move(alerts) : std::make_shared<FrameAlerts>();
}

void FrameAlerts::showReloginAlert(Session& session) {
    // The answer is for the sign-in that was refused: after a sign-out or another
    // sign-in it must not log out, or ask again for, the parent signed in then.
    current()->showAlert(session, "提示", "您的账号在其他终端登录,您已下线,是否重新登录！", {"否", "是"},
                         SignInGeneration::now().guard([](int index) {
                             base::NotificationCenter::shared().post(index == 0 ? note::kLogout : note::kRelogin);
                         }));
}

}  // namespace frame
