/*
 * Checks how a reply body is sorted into a kind and judged by its code, then sends requests over
 * HTTP to a server running inside the test process. Server handlers run on the server's own
 * threads, while replies arrive on the main queue. So a test sends, pumps the main run loop until
 * its reply is counted, and only then checks; what both sides touch is held under a mutex. The
 * requests bring a token of their own, since without one and with no parent signed in nothing
 * would go out.
 */
#include "frame/AppServerRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "frame/Helper.h"
#include "frame/SignInGeneration.h"
#include "frame/testing/AppServerTestSupport.h"
#include "platform/base/RunLoop.h"

namespace frame {
namespace {

TEST(AppServerReplyTest, EachReplyIsReadAsOneKindAndEachRuleReadsTheParsedCode) {
    // text: the code's text (null: none); number and isText as parsed. The rules:
    // ok (the frame, the portrait upload), zero (account, cards, library categories),
    // accepted (the answer upload).
    struct Case {
        const char* body;
        ReplyKind kind;
        const char* text;
        long long number;
        bool isText, ok, zero, accepted;
    };
    // Neighbouring rows differ in one point, mostly text against number. "00" is OtherCode and not
    // ok, because the frame compares the code's text, yet it passes the zero rule, which looks at
    // the parsed number 0. answerAccepted() is the strictest: both errorCode "0" and resultCode
    // "1" must be text, so a bare 1 or a bare 0 fails it.
    const Case cases[] = {
        {R"({"errorCode":"0","x":1})", ReplyKind::Ok, "0", 0, true, true, true, false},
        {R"({"errorCode":"0","resultCode":"1"})", ReplyKind::Ok, "0", 0, true, true, true, true},
        {R"({"errorCode":"0","resultCode":1})", ReplyKind::Ok, "0", 0, true, true, true, false},
        {R"({"errorCode":0,"resultCode":"1"})", ReplyKind::Ok, "0", 0, false, true, true, false},
        {R"({"errorCode":"0","resultCode":"0"})", ReplyKind::Ok, "0", 0, true, true, true, false},
        {R"({"errorCode":"10005"})", ReplyKind::SignedInElsewhere, "10005", 10005, true, false, false, false},
        {R"({"errorCode":10005})", ReplyKind::SignedInElsewhere, "10005", 10005, false, false, false, false},
        {R"({"errorCode":"10001"})", ReplyKind::ServerError, "10001", 10001, true, false, false, false},
        {R"({"errorCode":"3"})", ReplyKind::OtherCode, "3", 3, true, false, false, false},
        {R"({"errorCode":"00"})", ReplyKind::OtherCode, "00", 0, true, false, true, false},
        {R"({"errorCode":"0x"})", ReplyKind::OtherCode, "0x", 0, true, false, true, false},
        {R"({"errorCode":"busy"})", ReplyKind::OtherCode, "busy", 0, true, false, true, false},
        {R"({"errorCode":""})", ReplyKind::OtherCode, "", 0, true, false, true, false},
        {R"({"errorCode":true})", ReplyKind::OtherCode, "1", 1, false, false, false, false},
        {R"({"token":"t"})", ReplyKind::NoCode, nullptr, 0, false, false, true, false},
        {R"({"errorCode":null})", ReplyKind::NoCode, nullptr, 0, false, false, true, false},
        {R"({"errorCode":["0"]})", ReplyKind::NoCode, nullptr, 0, false, false, true, false},
        {R"([{"errorCode":"0"}])", ReplyKind::NoCode, nullptr, 0, false, false, true, false},  // not an object
        {R"("0")", ReplyKind::NoCode, nullptr, 0, false, false, true, false},
        {"", ReplyKind::NotJson, nullptr, 0, false, false, true, false},
        {"<html>busy</html>", ReplyKind::NotJson, nullptr, 0, false, false, true, false},
        {R"({"errorCode":"0")", ReplyKind::NotJson, nullptr, 0, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const AppServerReply reply = AppServerReply::fromBody(c.body);
        EXPECT_EQ(reply.kind, c.kind);
        // An empty code and no code must stay apart here: {"errorCode":""} gives an empty text,
        // {"errorCode":null} gives none. The next check shows `code` folding both into "".
        EXPECT_EQ(reply.errorCode.text, c.text ? std::optional<std::string>(c.text) : std::nullopt);
        EXPECT_EQ(reply.code, c.text ? c.text : "");
        EXPECT_EQ(reply.errorCode.number, c.number);
        EXPECT_EQ(reply.errorCode.isText, c.isText);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_TRUE(reply.json.is_object());  // always readable as an object
        // An empty body is covered too, since its first char is the terminating zero. The opening
        // brace alone is not enough: the last row starts with one but is cut off, so it is NotJson
        // and no object.
        EXPECT_EQ(reply.isObject, c.body[0] == '{' && c.kind != ReplyKind::NotJson);
        EXPECT_EQ(reply.ok(), c.ok);
        EXPECT_EQ(reply.numberIsZero(), c.zero);
        EXPECT_EQ(reply.answerAccepted(), c.accepted);
        // A body that cannot be parsed is still an answer from the server; failed() is kept for
        // requests that failed in transport.
        EXPECT_FALSE(reply.failed());
    }
    EXPECT_EQ(AppServerReply::fromBody(R"({"errorCode":"0","x":1})").json["x"], 1);
}

// Requests against a local server.
class AppServerRequestTest : public ::testing::Test {
protected:
    // Runs the main loop until `done` holds and returns false when the limit of 10 passes first.
    // Blocking the main thread instead would never let a reply through, as handlers are called
    // from this loop.
    bool pump(std::function<bool()> done) { return base::RunLoop::main().runUntil(std::move(done), 10); }

    LocalAppServer local;
    // Must stay below `local`: members are initialised in the order of declaration, and this
    // reference binds to a part of it.
    httplib::Server& server = local.server;
};

TEST_F(AppServerRequestTest, TokenGoesFirstAfterTheCommandAsData) {
    std::mutex m;
    std::string target, form;
    auto record = [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m);
        // The target and the body are taken as sent, still percent-encoded, because the encoding
        // is what the test compares.
        if (req.method == "GET")
            target = req.target;
        else
            form = req.body;
        res.set_content(R"({"errorCode":"0"})", "application/json");
    };
    server.Get("/pallido/mobile/Common.action", record);
    server.Post("/pallido/mobile/StudentAssignment.action", record);

    std::vector<ReplyKind> kinds;
    auto collect = [&](const AppServerReply& reply) { kinds.push_back(reply.kind); };
    // Unescaped, the token t&k=1 would reach the server as a token "t" and a second parameter k.
    // Escaped, & becomes %26 and = becomes %3D, and the class id becomes its three UTF-8 bytes,
    // %E5%A4%A7.
    AppServerRequest{
        .action = "Common.action", .command = "getCameraList", .token = "t&k=1", .query = {{"classId", "大"}}}
        .send(Session::current(), collect);
    AppServerRequest{.action = "StudentAssignment.action",
                     .command = "downloadAssignQuestions",
                     .method = AppServerRequest::Method::PostForm,
                     .tokenIn = AppServerRequest::TokenIn::Form,
                     .token = "t k",
                     .form = {{"assignmentId", "5"}}}
        .send(Session::current(), collect);
    // The two requests may finish in either order, so the test waits for both and expects the same
    // kind from each. `kinds` needs no lock, being touched on the main thread only.
    ASSERT_TRUE(pump([&] { return kinds.size() == 2; }));
    EXPECT_EQ(kinds, (std::vector<ReplyKind>{ReplyKind::Ok, ReplyKind::Ok}));
    std::lock_guard lock(m);
    EXPECT_EQ(target, "/pallido/mobile/Common.action?getCameraList&tokenId=t%26k%3D1&classId=%E5%A4%A7");
    // A space in a form value goes out as %20, not as a plus sign.
    EXPECT_EQ(form, "tokenId=t%20k&assignmentId=5");
}

TEST_F(AppServerRequestTest, TransportFailureCarriesTheError) {
    server.Get("/pallido/mobile/Common.action", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("oops", "text/plain");
    });
    std::optional<AppServerReply> got;
    AppServerRequest{.action = "Common.action", .command = "getChatToken", .token = "t"}.send(
        Session::current(), [&](const AppServerReply& reply) {
            EXPECT_TRUE(base::RunLoop::main().isMainThread());
            got = reply;
        });
    ASSERT_TRUE(pump([&] { return got.has_value(); }));
    EXPECT_EQ(got->kind, ReplyKind::TransportFailure);
    EXPECT_TRUE(got->failed());
    EXPECT_EQ(got->error.status, 500);
    // The server did send "oops", but a failed request hands over the error alone, so no caller
    // can take an error page for data.
    EXPECT_TRUE(got->body.empty());
}

// A reply is held against its command's kind before any of it is read: a count may be
// short only, a page long; announced (Content-Length) or sent in chunks without a length.
TEST_F(AppServerRequestTest, EachKindOfCommandTakesAReplyUpToItsBound) {
    struct Case {
        const char* command;
        size_t bytes;
        bool chunked;
        bool tooLarge;
    };
    const size_t shortBound = AppServerRequest::kShortReplyBytes, pageBound = AppServerRequest::kPageReplyBytes;
    // The bounds are inclusive: a count of 65536 bytes passes and one of 65537 fails, while the
    // same 65537 bytes pass for getCameraList, whose bound is 8388608.
    const Case cases[] = {
        {"getInitAllMessageCount", shortBound, false, false},   {"getInitAllMessageCount", shortBound + 1, false, true},
        {"getInitAllMessageCount", shortBound + 1, true, true}, {"getChatToken", shortBound + 1, false, true},
        {"getCameraList", shortBound + 1, false, false},        {"getCameraList", pageBound, true, false},
        {"getCameraList", pageBound + 1, false, true},
    };
    // {"errorCode":"0","pad":"xx..."} of exactly `bytes` bytes.
    auto body = [](size_t bytes) {
        // The head is 24 bytes and the tail 2, so a body of 65536 bytes gets 65510 fill
        // characters. `bytes` must be at least 26, or the unsigned subtraction wraps round.
        const std::string head = R"({"errorCode":"0","pad":")", tail = R"("})";
        return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.bytes) + (c.chunked ? " chunked" : ""));
        const std::string reply = body(c.bytes);
        server.Get("/pallido/mobile/Common.action", [&](const httplib::Request&, httplib::Response& res) {
            if (!c.chunked) {
                res.set_content(reply, "application/json");
                return;
            }
            // Chunks carry no Content-Length, so the client can only find a reply too long by
            // counting what arrives. The provider is called again with a growing offset, writes up
            // to 64 KB each time, and ends the reply with done().
            res.set_chunked_content_provider("application/json", [&](size_t offset, httplib::DataSink& sink) {
                if (offset < reply.size()) {
                    const size_t piece = std::min<size_t>(reply.size() - offset, 64 * 1024);
                    sink.write(reply.data() + offset, piece);
                } else {
                    sink.done();
                }
                return true;
            });
        });
        std::optional<AppServerReply> got;
        AppServerRequest{.action = "Common.action", .command = c.command, .token = "t"}.send(
            Session::current(), [&](const AppServerReply& r) { got = r; });
        ASSERT_TRUE(pump([&] { return got.has_value(); }));
        if (c.tooLarge) {
            EXPECT_EQ(got->kind, ReplyKind::TransportFailure);
            EXPECT_EQ(got->error.code, net::HttpErrorCode::ReplyTooLarge);
        } else {
            EXPECT_EQ(got->kind, ReplyKind::Ok);
            // The full size shows that a reply at its bound is handed over whole, not cut.
            EXPECT_EQ(got->body.size(), c.bytes);
        }
    }
}

TEST_F(AppServerRequestTest, OwnerGoneBeforeTheReplyIsNeverCalled) {
    server.Get("/pallido/mobile/Common.action", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"errorCode":"0"})", "application/json");
    });
    struct Owner {
        int calls = 0;
    };
    auto kept = std::make_shared<Owner>();
    auto dropped = std::make_shared<Owner>();
    int droppedCalls = 0;
    const AppServerRequest request{.action = "Common.action", .command = "getInitAllMessageCount", .token = "t"};
    request.send(Session::current(), kept, [](Owner& me, const AppServerReply& reply) { me.calls += reply.ok(); });
    request.send(Session::current(), dropped, [&](Owner&, const AppServerReply&) { ++droppedCalls; });
    // Destroys the second owner while its request is under way: send() keeps only a weak pointer.
    // Its reply cannot have been delivered yet, as the main loop has not run since the send.
    dropped.reset();
    // Waiting for kept's call alone would prove nothing about the other request, whose reply might
    // still be on its way; hence the wait for no active requests as well.
    ASSERT_TRUE(pump([&] { return kept->calls == 1 && net::HttpClient::shared().activeCount() == 0; }));
    base::RunLoop::main().runUntilIdle();  // whatever was answered has been delivered
    EXPECT_EQ(kept->calls, 1);
    EXPECT_EQ(droppedCalls, 0);
}

// A request is the session's that sent it: a sign-in or a sign-out ends that session
// and cuts the request short, so neither the answer nor the failure is handed over,
// only `dropped` hears of it, once; a new sign-in generation without a session's end
// (the second net) drops the late reply the same way.
TEST_F(AppServerRequestTest, AReplyAfterASignInOrASignOutIsDropped) {
    std::mutex m;
    // Holds the server's answer back until the case has done its sign-in, sign-out or advance, so
    // the request is surely still open at that moment.
    std::shared_future<void> gate;
    server.Get("/pallido/mobile/Common.action", [&](const httplib::Request& req, httplib::Response& res) {
        std::shared_future<void> wait;
        {
            std::lock_guard lock(m);
            wait = gate;
        }
        // Waits on its own copy, outside the lock, so the mutex is not held for as long as the
        // answer is.
        wait.wait();
        if (req.has_param("fail")) res.status = 500;
        res.set_content(R"({"errorCode":"0","token":"his"})", "application/json");
    });
    struct Case {
        const char* meanwhile;
        bool fails;
        bool handled;
    };
    // With nothing in between, a 500 still goes to the handler: a failure is an answer, and only a
    // session's end or a new generation turns it into `dropped`.
    const Case cases[] = {
        {"nothing", false, true},   {"nothing", true, true},   {"sign-in", false, false},    {"sign-in", true, false},
        {"sign-out", false, false}, {"sign-out", true, false}, {"generation", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.meanwhile) + (c.fails ? ", failing" : ""));
        // A promise can be fulfilled only once, so each case needs a new one and a new gate made
        // from it.
        std::promise<void> release;
        {
            std::lock_guard lock(m);
            gate = release.get_future().share();
        }
        int handled = 0, dropped = 0;
        AppServerRequest request{.action = "Common.action", .command = "getChatToken", .token = "t"};
        if (c.fails) request.query = {{"fail", "1"}};
        request.dropped = [&] { ++dropped; };
        // Sent before the sign-in or sign-out below, so that the request belongs to the session
        // which these end.
        request.send(Session::current(), [&](const AppServerReply&) { ++handled; });
        HelperRecord next;
        next.tokenId = "hers";
        // Compared as std::string because == on two char pointers would compare addresses.
        if (std::string(c.meanwhile) == "sign-in")
            Session::signIn(next);
        else if (std::string(c.meanwhile) == "sign-out")
            Session::signOut();
        else if (std::string(c.meanwhile) == "generation")
            SignInGeneration::advance();
        release.set_value();
        // Stops at the first call of either kind. The idle run after it gives a second, wrong call
        // the chance to show up in the counts.
        ASSERT_TRUE(pump([&] { return handled + dropped == 1; }));
        base::RunLoop::main().runUntilIdle();
        EXPECT_EQ(handled, c.handled ? 1 : 0);
        EXPECT_EQ(dropped, c.handled ? 0 : 1);
    }
    // The current session outlives this test, so it is left signed out for those that follow.
    Session::signOut();
}

}  // namespace
}  // namespace frame
