#include "standin/appserver/AppServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <set>

#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/testing/TestDir.h"
#include "standin/appserver/ConnectionSocket.h"

namespace standin {
namespace {

// The first account covers the awkward values: a password holding '&', an empty thumbnail address,
// one count stored as text and the other as a number. The second has only the basic fields and
// serves as a separate session.
base::Json testData() {
    return base::Json::parse(R"({
      "accounts": [
        {"account": "parent1", "password": "Pa55-word&x", "userId": "7", "userName": "王小宝",
         "portraitUrl": "http://p/1.png", "thumbPortraitUrl": "",
         "notificationCount": "4", "newStuAsmCount": 2},
        {"account": "parent2", "password": "other", "userId": "8", "userName": "李小宝"}
      ]
    })");
}

// The server takes a free port, so test runs side by side do not collide. SetUp() asserts on
// start() and shows error(), because without a port the client would have nothing to talk to.
class AppServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<AppServer>(SampleData::fromJson(testData()));
        ASSERT_TRUE(server->start()) << server->error();
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }
    void TearDown() override {
        // The client goes first, so its kept connection is closed before the server that answers
        // it is taken down.
        client.reset();
        server.reset();
        // A failed ASSERT leaves a test at once, possibly with its own log sink still set. That
        // sink refers to the test's locals, so it is removed here as well.
        base::setLogSink(nullptr);
    }

    // Puts both values into the form body just as given, so the caller must percent-encode them:
    // "Pa55-word%26x" arrives as "Pa55-word&x", while a bare '&' would end the field early. Gives
    // a null Json when there is no reply or the body does not parse.
    base::Json login(const std::string& account, const std::string& password) {
        auto res = client->Post("/pallido/mobile/StudentLogin.action?iosLogin=&tokenId=",
                                "account=" + account + "&pwd=" + password, "application/x-www-form-urlencoded");
        // gtest's ASSERT macros need a void function, so this helper records the failure and then
        // returns by hand before res is dereferenced.
        EXPECT_TRUE(res);
        if (!res) return nullptr;
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), kJsonContentType);
        return base::parseJson(res->body).value_or(nullptr);
    }

    // Used as a probe of the session: "0" in errorCode means the token is live, "10005" that it is
    // not. The token goes into the address unescaped, which suits the plain tokens used here.
    base::Json messageCount(const std::string& token) {
        auto res = client->Get("/pallido/mobile/Common.action?getInitAllMessageCount&tokenId=" + token);
        EXPECT_TRUE(res);
        return res ? base::parseJson(res->body).value_or(nullptr) : nullptr;
    }

    std::unique_ptr<AppServer> server;
    std::unique_ptr<httplib::Client> client;
};

// Reads the real data folder, found through CUBBY_SOURCE_DIR, which must be set or the test fails.
// It follows the ids from one collection to another, so a school, class or teacher that is
// referred to but not defined is reported with the entry that names it.
TEST(SampleDataFolder, ShippedDataLoadsAndItsIdsAgree) {
    const char* source = std::getenv("CUBBY_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::string why;
    auto data = SampleData::load(std::string(source) + "/standin/data/appserver", &why);
    ASSERT_TRUE(data) << why;

    // Schools and teachers are gathered before the classes are walked, and the classes before the
    // accounts, since each later loop looks its ids up in the sets filled earlier.
    std::set<std::string> schools, classes, teachers;
    for (const auto& s : data->collection("schools")) schools.insert(s.at("schoolId"));
    for (const auto& t : data->collection("teachers")) teachers.insert(t.at("teacherId"));
    for (const auto& c : data->collection("classes")) {
        classes.insert(c.at("classId"));
        EXPECT_TRUE(schools.count(c.at("schoolId"))) << c.dump();
        for (const auto& t : c.at("teacherIds")) EXPECT_TRUE(teachers.count(t)) << c.dump();
    }
    const auto accounts = data->collection("accounts");
    // Checked before the loop, which would pass without testing anything on an empty collection.
    ASSERT_GE(accounts.size(), 2u);
    for (const auto& a : accounts) {
        EXPECT_FALSE(a.at("password").get<std::string>().empty());
        EXPECT_TRUE(a.at("userId").is_string());  // ids are compared as text
        EXPECT_TRUE(schools.count(a.at("schoolId"))) << a.at("account");
        for (const auto& c : a.at("classIds")) EXPECT_TRUE(classes.count(c)) << a.at("account");
    }
    EXPECT_GE(schools.size(), 2u);
    EXPECT_GE(classes.size(), 2u);
}

TEST(SampleDataFolder, MalformedFileIsNamed) {
    base::TestDir dir;
    const auto& folder = dir.path();
    // The text breaks off inside the first object, so the file exists and can be read but cannot
    // be parsed.
    std::ofstream(folder / "accounts.json") << "[{\"account\": ";
    std::string why;
    EXPECT_EQ(SampleData::load(folder, &why), nullptr);
    EXPECT_NE(why.find("accounts.json"), std::string::npos) << why;
    // A folder that does not exist gives null as well, not an empty data set.
    EXPECT_EQ(SampleData::load(folder / "missing", &why), nullptr);
}

// Asks for the very port the fixture's server holds. If both could bind it, a client might reach
// either one. The second server is also destroyed without ever having served, which its destructor
// has to cope with.
TEST_F(AppServerTest, ABusyPortIsRefusedNotShared) {
    AppServer second(SampleData::fromJson(testData()));
    EXPECT_FALSE(second.start("127.0.0.1", server->port()));
    EXPECT_FALSE(second.error().empty());
}

// Tries one good and several bad logins with debug logging captured, then searches the captured
// lines for the password and the issued token.
TEST_F(AppServerTest, LoginAnswersAsTheClientExpectsAndLogsNoSecret) {
    std::vector<std::string> lines;
    // Handlers run on the server's worker threads, so lines may be logged while this thread is
    // busy elsewhere.
    std::mutex linesMutex;
    base::setLogLevel(base::LogLevel::Debug);
    base::setLogSink([&](base::LogLevel, const std::string& line) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.push_back(line);
    });

    // The password is in its encoded form, as it is pasted into the request body.
    struct Case {
        std::string account, password;
        bool ok;
    };
    // The second case is also what a server would see if it decoded the form before splitting it:
    // "Pa55-word&x" would break at the '&' and leave "Pa55-word". The others are an empty
    // password, an unknown account and nothing at all.
    const Case cases[] = {
        {"parent1", "Pa55-word%26x", true},  // form-encoded '&' inside the password
        {"parent1", "Pa55-word", false},    {"parent1", "", false}, {"nobody", "Pa55-word%26x", false}, {"", "", false},
    };
    std::string token;
    for (const auto& c : cases) {
        const base::Json reply = login(c.account, c.password);
        ASSERT_TRUE(reply.is_object()) << c.account;
        EXPECT_EQ(reply.value("resultCode", ""), c.ok ? "1" : "0") << c.account << c.password;
        EXPECT_TRUE(reply.contains("msg"));
        if (c.ok) {
            // Kept beyond the loop for the search of the log. Only one case succeeds, so no later
            // login replaces it.
            token = reply.value("tokenId", "");
            EXPECT_EQ(token.size(), 32u);
            EXPECT_EQ(reply.value("userId", ""), "7");
            EXPECT_EQ(reply.value("userName", ""), "王小宝");
            EXPECT_EQ(reply.value("portraitUrl", ""), "http://p/1.png");
            // No thumbnail in the data: the server gives its own drawn portrait.
            EXPECT_EQ(reply.value("thumbPortraitUrl", "x"), server->baseUrl() + "/standin/portraits/7.png");
        } else {
            // A refusal must leave the member out altogether; an empty tokenId would fail here
            // too.
            EXPECT_FALSE(reply.contains("tokenId"));
        }
    }
    base::setLogLevel(base::LogLevel::Info);
    // The sink writes to locals of this test, so it must be gone before they are.
    base::setLogSink(nullptr);
    // With nothing captured the loop below would pass without checking a line.
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        // "Pa55" begins every non-empty password tried above and holds no character that encoding
        // changes, so it finds the password in both its encoded and its decoded form.
        EXPECT_EQ(line.find("Pa55"), std::string::npos) << line;
        EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
}

// An account has one live token at a time. The first token is used successfully before the second
// login, so its later refusal can only come from having been replaced.
TEST_F(AppServerTest, EachLoginIssuesAFreshTokenAndRetiresTheOldOne) {
    const std::string first = login("parent1", "Pa55-word%26x").value("tokenId", "");
    base::Json counts = messageCount(first);
    EXPECT_EQ(counts.value("errorCode", ""), "0");
    EXPECT_EQ(counts.value("notificationCount", ""), "4");
    EXPECT_EQ(counts.value("newStuAsmCount", ""), "2");  // a number in the data, text on the wire

    const std::string second = login("parent1", "Pa55-word%26x").value("tokenId", "");
    EXPECT_NE(first, second);
    EXPECT_EQ(messageCount(first).value("errorCode", ""), "10005");
    EXPECT_EQ(messageCount(second).value("errorCode", ""), "0");
    // Another account's login leaves this one's session alone.
    login("parent2", "other");
    EXPECT_EQ(messageCount(second).value("errorCode", ""), "0");
    // A missing token and an unknown one get the same code as a retired one.
    EXPECT_EQ(messageCount("").value("errorCode", ""), "10005");
    EXPECT_EQ(messageCount("nonsense").value("errorCode", ""), "10005");
}

TEST_F(AppServerTest, DispatchesOnActionAndFirstQueryItem) {
    // Echoes the parsed query in the order received, so the test can see how the items were split
    // and decoded. The unusual content type shows that a handler's own choice reaches the client.
    server->handle("Common", "probe", [](const AppRequest& r) {
        base::Json q = base::Json::array();
        for (const auto& [k, v] : r.query) q.push_back(k + "=" + v);
        return AppReply::json({{"errorCode", "0"}, {"query", q}}, "text/json");
    });
    // A bare key, a key with an empty value and a key followed by further items must all reach the
    // same handler.
    for (const std::string target : {"/pallido/mobile/Common.action?probe", "/pallido/mobile/Common.action?probe=",
                                     "/pallido/mobile/Common.action?probe&tokenId=%26x&&libId=1%202"}) {
        auto res = client->Get(target);
        ASSERT_TRUE(res) << target;
        EXPECT_EQ(res->status, 200) << target;
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/json");
    }
    auto res = client->Get("/pallido/mobile/Common.action?probe&tokenId=%26x&&libId=1%202");
    const base::Json reply = base::Json::parse(res->body);
    // Splitting comes before decoding: "%26x" becomes "&x" without starting a new item, and
    // "1%202" becomes "1 2". The empty item between the two '&' is dropped, and the bare key comes
    // back with an empty value.
    EXPECT_EQ(reply["query"], base::Json::parse(R"(["probe=", "tokenId=&x", "libId=1 2"])"));

    // The command is the first item only, and belongs to its action.
    for (const std::string target :
         {"/pallido/mobile/Common.action?tokenId=1&probe", "/pallido/mobile/StudentInfo.action?probe",
          "/pallido/mobile/Common.action", "/elsewhere"}) {
        // In turn: the command in second place, the right command under another action, no command
        // at all, and a path outside the scheme.
        auto miss = client->Get(target);
        ASSERT_TRUE(miss) << target;
        EXPECT_EQ(miss->status, 404) << target;
    }
}

// Works with a live token, for which the plain answer is "0", so each other outcome below comes
// from the fault that was set.
TEST_F(AppServerTest, FaultKnobs) {
    const std::string token = login("parent1", "Pa55-word%26x").value("tokenId", "");

    Fault code;
    code.errorCode = "10001";
    // The fault serves one request and then expires, which the second call below confirms.
    code.times = 1;
    server->faults().set("getInitAllMessageCount", code);
    EXPECT_EQ(messageCount(token).value("errorCode", ""), "10001");
    EXPECT_EQ(messageCount(token).value("errorCode", ""), "0");  // used up

    Fault status;
    status.httpStatus = 503;
    // "*" stands for the command without naming it. The fault is cleared afterwards so that the
    // next one acts alone.
    server->faults().set("*", status);
    auto res = client->Get("/pallido/mobile/Common.action?getInitAllMessageCount&tokenId=" + token);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    server->faults().clear();

    Fault close;
    close.closeConnection = true;
    close.times = 1;
    server->faults().set("getInitAllMessageCount", close);
    // A closed connection shows up as an empty result, not as a status. The same client is used
    // again below and must connect anew for that.
    res = client->Get("/pallido/mobile/Common.action?getInitAllMessageCount&tokenId=" + token);
    EXPECT_FALSE(res);  // no answer at all

    // The header form, for hand checks.
    httplib::Headers headers = {{"X-Standin-Fault", "errorCode=10005"}};
    // The token is still good, so "10005" can only come from the header.
    res = client->Get("/pallido/mobile/Common.action?getInitAllMessageCount&tokenId=" + token, headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(base::Json::parse(res->body).value("errorCode", ""), "10005");
}

// The cut reply must look like a broken download: the header promises 100000 bytes, 1000 arrive,
// and the client reports failure instead of accepting a short file.
TEST_F(AppServerTest, TruncatedBodyAnnouncesTheFullLength) {
    server->handle("Common", "blob",
                   [](const AppRequest&) { return AppReply::bytes(std::string(100000, 'z'), "application/zip"); });
    Fault cut;
    cut.truncateAfter = 1000;
    server->faults().set("blob", cut);
    std::string received;
    // A failed result gives no response to look into, so the bytes are gathered by a receiver as
    // they come in.
    auto res = client->Get("/pallido/mobile/Common.action?blob", [&](const char* data, size_t length) {
        received.append(data, length);
        return true;
    });
    EXPECT_FALSE(res);
    EXPECT_EQ(received.size(), 1000u);
}

// Shows that a long delay can be ended on demand, so the test does not sit through the 60 seconds.
TEST_F(AppServerTest, DelayHoldsUntilReleased) {
    Fault hold;
    hold.delaySeconds = 60;
    server->faults().set("getInitAllMessageCount", hold);
    // The call blocks until the server answers, so it runs on a thread of its own while this one
    // watches and releases the hold.
    auto reply = std::async(std::launch::async, [this] { return messageCount("x"); });
    // Waits until the request has really reached the hold. Without this the check below could pass
    // just because the request had not arrived yet.
    ASSERT_TRUE(server->faults().waitUntilHeld(1, 10));
    // A wait of zero seconds only polls: timeout means that the answer is still outstanding.
    EXPECT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    server->faults().releaseHeld();
    // After its release the request goes on to the normal handler, which refuses the unknown token
    // "x". get() blocks, so it must follow releaseHeld().
    EXPECT_EQ(reply.get().value("errorCode", ""), "10005");
}

// The socket option cannot be read through HTTP, so a handler looks up the descriptor of the
// connection it is serving and reports on it.
TEST_F(AppServerTest, AcceptedConnectionsHaveNoDelay) {
    server->handle("Common", "nodelay", [](const AppRequest& r) {
        // The pair of ports, as the server sees them, identifies the connection. A negative result
        // means that it was not found, and it is reported apart from the option so that a failure
        // shows which of the two went wrong.
        const int fd = ConnectionSocket::find(r.localPort, r.remotePort);
        return AppReply::json({{"found", fd >= 0}, {"nodelay", fd >= 0 && ConnectionSocket::hasNoDelay(fd)}});
    });
    auto res = client->Get("/pallido/mobile/Common.action?nodelay");
    ASSERT_TRUE(res);
    const base::Json reply = base::Json::parse(res->body);
    EXPECT_TRUE(reply["found"].get<bool>());
    EXPECT_TRUE(reply["nodelay"].get<bool>());
}

TEST_F(AppServerTest, MultipartPartsAndRequestLog) {
    server->handle("Common", "upload", [](const AppRequest& r) {
        // Null when the request has no such part, hence the fallbacks in the reply.
        const auto* file = r.file("uploadFile");
        return AppReply::json({{"errorCode", file ? "0" : "1"},
                               {"size", file ? file->content.size() : 0},
                               {"fileName", file ? file->fileName : ""},
                               {"classId", r.param("classId").value_or("")}});
    });
    // Each item is name, content, file name and content type. The part without a file name is read
    // back through param(), the one with a file name through file(). The leading slash in "/1.zip"
    // has to survive.
    httplib::MultipartFormDataItems items = {
        {"classId", "12", "", ""},
        {"uploadFile", std::string(5000, 'a'), "/1.zip", "application/zip"},
    };
    server->keepRequestLog(true);
    auto res = client->Post("/pallido/mobile/Common.action?upload&tokenId=t", items);
    ASSERT_TRUE(res);
    const base::Json reply = base::Json::parse(res->body);
    EXPECT_EQ(reply["size"], 5000);
    EXPECT_EQ(reply["fileName"], "/1.zip");
    EXPECT_EQ(reply["classId"], "12");
    const auto log = server->requestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().command, "upload");
    ASSERT_EQ(log.back().files.size(), 1u);
    // The handler counted 5000 bytes in this same part, so the content is left out of the logged
    // copy only.
    EXPECT_TRUE(log.back().files[0].content.empty());  // contents are not kept
}

TEST_F(AppServerTest, KeepsRequestsOnlyWhileATestAsks) {
    ASSERT_TRUE(client->Get("/pallido/mobile/Common.action?getInitAllMessageCount&tokenId=x"));
    EXPECT_TRUE(server->requestLog().empty());
    server->keepRequestLog(true);
    ASSERT_TRUE(client->Get("/pallido/mobile/Common.action?getInitAllMessageCount&tokenId=x"));
    EXPECT_EQ(server->requestLog().size(), 1u);
    server->keepRequestLog(false);
    ASSERT_TRUE(client->Get("/pallido/mobile/Common.action?getInitAllMessageCount&tokenId=x"));
    // One entry was held a moment ago, so switching the log off also drops what it had kept.
    EXPECT_TRUE(server->requestLog().empty());
}

// First sends very long names, then checks which paths yield an action name in the request log.
TEST_F(AppServerTest, LongAndOddActionNamesAreAnsweredNotFatal) {
    server->keepRequestLog(true);
    // A name far past what any route needs is refused before routing; one just within
    // the limit is an unknown command. Neither may take the server down.
    for (size_t length : {size_t{8100}, size_t{4000}, size_t{1000}}) {
        auto res = client->Get("/pallido/mobile/" + std::string(length, 'A') + ".action?x");
        ASSERT_TRUE(res) << length;
        // The limit lies between 1000 and 4000 characters: 8100 and 4000 give 414, while 1000 is
        // routed and gives 404.
        EXPECT_EQ(res->status, length > 1000 ? 414 : 404) << length;
    }
    // The action is set only when the whole path has the expected form. Digits and '_' are
    // accepted in the name; '-', a further '/', an empty name, a longer suffix or another prefix
    // give "".
    const struct {
        const char* path;
        const char* action;
    } cases[] = {
        {"/pallido/mobile/Common.action", "Common"},
        {"/pallido/mobile/Common_2.action", "Common_2"},
        {"/pallido/mobile/.action", ""},
        {"/pallido/mobile/Com-mon.action", ""},
        {"/pallido/mobile/a/b.action", ""},
        {"/pallido/mobile/Common.actionx", ""},
        {"/other/Common.action", ""},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the single entry expected below belongs to this request. Paths
        // that match no action are logged too.
        server->clearRequestLog();
        ASSERT_TRUE(client->Get(std::string(c.path) + "?probe")) << c.path;
        ASSERT_EQ(server->requestLog().size(), 1u) << c.path;
        EXPECT_EQ(server->requestLog().back().action, c.action) << c.path;
    }
    // After all the odd names the server must still answer an ordinary request.
    EXPECT_TRUE(client->Get("/pallido/mobile/Common.action?getInitAllMessageCount&tokenId=x"));
}

// The token "x" would normally bring the "10005" reply, so the body seen here replaces what the
// command would have said.
TEST_F(AppServerTest, ABodyFaultAnswersTwoHundredWithThatBody) {
    Fault fault;
    fault.body = "[1,2]";
    fault.times = 1;
    server->faults().set("getInitAllMessageCount", fault);
    auto res = client->Get("/pallido/mobile/Common.action?getInitAllMessageCount&tokenId=x");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "[1,2]");
    EXPECT_EQ(res->get_header_value("Content-Type"), kJsonContentType);
    // Spaces inside a value are kept, and the space after a comma between two settings is ignored.
    EXPECT_EQ(Fault::parse("body=not json").body, "not json");
    EXPECT_EQ(Fault::parse("close, times=2").times, 2);
}

// A spoiled reply is still a whole 200: half of the body, bytes that are no JSON, or
// the same members with values of other types and the code kept.
TEST_F(AppServerTest, AMangleFaultSpoilsTheRepliesOwnBody) {
    // The token is unknown, so the plain reply is the same refusal each time and can be compared
    // byte for byte.
    const std::string path = "/pallido/mobile/Common.action?getInitAllMessageCount&tokenId=x";
    auto whole = client->Get(path);
    ASSERT_TRUE(whole);
    const auto reply = base::parseJson(whole->body);
    // More than one member is needed, because errorCode is skipped in the comparison of types and
    // would leave nothing to compare.
    ASSERT_TRUE(reply && reply->is_object() && reply->size() > 1);
    for (const char* kind : {"half", "bytes", "types"}) {
        SCOPED_TRACE(kind);
        Fault fault = Fault::parse(std::string("mangle=") + kind + ",times=1");
        ASSERT_TRUE(fault.any());
        server->faults().set("getInitAllMessageCount", fault);
        auto res = client->Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        const auto parsed = base::parseJson(res->body);
        if (kind == std::string("half")) {
            // Half is rounded down: a body of 51 bytes would be cut to 25.
            EXPECT_EQ(res->body, whole->body.substr(0, whole->body.size() / 2));
            EXPECT_FALSE(parsed);
        } else if (kind == std::string("bytes")) {
            EXPECT_GE(res->body.size(), 64u);
            EXPECT_FALSE(parsed);
        } else {
            ASSERT_TRUE(parsed && parsed->is_object());
            EXPECT_EQ((*parsed)["errorCode"], (*reply)["errorCode"]);
            for (const auto& [key, value] : reply->items()) {
                if (key != "errorCode") {
                    EXPECT_NE((*parsed)[key].type(), value.type()) << key;
                }
            }
        }
    }
    // Each of the three faults was set for one reply, so by now the body must be back to the first
    // one.
    EXPECT_EQ(client->Get(path)->body, whole->body);  // once only
}

}  // namespace
}  // namespace standin
