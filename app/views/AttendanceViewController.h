// AttendanceViewController: the arrival-record page for one class; the home
// screen gives it the selected class id before pushing it. A placeholder until
// the account subsystem provides the page. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "app/views/PlaceholderScreen.h"

namespace app {

class AttendanceViewController : public PlaceholderScreen {
public:
    AttendanceViewController() : PlaceholderScreen("到园记录") {}
    std::string className() const override { return "AttendanceViewController"; }
    const std::optional<std::string>& AttendanceClassId() const { return classId_; }
    void setAttendanceClassId(std::optional<std::string> classId) { classId_ = std::move(classId); }

private:
    std::optional<std::string> classId_;
};

}  // namespace app
