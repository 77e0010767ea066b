// FrameCommands: the application server's commands behind sign-in and the home
// screen: the chat token, the student's information, the push client binding, the
// class teachers, the cameras, and portrait images. Every command checks the session
// token ("10005" when it is not current).
//
// Chat tokens are handed to `onChatToken` (token, userId) as they are issued, so the
// messaging stand-in can accept them. Handlers run on the server's worker threads.
#pragma once

#include <functional>
#include <string>

namespace standin {

class AppServer;

class FrameCommands {
public:
    using ChatTokenIssued = std::function<void(const std::string& token, const std::string& userId)>;

    static void install(AppServer& server, ChatTokenIssued onChatToken = {});

    // The portrait address the server gives for a user or teacher id.
    static std::string portraitUrl(const AppServer& server, const std::string& id);
    // The PNG served for a portrait: a coloured disc, the same for the same id.
    static std::string portraitPng(const std::string& id);
};

}  // namespace standin
