// The channel end to end over loopback: navigation against the stand-in navigation
// server, the protocol socket against the stand-in messaging server, on the real
// channel thread. The channel's clock is manual: its waits (1 s, 5 s, 500 ms) move it
// instead of taking time, and cache ages are set by writing old clocks.
#include "messaging/engine/CChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "messaging/engine/ChannelApi.h"
#include "messaging/engine/EngineUtilities.h"
#include "messaging/engine/NaviHttp.h"
#include "messaging/wire/KmtpProtocol.h"
#include "messaging/wire/Md5.h"
#include "platform/base/Config.h"
#include "platform/base/Files.h"
#include "platform/base/testing/InstantSleepClock.h"
#include "platform/base/testing/TestDir.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/navigation/NavigationServer.h"
#include "messaging/wire/ResultCodes.h"

using namespace Kestwin;
using Result = std::pair<int, std::string>;

namespace {

// Waitable record of one callback's answers.
class Answer : public ICallback {
public:
    // Data does not wake a waiter. A test that reads Data() right after Wait() relies on the
    // channel passing data before the result, and ConnectAnswer drops any data that comes once the
    // result is in.
    void OnData(const unsigned char* data, size_t length) override {
        std::lock_guard<std::mutex> guard(lock_);
        data_.emplace_back(reinterpret_cast<const char*>(data), length);
    }
    // Runs on whichever thread gives the answer, often the channel thread, so the record is
    // locked. A null text is stored as "" because a std::string cannot be built from a null
    // pointer.
    void OnResult(int code, const char* text) override {
        std::lock_guard<std::mutex> guard(lock_);
        results_.emplace_back(code, text ? text : "");
        changed_.notify_all();
    }
    // Waits (bounded) until `count` results have come.
    bool Wait(size_t count = 1, int limitMs = 10000) {
        // The predicate looks at the stored results, so an answer that came before the call
        // returns at once. False means that the limit passed with fewer than `count` results.
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(limitMs), [&] { return results_.size() >= count; });
    }
    std::vector<Result> Results() {
        std::lock_guard<std::mutex> guard(lock_);
        return results_;
    }
    // Code -1 stands for "no answer yet", so a comparison with an expected result fails cleanly
    // instead of reading an empty vector.
    Result First() {
        std::lock_guard<std::mutex> guard(lock_);
        return results_.empty() ? Result{-1, ""} : results_.front();
    }
    std::vector<std::string> Data() {
        std::lock_guard<std::mutex> guard(lock_);
        return data_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> data_;
    std::vector<Result> results_;
};

// What the hooks saw (plain functions, so the record is process-wide).
struct HookRecord {
    std::mutex lock;
    std::vector<Result> statuses;
    std::vector<std::string> naviTexts;
    std::vector<ChannelHandle> pushedOn;  // the handle each push came with
    // Atomic because the resolver a test installs counts here on the channel thread without taking
    // the lock.
    std::atomic<int> resolutions{0};
} hooks;

// The text goes straight into a std::string, so unlike Answer::OnResult this hook needs a text
// that is not null.
void RecordStatus(int code, const char* text) {
    std::lock_guard<std::mutex> guard(hooks.lock);
    hooks.statuses.emplace_back(code, text);
}
void RecordNavi(const std::string& text) {
    std::lock_guard<std::mutex> guard(hooks.lock);
    hooks.naviTexts.push_back(text);
}
// Keeps just the handle, which is what tells one channel's pushes from another's.
void RecordPush(ChannelHandle channel, const std::string&, const std::string&, int, int, const unsigned char*, size_t,
                ICallback*) {
    std::lock_guard<std::mutex> guard(hooks.lock);
    hooks.pushedOn.push_back(channel);
}
// Returns a copy made under the lock, so a test can compare it while a channel thread goes on
// adding.
std::vector<ChannelHandle> PushedOn() {
    std::lock_guard<std::mutex> guard(hooks.lock);
    return hooks.pushedOn;
}
std::vector<Result> Statuses() {
    std::lock_guard<std::mutex> guard(hooks.lock);
    return hooks.statuses;
}
std::vector<std::string> NaviTexts() {
    std::lock_guard<std::mutex> guard(hooks.lock);
    return hooks.naviTexts;
}

// The percent-encoding the navigation server expects, written out independently.
std::string ExpectedEncoding(const std::string& token) {
    std::string out;
    // Reading the token as unsigned bytes keeps those above 0x7F positive: 0xE4 prints as "%E4"
    // and not as a sign-extended number. The test for zero before strchr matters too, since strchr
    // also finds the terminator of its list and would let a zero byte through unencoded.
    for (unsigned char c : token) {
        if (std::isalnum(c) && c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c && std::strchr("-_.!~*'()", c)) {
            out.push_back(static_cast<char>(c));
        } else {
            // Room for the percent sign, two hex digits and the terminator.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// A manual clock whose waits on other threads (channel threads) can be held at a
// gate, so a test can act while a channel is in the middle of one.
class GatedClock : public base::InstantSleepClock {
public:
    void Hold() {
        std::lock_guard<std::mutex> guard(lock_);
        held_ = true;
    }
    void Release() {
        std::lock_guard<std::mutex> guard(lock_);
        held_ = false;
        changed_.notify_all();
    }
    // Waits (bounded) until a thread waits at the gate.
    bool WaitHeld(int limitMs = 10000) {
        // A thread passing an open gate is not seen here: its wait returns at once without giving
        // up the lock, so waiting_ is back down before this predicate can run. A true result
        // therefore means that a thread really is stopped.
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(limitMs), [&] { return waiting_ > 0; });
    }
    void sleep(double seconds) override {
        // The thread that made the clock passes straight through. If it stopped at its own gate,
        // nobody would be left to call Release.
        if (std::this_thread::get_id() != owner_) {
            std::unique_lock<std::mutex> guard(lock_);
            ++waiting_;
            changed_.notify_all();
            // Bounded in real time, so a test that ends early without Release delays the channel
            // thread by 15 s at most and does not hang the run.
            changed_.wait_for(guard, std::chrono::seconds(15), [&] { return !held_; });
            --waiting_;
        }
        // Time moves after the gate and outside its lock, so while a thread is held the manual
        // clock has not yet been advanced by that wait.
        InstantSleepClock::sleep(seconds);
    }

private:
    // The thread that constructs the clock, which is the test's own thread, since SetUp makes it.
    const std::thread::id owner_ = std::this_thread::get_id();
    std::mutex lock_;
    std::condition_variable changed_;
    bool held_ = false;
    int waiting_ = 0;
};

class ChannelTest : public ::testing::Test {
protected:
    // The messaging server starts before the navigation answer is set up because
    // MessagingAddress() reads its port. Key and token are the ones Connect sends by default, and
    // both servers must know them for a connect to succeed.
    void SetUp() override {
        clock_ = std::make_shared<GatedClock>();
        ResetLayer();
        // FramesOf reads the frames kept here.
        messaging_.KeepReceivedFrames(true);
        ASSERT_TRUE(messaging_.Start());
        messaging_.AddAccount("key1", "tok1", "user-1");
        ASSERT_TRUE(navi_.Start());
        navi_.SetAppKey("key1");
        navi_.AcceptToken("tok1");
        navi_.SetServer(MessagingAddress());
        navi_.SetUploadServer("127.0.0.1:7070");
        base::Config::shared().set("naviAddress", navi_.Address());
        // The configured upload server differs from the one in the navigation answer, so a test
        // can tell whether an answer replaced it.
        base::Config::shared().set("uploadHost", "10.1.1.1");
        base::Config::shared().set("uploadPort", "81");
    }
    void TearDown() override {
        // The channel ends first: its thread uses the clock by reference and talks to both
        // servers, so neither may go away while it runs.
        EndChannel();
        navi_.Stop();
        messaging_.Stop();
        ResetLayer();
        SetNaviResolver({});
        base::Config::shared().resetToDefaults();
    }

    void ResetLayer() {
        ChannelResetForTesting();
        ChannelSetStatusHook(&RecordStatus);
        ChannelSetNaviDataHook(&RecordNavi);
        ChannelSetPublishHook(&RecordPush);
        // Taken after the calls into the channel layer, because the record functions lock this
        // same mutex, which is not recursive.
        std::lock_guard<std::mutex> guard(hooks.lock);
        hooks.statuses.clear();
        hooks.naviTexts.clear();
        hooks.pushedOn.clear();
        hooks.resolutions = 0;
    }

    // Closes the current channel and waits for every channel thread to end.
    void EndChannel() {
        ChannelDisconnect(3);
        // A channel thread lets go of its channel before it is counted out, so once this succeeds
        // no thread touches a test's Answer, the clock or the servers. The wait is in real time.
        EXPECT_TRUE(ChannelWaitForThreads(15000));
    }

    std::string MessagingAddress() const { return "127.0.0.1:" + std::to_string(messaging_.Port()); }
    std::string Folder() const { return dir_.path().string(); }
    std::filesystem::path NavCache() const { return dir_.path() / "navcache"; }

    // The channel keeps the address of the answer, so it must live until the result is in. After
    // that, ConnectAnswer drops whatever comes, except for a link lost under environment code 102,
    // which is passed on again.
    ChannelHandle Connect(Answer& answer, const std::string& token = "tok1", bool withFolder = true) {
        // Without a folder there are no cache files to read or write, so the connect has to ask
        // the navigation server and has no expired answer to fall back on.
        return ChannelConnect("org.cubby.parent", withFolder ? Folder().c_str() : nullptr, "dev-1", "key1",
                              token.c_str(), &answer, *clock_);
    }

    // Writes the layout ReadNavCache expects: key, token digest, clock and then the text. The
    // digest is that of "tok1", so the file matches a connect with that token alone. Another key
    // makes it a mismatch, which rules it out even as a fallback.
    void WriteNavCache(time_t age, const std::string& server, const std::string& key = "key1") {
        std::string text = "<navi><server>" + server + "</server></navi>";
        ASSERT_TRUE(base::writeFileAtomic(
            NavCache(), key + "\n" + Md5Hex("tok1") + "\n" + std::to_string(NavClock() - age) + "\n" + text));
    }

    // The navigation clock now, as the channel reads it.
    time_t NavClock() const { return CChannel::NavigationClockAt(NowSeconds(*clock_)); }

    size_t Frames(uint8_t type) const { return messaging_.CountReceived(type); }
    std::vector<standin::ReceivedFrame> FramesOf(uint8_t type) const {
        std::vector<standin::ReceivedFrame> out;
        for (auto& f : messaging_.Received())
            if (f.type == type) out.push_back(f);
        return out;
    }

public:  // the case tables arrange the servers
    // Declared first and so destroyed last. Channels hold the clock by reference, and TearDown has
    // waited for their threads by then.
    std::shared_ptr<GatedClock> clock_;
    standin::MessagingServer messaging_;
    standin::NavigationServer navi_;
    base::TestDir dir_;
};

TEST_F(ChannelTest, NavigatesConnectsAndCachesTheAnswer) {
    ChannelSetDeviceInfo("Apple-Inc", "iPhone7-2", "8.0", "WIFI", "China-Mobile");
    EXPECT_EQ(ChannelDeviceInfoText(), "Apple_Inc|iPhone7_2|8.0|WIFI|China_Mobile");

    Answer answer;
    ChannelHandle channel = Connect(answer);
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(answer.Wait());
    EXPECT_EQ(answer.Results(), (std::vector<Result>{{0, "0"}}));
    // Safe to read without a further wait, as the user id is passed on before the result that
    // ended the wait.
    EXPECT_EQ(answer.Data(), std::vector<std::string>{"user-1"});

    // The navigation request as the server saw it.
    auto requests = navi_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].appId, "key1");
    EXPECT_EQ(requests[0].body, "token=tok1&v=2.3.3");
    EXPECT_EQ(requests[0].headers["host"], "127.0.0.1");
    EXPECT_EQ(requests[0].headers["user-agent"], "Kestwin");
    EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");

    // CONNECT carries the channel's texts.
    auto connects = FramesOf(KMTP_CONNECT);
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].clientId, "dev-1");
    EXPECT_EQ(connects[0].userName, "key1");
    EXPECT_EQ(connects[0].password, "tok1");
    EXPECT_EQ(connects[0].willTopic, "org.cubby.parent");
    EXPECT_NE(connects[0].willMessage.find("Apple_Inc|iPhone7_2|8.0|WIFI|China_Mobile"), std::string::npos);

    // The reply went to the engine and into "navcache"; the upload server followed it.
    EXPECT_EQ(NaviTexts(), std::vector<std::string>{navi_.Document()});
    // The exact second can be compared because the clock is manual and nothing in this connect has
    // moved it.
    EXPECT_EQ(base::readFile(NavCache()).value_or(""),
              "key1\n" + Md5Hex("tok1") + "\n" + std::to_string(NavClock()) + "\n" + navi_.Document());
    std::string uploadHost;
    int uploadPort = 0;
    ChannelUploadServer(uploadHost, uploadPort);
    EXPECT_EQ(uploadHost, "127.0.0.1");
    EXPECT_EQ(uploadPort, 7070);
    EXPECT_EQ(ChannelCurrent(), channel);

    ChannelDisconnect(3);
    // The frame arrives on the server's side some time after the call returns, hence the wait.
    // Status 3 is the value passed to ChannelDisconnect.
    EXPECT_TRUE(messaging_.WaitFor([&] {
        auto d = FramesOf(KMTP_DISCONNECT);
        return d.size() == 1 && d[0].status == 3;
    }));
    EXPECT_TRUE(ChannelWaitForThreads(15000));
    EXPECT_EQ(ChannelCurrent(), nullptr);
    EXPECT_EQ(answer.Results().size(), 1u);  // a closed channel answers nothing more
}

// The comparison is "age < 7201": 7200 is still fresh and makes no request, while 7201 is expired
// and makes one. The mismatched key asks the server although its file is just 10 s old.
TEST_F(ChannelTest, NavCacheIsUsedWhileYoungerThan7201Seconds) {
    struct Case {
        time_t age;
        std::string key;
        size_t requests;  // navigation requests made
    } cases[] = {
        {0, "key1", 0},
        {7200, "key1", 0},
        {7201, "key1", 1},
        {10, "other", 1},  // another application's answer is not used
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        // The server counts over the whole test, so each case looks at the difference.
        size_t before = navi_.RequestCount();
        WriteNavCache(c.age, MessagingAddress(), c.key);
        Answer answer;
        Connect(answer);
        ASSERT_TRUE(answer.Wait());
        EXPECT_EQ(answer.First(), Result(0, "0"));
        EXPECT_EQ(navi_.RequestCount() - before, c.requests);
        // Ends the channel before the next case. Otherwise the next connect would come within 2 s
        // on the manual clock and be answered from the live channel without navigating.
        EndChannel();
    }
}

TEST_F(ChannelTest, ExpiredNavCacheServesWhenTheRequestFails) {
    // Exactly at the limit the entry is matched but not fresh, so FetchNavigation keeps its server
    // as the fallback, still sends the request, and uses the fallback when that fails.
    WriteNavCache(7201, MessagingAddress());
    navi_.Stop();
    Answer answer;
    Connect(answer);
    ASSERT_TRUE(answer.Wait());
    EXPECT_EQ(answer.First(), Result(0, "0"));
    EXPECT_TRUE(NaviTexts().empty());  // no fresh answer to hand on

    // Without the cache the same failure is the connect's result.
    EndChannel();
    // The file is still there because a connect served by the fallback neither rewrites nor
    // removes it.
    std::filesystem::remove(NavCache());
    Answer second;
    Connect(second);
    ASSERT_TRUE(second.Wait());
    EXPECT_EQ(second.First(), Result(30005, "navi:get server info error."));
}

TEST_F(ChannelTest, HostCacheFileIsUsedWhileYoungerThan86401Seconds) {
    // A host name in place of a dotted address is what brings the host's cache file into play. A
    // dotted host is used as it stands.
    base::Config::shared().set("naviAddress", "http://navhost.test:" + std::to_string(navi_.Port()) + "/navi.xml");
    SetNaviResolver([](const std::string& host, std::string& address) {
        ++hooks.resolutions;
        if (host != "navhost.test") return false;
        address = "127.0.0.1";
        return true;
    });
    struct Case {
        time_t age;
        std::string address;
        int resolutions;
    } cases[] = {
        {86400, "127.0.0.1", 0},
        {86401, "127.0.0.1", 1},
        {5, "127.0.0.9", 1},  // a stale address: one fresh resolution, then it works
    };
    std::filesystem::path hostFile = dir_.path() / "navhost.test";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        // A successful connect writes "navcache". Left in place, it would answer the next case and
        // the host file would not be read.
        std::filesystem::remove(NavCache());
        hooks.resolutions = 0;
        ASSERT_TRUE(base::writeFileAtomic(hostFile, std::to_string(NavClock() - c.age) + "\n" + c.address));
        Answer answer;
        Connect(answer);
        ASSERT_TRUE(answer.Wait());
        EXPECT_EQ(answer.First(), Result(0, "0"));
        EXPECT_EQ(hooks.resolutions.load(), c.resolutions);
        // The file is written again after a successful request even when its address was still
        // good. An entry 86400 s old thus comes out with the current clock, which starts its
        // lifetime anew.
        EXPECT_EQ(base::readFile(hostFile).value_or(""), std::to_string(NavClock()) + "\n127.0.0.1");
        // The header carries the name although the connection goes to the address, and it leaves
        // out the port that the URL has.
        EXPECT_EQ(navi_.Requests().back().headers["host"], "navhost.test");
        EndChannel();
    }
}

TEST_F(ChannelTest, ChunkedReplyIsDechunked) {
    navi_.SetChunked(7);
    Answer answer;
    Connect(answer);
    ASSERT_TRUE(answer.Wait());
    EXPECT_EQ(answer.First(), Result(0, "0"));
    // The hook gets the text with the chunk framing already removed, equal to the server's
    // document.
    EXPECT_EQ(NaviTexts(), std::vector<std::string>{navi_.Document()});
}

TEST_F(ChannelTest, RedirectNavigatesAfreshAfterFiveSeconds) {
    messaging_.ForceConnAckStatus(ConnAckStatus::kRedirect, 1);
    int64_t start = NowMs(*clock_);
    Answer answer;
    Connect(answer);
    ASSERT_TRUE(answer.Wait());
    // The redirect itself is no answer: the callback hears just the result of the second
    // connection.
    EXPECT_EQ(answer.Results(), (std::vector<Result>{{0, "0"}}));
    // Two requests show that the redirect dropped "navcache". Had the file stayed, the second
    // navigation would have found it fresh and gone back to the same server without asking.
    EXPECT_EQ(navi_.RequestCount(), 2u);
    EXPECT_EQ(Frames(KMTP_CONNECT), 2u);
    // 5 s before the new attempt and 500 ms while the socket is replaced.
    EXPECT_GE(NowMs(*clock_) - start, 5500);
    EXPECT_TRUE(base::exists(NavCache()));  // written again by the fresh navigation
}

TEST_F(ChannelTest, SixthRedirectEndsWithServerUnavailable) {
    messaging_.ForceConnAckStatus(ConnAckStatus::kRedirect);
    Answer answer;
    Connect(answer);
    ASSERT_TRUE(answer.Wait(1, 20000));
    EXPECT_EQ(answer.Results(), (std::vector<Result>{{31003, "server unavaliable"}}));
    // One first attempt and five reconnects. retryCount_ goes from 0 to 5 over the first five
    // redirects; the sixth finds it at kMaxRedirects and ends the channel with 31003.
    EXPECT_EQ(Frames(KMTP_CONNECT), 6u);
    EXPECT_EQ(navi_.RequestCount(), 6u);
    EXPECT_TRUE(ChannelWaitForThreads(15000));
    EXPECT_EQ(ChannelCurrent(), nullptr);
    // The last redirect removed the file, and no navigation followed to write it again.
    EXPECT_FALSE(base::exists(NavCache()));
}

TEST_F(ChannelTest, ConnectWithin2SecondsIsAnsweredAtOnce) {
    Answer first;
    ChannelHandle channel = Connect(first);
    ASSERT_TRUE(first.Wait());

    // The advances add up, so the second connect comes exactly 2 s after the first, still inside
    // the limit.
    for (int advance : {0, 2}) {
        clock_->advance(advance);
        Answer again;
        EXPECT_EQ(Connect(again), channel);
        EXPECT_EQ(again.Results(), (std::vector<Result>{{0, "0"}}));  // answered before returning
    }
    EXPECT_EQ(Frames(KMTP_CONNECT), 1u);

    // 3 s after the first: the old channel goes with DISCONNECT 3, a new one connects
    // from the cached navigation.
    clock_->advance(1);
    Answer later;
    Connect(later);
    ASSERT_TRUE(later.Wait());
    EXPECT_EQ(later.First(), Result(0, "0"));
    auto disconnects = FramesOf(KMTP_DISCONNECT);
    ASSERT_EQ(disconnects.size(), 1u);
    EXPECT_EQ(disconnects[0].status, 3);
    EXPECT_EQ(Frames(KMTP_CONNECT), 2u);
    // The stored answer is 3 s old at the second connect, far below its lifetime, so one request
    // serves both channels.
    EXPECT_EQ(navi_.RequestCount(), 1u);
    EXPECT_EQ(first.Results().size(), 1u);
}

TEST_F(ChannelTest, ConnectRightAfterALostConnectionConnectsAgain) {
    messaging_.SetDefaultPublishHandler([](const standin::Session&, const standin::Request&) -> uint16_t { return 0; });
    Answer first;
    ChannelHandle channel = Connect(first);
    ASSERT_TRUE(first.Wait());

    // The server cuts the connection; the channel thread is held in its wait before
    // it ends, so the lost channel is still the current one when the client retries.
    clock_->Hold();
    auto connections = messaging_.Connections();
    ASSERT_EQ(connections.size(), 1u);
    messaging_.CloseConnection(connections[0]);
    ASSERT_TRUE(clock_->WaitHeld());
    // The channel gives up its place in Finish, which comes after this pause. StopLoop has already
    // marked it as ended, though, so Live() is false and the retry must not be given this channel.
    ASSERT_EQ(ChannelCurrent(), channel);

    Answer again;
    ChannelHandle fresh = Connect(again);  // within 2 s, same token
    clock_->Release();
    ASSERT_TRUE(again.Wait());
    EXPECT_EQ(again.First(), Result(0, "0"));
    EXPECT_NE(fresh, channel);
    EXPECT_EQ(Frames(KMTP_CONNECT), 2u);
    Answer sent;
    const unsigned char payload[] = {0x08, 0x01};
    ChannelPublish(fresh, "ppMsg", "u2", 1, 0, payload, sizeof payload, &sent);
    ASSERT_TRUE(sent.Wait());
    EXPECT_EQ(sent.First().first, 0);
    // The lost link is not reported to the first callback: it has its answer already and no
    // environment code 102 was set.
    EXPECT_EQ(first.Results().size(), 1u);
}

TEST_F(ChannelTest, LoopPingsAfter180Seconds) {
    Answer answer;
    Connect(answer);
    ASSERT_TRUE(answer.Wait());
    EXPECT_EQ(Frames(KMTP_PINGREQ), 0u);
    // The loop compares with ">=", so an advance of exactly 180 s is enough. Select runs in real
    // time, which is why the ping has to be waited for.
    clock_->advance(CChannel::kLoopPingSeconds);
    // The next loop pass (at most a select time-out away) sends it.
    EXPECT_TRUE(messaging_.WaitFor([&] { return Frames(KMTP_PINGREQ) == 1; }));
}

TEST_F(ChannelTest, ChannelClosedWhileNavigatingNeverConnectsAndAnswersOnce) {
    // The delay leaves time to close the channel while it waits for the navigation reply.
    navi_.SetDelay(std::chrono::milliseconds(200));
    Answer answer;
    Connect(answer);
    // Makes sure the request is under way, so the close really falls into the middle of
    // navigation.
    ASSERT_TRUE(navi_.WaitForRequests(1));
    ChannelDisconnect(3);
    ASSERT_TRUE(ChannelWaitForThreads(15000));
    EXPECT_EQ(Frames(KMTP_CONNECT), 0u);
    // Run sees closed_ once navigation returns and goes no further. Finish then finds the connect
    // still pending and gives it this one answer.
    EXPECT_EQ(answer.Results(), (decltype(answer.Results()){{30011, "socket disconnect."}}));
    EXPECT_EQ(ChannelCurrent(), nullptr);
}

TEST_F(ChannelTest, CallsWithoutAUsableChannelAnswer30001) {
    Answer publish, query, environment;
    ChannelPublish(nullptr, "ppMsg", "u2", 1, 0, nullptr, 0, &publish);
    ChannelQuery(nullptr, nullptr, nullptr, 1, 0, nullptr, 0, &query);
    ChannelNotifyEnvironment(nullptr, 105, nullptr, 0, &environment);
    // Checked without a wait, since a refused call answers on the calling thread before it
    // returns.
    EXPECT_EQ(publish.Results(), (std::vector<Result>{{30001, ""}}));
    EXPECT_EQ(query.Results(), (std::vector<Result>{{30001, ""}}));
    EXPECT_EQ(environment.Results(), (std::vector<Result>{{30001, "channel was freed!"}}));
    EXPECT_EQ(Statuses(), (std::vector<Result>{{30001, ""}, {30001, ""}, {30001, ""}}));

    // A live channel passes a publish on; once it has ended its handle is refused.
    messaging_.SetDefaultPublishHandler([](const standin::Session&, const standin::Request&) -> uint16_t { return 0; });
    Answer connect;
    ChannelHandle channel = Connect(connect);
    ASSERT_TRUE(connect.Wait());
    Answer sent;
    const unsigned char payload[] = {0x08, 0x01};
    ChannelPublish(channel, "ppMsg", "u2", 1, 0, payload, sizeof payload, &sent);
    ASSERT_TRUE(sent.Wait());
    EXPECT_EQ(sent.First().first, 0);
    EndChannel();
    Answer stale;
    ChannelPublish(channel, "ppMsg", "u2", 1, 0, payload, sizeof payload, &stale);
    // EndChannel has waited for the thread, so the handle belongs to a channel that is gone and is
    // refused like a null one.
    EXPECT_EQ(stale.Results(), (std::vector<Result>{{30001, ""}}));
}

// A handle kept from a channel that has ended never stands for the channel made after
// it, wherever the allocator puts that one: a late publish, query or environment change
// on it is refused with 30001, without a word to the status hook, and nothing of it goes
// out on the new connection, and what
// the new connection receives comes with the new channel's handle only.
TEST_F(ChannelTest, AHandleOfAnEndedChannelNeverReachesTheNextChannel) {
    messaging_.SetDefaultPublishHandler([](const standin::Session&, const standin::Request&) -> uint16_t { return 0; });
    Answer firstConnect;
    const ChannelHandle ended = Connect(firstConnect);
    ASSERT_TRUE(firstConnect.Wait());
    EndChannel();

    Answer nextConnect;
    const ChannelHandle next = Connect(nextConnect);
    ASSERT_TRUE(nextConnect.Wait());
    ASSERT_EQ(nextConnect.First(), Result(0, "0"));
    ASSERT_EQ(ChannelCurrent(), next);
    EXPECT_NE(ended, next);

    Answer publish, query, environment;
    const unsigned char payload[] = {0x08, 0x01};
    // A snapshot, as earlier connections in this test may have reported a status of their own.
    const size_t statuses = Statuses().size();
    ChannelPublish(ended, "ppMsg", "u2", 1, 0, payload, sizeof payload, &publish);
    ChannelQuery(ended, "qryInfo", "u2", 1, 0, payload, sizeof payload, &query);
    ChannelNotifyEnvironment(ended, 105, nullptr, 0, &environment);  // would ping
    EXPECT_EQ(publish.Results(), (std::vector<Result>{{30001, ""}}));
    EXPECT_EQ(query.Results(), (std::vector<Result>{{30001, ""}}));
    EXPECT_EQ(environment.Results(), (std::vector<Result>{{30001, "channel was freed!"}}));
    // Refused quietly: the live connection hears nothing of the ended one.
    EXPECT_EQ(Statuses().size(), statuses);

    auto connections = messaging_.Connections();
    ASSERT_EQ(connections.size(), 1u);
    messaging_.Push(connections[0], "s_ntf", "", 0, std::string(payload, payload + sizeof payload));
    // The live handle's publish is answered after everything the connection sent before.
    Answer sent;
    ChannelPublish(next, "ppMsg", "u2", 1, 0, payload, sizeof payload, &sent);
    ASSERT_TRUE(sent.Wait());
    EXPECT_EQ(sent.First().first, 0);
    // One publish frame in all: the one sent on the live handle. The refused one would have made
    // it two.
    EXPECT_EQ(Frames(KMTP_PUBLISH), 1u);
    EXPECT_EQ(Frames(KMTP_QUERY), 0u);
    EXPECT_EQ(Frames(KMTP_PINGREQ), 0u);
    // The push is delivered on the channel thread, independently of the publish's answer, so it
    // needs its own wait.
    ASSERT_TRUE(messaging_.WaitFor([&] { return !PushedOn().empty(); }));
    EXPECT_EQ(PushedOn(), std::vector<ChannelHandle>{next});
}

TEST_F(ChannelTest, EnvironmentCodesReachTheSocket) {
    Answer connect;
    ChannelHandle channel = Connect(connect);
    ASSERT_TRUE(connect.Wait());
    Answer unused;
    ChannelNotifyEnvironment(channel, 105, "x", 1, &unused);
    EXPECT_TRUE(messaging_.WaitFor([&] { return Frames(KMTP_PINGREQ) == 1; }));
    ChannelNotifyEnvironment(channel, 107, nullptr, 0, &unused);
    EXPECT_TRUE(messaging_.WaitFor([&] {
        auto d = FramesOf(KMTP_DISCONNECT);
        // Code 107 makes the socket send a DISCONNECT with status 2, which sets it apart from the
        // 3 of an ordinary ChannelDisconnect.
        return d.size() == 1 && d[0].status == 2;
    }));
    // This callback is for refusals: a code that reaches a live channel leaves it unanswered.
    EXPECT_TRUE(unused.Results().empty());
}

TEST_F(ChannelTest, LostConnectionUnderCode102IsNetworkUnavailable) {
    // The code is kept per channel, so the second round starts without the 102 of the first.
    for (int code : {102, 103}) {
        SCOPED_TRACE(code);
        Answer connect;
        ChannelHandle channel = Connect(connect);
        ASSERT_TRUE(connect.Wait());
        Answer unused;
        ChannelNotifyEnvironment(channel, code, nullptr, 0, &unused);
        auto connections = messaging_.Connections();
        ASSERT_EQ(connections.size(), 1u);
        messaging_.CloseConnection(connections[0]);
        // The second answer comes after a pause on the channel thread. Waiting for the thread's
        // end also proves that none comes for 103.
        ASSERT_TRUE(ChannelWaitForThreads(15000));
        std::vector<Result> expected{{0, "0"}};
        // Connect uses Repeat for 102, which passes the result on although the connect was
        // answered. For any other code it uses OnResult, which drops a second answer.
        if (code == 102) expected.emplace_back(30002, "network unavaliable");
        EXPECT_EQ(connect.Results(), expected);
        EXPECT_EQ(Statuses().back(), Result(30011, "socket disconnect."));
        EXPECT_TRUE(unused.Results().empty());
    }
}

TEST_F(ChannelTest, TokenIsPercentEncodedInFull) {
    std::string token;
    while (token.size() < 700) token += "a b+c/d=e&f%g~h*\xe4\xbd\xa0-_.!'()";
    // The piece is 26 bytes long, so the loop stops after 27 rounds at 702 bytes. Nine bytes of
    // each piece need encoding (space, + / = & % and the three bytes of one UTF-8 character),
    // which makes 44 characters a piece and 1188 for the token.
    navi_.AcceptToken(token);
    // The same token goes to both servers, so the messaging server must accept it as well.
    messaging_.AddAccount("key1", token, "user-2");
    Answer answer;
    Connect(answer, token);
    ASSERT_TRUE(answer.Wait());
    EXPECT_EQ(answer.First(), Result(0, "0"));
    auto requests = navi_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "token=" + ExpectedEncoding(token) + "&v=2.3.3");
    EXPECT_EQ(requests[0].token, token);
}

TEST_F(ChannelTest, NavigationFailuresReachTheConnectCallback) {
    // Run gives this one text for every failed navigation; the code alone tells the causes apart.
    const std::string navi = "navi:get server info error.";
    struct Case {
        const char* name;
        std::function<void(ChannelTest&)> arrange;
        std::string token;
        // A refusal counts as a wrong token (31004) when HTTP status and reply code are 401 and
        // 403 crosswise; 401 with 401 is a plain status error (30007). The long server is 28
        // digits plus ".0.0", 32 characters and one too many. The named server passes navigation
        // and fails when the socket opens, hence its different text.
        Result expected;
    } cases[] = {
        {"401 with 403", [](ChannelTest& t) { t.navi_.ForceRefusal(401, 403); }, "tok1", {31004, navi}},
        {"403 with 401", [](ChannelTest& t) { t.navi_.ForceRefusal(403, 401); }, "tok1", {31004, navi}},
        {"401 with 401", [](ChannelTest& t) { t.navi_.ForceRefusal(401, 401); }, "tok1", {30007, navi}},
        {"unknown token", [](ChannelTest&) {}, "tok9", {31004, navi}},
        {"no token", [](ChannelTest&) {}, "", {31004, navi}},
        {"500", [](ChannelTest& t) { t.navi_.ForceStatus(500); }, "tok1", {30007, navi}},
        {"no server", [](ChannelTest& t) { t.navi_.OmitElement("server"); }, "tok1", {30008, navi}},
        {"server host of 32 characters",
         [](ChannelTest& t) { t.navi_.SetServer(std::string(28, '1') + ".0.0:1"); },
         "tok1",
         {30008, navi}},
        {"server named, not dotted",
         [](ChannelTest& t) { t.navi_.SetServer("localhost:" + std::to_string(t.messaging_.Port())); },
         "tok1",
         {30010, "failed to create socket"}},
        {"no navigation host",
         [](ChannelTest&) { base::Config::shared().set("naviAddress", "http:///navi.xml"); },
         "tok1",
         {31004, navi}},
        {"host does not resolve",
         [](ChannelTest&) {
             base::Config::shared().set("naviAddress", "http://nowhere.test/navi.xml");
             SetNaviResolver([](const std::string&, std::string&) { return false; });
         },
         "tok1",
         {30009, navi}},
        {"nobody listening",
         [](ChannelTest&) { base::Config::shared().set("naviAddress", "http://127.0.0.1:1/navi.xml"); },
         "tok1",
         {30005, navi}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case arranged before the next one is applied, so the cases do
        // not depend on their order.
        navi_.ForceRefusal(0, 0);
        navi_.ForceStatus(0);
        navi_.OmitElement("server", false);
        navi_.SetServer(MessagingAddress());
        base::Config::shared().set("naviAddress", navi_.Address());
        SetNaviResolver({});
        c.arrange(*this);
        Answer answer;
        Connect(answer, c.token, /*withFolder=*/false);
        ASSERT_TRUE(answer.Wait());
        // Lets the thread finish, so that a second answer would show up below and the next connect
        // finds no channel left.
        EXPECT_TRUE(ChannelWaitForThreads(15000));
        EXPECT_EQ(answer.Results(), std::vector<Result>{c.expected});
        // The count runs over all cases so far and stays at zero: none of these failures gets as
        // far as sending a CONNECT.
        EXPECT_EQ(Frames(KMTP_CONNECT), 0u);
    }
}

TEST_F(ChannelTest, NavigationTextGivesServerAndUploadServer) {
    // Never started, so it has no thread and parses on the test's own. It may live on the stack
    // because shared_from_this is used in Start and not while parsing. The null callback is
    // allowed.
    CChannel channel("b", "key1", "tok1", "d", nullptr, *clock_, ChannelOwner());
    struct Case {
        std::string text;
        int rc;
        std::string host;
        int port;
        std::string uploadHost;
        int uploadPort;
    } cases[] = {
        // Without an upload server the configured default stays.
        {"<navi><server>1.2.3.4:5</server></navi>", 0, "1.2.3.4", 5, "10.1.1.1", 81},
        // Without ":" a port stays as it was.
        {"<navi><server>1.2.3.9</server><uploadServer>5.6.7.8</uploadServer></navi>", 0, "1.2.3.9", 5, "5.6.7.8", 81},
        {"<navi><uploadServer>9.9.9.9:99</uploadServer></navi>", 30008, "1.2.3.9", 5, "9.9.9.9", 99},
        // Hosts longer than 31 characters are refused, not cut.
        {"<navi><server>" + std::string(32, 'h') + ":1</server><uploadServer>" + std::string(32, 'u') +
             ":2</uploadServer></navi>",
         30008, "1.2.3.9", 5, "9.9.9.9", 99},
        {"<navi><server>" + std::string(31, 'h') + ":1</server></navi>", 0, std::string(31, 'h'), 1, "9.9.9.9", 99},
        {"<navi><server></server></navi>", 30008, std::string(31, 'h'), 1, "9.9.9.9", 99},
        {"", 30008, std::string(31, 'h'), 1, "9.9.9.9", 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(channel.ParseNavigationXml(c.text), c.rc);
        EXPECT_EQ(channel.ServerHost(), c.host);
        EXPECT_EQ(channel.ServerPort(), c.port);
        std::string host;
        int port = 0;
        ChannelUploadServer(host, port);
        EXPECT_EQ(host, c.uploadHost);
        EXPECT_EQ(port, c.uploadPort);
    }
}

}  // namespace
