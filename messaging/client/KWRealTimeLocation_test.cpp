// Location sharing: the state machine's rules, the service's checks, and two members
// sharing through engines that hand each send to the other side.
#include "messaging/client/testing/ClientTestSupport.h"

#include "messaging/client/KWRealTimeLocationMessages.h"
#include "messaging/client/KWRealTimeLocationService.h"
#include "messaging/client/KWStateMachine.h"
#include "messaging/store/CMessageRecord.h"

namespace {

// ---- the state machine ----

struct Trace {
    // Handlers append here in the order in which the machine calls them. They capture this, so a
    // Trace has to outlive the states it makes; the test declares it before the machine.
    std::vector<std::string> steps;
    // The three flags are the handlers' return values: true means handled, false declines and lets
    // the machine ask the super state.
    std::shared_ptr<KWState> state(const std::string& name, bool enter = true, bool event = true, bool leave = true) {
        return KWState::stateWithName(
            name,
            [this, name, enter](KWStateMachine&) {
                steps.push_back("enter " + name);
                return enter;
            },
            [this, name, event](KWStateMachine&, unsigned e, const std::any&, const std::any&) {
                steps.push_back("event " + std::to_string(e) + " " + name);
                return event;
            },
            [this, name, leave](KWStateMachine&) {
                steps.push_back("leave " + name);
                return leave;
            });
    }
};

class KWStateMachineTest : public ClientFixture {};

TEST_F(KWStateMachineTest, HandlersFallBackOneLevelAndEventsRunInOrder) {
    Trace t;
    auto top = t.state("top");
    auto mid = t.state("mid", false, false, false);
    auto low = t.state("low", false, false, true);
    top->addSubState(mid);
    mid->addSubState(low);
    auto m = KWStateMachine::create("machine");
    EXPECT_TRUE(m->registerState(top));
    // Refused by name: this is a different object, but "top" is already registered.
    EXPECT_FALSE(m->registerState(t.state("top")));
    m->registerState(mid);
    EXPECT_EQ(m->currentState(), top);
    EXPECT_TRUE(t.steps.empty());  // the first state is current without entering
    m->start();
    // Events are queued, so the trace is complete only after pump. switchTo below needs no pump,
    // as its steps are checked straight away.
    m->onEvent(4);
    pump();
    EXPECT_EQ(t.steps, (std::vector<std::string>{"enter top", "event 4 top"}));

    t.steps.clear();
    m->switchTo(mid);  // mid declines: top's handlers run too
    EXPECT_EQ(t.steps, (std::vector<std::string>{"leave top", "enter mid", "enter top"}));
    t.steps.clear();
    m->switchTo(low);  // one level up only: low's declines reach mid, never top
    m->onEvent(7);
    pump();
    // mid declines leaving, so top's leave runs as well. low then declines both entering and the
    // event, and mid is asked each time; mid declines too, but the search ends there.
    EXPECT_EQ(t.steps, (std::vector<std::string>{"leave mid", "leave top", "enter low", "enter mid", "event 7 low",
                                                 "event 7 mid"}));
    t.steps.clear();
    // Switching to the state that is already current is a full leave and enter. low accepts its
    // leave, so mid's leave does not run.
    m->switchTo(low);
    EXPECT_EQ(t.steps, (std::vector<std::string>{"leave low", "enter low", "enter mid"}));

    EXPECT_TRUE(m->popSubstate(0));
    // A pop that runs out of super states returns false but keeps the levels it has climbed, which
    // leaves the machine at top.
    EXPECT_FALSE(m->popSubstate(3));  // low -> mid -> top, then no super state
    EXPECT_EQ(m->currentState(), top);
    EXPECT_FALSE(m->popSubstate());
    t.steps.clear();
    // Only a direct substate can be pushed: low is two levels below top and is refused.
    EXPECT_FALSE(m->pushToSubstate(low));
    EXPECT_TRUE(m->pushToSubstate(mid));
    // A push neither leaves top nor falls back to it: mid declines to enter, yet unlike with
    // switchTo no second "enter top" follows.
    EXPECT_EQ(t.steps, std::vector<std::string>{"enter mid"});

    // Cycles are refused.
    mid->addSubState(top);
    low->addSubState(low);
    // Accepting mid as the super state of top would have closed the loop top, mid, top. The
    // refused calls leave the existing links as they were.
    EXPECT_EQ(top->superState(), nullptr);
    EXPECT_EQ(low->superState(), mid);
}

// ---- two members ----

// Hands every send to the peer's engine as a received message and acknowledges it.
class LoopEngine : public ScriptedEngine {
public:
    // Runs the whole delivery inside the sender's call: the peer has received the message before
    // the sender gets its acknowledgement.
    void sendMessage(const char* targetId, int32_t type, int transferType, const char* objectName, const char* content,
                     const char* pushText, const char* pushData, int64_t messageId, const char* owner,
                     PublishAckListener* listener) override {
        ScriptedEngine::sendMessage(targetId, type, transferType, objectName, content, pushText, pushData, messageId,
                                    owner, listener);
        {
            std::lock_guard lock(mutex);
            // The base class has queued this send for a test to answer by hand. It is taken off
            // again because the acknowledgement is given below.
            sends.pop_back();
        }
        if (peer && peer->messageListener) {
            CMessageRecord r;
            // Target and sender are both the sending user, since a one-to-one conversation is
            // named after the other side: what A sends to "B" appears at B under "A". The test
            // therefore looks up B's share with target "A".
            r.targetId.Assign(user);
            r.senderId.Assign(user);
            r.conversationType = type;
            if (objectName) r.objectName.Assign(objectName);
            r.content.Assign(content ? content : "");
            r.direction = true;
            peer->messageListener->OnReceived(&r, 0);
        }
        // The code does not depend on the delivery: a message the peer has already received can
        // still be acknowledged as failed.
        listener->OnPublishAck(failCode);
    }
    std::vector<std::string> sentNames() {
        std::vector<std::string> out;
        for (auto& c : callsOf("send ")) out.push_back(c.substr(5, c.find(' ', 5) == std::string::npos ? 0 : 99));
        return out;
    }
    // Null cuts this direction only. Sends are then lost but still acknowledged with failCode, and
    // the peer's messages keep arriving.
    LoopEngine* peer = nullptr;
    int failCode = 0;
    std::string user;
};

// Writes observer calls down as short strings so that a test can compare their order. A position
// keeps only its latitude cut to a whole number, so 40, 117 from B becomes "position B 40".
class Watcher : public KWRealTimeLocationObserver {
public:
    void onRealTimeLocationStatusChange(int status) override { log("status " + std::to_string(status)); }
    void onReceiveLocation(const KWLocation& l, const std::string& userId) override {
        log("position " + userId + " " + std::to_string(static_cast<int>(l.latitude)));
    }
    void onParticipantsJoin(const std::string& userId) override { log("join " + userId); }
    void onParticipantsQuit(const std::string& userId) override { log("quit " + userId); }
    void onStartRealTimeLocationFailed(int code) override { log("start failed " + std::to_string(code)); }
    void log(std::string s) {
        // Checked on each logged call: observers must be called on the service's serial queue, not
        // on the machine's own.
        EXPECT_EQ(base::DispatchQueue::currentLabel(), "kw_location_share_statemachine_queue");
        events.push_back(std::move(s));
    }
    // Empties the list as it returns it, so each expectation sees only what came since the last
    // take.
    std::vector<std::string> take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
};

// Collects the object names of messages handed to the receive delegate, which include the ones a
// share makes locally, such as "KW:RLEnd".
class Delivered : public KWIMClientReceiveMessageDelegate {
public:
    void onReceived(std::shared_ptr<KWMessage> m, int, std::shared_ptr<void>) override {
        names.push_back(m->objectName.value_or("-"));
    }
    std::vector<std::string> names;
};

class LocationSharingTest : public ClientFixture {
public:
    // The engine is declared before the client that is built on it, so it is destroyed after it.
    struct Member {
        LoopEngine engine;
        std::shared_ptr<KWIMClient> client;
        std::shared_ptr<KWScriptedLocationSource> source = std::make_shared<KWScriptedLocationSource>();
        std::shared_ptr<Watcher> watcher = std::make_shared<Watcher>();
        std::shared_ptr<Delivered> delivered = std::make_shared<Delivered>();
        std::shared_ptr<KWRealTimeLocation> share;
    };

    void SetUp() override {
        ClientFixture::SetUp();
        for (auto* m : {&a_, &b_}) {
            m->client = std::make_shared<KWIMClient>(m->engine);
            m->client->init("key");
            m->client->setReceiveMessageDelegate(m->delivered, nullptr);
            auto source = m->source;
            // The share owns its source; the test keeps driving the same one.
            struct Forward : KWLocationSource {
                std::shared_ptr<KWScriptedLocationSource> to;
                void start(Update u, Failure f) override { to->start(std::move(u), std::move(f)); }
                void stop() override { to->stop(); }
            };
            // Each call makes a new Forward around the same scripted source, so the test can
            // deliver positions and ask running() however often a share starts its updates.
            m->client->locationService().setLocationSourceFactory([source] {
                auto f = std::make_unique<Forward>();
                f->to = source;
                return f;
            });
            // Types 1 and 2, at most three members, a refresh every 5 seconds. The tests rely on
            // these numbers: advance(5) stands for one refresh tick, and four members are one too
            // many.
            m->client->locationService().configure(true, std::vector<int64_t>{1, 2}, 3, 5, 50);
        }
        // Names and peers are set before connecting, so that whatever a client sends carries the
        // right sender.
        a_.engine.user = "A";
        b_.engine.user = "B";
        a_.engine.peer = &b_.engine;
        b_.engine.peer = &a_.engine;
        a_.client->connectWithToken(std::string("ta"), nullptr, nullptr, nullptr);
        // Answers the connect with code 0 and the user id, the id under which this member later
        // appears among the participants.
        a_.engine.ack(0, "A");
        b_.client->connectWithToken(std::string("tb"), nullptr, nullptr, nullptr);
        b_.engine.ack(0, "B");
        pump();
    }
    // The test's own share pointers go first, then the clients, while the fixture's queues and
    // clock are still there.
    void TearDown() override {
        a_.share.reset();
        b_.share.reset();
        a_.client.reset();
        b_.client.reset();
        ClientFixture::TearDown();
    }
    // Fits types whose success callback runs at once, such as 1; for type 2 the share would still
    // be empty at the assertion. The pump lets the observer be added on the service's queue before
    // events start.
    void watch(Member& m, uint32_t type, const std::string& target) {
        m.client->locationService().getRealTimeLocation(
            type, target, [&m](std::shared_ptr<KWRealTimeLocation> s) { m.share = s; }, nullptr);
        ASSERT_TRUE(m.share);
        m.share->addRealTimeLocationObserver(m.watcher);
        pump();
    }
    Member a_, b_;
};

// Follows one share through its life: A starts, B watches and then joins, B falls silent and is
// dropped, and both quit. Status is read directly after pump, while observer reports need another
// half second.
TEST_F(LocationSharingTest, TwoMembersStartJoinShareTimeOutAndQuit) {
    watch(a_, 1, "B");
    a_.share->startRealTimeLocation();
    pump();
    EXPECT_EQ(a_.share->getStatus(), KWRealTimeLocationStatusOutgoing);
    EXPECT_EQ(a_.delivered->names, std::vector<std::string>{"KW:RLStart"});  // shown at once, like a received one
    advance(0.5);
    // The new share's idle report and the start's report, each half a second late.
    EXPECT_EQ(a_.watcher->take(), (std::vector<std::string>{"join A", "status 0", "status 2"}));

    // B's share came to life with the start message, which reached B's chat once.
    b_.share = b_.client->locationService().getRealTimeLocation(1, "A");
    b_.share->addRealTimeLocationObserver(b_.watcher);
    EXPECT_EQ(b_.share->getStatus(), KWRealTimeLocationStatusIncoming);
    EXPECT_EQ(b_.delivered->names, std::vector<std::string>{"KW:RLStart"});
    EXPECT_EQ(b_.share->getParticipants(), std::vector<std::string>{"A"});

    // A's positions reach B quietly while B only watches.
    a_.source->deliver(KWLocation{39, 116, 0, 0, 0, clock_->now()});
    advance(5);
    EXPECT_EQ(b_.share->getLocation("A")->latitude, 39);
    b_.watcher->take();

    b_.share->joinRealTimeLocation();
    pump();
    EXPECT_EQ(b_.share->getStatus(), KWRealTimeLocationStatusConnected);
    // One pump is enough for both sides, because the looped engine passes B's join to A within the
    // send.
    EXPECT_EQ(a_.share->getStatus(), KWRealTimeLocationStatusConnected);
    EXPECT_EQ(a_.share->getParticipants(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(b_.source->running());
    b_.source->deliver(KWLocation{40, 117, 0, 0, 0, clock_->now()});
    advance(5);
    auto seenByA = a_.watcher->take();
    // Searches for single entries instead of comparing the whole list, since joins, statuses and
    // positions mix here.
    EXPECT_NE(std::find(seenByA.begin(), seenByA.end(), "position B 40"), seenByA.end());
    EXPECT_NE(std::find(seenByA.begin(), seenByA.end(), "status 3"), seenByA.end());
    EXPECT_EQ(a_.share->getLocation("B")->latitude, 40);

    // B falls silent: exactly 15 s is not yet a time-out, more is.
    b_.engine.peer = nullptr;
    // This timestamp was set by the decoding on arrival, so it marks when A last heard from B.
    double lastFromB = a_.share->getLocation("B")->timestamp;
    // Moves the clock to exactly 15 seconds after that position. The next 5 seconds contain a
    // refresh tick at which the silence is longer than 15, and B is removed.
    advance(lastFromB + 15 - clock_->now());
    EXPECT_EQ(a_.share->getParticipants().size(), 2u);
    advance(5);
    EXPECT_EQ(a_.share->getParticipants(), std::vector<std::string>{"A"});
    EXPECT_EQ(a_.share->getStatus(), KWRealTimeLocationStatusOutgoing);
    advance(0.5);
    auto timedOut = a_.watcher->take();
    // A time-out is told to observers in the same way as a member's own quit.
    EXPECT_NE(std::find(timedOut.begin(), timedOut.end(), "quit B"), timedOut.end());

    // A quits and ends its sharing; B, left alone, shares on by itself until it quits too.
    b_.engine.peer = &a_.engine;
    a_.share->quitRealTimeLocation();
    pump();
    EXPECT_EQ(a_.share->getStatus(), KWRealTimeLocationStatusIdle);
    EXPECT_FALSE(a_.source->running());
    EXPECT_EQ(a_.delivered->names.back(), "KW:RLEnd");
    // With A gone B does not stop: it returns from connected to outgoing as the only participant.
    EXPECT_EQ(b_.share->getStatus(), KWRealTimeLocationStatusOutgoing);
    EXPECT_EQ(b_.share->getParticipants(), std::vector<std::string>{"B"});
    advance(0.5);
    // The quit is told at once and the idle status half a second later, hence this order.
    EXPECT_EQ(a_.watcher->take(), (std::vector<std::string>{"quit A", "status 0"}));
    b_.share->quitRealTimeLocation();
    pump();
    EXPECT_EQ(b_.share->getStatus(), KWRealTimeLocationStatusIdle);
    EXPECT_EQ(b_.delivered->names.back(), "KW:RLEnd");
    // B's quit arrives at a share that is already idle and must not bring anyone back into its
    // list.
    EXPECT_TRUE(a_.share->getParticipants().empty());
}

TEST_F(LocationSharingTest, TheServiceChecksConfigurationTypeAndDiscussionSize) {
    // Starts at -1 because 0 is a real code, kErrorNotConfigured. Each expected code below also
    // differs from the one before it, so a callback that did not run would show.
    int code = -1;
    auto error = [&](int c) { code = c; };
    std::shared_ptr<KWRealTimeLocation> got;
    auto ok = [&](std::shared_ptr<KWRealTimeLocation> s) { got = s; };
    auto& service = a_.client->locationService();
    service.getRealTimeLocation(3, "g", ok, error);
    EXPECT_EQ(code, KWRealTimeLocationService::kErrorTypeNotAllowed);
    // Type 2 passes the type check and then waits for the discussion, so nothing is decided until
    // the engine's listener is answered below.
    service.getRealTimeLocation(2, "d", ok, error);
    pump();
    ASSERT_EQ(a_.engine.discussions.size(), 1u);
    CDiscussionRecord d;
    d.discussionId.Assign("d");
    // Member ids are separated by line breaks; these four exceed the limit of three.
    d.memberIds.Assign("A\nB\nC\nD");
    a_.engine.discussions[0]->OnDiscussionInfo(&d, 1);
    // Clearing the answered request makes the next one index 0 again.
    a_.engine.discussions.clear();
    EXPECT_EQ(code, KWRealTimeLocationService::kErrorTooManyMembers);
    service.getRealTimeLocation(2, "d", ok, error);
    // Exactly three members, the limit itself, is accepted.
    d.memberIds.Assign("A\nB\nC");
    a_.engine.discussions[0]->OnDiscussionInfo(&d, 1);
    a_.engine.discussions.clear();
    EXPECT_TRUE(got);
    // The checked and the unchecked overload lead to the same object.
    EXPECT_EQ(got, service.getRealTimeLocation(2, "d"));
    service.getRealTimeLocation(2, "e", ok, error);
    // The 404 does not reach the caller, who gets the service's own code instead.
    a_.engine.discussions[0]->OnError(404);
    a_.engine.discussions.clear();
    EXPECT_EQ(code, KWRealTimeLocationService::kErrorDiscussionUnknown);
    // With a limit of 0 the refusal comes without asking for the discussion, so no engine answer
    // is needed here.
    service.configure(true, std::vector<int64_t>{2}, 0, 5, 50);
    service.getRealTimeLocation(2, "d", ok, error);
    EXPECT_EQ(code, KWRealTimeLocationService::kErrorTooManyMembers);
    // The type list is missing as well, but the switch is checked first and decides the code.
    service.configure(false, std::nullopt, 0, 0, 50);
    service.getRealTimeLocation(1, "B", ok, error);
    EXPECT_EQ(code, KWRealTimeLocationService::kErrorNotConfigured);
}

TEST_F(LocationSharingTest, AFailedStartEndsTheShareAndReportsLater) {
    watch(a_, 1, "B");
    a_.engine.peer = nullptr;
    // Each acknowledgement from A's engine now reports 405, and the missing peer keeps the start
    // from reaching B.
    a_.engine.failCode = 405;
    a_.share->shutDownRealTimeLocation(0);  // changes nothing
    a_.share->startRealTimeLocation();
    pump();
    EXPECT_EQ(a_.share->getStatus(), KWRealTimeLocationStatusIdle);
    // The start message is shown before its outcome is known, so the failure adds an end message
    // and does not take the first one back.
    EXPECT_EQ(a_.delivered->names, (std::vector<std::string>{"KW:RLStart", "KW:RLEnd"}));
    // A failed start is told after 0.2 seconds: 0.19 is just short of that, and the further 0.31
    // makes 0.5 in all. As take empties the list, the two counts together show exactly one report.
    advance(0.19);
    auto early = a_.watcher->take();
    EXPECT_EQ(std::count(early.begin(), early.end(), "start failed 405"), 0);
    advance(0.31);
    auto later = a_.watcher->take();
    EXPECT_EQ(std::count(later.begin(), later.end(), "start failed 405"), 1);
}

}  // namespace

#include "messaging/client/KWDeviceLocationSource.h"
#include "platform/device/LocationManager.h"

namespace {

class DeviceLocationTest : public ClientFixture {};

TEST_F(DeviceLocationTest, PositionsFlowOnlyOncePermissionIsGiven) {
    // Two cases: permission still open and then granted, which yields one position, and permission
    // denied, which yields none.
    for (auto [status, answer, expected] :
         {std::tuple{device::AuthorizationStatus::NotDetermined, device::AuthorizationStatus::AuthorizedWhenInUse, 1},
          std::tuple{device::AuthorizationStatus::Denied, device::AuthorizationStatus::Denied, 0}}) {
        device::LocationManager::Script script;
        script.status = status;
        script.answer = answer;
        // The position is due after 0.5 seconds, so advance(1) covers it in both cases.
        script.positions = {{0.5, {39.9, 116.4}}};
        device::LocationManager::setScript(script);
        std::vector<KWLocation> seen;
        std::vector<std::string> failures;
        // Declared after the two vectors its callbacks refer to, so it is destroyed before them.
        KWDeviceLocationSource source;
        source.start([&](const KWLocation& l) { seen.push_back(l); },
                     [&](const std::string& d) { failures.push_back(d); });
        advance(1);
        // An assertion and not an expectation, because seen[0] is read next.
        ASSERT_EQ(seen.size(), static_cast<size_t>(expected));
        if (expected) {
            EXPECT_DOUBLE_EQ(seen[0].latitude, 39.9);
        }
        EXPECT_TRUE(failures.empty());  // a refusal is not reported
        source.stop();
    }
    // The script is set for the whole LocationManager, not for one source, and would otherwise
    // carry over into later tests.
    device::LocationManager::resetScript();
}

}  // namespace
