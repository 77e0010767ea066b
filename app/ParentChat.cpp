#include "app/ParentChat.h"

#include "frame/AppServerRequest.h"
#include "frame/SignInGeneration.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/kit/KWIM.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/ui/ProgressHUD.h"

namespace app {

ParentChat::ParentChat(frame::Session& session, SignedIn signedIn)
    : session_(session),
      chat_(std::make_shared<KWChatSession>(KWChatSession::Key(), session.parent().userId().value_or(""))),
      signedIn_(std::move(signedIn)) {}

std::shared_ptr<ParentChat> ParentChat::begin(frame::Session& session, SignedIn signedIn) {
    auto made = std::shared_ptr<ParentChat>(new ParentChat(session, std::move(signedIn)));
    // From now on what she makes in a chat is hers, connected or not.
    KWIMClient::sharedKWIMClient()->beginChatSession(made->chat_);
    session.atEnd([made] { made->end(); });
    // The chat's sign-in work follows the connection, not one connect's answer: the
    // first connect, its retry (a store held by a full disk opens later) and a
    // reconnect all reach it. The kit posts a connect on the main thread.
    std::weak_ptr<ParentChat> weak = made;
    made->connections_ = base::NotificationCenter::shared().observe(
        kKWKitDispatchConnectionStatusChangedNotification, nullptr, [weak](const base::Notification& n) {
            const auto status = std::static_pointer_cast<int>(n.object);
            if (!status || *status != KWConnectionStatusConnected) return;
            if (auto self = weak.lock()) self->connected();
        });
    made->signIn();
    return made;
}

void ParentChat::signIn() {
    // The chat connects whatever became of the screens meanwhile, but only for the
    // sign-in that asked: a token that comes after a sign-out is dropped unread.
    frame::AppServerRequest{.action = "Common.action", .command = "getChatToken"}.send(
        *session_, [session = session_](const frame::AppServerReply& reply) {
            if (reply.failed()) {
                ui::ProgressHUD::showErrorWithStatus(reply.error.localizedDescription());
                return;
            }
            const frame::SignInGeneration signIn = frame::SignInGeneration::now();
            // From here on every connect of the chat, for this session, does its work.
            session->setChatTokenHad();
            // The reply's code is not looked at: a reply without a token connects with "".
            const std::string token = base::stringOrEmpty(reply.json, "token");
            // A sign-in starts a chat connection of its own: the kit refuses the token of
            // a connection it still holds, so that one ends first. Only the connection:
            // her session goes on, and so do the chats she has open in it (a logout
            // would tell them the session ends, and they would save nothing after).
            KWIM::sharedKWIM()->endConnection();
            // The kit answers on a background queue; what is logged is logged on the
            // main queue, and only while this sign-in lasts. The work of a connect
            // follows the connection's state (connected).
            KWIM::sharedKWIM()->connectWithToken(
                token, [](const std::string&) {},
                [signIn](int status) {
                    base::DispatchQueue::main()->async(
                        signIn.guard([status] { LOG_WARN("login error status: " << status << "."); }));
                },
                [signIn] {
                    base::DispatchQueue::main()->async(signIn.guard(
                        [] { LOG_WARN("token 无效 ，请确保生成token 使用的appkey 和初始化时的appkey 一致"); }));
                });
        });
}

void ParentChat::connected() {
    if (ended() || !session_->chatTokenHad()) return;
    const auto user = KWIMClient::sharedKWIMClient()->currentUserInfo();
    const std::string userId = user && user->userId ? *user->userId : std::string();
    LOG_INFO("Login successfully with userId: " << userId << ".");
    session_->classes().UpdateChatList(session_->parent().token());
    if (signedIn_) signedIn_(userId);
}

void ParentChat::end() {
    chat_->end();
    connections_ = {};
    signedIn_ = nullptr;
}

}  // namespace app
