// AddListedTeachers: makes the teachers the application server lists users of the
// messaging stand-in who answer private messages, with the portraits the application
// server serves (the same addresses its teacher lists give). Called at start-up by
// cubby-standin and by tests that run the stand-ins together, once the application
// server listens (its address is part of the portraits) and before the messaging
// server takes requests.
#pragma once

#include <string>

#include "platform/base/Json.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/FrameCommands.h"
#include "standin/messaging/MessagingService.h"

namespace standin {

inline void AddListedTeachers(AppServer& app, MessagingService& service) {
    for (const auto& teacher : app.data().collection("teachers")) {
        const std::string id = base::stringOrEmpty(teacher, "teacherId");
        std::string portrait = base::stringOrEmpty(teacher, "portraitUrl");
        if (portrait.empty()) portrait = FrameCommands::portraitUrl(app, "t" + id);
        service.AddTeacher(id, base::stringOrEmpty(teacher, "teacherName"), portrait);
    }
}

}  // namespace standin
