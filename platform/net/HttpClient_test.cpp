// The HTTP client against the stand-in application server: real sockets on
// loopback, callbacks checked to arrive on the main queue.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/ConnectionSocket.h"

namespace {

using net::HttpClient;
using net::HttpError;
using net::HttpErrorCode;
using net::HttpProgress;
using net::HttpRequest;
using net::HttpResponse;
using standin::AppReply;
using standin::AppRequest;

// Runs the client against servers inside the test process and checks the outcome, the callback's
// thread, the files left on disk and what the server received. The fixture gives each test its own
// server, client and folder. Outcome and ProgressLog supply handlers and keep what those were
// given, while Gate and the server's faults hold replies back until the test lets them go.
// Callbacks arrive on the main queue, so a result shows up only while the test pumps the main run
// loop, and whatever a handler captures has to live until then.
constexpr const char* kPassword = "S3cret pw&=x";

// Called from inside the handlers. It checks the queue's label and the thread itself, because one
// could be right without the other.
void expectMainQueue() {
    EXPECT_EQ(base::DispatchQueue::currentLabel(), "main");
    EXPECT_TRUE(base::RunLoop::main().isMainThread());
}

// Lets a server handler send one piece each time the test opens it.
class Gate {
public:
    // Permits add up, so opening before the handler has reached pass() is not lost: after open(3)
    // the next three passes go through without waiting.
    void open(int pieces = 1) {
        std::lock_guard<std::mutex> lock(mutex_);
        permits_ += pieces;
        cv_.notify_all();
    }
    // Grants 2^30 permits, which still fits an int on top of the few already given. Call it once
    // per gate: a second 2^30 would bring the sum to 2^31, one more than a 32-bit int holds.
    void openForever() { open(1 << 30); }
    // Takes one permit, waiting up to 30 s of real time for it. False means none came; servePaced
    // then ends its stream, so a test that stops early does not block a server handler for good.
    bool pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool ok = cv_.wait_for(lock, std::chrono::seconds(30), [&] { return permits_ > 0; });
        if (ok) --permits_;
        return ok;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int permits_ = 0;
};

// The standard fixes the sequence mt19937 gives for a seed, so a mismatch can be reproduced with
// the same bytes. Each draw keeps only its low byte; zero bytes and line ends can occur, which
// shows up any handling of the body as text.
std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(random());
    return out;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty content also
// fails when the file is not there.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Checks a stream of progress reports: on the main queue, totals never going back.
struct ProgressLog {
    std::vector<HttpProgress> reports;
    // The handler keeps `this`, so the log must stay where it is until the request has ended or
    // its client is gone. Each report has to account for exactly the step since the one before:
    // after a total of 100, a total of 250 must come with 150 bytes.
    net::ProgressHandler handler() {
        return [this](const HttpProgress& p) {
            expectMainQueue();
            EXPECT_GT(p.bytes, 0);
            EXPECT_LE(p.bytes, p.total);
            // The first report has nothing to be compared with. Its total may already exceed its
            // own bytes, since a handler put in place halfway through a download starts from what
            // an earlier handler was told.
            if (!reports.empty()) {
                EXPECT_EQ(p.bytes, p.total - reports.back().total);
            }
            reports.push_back(p);
        };
    }
    // The last running total, not a sum over the reports. It is 0 before the first report, so it
    // can be polled while pumping.
    int64_t total() const { return reports.empty() ? 0 : reports.back().total; }
};

// One request's outcome.
struct Outcome {
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
    // True after either callback; the handlers also use it to notice a second one.
    bool done() const { return response || error; }
    // Captures `this`: declare the Outcome before starting the request and keep it until done() or
    // until the client is destroyed. The check for a second call must come before the assignment,
    // which itself makes done() true.
    net::SuccessHandler success() {
        return [this](const HttpResponse& r) {
            expectMainQueue();
            EXPECT_FALSE(done()) << "called back twice";
            response = r;
        };
    }
    // The counterpart of success(), sharing its rule on lifetime. It also requires a description
    // on every failure, so tests need not check for that one by one.
    net::FailureHandler failure() {
        return [this](const HttpError& e) {
            expectMainQueue();
            EXPECT_FALSE(done()) << "called back twice";
            EXPECT_FALSE(e.description.empty());
            error = e;
        };
    }
};

// Since server and client are made anew for each test, connections, faults, handlers and the
// request log do not carry over. The clock, the log sink and the log level are process-wide and
// have to be put back by TearDown.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto data = standin::SampleData::fromJson(base::Json::parse(R"({
          "accounts": [{"account": "parent1", "userId": "7", "userName": "王小宝",
                        "notificationCount": "3", "newStuAsmCount": "0"}]})"));
        // The stored password comes from the same constant the login forms send, so the two cannot
        // drift apart.
        data->update("accounts", [](base::Json& a) { a[0]["password"] = kPassword; });
        server = std::make_unique<standin::AppServer>(data);
        server->keepRequestLog(true);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with the
        // client still null. TearDown runs all the same and only resets that null pointer.
        ASSERT_TRUE(server->start()) << server->error();
        client = std::make_unique<HttpClient>();
        // The process id keeps parallel runs apart and the test's name keeps tests apart. The
        // folder is emptied before use because a killed run may have left one under an id that has
        // come round again.
        folder =
            std::filesystem::temp_directory_path() / ("http-client-test-" + std::to_string(getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }

    void TearDown() override {
        // Handlers waiting at the gate or held by a fault are let go first, so that stopping the
        // server does not have to wait for them. The client goes before the server it talks to.
        gate.openForever();
        server->faults().releaseHeld();
        client.reset();
        server.reset();
        // Done only after the client is destroyed, since its thread reads the clock. A test's own
        // log sink refers to that test's local variables, so it must not stay in place for the
        // next test.
        base::setClock(nullptr);
        base::setLogSink(nullptr);
        base::setLogLevel(base::LogLevel::Info);
        // Runs whatever is still queued while the fixture's members exist, so it cannot run during
        // the next test.
        base::RunLoop::main().runUntilIdle();
        std::filesystem::remove_all(folder);
    }

    // Callbacks are delivered only while the main loop runs, so every wait goes through here. The
    // limit turns a request that never ends into a false result, which callers assert on, instead
    // of a hang.
    bool pump(const std::function<bool()>& done) { return base::RunLoop::main().runUntil(done, 20); }

    std::string action(const std::string& name) const { return server->mobileUrl() + name + ".action"; }
    std::string loginUrl() const { return action("StudentLogin") + "?iosLogin=&tokenId="; }

    // Pumps the main loop itself. A failed login, or one without a parsed reply, gives an empty
    // string, so the caller has to check the token before using it.
    std::string login() {
        Outcome outcome;
        client->postForm(loginUrl(), {{"account", "parent1"}, {"pwd", kPassword}}, 10, outcome.success(),
                         outcome.failure());
        EXPECT_TRUE(pump([&] { return outcome.done(); }));
        if (!outcome.response || !outcome.response->json) return "";
        return outcome.response->json->value("tokenId", "");
    }

    // A 3 MB body served whole (Range requests answered from it).
    void serveBlob(const std::string& blob) {
        // The handler holds its own copy of the blob, so the caller's string may go away while the
        // server can still be asked for it.
        server->handle("Common", "blob",
                       [blob](const AppRequest&) { return AppReply::bytes(blob, "application/zip"); });
    }

    // A body of `pieces` pieces, each sent when the test opens the gate.
    void servePaced(int pieces, size_t pieceSize) {
        // The handler and its stream keep the fixture's pointer and use its gate, so they may run
        // only while the fixture exists.
        server->handle("Common", "paced", [this, pieces, pieceSize](const AppRequest&) {
            AppReply reply;
            reply.contentType = "application/octet-stream";
            // The full length is given before the first piece is sent, which lets progress reports
            // name an expected total from the start: 4 pieces of 262144 bytes make 1048576.
            reply.streamLength = static_cast<int64_t>(pieces * pieceSize);
            reply.stream = [this, pieceSize](std::string& piece) {
                if (!gate.pass()) return false;
                piece.assign(pieceSize, 'p');
                return true;
            };
            return reply;
        });
    }

    // TearDown has to reset this pointer. Left to the destructor, members would go in reverse
    // order, and the gate would be destroyed while a server handler might still be waiting on it.
    std::unique_ptr<standin::AppServer> server;
    std::unique_ptr<HttpClient> client;
    std::filesystem::path folder;
    Gate gate;
};

TEST_F(HttpClientTest, FormLoginThenTokenGet) {
    Outcome outcome;
    client->postForm(loginUrl(), {{"account", "parent1"}, {"pwd", kPassword}}, 10, outcome.success(),
                     outcome.failure());
    EXPECT_FALSE(outcome.done());  // never inside the call
    ASSERT_TRUE(pump([&] { return outcome.done(); }));
    // The text after << is evaluated only when the assertion fails. By then the request is done
    // without a response, so `error` is set and can be read.
    ASSERT_TRUE(outcome.response) << outcome.error->description;
    ASSERT_TRUE(outcome.response->json);
    const base::Json& reply = *outcome.response->json;
    EXPECT_EQ(reply.value("resultCode", ""), "1");
    const std::string token = reply.value("tokenId", "");
    ASSERT_EQ(token.size(), 32u);
    // The password reached the server as sent, '&', '=' and the space included.
    const AppRequest sent = server->requestLog().back();
    EXPECT_EQ(sent.command, "iosLogin");
    EXPECT_EQ(sent.param("pwd").value_or(""), kPassword);

    Outcome counts;
    client->get(net::UrlBuilder(action("Common")).command("getInitAllMessageCount").str(), {{"tokenId", token}},
                net::jsonContentTypes(), counts.success(), counts.failure());
    ASSERT_TRUE(pump([&] { return counts.done(); }));
    ASSERT_TRUE(counts.response);
    // The client parses the body only when asked to, as postForm does. get() leaves `json` alone,
    // so the test parses the text itself.
    const auto body = base::parseJson(counts.response->body);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->value("errorCode", ""), "0");
    EXPECT_EQ(body->value("notificationCount", ""), "3");
    EXPECT_EQ(counts.response->contentType, "application/json");
}

TEST_F(HttpClientTest, AcceptedContentTypes) {
    // The reply takes its media type from the request's `type` parameter, so one handler serves
    // all the cases.
    server->handle("Common", "typed", [](const AppRequest& r) {
        return AppReply::json({{"errorCode", "0"}}, r.param("type").value_or(""));
    });
    struct Case {
        std::string replyType;
        std::vector<std::string> accepted;
        bool ok;
    };
    // The comparison ignores case and anything after the semicolon: "Text/JSON; charset=utf-8"
    // passes for text/json. The type itself must be on the list, so application/json does not pass
    // where only text/json is given.
    const std::vector<Case> cases = {
        {"text/json", {"text/json"}, true},
        {"application/json;charset=UTF-8", net::jsonContentTypes(), true},
        {"Text/JSON; charset=utf-8", {"text/json"}, true},
        {"text/html", net::jsonContentTypes(), false},
        {"application/json", {"text/json"}, false},
        {"text/html", {}, true},  // no list: any type
    };
    for (const auto& c : cases) {
        Outcome outcome;
        client->get(action("Common") + "?typed", {{"type", c.replyType}}, c.accepted, outcome.success(),
                    outcome.failure(), 10, /*ignoreCache=*/true);
        ASSERT_TRUE(pump([&] { return outcome.done(); })) << c.replyType;
        EXPECT_EQ(outcome.response.has_value(), c.ok) << c.replyType;
        if (!c.ok) {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->code, HttpErrorCode::UnacceptableContentType);
            // The reply did arrive, so its real status is reported although the request counts as
            // failed.
            EXPECT_EQ(outcome.error->status, 200);
        }
    }
    // Every case sets ignoreCache, so whichever request is last in the log must carry this header.
    EXPECT_EQ(server->requestLog().back().header("Cache-Control"), "no-cache");
}

TEST_F(HttpClientTest, FailuresCarryACodeAndDescription) {
    server->handle("Common", "garbled", [](const AppRequest&) {
        AppReply reply;
        reply.body = "{\"errorCode\": \"0\", ";  // cut JSON
        return reply;
    });
    // The faults are keyed by the command in the query, which lets the cases below share one
    // address and differ only after the question mark.
    standin::Fault status;
    status.httpStatus = 500;
    server->faults().set("broken", status);
    standin::Fault missing;
    missing.httpStatus = 404;
    server->faults().set("missing", missing);
    standin::Fault silent;
    silent.closeConnection = true;
    server->faults().set("silent", silent);

    // A port nothing listens on.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks for port 0, so the kernel picks a free port and getsockname tells
    // which one. The socket never listens and is closed again, so connecting to that port is
    // refused.
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const int deadPort = ntohs(address.sin_port);
    close(probe);

    struct Case {
        std::string url;
        bool json;
        HttpErrorCode code;
        // The status of the reply, or 0 where none was received. Cut JSON keeps its 200: the reply
        // came through and only the parsing failed.
        long status;
        std::string description = {};  // checked when given
    };
    const std::vector<Case> cases = {
        {action("Common") + "?garbled", true, HttpErrorCode::BadReply, 200},
        {action("Common") + "?broken", false, HttpErrorCode::BadStatus, 500, "服务器暂时出了问题，请稍后再试。"},
        {action("Common") + "?missing", false, HttpErrorCode::BadStatus, 404,
         "服务器上没有找到所需的内容，请稍后再试或联系老师。"},
        {action("Common") + "?silent", false, HttpErrorCode::ConnectionLost, 0},
        {"http://127.0.0.1:" + std::to_string(deadPort) + "/pallido/mobile/Common.action?x", false,
         HttpErrorCode::CannotConnect, 0},
        {"file:///etc/passwd", false, HttpErrorCode::BadUrl, 0},
    };
    for (const auto& c : cases) {
        Outcome outcome;
        HttpRequest request;
        request.url = c.url;
        request.parseJson = c.json;
        client->start(request, {outcome.success(), outcome.failure(), {}, {}});
        ASSERT_TRUE(pump([&] { return outcome.done(); })) << c.url;
        ASSERT_TRUE(outcome.error) << c.url;
        EXPECT_EQ(outcome.error->code, c.code) << c.url << ": " << outcome.error->description;
        EXPECT_EQ(outcome.error->status, c.status) << c.url;
        if (!c.description.empty()) {
            EXPECT_EQ(outcome.error->description, c.description) << c.url;
        }
    }
    // Failures must lower the count just as successes do, including those that never reached a
    // server.
    EXPECT_EQ(client->activeCount(), 0u);
}

TEST_F(HttpClientTest, RedirectsAreFollowedToHttpOnly) {
    // The redirect target travels as a query value, so the client has to encode it and the server
    // to decode it before it comes back as the Location header.
    server->handle("Common", "moved", [](const AppRequest& r) {
        AppReply reply = AppReply::text(302, "moved");
        reply.headers = {{"Location", r.param("to").value_or("")}};
        return reply;
    });
    server->handle("Common", "target", [](const AppRequest&) { return AppReply::json({{"errorCode", "0"}}); });
    struct Case {
        std::string to;
        bool ok;
    };
    const std::vector<Case> cases = {
        {action("Common") + "?target", true},
        {"file:///etc/passwd", false},
    };
    for (const auto& c : cases) {
        Outcome outcome;
        client->get(action("Common") + "?moved", {{"to", c.to}}, net::jsonContentTypes(), outcome.success(),
                    outcome.failure());
        ASSERT_TRUE(pump([&] { return outcome.done(); }));
        // For the file address this demands that there is no response at all, so a local file's
        // content cannot reach the caller as a success. For the other case it guards the read of
        // the body below.
        ASSERT_EQ(outcome.response.has_value(), c.ok) << c.to;
        if (c.ok) {
            EXPECT_EQ(outcome.response->body, "{\"errorCode\":\"0\"}");
        }
    }
}

TEST_F(HttpClientTest, MultipartUploadOfFiveMegabytesWithProgress) {
    const std::string content = randomBytes(5 << 20, 1);
    const auto path = folder / "7_a.zip";
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before the upload starts.
    std::ofstream(path, std::ios::binary) << content;
    // The handler refers to the test's own `content`, so this command must not be requested after
    // the test body ends. It sends its findings back in the reply, which keeps the expectations on
    // the test's thread.
    server->handle("StudentAssignment", "submitAnswerZip", [&content](const AppRequest& r) {
        const auto* file = r.file("uploadFile");
        const bool same = file && file->content == content;
        return AppReply::json({{"errorCode", same ? "0" : "1"},
                               {"resultCode", "1"},
                               {"fileName", file ? file->fileName : ""},
                               {"type", file ? file->contentType : ""},
                               {"fields", r.param("tokenId").value_or("") + "/" + r.param("classId").value_or("") +
                                              "/" + r.param("assignmentId").value_or("")}});
    });

    ProgressLog progress;
    Outcome outcome;
    client->postMultipart(
        action("StudentAssignment") + "?submitAnswerZip=", {{"tokenId", "t"}, {"classId", "12"}, {"assignmentId", "7"}},
        {"uploadFile", "7_a.zip", "application/zip", path, ""}, net::jsonContentTypes(), 10, progress.handler(),
        [&](const HttpResponse& r) {
            // Every progress report comes before the completion.
            ASSERT_FALSE(progress.reports.empty());
            // At the end the running total has to reach the announced one exactly, the part
            // headers included.
            EXPECT_EQ(progress.total(), progress.reports.back().expected);
            // Passes the reply on, because the pump below waits for `outcome`. If the assertion
            // above fails it leaves only this lambda; `outcome` then stays empty and the pump
            // gives up at its limit.
            outcome.success()(r);
        },
        outcome.failure());
    ASSERT_TRUE(pump([&] { return outcome.done(); }));
    ASSERT_TRUE(outcome.response) << outcome.error->description;
    const auto reply = base::parseJson(outcome.response->body);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("errorCode", ""), "0");
    EXPECT_EQ(reply->value("fileName", ""), "7_a.zip");
    EXPECT_EQ(reply->value("type", ""), "application/zip");
    EXPECT_EQ(reply->value("fields", ""), "t/12/7");
    EXPECT_GT(progress.total(), int64_t{5 << 20});  // the part headers count too

    // From memory, with the part's own name and type.
    server->handle("Common", "submitPortraitFile", [](const AppRequest& r) {
        const auto* file = r.file("uploadFile");
        return AppReply::json({{"errorCode", file && file->content == "PNGDATA" ? "0" : "1"},
                               {"fileName", file ? file->fileName : ""},
                               {"type", file ? file->contentType : ""}});
    });
    Outcome portrait;
    // Without a path, the part's content is the string in the last member; the upload above had it
    // the other way round. The form is empty as well, the token being part of the URL.
    client->postMultipart(action("Common") + "?submitPortraitFile&tokenId=t&useUploadFile=1", {},
                          {"uploadFile", "img.jpg", "image/jpeg", std::nullopt, "PNGDATA"}, net::jsonContentTypes(), 10,
                          {}, portrait.success(), portrait.failure());
    ASSERT_TRUE(pump([&] { return portrait.done(); }));
    ASSERT_TRUE(portrait.response);
    const auto portraitReply = base::parseJson(portrait.response->body);
    EXPECT_EQ(portraitReply->value("errorCode", ""), "0");
    EXPECT_EQ(portraitReply->value("fileName", ""), "img.jpg");
    EXPECT_EQ(portraitReply->value("type", ""), "image/jpeg");
}

TEST_F(HttpClientTest, UploadWithoutItsFileFailsAndSendsNothing) {
    Outcome outcome;
    client->postMultipart(action("Common") + "?sendClassSnsMessage", {},
                          {"uploadFile", "/1.zip", "application/zip", folder / "missing.zip", ""},
                          net::jsonContentTypes(), 10, {}, outcome.success(), outcome.failure());
    EXPECT_FALSE(outcome.done());
    ASSERT_TRUE(pump([&] { return outcome.done(); }));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, HttpErrorCode::FileMissing);
    // An empty log shows that the request was dropped altogether and not sent with an empty file
    // part.
    EXPECT_TRUE(server->requestLog().empty());
}

TEST_F(HttpClientTest, DownloadStreamsToFileWithReplaceableProgress) {
    constexpr int kPieces = 4;
    constexpr size_t kPiece = 256 << 10;
    servePaced(kPieces, kPiece);
    const auto target = folder / "lib.mp4";
    // What a killed download left: removed by the next download into the folder.
    for (const char* stale : {".lib.mp4.part-Ab12Cd", ".other.pdf.part-x9Y8z7"})
        std::ofstream(folder / stale) << "partial";
    // Lacks the leading dot of the client's temporary names and ends in a single letter, so the
    // sweep must pass it over. The listing at the end expects it still there.
    std::ofstream(folder / "keep.part-x") << "not ours";
    ProgressLog first, second;
    Outcome outcome;
    auto task = client->download(action("Common") + "?paced", target, false, first.handler(), outcome.success(),
                                 outcome.failure());
    // Only one of the four pieces is let through, so the download cannot finish before the test
    // has looked at the folder and exchanged the handler.
    gate.open();
    ASSERT_TRUE(pump([&] { return first.total() >= int64_t{kPiece}; }));
    EXPECT_EQ(first.reports.back().expected, int64_t{kPieces * kPiece});
    EXPECT_FALSE(std::filesystem::exists(target));  // nothing at the target while it runs
    // The new handler carries on from the running total instead of starting at 0, so it ends at
    // 1048576 although the first 262144 bytes were reported to the other one.
    task->setDownloadProgress(second.handler());
    gate.open(kPieces - 1);
    ASSERT_TRUE(pump([&] { return outcome.done(); }));
    ASSERT_TRUE(outcome.response) << outcome.error->description;
    ASSERT_FALSE(second.reports.empty());
    EXPECT_EQ(second.total(), int64_t{kPieces * kPiece});
    EXPECT_EQ(task->downloadProgress().total, int64_t{kPieces * kPiece});
    EXPECT_EQ(readAll(target), std::string(kPieces * kPiece, 'p'));
    EXPECT_TRUE(outcome.response->body.empty());
    // A set, because the order of a directory listing is unspecified.
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"keep.part-x", "lib.mp4"}));
}

TEST_F(HttpClientTest, ResumeByAppendAndNoPartialReplacesACompleteFile) {
    const std::string blob = randomBytes(3 << 20, 2);
    serveBlob(blob);
    const std::string url = action("Common") + "?blob";

    // Resume: the first megabyte is there; ask for the rest and append it.
    const auto partial = folder / "resumed.zip";
    std::ofstream(partial, std::ios::binary) << blob.substr(0, 1 << 20);
    HttpRequest resume;
    resume.url = url;
    resume.downloadTo = partial;
    resume.append = true;
    // Asks for "bytes=1048576-", which is everything after the megabyte already on disk: the
    // remaining 2097152 of 3145728 bytes.
    resume.headers = {{"Range", "bytes=" + std::to_string(1 << 20) + "-"}};
    ProgressLog progress;
    Outcome resumed;
    client->start(resume, {resumed.success(), resumed.failure(), {}, progress.handler()});
    // A second append to the same file while the first runs is refused.
    Outcome clash;
    // Started right behind the first, before the main loop has run again. Had it been allowed to
    // write too, the tail would be in the file twice and the comparison with the blob would fail.
    client->start(resume, {clash.success(), clash.failure(), {}, {}});
    ASSERT_TRUE(pump([&] { return resumed.done() && clash.done(); }));
    ASSERT_TRUE(resumed.response) << resumed.error->description;
    EXPECT_EQ(resumed.response->status, 206);
    // Progress counts what this request transferred, so the megabyte that was there before is not
    // included.
    EXPECT_EQ(progress.total(), int64_t{2 << 20});
    EXPECT_TRUE(readAll(partial) == blob);
    ASSERT_TRUE(clash.error);
    EXPECT_EQ(clash.error->code, HttpErrorCode::Busy);

    // An error reply appends nothing.
    standin::Fault status;
    status.httpStatus = 500;
    // Limits the fault to one request. The partial file is complete by now, so a body appended by
    // mistake would make it longer than the blob, which the size check below would show.
    status.times = 1;
    server->faults().set("blob", status);
    Outcome refused;
    client->start(resume, {refused.success(), refused.failure(), {}, {}});
    ASSERT_TRUE(pump([&] { return refused.done(); }));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(readAll(partial).size(), blob.size());

    // A reply cut short leaves the complete copy from before untouched, and no
    // temporary file behind.
    const auto complete = folder / "complete.zip";
    std::ofstream(complete, std::ios::binary) << "the complete earlier copy";
    standin::Fault cut;
    // The reply announces 3145728 bytes and breaks off after 100000, so the client has to notice
    // the shortfall itself: the status alone looks like a success.
    cut.truncateAfter = 100000;
    server->faults().set("blob", cut);
    Outcome truncated;
    client->download(url, complete, false, {}, truncated.success(), truncated.failure());
    ASSERT_TRUE(pump([&] { return truncated.done(); }));
    ASSERT_TRUE(truncated.error);
    EXPECT_EQ(truncated.error->code, HttpErrorCode::ConnectionLost);
    EXPECT_EQ(readAll(complete), "the complete earlier copy");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    }

    // And the same download whole replaces it.
    server->faults().clear();
    Outcome whole;
    client->download(url, complete, false, {}, whole.success(), whole.failure());
    ASSERT_TRUE(pump([&] { return whole.done(); }));
    ASSERT_TRUE(whole.response);
    EXPECT_TRUE(readAll(complete) == blob);
}

TEST_F(HttpClientTest, IdleTimeOutOnTheInjectedClock) {
    // Set before the request starts, so its idle time is counted on a clock that moves only when
    // the test advances it.
    base::setClock(std::make_shared<base::ManualClock>());
    standin::Fault hold;
    hold.delaySeconds = 120;
    server->faults().set("getInitAllMessageCount", hold);
    Outcome outcome;
    client->get(action("Common") + "?getInitAllMessageCount", {}, {}, outcome.success(), outcome.failure(),
                /*timeout=*/10);
    // Waits until the server holds the request. Advancing the clock earlier could fall before the
    // transfer has begun and would then test nothing.
    ASSERT_TRUE(server->faults().waitUntilHeld(1, 20));
    // Nine seconds stay under the limit of 10, and running the loop until idle would deliver a
    // failure that came too early. Two more make 11, which is past it.
    base::manualClock()->advance(9);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(outcome.done());
    base::manualClock()->advance(2);
    ASSERT_TRUE(pump([&] { return outcome.done(); }));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, HttpErrorCode::TimedOut);
}

TEST_F(HttpClientTest, SlowTransferThatKeepsMovingDoesNotTimeOut) {
    base::setClock(std::make_shared<base::ManualClock>());
    constexpr int kPieces = 4;
    constexpr size_t kPiece = 64 << 10;
    servePaced(kPieces, kPiece);
    ProgressLog progress;
    Outcome outcome;
    client->download(action("Common") + "?paced", folder / "slow.bin", false, progress.handler(), outcome.success(),
                     outcome.failure(), /*timeout=*/10);
    // 4 pieces, 6 s apart: 24 s in all, but never 10 s without a byte.
    for (int i = 1; i <= kPieces; ++i) {
        // The order matters: the clock moves 6 s, then one piece is let go and waited for, which
        // starts the idle time afresh. Advancing again before the piece had arrived would add up
        // to 12 s and exceed the limit of 10.
        base::manualClock()->advance(6);
        gate.open();
        // Stops on completion as well, so a failed download shows at once in the next line instead
        // of using up the pump's limit.
        ASSERT_TRUE(pump([&] { return outcome.done() || progress.total() >= int64_t(i * kPiece); }));
        ASSERT_FALSE(outcome.error) << outcome.error->description;
    }
    ASSERT_TRUE(pump([&] { return outcome.done(); }));
    EXPECT_TRUE(outcome.response);
}

TEST_F(HttpClientTest, CancelledRequestCallsNobody) {
    standin::Fault hold;
    hold.delaySeconds = 120;
    server->faults().set("*", hold);
    bool called = false;
    auto task = client->get(
        action("Common") + "?getInitAllMessageCount", {}, {}, [&](const HttpResponse&) { called = true; },
        [&](const HttpError&) { called = true; });
    ASSERT_TRUE(server->faults().waitUntilHeld(1, 20));
    // The request has reached the server by now, so the cancel meets a transfer in flight. The
    // held reply is released afterwards, to show that a late answer calls nobody either.
    task->cancel();
    server->faults().clear();
    server->faults().releaseHeld();
    ASSERT_TRUE(pump([&] { return client->activeCount() == 0; }));
    // The count can reach 0 with work still queued on the main loop. Draining it gives a stray
    // callback its chance to set the flag before the check.
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(task->isCancelled());
}

// Where the name server reads every question and never answers (the test runs inside
// tests/silent_names.sh, whose look-ups wait up to a minute): a request still looking
// up its host is cancelled while another request runs, and the other completes at once;
// the client then stops with a second such look-up under way without waiting for it.
// The log names each look-up left behind.
TEST_F(HttpClientTest, ALookUpThatNeverEndsHoldsNeitherAnotherRequestNorTheStop) {
    const char* queries = std::getenv("SILENT_NAMES_QUERIES");
    if (!queries) GTEST_SKIP() << "runs where the name server never answers (tests/silent_names.sh)";
    // Counts the lines of the file, one for each question. Only growth matters to the caller, so
    // it makes no difference if one look-up asks several questions.
    auto questions = [queries] {
        std::ifstream in(queries);
        return std::count(std::istreambuf_iterator<char>(in), {}, '\n');
    };
    std::mutex mutex;
    std::vector<std::string> lines;
    base::setLogSink([&](base::LogLevel, const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    });
    const std::string silentUrl = "http://silent.test:" + std::to_string(server->port()) + "/pallido/mobile/a.action";
    // Returns only when a new question has been seen, so the cancel and the stop below meet a
    // look-up that is really under way. A lambda that returns a value cannot use ASSERT_TRUE,
    // hence the EXPECT.
    auto lookUp = [&] {
        const auto before = questions();
        auto task = client->get(
            silentUrl, {}, {}, [](const HttpResponse&) {}, [](const HttpError&) {});
        EXPECT_TRUE(pump([&] { return questions() > before; }));
        return task;
    };

    auto silent = lookUp();
    standin::Fault hold;
    hold.delaySeconds = 120;
    server->faults().set("*", hold);
    Outcome other;
    client->get(action("Common") + "?getInitAllMessageCount", {}, {}, other.success(), other.failure());
    ASSERT_TRUE(server->faults().waitUntilHeld(1, 20));
    // Measured in real time, not on base::clock(), since the point is how long threads actually
    // wait. Five seconds is far below the minute such a look-up can take.
    const auto cancelled = std::chrono::steady_clock::now();
    silent->cancel();
    server->faults().clear();
    server->faults().releaseHeld();
    ASSERT_TRUE(pump([&] { return other.done(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(5));
    EXPECT_TRUE(other.response);

    auto second = lookUp();
    const auto stopping = std::chrono::steady_clock::now();
    client.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
    // Removed before the loop because the sink refers to this test's local variables, and the loop
    // reads `lines` without taking the lock.
    base::setLogSink(nullptr);
    int named = 0;
    for (const auto& line : lines)
        if (line.find("did not wait for the name look-up of http://silent.test") != std::string::npos) ++named;
    EXPECT_EQ(named, 2);  // the cancel's and the stop's
}

TEST_F(HttpClientTest, DestroyedWithADownloadAndAnUploadInFlightCallsNobodyAndLeavesNoPartialFile) {
    constexpr size_t kPiece = 64 << 10;
    servePaced(8, kPiece);
    standin::Fault hold;
    hold.delaySeconds = 120;
    server->faults().set("submitAnswerZip", hold);
    const auto upload = folder / "7_a.zip";
    std::ofstream(upload, std::ios::binary) << randomBytes(64 << 10, 3);
    ProgressLog progress;
    bool called = false;
    // Takes any arguments, so the same lambda serves as success and as failure handler.
    const auto mark = [&](auto&&...) { called = true; };
    client->download(action("Common") + "?paced", folder / "lib.mp4", false, progress.handler(), mark, mark);
    client->postMultipart(action("StudentAssignment") + "?submitAnswerZip=", {{"tokenId", "t"}},
                          {"uploadFile", "7_a.zip", "application/zip", upload, ""}, net::jsonContentTypes(), 10, {},
                          mark, mark);
    gate.open();
    // Once a piece has been reported the download has begun to receive its body, and with seven
    // pieces still held it cannot finish. That is the state in which a partial file could be left
    // behind.
    ASSERT_TRUE(pump([&] { return progress.total() >= int64_t{kPiece}; }));
    ASSERT_TRUE(server->faults().waitUntilHeld(1, 20));
    // Both must still be unfinished, or destroying the client would prove nothing about requests
    // in flight.
    ASSERT_EQ(client->activeCount(), 2u);

    client.reset();
    // Runs anything queued before the client went away, so a late callback would be caught by the
    // next check.
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(called);
    // Only the upload's own file is left: no partial download.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"7_a.zip"});
}

TEST_F(HttpClientTest, ConnectionsHaveNoDelayAndAreReused) {
    // Client and server share one process, so the handler can look up the client's own socket by
    // its pair of ports and read the option from it. If no such socket is found the reply says
    // false and the test fails.
    server->handle("Common", "nodelay", [](const AppRequest& r) {
        // The client's end of this connection: its local port is our peer port.
        const int fd = standin::ConnectionSocket::find(r.remotePort, r.localPort);
        return AppReply::json(
            {{"nodelay", fd >= 0 && standin::ConnectionSocket::hasNoDelay(fd)}, {"port", r.remotePort}});
    });
    // The client's local port identifies its connection: the same number three times means that
    // one connection carried all three requests.
    std::vector<int> ports;
    for (int i = 0; i < 3; ++i) {
        Outcome outcome;
        client->get(action("Common") + "?nodelay", {}, {}, outcome.success(), outcome.failure());
        // Each request ends before the next begins. Requests overlapping in time could need
        // connections of their own, and the ports would differ.
        ASSERT_TRUE(pump([&] { return outcome.done(); }));
        ASSERT_TRUE(outcome.response);
        const auto reply = base::parseJson(outcome.response->body);
        EXPECT_TRUE(reply->value("nodelay", false));
        ports.push_back(reply->value("port", 0));
    }
    EXPECT_EQ(ports[0], ports[1]);  // kept alive
    EXPECT_EQ(ports[1], ports[2]);
}

TEST_F(HttpClientTest, LogLinesCarryNoTokenOrPassword) {
    std::mutex mutex;
    std::vector<std::string> lines;
    // Lets the most detailed lines through, so they are checked too and not only those of the
    // usual level.
    base::setLogLevel(base::LogLevel::Debug);
    base::setLogSink([&](base::LogLevel, const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    });
    const std::string token = login();
    ASSERT_EQ(token.size(), 32u);
    standin::Fault status;
    // One command succeeds and the other fails, so the lines written about a failure are searched
    // as well.
    status.httpStatus = 502;
    server->faults().set("getChatToken", status);
    for (const std::string command : {"getInitAllMessageCount", "getChatToken"}) {
        Outcome outcome;
        // The token goes in with the URL and the password through the parameters, so a value from
        // either route would be found in the lines.
        client->get(net::UrlBuilder(action("Common")).command(command).query("tokenId", token).str(),
                    {{"pwd", kPassword}}, {}, outcome.success(), outcome.failure());
        ASSERT_TRUE(pump([&] { return outcome.done(); }));
    }
    base::setLogSink(nullptr);
    bool namedLogin = false;
    for (const auto& line : lines) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        // These first six characters need no URL encoding, so the search finds the password in
        // plain and in encoded form.
        EXPECT_EQ(line.find("S3cret"), std::string::npos) << line;
        EXPECT_EQ(line.find("S3cret%20pw"), std::string::npos) << line;
        namedLogin = namedLogin || line.find("StudentLogin.action [iosLogin]") != std::string::npos;
    }
    EXPECT_TRUE(namedLogin);  // the lines still say what was asked
}

// A bare HTTP/1.1 server on loopback that answers with keep-alive and lets the test
// decide, per request, whether to answer or to close the connection after reading
// it, as a server does whose idle time-out strikes just as a request comes in.
class ClosingServer {
public:
    // (method, index of the request on its connection from 0) -> answer it?
    using Policy = std::function<bool(const std::string& method, int indexOnConnection)>;

    explicit ClosingServer(Policy policy) : policy_(std::move(policy)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started in the constructor's body, not in the initializer list: connections_, mutex_ and
        // seen_ are declared after acceptor_ and must exist before the thread uses them.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    // Shutting the listener down makes the waiting accept() fail on Linux, which ends acceptLoop.
    // The acceptor is joined first because it may still be adding to connections_. A serving
    // thread ends only when its connection does, so the client has to be destroyed before this
    // server.
    ~ClosingServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
        for (auto& t : connections_) t.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Counts requests read in full, whether or not they were answered, which is what shows a
    // resend.
    int count(const std::string& method) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(std::count(seen_.begin(), seen_.end(), method));
    }

private:
    void acceptLoop() {
        for (;;) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }
    // Serves one connection, request after request, with the index starting from 0 on each. Bytes
    // read beyond one request stay in the buffer for the next.
    void serve(int fd) {
        std::string buffer;
        for (int index = 0;; ++index) {
            size_t end;
            while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
                if (!readMore(fd, buffer)) return closeFd(fd);
            const std::string head = buffer.substr(0, end);
            size_t length = 0;
            const size_t at = head.find("Content-Length: ");
            // 16 is the length of "Content-Length: ", matched in just this spelling. Without the
            // header the length stays 0 and the request is taken to have no body.
            if (at != std::string::npos) length = std::stoul(head.substr(at + 16));
            // The body has to be consumed too, or its bytes would be read as the head of the next
            // request. With a head of 100 bytes, 4 for the blank line and the 8 of "answer=1", it
            // waits for 112.
            while (buffer.size() < end + 4 + length)
                if (!readMore(fd, buffer)) return closeFd(fd);
            buffer.erase(0, end + 4 + length);
            const std::string method = head.substr(0, head.find(' '));
            {
                // Recorded before the policy decides, so a request whose connection is then closed
                // still counts as received.
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back(method);
            }
            if (!policy_(method, index)) return closeFd(fd);
            const std::string body = R"({"errorCode":"0"})";
            const std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Type: text/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: keep-alive\r\n\r\n" + body;
            // With MSG_NOSIGNAL a client that has already gone gives an error here. Otherwise
            // SIGPIPE would end the whole test process.
            if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return closeFd(fd);
        }
    }
    // Adds whatever has arrived, which may be part of a request or more than one. An orderly close
    // and an error both give false, and the caller then drops the connection.
    static bool readMore(int fd, std::string& buffer) {
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }
    static void closeFd(int fd) { ::close(fd); }

    Policy policy_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // joined at the end; only the acceptor adds
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
};

// libcurl resends a request whose kept-alive connection the server closed; for a
// submission that would mean the answer arriving twice. A POST must reach the
// server at most once, and the caller hears the single success or a failure.
TEST(HttpClientPostOnce, APostIsNeverResentWhenTheServerClosesTheConnection) {
    struct Case {
        const char* name;
        ClosingServer::Policy policy;
        bool postSucceeds;
    };
    const std::vector<Case> cases = {
        // Only the first request of a connection is answered: a kept-alive one closes.
        {"kept-alive connection closed", [](const std::string&, int index) { return index == 0; }, true},
        // Every POST is read and its connection closed without a reply.
        {"POST connection closed", [](const std::string& method, int) { return method != "POST"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClosingServer server(c.policy);
        // Declared after the server so that it is destroyed first: that closes its connections and
        // lets the server's threads be joined.
        HttpClient client;
        auto pump = [](const std::function<bool()>& done) { return base::RunLoop::main().runUntil(done, 20); };

        Outcome first;
        client.get(server.url("/list"), {}, {}, first.success(), first.failure());
        ASSERT_TRUE(pump([&] { return first.done(); }));
        ASSERT_TRUE(first.response);  // a connection is now kept alive

        Outcome post;
        // In the first case the GET above was index 0 on its connection, so a POST sent along the
        // same one would be index 1 and go unanswered. On a connection of its own it is index 0
        // and succeeds.
        client.postForm(server.url("/submit"), {{"answer", "1"}}, 10, post.success(), post.failure());
        ASSERT_TRUE(pump([&] { return post.done(); }));
        // Exactly one in both cases: a POST whose connection closed without a reply must end in
        // the failure handler, not arrive a second time.
        EXPECT_EQ(server.count("POST"), 1);
        EXPECT_EQ(post.response.has_value(), c.postSucceeds);

        // A GET may still be sent again on a fresh connection, as before.
        Outcome after;
        // In the first case a GET on the kept-alive connection would be index 1 and be closed
        // unanswered; sent again on a fresh one it is index 0 and gets its reply.
        client.get(server.url("/list"), {}, {}, after.success(), after.failure());
        ASSERT_TRUE(pump([&] { return after.done(); }));
        EXPECT_TRUE(after.response);
    }
}

}  // namespace
