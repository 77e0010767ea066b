// AttendanceViewController: the arrival-record page: the application server's web
// page of the selected class's arrival records for the signed-in child, loaded once
// when the screen loads. Back returns straight to the home screen.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "frame/Session.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"

namespace account {

class AttendanceViewController : public ui::ViewController, public web::WebViewDelegate {
public:
    std::string className() const override { return "AttendanceViewController"; }
    void viewDidLoad() override;

    const std::optional<std::string>& AttendanceClassId() const { return classId_; }
    void setAttendanceClassId(std::optional<std::string> classId) { classId_ = std::move(classId); }

    void LoadAttendanceWeb();
    void BackToMainPage();
    // The page's address for the class and user.
    static std::string pageAddress(const std::string& classId, const std::string& userId);

    const std::shared_ptr<web::WebView>& AtWebView() const { return web_; }

private:
    // The session it was made in: the class context it reads is that session's.
    frame::HeldSession session_{frame::Session::current()};
    std::optional<std::string> classId_;
    std::shared_ptr<web::WebView> web_;
};

}  // namespace account
