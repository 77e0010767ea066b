#include "frame/Session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/AppServerRequest.h"
#include "frame/ClassSelect.h"
#include "frame/SignInGeneration.h"
#include "frame/testing/AppServerTestSupport.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"

namespace frame {
namespace {

// A session's end, whichever way it comes: everything the session started and has
// not finished is cut short (no callback of a request, a download, a timer or a job's
// outcome ever runs, each request's cut and each job's drop runs once), what it shows
// is taken down once, and what took itself down or finished before is left alone. While the end runs nothing new
// starts, so a screen that shows again as the end closes what covered it asks nothing.
TEST(SessionTest, ItsEndCutsItsWorkShortAndTakesDownWhatItShows) {
    auto clock = std::make_shared<base::ManualClock>(1'700'000'000.0);
    base::setClock(clock);
    base::RunLoop::main().reset();
    base::TestDir dir;
    // Declared before the server, so no handler outlives them.
    std::mutex m;
    std::shared_future<void> gate;
    int waiting = 0;  // the held requests that have reached the server
    LocalAppServer local;
    local.server.Get("/pallido/mobile/Common.action", [&](const httplib::Request& req, httplib::Response& res) {
        std::shared_future<void> wait;
        {
            std::lock_guard lock(m);
            wait = gate;
            waiting += req.has_param("held");
        }
        if (req.has_param("held")) wait.wait();
        res.set_content(R"({"errorCode":"0"})", "application/json");
    });
    auto pump = [](const std::function<bool()>& done) { return base::RunLoop::main().runUntil(done, 10); };

    enum class End { SignIn, SignOut };
    for (End end : {End::SignIn, End::SignOut}) {
        SCOPED_TRACE(int(end));
        std::promise<void> release;
        {
            std::lock_guard lock(m);
            gate = release.get_future().share();
            waiting = 0;
        }
        HelperRecord his;
        his.tokenId = "his";
        Session& session = Session::signIn(his);

        int answered = 0, cut = 0, fired = 0, takenDown = 0, leftDown = 0;
        // One answered before the end, one held, one download held.
        AppServerRequest{.action = "Common.action", .command = "getChatToken", .dropped = [&] { ++cut; }}.send(
            session, [&](const AppServerReply&) { ++answered; });
        ASSERT_TRUE(pump([&] { return answered == 1; }));
        auto held = AppServerRequest{
            .action = "Common.action", .command = "getChatToken", .query = {{"held", "1"}}, .dropped = [&] {
                ++cut;
            }}.send(session, [&](const AppServerReply&) { ++answered; });
        net::HttpCallbacks callbacks;
        callbacks.success = [&](const net::HttpResponse&) { ++answered; };
        callbacks.failure = [&](const net::HttpError&) { ++answered; };
        auto download =
            session.download(net::HttpClient::shared(),
                             AppServerRequest{.action = "Common.action", .query = {{"held", "1"}}}.url(session),
                             dir.path() / "file", callbacks, [&] { ++cut; });
        auto timer = session.schedule(5, false, [&](base::Timer&) { ++fired; });
        std::shared_ptr<net::HttpTask> startedAtEnd;
        std::shared_ptr<base::Timer> scheduledAtEnd;
        Session::Shown shown = session.show([&] {
            ++takenDown;
            // The screen under what came down shows again and asks.
            startedAtEnd = AppServerRequest{.action = "Common.action", .command = "getChatToken"}.send(
                Session::current(), [&](const AppServerReply&) { ++answered; });
            scheduledAtEnd = Session::current().schedule(1, false, [&](base::Timer&) { ++fired; });
        });
        Session::Shown downBefore = session.show([&] { ++leftDown; });
        downBefore.release();
        // A job back before the end, and one held on the global queue over it.
        int dropped = 0;
        auto job = [&, wait = gate](bool held) {
            session.dispatch([&, wait, held] {
                if (held) wait.wait();
                return Session::Outcome{.then = [&] { ++answered; }, .dropped = [&] { ++dropped; }};
            });
        };
        job(false);
        ASSERT_TRUE(pump([&] { return session.jobsRunning() == 0; }));
        ASSERT_EQ(answered, 2);
        job(true);
        EXPECT_EQ(session.jobsRunning(), 1u);
        const std::shared_ptr<Session> kept = session.shared_from_this();
        EXPECT_EQ(session.requestsRunning(), 2u);
        EXPECT_EQ(session.timersRunning(), 1u);
        EXPECT_EQ(session.thingsShown(), 1u);
        // Both are with the server, waiting, when the session ends.
        ASSERT_TRUE(pump([&] {
            std::lock_guard lock(m);
            return waiting == 2;
        }));

        HelperRecord hers;
        hers.tokenId = "hers";
        switch (end) {
            case End::SignIn:
                Session::signIn(hers);
                break;
            case End::SignOut:
                Session::signOut();
                break;
        }
        EXPECT_EQ(cut, 2);
        EXPECT_EQ(takenDown, 1);
        EXPECT_EQ(leftDown, 0);
        EXPECT_EQ(startedAtEnd, nullptr);
        EXPECT_EQ(scheduledAtEnd, nullptr);
        EXPECT_TRUE(held->isCancelled());
        EXPECT_TRUE(download->isCancelled());
        EXPECT_FALSE(timer->isValid());
        release.set_value();
        ASSERT_TRUE(pump([] { return net::HttpClient::shared().activeCount() == 0; }));
        base::RunLoop::main().advance(10);
        ASSERT_TRUE(pump([&] { return kept->jobsRunning() == 0; }));
        EXPECT_EQ(answered, 2);
        EXPECT_EQ(dropped, 1);
        EXPECT_EQ(fired, 0);
        EXPECT_EQ(cut, 2);
        // A job handed over by the ended session still runs: only its outcome is dropped.
        std::atomic<bool> ran = false;
        kept->dispatch([&] {
            ran = true;
            return Session::Outcome{.then = [&] { ++answered; }, .dropped = [&] { ++dropped; }};
        });
        ASSERT_TRUE(pump([&] { return kept->jobsRunning() == 0; }));
        EXPECT_TRUE(ran);
        EXPECT_EQ(answered, 2);
        EXPECT_EQ(dropped, 2);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "file"));

        // The next session is a fresh one, with nothing of his.
        Session& next = Session::current();
        EXPECT_TRUE(next.isOpen());
        EXPECT_EQ(next.requestsRunning() + next.timersRunning() + next.thingsShown(), 0u);
    }
    Session::signOut();
    base::RunLoop::main().reset();
    base::setClock(nullptr);
}

// Work holds the session it was started in: a holder made in his session reaches an
// ended one after his end, so it starts, schedules and shows nothing in hers, reads
// nothing of her record, nor of his, and finds none of his classes, nor hers, nor his
// chat's sign-in. What his session held beyond its work is let go at its end, in the
// order taken, once.
TEST(SessionTest, WorkHeldByItsSessionStartsNothingInTheNext) {
    base::RunLoop::main().reset();
    HelperRecord his;
    his.tokenId = "his";
    his.userId = "20001";
    const SignInGeneration before = SignInGeneration::now();
    Session::signIn(his);
    EXPECT_FALSE(before.isCurrent());
    HeldSession held(Session::current());
    // A change within his session goes to his record and begins no generation.
    const SignInGeneration hisSignIn = SignInGeneration::now();
    held->updateParent([](HelperRecord& record) { record.portraitUrl = "his.png"; });
    EXPECT_TRUE(hisSignIn.isCurrent());
    EXPECT_EQ(Session::current().parent().portraitUrl(), "his.png");
    // What a queue of his session keeps of his record.
    const std::shared_ptr<const Helper> kept = held->parentRecord();
    EXPECT_EQ(kept->token(), "his");
    held->classes().setSelClassId("101");
    held->setChatTokenHad();
    EXPECT_TRUE(held->chatTokenHad());
    std::vector<std::string> released;
    held->atEnd([&] { released.push_back("class context"); });
    held->atEnd([&] {
        // Its work is down by now: it starts nothing either.
        EXPECT_EQ(held->schedule(1, false, [](base::Timer&) {}), nullptr);
        released.push_back("chat");
    });

    // His session itself, as a screen of his that outlives it may still hold it.
    const std::shared_ptr<Session> hisSession = held->shared_from_this();
    HelperRecord hers;
    hers.tokenId = "hers";
    Session::signIn(hers).classes().setSelClassId("201");
    EXPECT_EQ(released, (std::vector<std::string>{"class context", "chat"}));
    EXPECT_FALSE(held->isOpen());
    EXPECT_FALSE(hisSignIn.isCurrent());
    for (const Helper* record : {&held->parent(), kept.get()}) {
        EXPECT_EQ(record->token(), "");
        EXPECT_FALSE(record->userId());
        EXPECT_FALSE(record->portraitUrl());
    }
    held->updateParent([](HelperRecord& record) { record.userName = "his"; });
    EXPECT_FALSE(held->parent().userName());
    EXPECT_EQ(Session::current().parent().token(), "hers");
    EXPECT_EQ(held->classes().SelClassId(), std::nullopt);
    EXPECT_FALSE(held->chatTokenHad());
    EXPECT_FALSE(Session::current().chatTokenHad());
    EXPECT_FALSE(hisSession->isOpen());
    EXPECT_EQ(hisSession->parent().token(), "");
    hisSession->updateParent([](HelperRecord& record) { record.userName = "his"; });
    EXPECT_FALSE(hisSession->parent().userName());
    EXPECT_EQ(hisSession->classes().SelClassId(), std::nullopt);
    EXPECT_FALSE(hisSession->chatTokenHad());
    const AppServerRequest ask{.action = "Common.action", .command = "getChatToken"};
    EXPECT_EQ(ask.send(*held, [](const AppServerReply&) { ADD_FAILURE() << "sent in his ended session"; }), nullptr);
    EXPECT_EQ(held->schedule(1, false, [](base::Timer&) {}), nullptr);
    int takenDown = 0;
    Session::Shown shown = held->show([&] { ++takenDown; });
    EXPECT_EQ(takenDown, 1);
    held->atEnd([&] { released.push_back("late"); });
    EXPECT_EQ(released.back(), "late");
    EXPECT_EQ(
        Session::current().requestsRunning() + Session::current().timersRunning() + Session::current().thingsShown(),
        0u);

    // A holder that takes each session as it begins works in hers.
    held.renew();
    EXPECT_TRUE(held->isOpen());
    EXPECT_EQ(&*held, &Session::current());
    Session::signOut();
    EXPECT_EQ(released.size(), 3u);
    EXPECT_EQ(Session::current().parent().token(), "");
    base::RunLoop::main().reset();
}

}  // namespace
}  // namespace frame
