// WireMessagingWorld: makes the messaging stand-in one world with the application
// server. Every account is a messaging user whose name and portrait are read from
// its record at each query (so an uploaded portrait is what the profile names); the
// listed teachers answer, the conversations are seeded and the school's public
// service is there. Each chat token the application server hands out is a new
// sign-in on the messaging server: the user's earlier tokens stop working and her
// live links are told she signed in elsewhere. `onChatToken`, when given, hears each
// token's user after that (the late teacher message).
//
// Called by cubby-standin and by tests that run the stand-ins together, once the
// application server listens and before the messaging server takes requests.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/base/Json.h"
#include "standin/ListedTeachers.h"
#include "standin/SchoolPublicService.h"
#include "standin/SeededConversations.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/FrameCommands.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"

namespace standin {

inline void WireMessagingWorld(AppServer& app, MessagingServer& messaging, MessagingService& service,
                               const std::string& appKey,
                               std::function<void(const std::string& userId)> onChatToken = nullptr) {
    service.SetProfileLookup([&app](const std::string& userId) -> std::optional<MessagingService::Profile> {
        const auto account = app.data().find("accounts", "userId", userId);
        if (!account) return std::nullopt;
        std::string portrait = base::stringOrEmpty(*account, "portraitUrl");
        if (portrait.empty()) portrait = FrameCommands::portraitUrl(app, userId);
        return MessagingService::Profile{base::stringOrEmpty(*account, "userName"), portrait};
    });
    AddListedTeachers(app, service);
    SeedConversations(app, service);
    AddSchoolPublicService(app, service);
    FrameCommands::install(app, [&messaging, appKey, onChatToken](const std::string& token, const std::string& userId) {
        messaging.SignInAnew(appKey, token, userId);
        if (onChatToken) onChatToken(userId);
    });
}

}  // namespace standin
