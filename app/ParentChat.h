// ParentChat: the parent's chat from her sign-in to her session's end. Made from her
// session when she signs in, it makes her chat session (KWChatSession: her user id,
// known before any connect, and the store writer bound to her) and gives it to the
// messaging client, so what she makes in a chat before the first connect is hers; it
// asks for her chat token and connects the chat; and on every connect of the chat
// (the first, a retry once a held store opens, a reconnect) it does the session's
// chat sign-in work and tells its owner (`signedIn`). It ends with her session: it is
// registered with the session's end, after what the home screen registered there, so
// the open chat's draft is saved through her chat session before it ends.
//
// The home screen makes one at each sign-in and hands its chat session to the
// conversation list, which hands it to the chats it opens.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frame/Session.h"
#include "messaging/client/KWChatSession.h"
#include "platform/base/NotificationCenter.h"

namespace app {

class ParentChat : public std::enable_shared_from_this<ParentChat> {
public:
    // `signedIn` runs on the main thread at every connect of her chat while her session
    // lasts, with the user the chat signed in as.
    using SignedIn = std::function<void(const std::string& userId)>;
    static std::shared_ptr<ParentChat> begin(frame::Session& session, SignedIn signedIn);

    const std::shared_ptr<KWChatSession>& chat() const { return chat_; }
    bool ended() const { return chat_->ended(); }

private:
    ParentChat(frame::Session& session, SignedIn signedIn);
    // Her chat token is asked for and the chat connects with it.
    void signIn();
    void connected();
    void end();

    frame::HeldSession session_;
    std::shared_ptr<KWChatSession> chat_;
    SignedIn signedIn_;
    base::NotificationCenter::Token connections_;
};

}  // namespace app
