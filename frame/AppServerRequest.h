// AppServerRequest: the one way the application asks its server something. A
// request names its action and command, and the session token goes along as
// "tokenId" (first in the query or first among the form fields); the address is put
// together by net::UrlBuilder, so every value arrives as data. The reply comes back
// read once, as an AppServerReply, on the main queue (where the HTTP client answers).
//
// Options are named fields, so a call site says what it sets:
//
//   AppServerRequest{.action = "Common.action", .command = "getChatToken"}
//       .send(*session_, self, [](ViewController& me, const AppServerReply& reply) { ... });
//
// A request is work of the session it is sent in (frame::Session), the one the
// sending screen holds (frame::HeldSession); its end cancels
// the request, so neither the handler nor the upload progress is ever called, and
// runs `dropped`, when given, to take down what the request put up outside its
// screens. A session that has ended sends nothing. As a second net, a reply that
// comes back under a later sign-in is dropped unread too (SignInGeneration).
//
// send(session, owner, handler) holds the owner weakly: once it is gone its handler
// is never called. send(session, handler) is for senders that live as long as the
// process (the class context) or that keep themselves alive in the handler.
//
// A value type; build and send on the main thread (the session is read there).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/AppServerReply.h"
#include "frame/Session.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"

namespace frame {

struct AppServerRequest {
    enum class Method { Get, PostForm, PostMultipart };
    enum class TokenIn { Query, Form, None };
    using Handler = std::function<void(const AppServerReply&)>;

    // "Common.action", under the server's "/pallido/mobile/".
    std::string action{};
    // The command as the server spells it at the head of the query: a bare key
    // ("getChatToken") or a key with an empty value ("submitAnswerZip="). Written
    // as given: commands are names fixed in the code.
    std::string command{};
    Method method = Method::Get;
    TokenIn tokenIn = TokenIn::Query;
    // The token to send; the session's when not given (none for a sign-in's own).
    std::optional<std::string> token{};
    // More query values, after the token.
    net::Params query{};
    // Form fields (POST), after the token.
    net::Params form{};
    std::optional<net::MultipartFile> file{};  // PostMultipart
    // Media types taken as a reply; empty: any.
    std::vector<std::string> accepted{};
    double timeout = net::kDefaultTimeout;
    bool ignoreCache = false;
    net::ProgressHandler uploadProgress{};
    // The client to send with; the shared one when not given.
    net::HttpClient* client = nullptr;
    // Called in place of the handler when the session ends before the reply (or the
    // reply comes under a later sign-in). It must leave the session alone: the parent
    // signed in next is another.
    std::function<void()> dropped{};

    // The full address, token included when it goes in the query (the session's
    // parent's when the request gives none).
    std::string url(const Session& session) const;

    // The longest reply a command may send, by the kind of its answer: a count, a
    // token or a verdict is short; a page, a list or an account's details may be
    // long. A longer reply fails as a transport failure (ReplyTooLarge) before any
    // of it is read.
    static constexpr size_t kShortReplyBytes = 64 * 1024;
    static constexpr size_t kPageReplyBytes = 8 << 20;
    static size_t replyLimit(std::string_view command);

    // Null when the session has ended, or when the request carries a token and there
    // is none (no parent signed in, none given): then nothing goes out and neither
    // handler is called.
    std::shared_ptr<net::HttpTask> send(Session& session, Handler handler) const;
    // A sign-in's own request: it asks for a session and belongs to none, so no
    // session's end cuts it and no other sign-in drops its reply. Its sender keeps
    // the task and cancels it once it is superseded or no longer wanted.
    std::shared_ptr<net::HttpTask> sendForSignIn(Handler handler) const;

    // `handler(Owner&, const AppServerReply&)`, only while the owner lives.
    template <class Owner, class F>
    std::shared_ptr<net::HttpTask> send(Session& session, const std::shared_ptr<Owner>& owner, F handler) const {
        std::weak_ptr<Owner> weak = owner;
        return send(session, [weak, handler = std::move(handler)](const AppServerReply& reply) {
            if (auto self = weak.lock()) handler(*self, reply);
        });
    }

private:
    std::string url(const Session* session) const;
    net::HttpRequest request(const Session* session) const;
};

}  // namespace frame
