// The kit's core: it connects through the shared facade, hands status changes to the
// application's delegate, posts each received message where it arrived, debounces a
// lost connection, and alerts the last stored incoming message of a batch with a
// sound in the foreground or a local notification in the background.
#include "messaging/kit/KWIM.h"

#include <fstream>
#include <thread>

#include "messaging/client/testing/ClientTestSupport.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/store/CMessageRecord.h"
#include "messaging/kit/KWSystemSoundPlayer.h"
#include "messaging/kit/KWUserInfoCache.h"
#include "platform/base/NotificationCenter.h"
#include "platform/media/SystemSoundPlayer.h"
#include "platform/media/testing/TestAudio.h"
#include "platform/media/WavFile.h"
#include "platform/ui/Application.h"

namespace {

// Records the statuses in order, and whether they arrived on the main thread.
class AppDelegateProbe : public KWIMConnectionStatusDelegate {
public:
    void onKWIMConnectionStatusChanged(int status) override {
        statuses.push_back(status);
        // Accumulates with "and": a single call off the main thread leaves it false, whatever
        // follows.
        onMain = onMain && base::RunLoop::main().isMainThread();
    }
    std::vector<int> statuses;
    bool onMain = true;
};

// Answers inside the call itself, with null for an id not in names, so a test needs no further
// pump between the lookup and its notification.
class Users : public KWIMUserInfoDataSource {
public:
    void getUserInfoWithUserId(const std::string& id, std::function<void(std::shared_ptr<KWUserInfo>)> done) override {
        asked.push_back(id);
        auto it = names.find(id);
        done(it == names.end() ? nullptr : std::make_shared<KWUserInfo>(id, it->second, std::nullopt));
    }
    std::map<std::string, std::string> names;
    std::vector<std::string> asked;
};

// Stands in for an application that listens to messages and, while takeOver is set, handles both
// kinds of alert itself. It records the name before answering, so a test can check the name even
// when nothing is posted.
class Takeover : public KWIMReceiveMessageDelegate {
public:
    void onKWIMReceiveMessage(std::shared_ptr<KWMessage>, int left) override { lefts.push_back(left); }
    bool onKWIMCustomLocalNotification(const KWMessage&, const std::optional<std::string>& name) override {
        // A missing name is recorded as "-", so it can be told from an empty one.
        names.push_back(name.value_or("-"));
        return takeOver;
    }
    bool onKWIMCustomAlertSound(const KWMessage&) override { return takeOver; }
    std::vector<int> lefts;
    std::vector<std::string> names;
    bool takeOver = false;
};

// Builds a received message unless told otherwise: direction 2 is incoming, 1 is the user's own.
// The sender is set equal to the target, as in a private chat where the other side writes.
std::shared_ptr<KWMessage> incoming(uint32_t type, const std::string& target, std::shared_ptr<KWMessageContent> content,
                                    uint32_t direction = 2) {
    auto m = std::make_shared<KWMessage>();
    m->conversationType = type;
    m->targetId = target;
    m->senderUserId = target;
    m->messageDirection = direction;
    m->content = std::move(content);
    return m;
}

// Runs a real kit on the client and the scripted engine of ClientFixture. The sound player, the
// application object and the user cache are shared by the process, so SetUp clears what an earlier
// test may have left in them.
class KWIMTest : public ClientFixture {
public:
    void SetUp() override {
        ClientFixture::SetUp();
        // The client must be installed before initWithAppKey, which fetches the shared client and
        // registers the kit's delegates with it.
        KWIMClient::setShared(client_);
        kit_ = std::make_shared<KWIM>();
        KWIM::setShared(kit_);
        kit_->initWithAppKey("key");
        media::SystemSoundPlayer::shared().reset();
        // A short generated tone, written to the test's own directory, gives the player a real
        // file to load.
        const auto wav = dir_.path() / "beep.wav";
        std::ofstream(wav, std::ios::binary) << media::WavFile::write(media::testing::tone(8000, 1, 440, 0.2));
        KWSystemSoundPlayer::defaultPlayer().setSystemSoundPath(wav.string());
        KWSystemSoundPlayer::defaultPlayer().resetIgnoreConversation();
        ui::Application::shared().reset();
        KWUserInfoCache::sharedCache().clearCache();
    }
    // The shared slots are emptied before the fixture takes its client down, so a later sharedKWIM
    // does not hand out this test's kit.
    void TearDown() override {
        KWIM::setShared(nullptr);
        KWIMClient::setShared(nullptr);
        kit_.reset();
        ClientFixture::TearDown();
    }
    // Answers every pending notification-status query with "notifications on".
    void answerStatusOn() {
        // The list is copied and cleared before the answers go out, so a query made from inside an
        // answer lands in the fresh list and is neither lost nor answered twice.
        auto acks = engine_.bizAcks;
        engine_.bizAcks.clear();
        // The second 0 reaches the kit as status 1, the value that lets an alert through; the
        // blocked case further down sends 1 instead.
        for (auto* ack : acks) ack->OnBizAck(0, 0);
        pump();
    }
    size_t sounds() const { return media::SystemSoundPlayer::shared().played().size(); }
    // Joins title and body with "|", so an alert without a name reads as "|hi".
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        for (const auto& n : ui::Application::shared().deliveredLocalNotifications())
            out.push_back(n.alertTitle + "|" + n.alertBody);
        return out;
    }
    std::shared_ptr<KWIM> kit_;
};

TEST_F(KWIMTest, ConnectsReportsStatusAndPostsMessagesOnTheDeliveringThread) {
    auto app = std::make_shared<AppDelegateProbe>();
    kit_->setConnectionStatusDelegate(app);
    std::string connectedAs;
    kit_->connectWithToken(
        "tok", [&](const std::string& id) { connectedAs = id; }, nullptr, nullptr);
    engine_.ack(0, "u1");
    pump();
    EXPECT_EQ(connectedAs, "u1");
    // The delegate hears 10 twice while connecting and 0 once the engine has acknowledged. The
    // exact list also shows that no status is dropped on the way.
    EXPECT_EQ(app->statuses, (std::vector<int>{10, 10, 0}));
    EXPECT_TRUE(app->onMain);

    std::thread::id postedOn;
    int left = -1;
    auto token = base::NotificationCenter::shared().observe(
        kKWKitDispatchMessageNotification, nullptr, [&](const base::Notification& n) {
            postedOn = std::this_thread::get_id();
            left = static_cast<int>(base::intValue(n.userInfo, "left"));
        });
    std::thread::id channel;
    // A plain thread plays the engine's delivery thread. Comparing its id with the one seen by the
    // observer proves that the kit posts in place and does not hop to main; the join makes both
    // values readable here.
    std::thread([&] {
        channel = std::this_thread::get_id();
        CMessageRecord r;
        r.targetId.Assign("t");
        r.objectName.Assign("KW:TxtMsg");
        r.content.Assign(R"({"content":"hi"})");
        r.direction = true;
        engine_.messageListener->OnReceived(&r, 2);
    }).join();
    EXPECT_EQ(postedOn, channel);
    EXPECT_EQ(left, 2);

    kit_->logout();
    EXPECT_EQ(kit_->getConnectionStatus(), KWConnectionStatusSignOut);
    EXPECT_EQ(engine_.callsOf("disconnect"), std::vector<std::string>{"disconnect 4"});
    EXPECT_EQ(app->statuses.size(), 3u);  // signing out is not reported
}

// Covers both ends of the 3 s wait: a loss that lasts is posted after it, and a loss repaired
// within it is not posted at all.
TEST_F(KWIMTest, ALostConnectionIsPostedOnlyWhenItOutlastsThreeSeconds) {
    auto app = std::make_shared<AppDelegateProbe>();
    kit_->setConnectionStatusDelegate(app);
    std::vector<int> posted;
    auto token = base::NotificationCenter::shared().observe(
        kKWKitDispatchConnectionStatusChangedNotification, nullptr,
        [&](const base::Notification& n) { posted.push_back(*std::static_pointer_cast<int>(n.object)); });
    // The status is read from the client because the delayed check posts what the client then
    // reports, not the 11 passed in below.
    const int unconnected = kit_->getConnectionStatus();
    ASSERT_TRUE(unconnected == -1 || unconnected == 11) << unconnected;
    kit_->onConnectionStatusChanged(11);  // still lost 3 s later
    EXPECT_TRUE(posted.empty());
    advance(3.1);
    EXPECT_EQ(posted, std::vector<int>{unconnected});

    kit_->connectWithToken("tok", nullptr, nullptr, nullptr);
    engine_.ack(0, "u1");
    pump();
    // Connecting has posted statuses of its own; they are removed so that what follows counts the
    // simulated loss alone.
    posted.clear();
    kit_->onConnectionStatusChanged(11);  // repaired at once: the client is connected again
    // 2.9 s is just short of the wait and the next 0.2 s make it 3.1, so the check has run by then
    // and found the client connected.
    advance(2.9);
    EXPECT_TRUE(posted.empty());
    advance(0.2);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(app->statuses.back(), 11);  // the delegate hears every status
    kit_->onConnectionStatusChanged(10);
    EXPECT_EQ(posted, std::vector<int>{10}) << "other statuses are posted at once";
}

TEST_F(KWIMTest, OnlyTheLastStoredIncomingMessageOfABatchSoundsAndBurstsGiveOneSound) {
    auto delegate = std::make_shared<Takeover>();
    kit_->setReceiveMessageDelegate(delegate);
    // Three messages, each stopped by a different filter: the first is the user's own, the second
    // has two more to come, the third is of a type that is not stored. The delegate still hears
    // all three, as the lefts show.
    kit_->onReceived(incoming(1, "u1", KWTextMessage::messageWithContent("mine"), 1), 0, nullptr);
    kit_->onReceived(incoming(1, "u1", KWTextMessage::messageWithContent("a"), 2), 2, nullptr);
    kit_->onReceived(incoming(1, "u1", std::make_shared<KWHandShakeMessage>()), 0, nullptr);
    EXPECT_TRUE(engine_.bizAcks.empty()) << "own, not last, and unstored messages ask nothing";
    EXPECT_EQ(delegate->lefts, (std::vector<int>{0, 2, 0}));

    kit_->onReceived(incoming(1, "u1", KWTextMessage::messageWithContent("b")), 0, nullptr);
    answerStatusOn();
    EXPECT_EQ(sounds(), 1u);
    // The silent message at 0.5 s does not start the interval anew: the next one, at 1.0 s after
    // the first sound, is heard. If silent ones counted, it would be only 0.5 s late and stay
    // quiet too.
    clock_->advance(0.5);
    kit_->onReceived(incoming(1, "u2", KWTextMessage::messageWithContent("c")), 0, nullptr);
    answerStatusOn();
    EXPECT_EQ(sounds(), 1u) << "0.5 s after the last sound";
    clock_->advance(0.5);
    kit_->onReceived(incoming(1, "u2", KWTextMessage::messageWithContent("d")), 0, nullptr);
    answerStatusOn();
    EXPECT_EQ(sounds(), 2u) << "1.0 s after the last sound";

    // The open chat stays silent; other conversations and a closed chat sound.
    KWSystemSoundPlayer::defaultPlayer().setIgnoreConversationType(1, std::string("u1"));
    clock_->advance(1);
    kit_->onReceived(incoming(1, "u1", KWTextMessage::messageWithContent("e")), 0, nullptr);
    answerStatusOn();
    EXPECT_EQ(sounds(), 2u);
    KWSystemSoundPlayer::defaultPlayer().resetIgnoreConversation();
    // The clock has not moved since the ignored message, yet this one sounds, so a message for the
    // open chat does not use up the interval either.
    kit_->onReceived(incoming(1, "u1", KWTextMessage::messageWithContent("f")), 0, nullptr);
    answerStatusOn();
    EXPECT_EQ(sounds(), 3u);

    // Blocked notifications, a discussion notice, and a delegate that takes over stay silent.
    clock_->advance(1);
    // The clock was moved on by a second first, so the silence of the three messages that follow
    // cannot come from the interval between sounds.
    kit_->onReceived(incoming(1, "u3", KWTextMessage::messageWithContent("g")), 0, nullptr);
    for (auto* ack : engine_.bizAcks) ack->OnBizAck(0, 1);
    engine_.bizAcks.clear();
    kit_->onReceived(incoming(2, "d1", std::make_shared<KWDiscussionNotificationMessage>()), 0, nullptr);
    answerStatusOn();
    delegate->takeOver = true;
    kit_->onReceived(incoming(1, "u3", KWTextMessage::messageWithContent("h")), 0, nullptr);
    answerStatusOn();
    EXPECT_EQ(sounds(), 3u);
    EXPECT_TRUE(notices().empty()) << "no local notification in the foreground";
}

TEST_F(KWIMTest, BackgroundMessagesPostLocalNotificationsNamedBySenderType) {
    auto users = std::make_shared<Users>();
    users->names = {{"u1", "王老师"}};
    kit_->setUserInfoDataSource(users);
    auto delegate = std::make_shared<Takeover>();
    kit_->setReceiveMessageDelegate(delegate);
    // Puts the client into background mode, the state in which onReceived chooses the local
    // notification over the sound.
    client_->handleAppSuspend();
    pump();

    struct Case {
        uint32_t type;
        std::string target;
        std::string expected;  // "summary|body", "" when nothing is posted
    };
    // One row for each way a title is found or missing. The customer service title is a fixed text
    // that needs no source; "sys" is unknown to the source like "u9", but a system message is
    // posted all the same, with an empty title.
    const Case cases[] = {
        {1, "u1", "王老师|hi"}, {1, "u9", ""},      // the source knows no such user
        {3, "g1", ""},                              // no group source
        {5, "cs", "客服|hi"},   {6, "sys", "|hi"},  // a system sender without a record: the digest alone
        {4, "room", ""},                            // chat rooms never notify
    };
    for (const auto& c : cases) {
        ui::Application::shared().reset();
        // The room's message asks for no status at all, so answerStatusOn has nothing to answer in
        // that row; in the group's row the answer arrives and the missing source ends the alert.
        kit_->onReceived(incoming(c.type, c.target, KWTextMessage::messageWithContent("hi")), 0, nullptr);
        answerStatusOn();
        auto posted = notices();
        EXPECT_EQ(posted, c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected})
            << "type " << c.type;
    }
    EXPECT_EQ(sounds(), 0u) << "no sound in the background";

    ui::Application::shared().reset();
    kit_->onReceived(incoming(1, "u1", KWTextMessage::messageWithContent("hi")), 0, nullptr);
    answerStatusOn();
    const auto& delivered = ui::Application::shared().deliveredLocalNotifications();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].userInfo["kw"]["cType"], "PR");
    EXPECT_EQ(delivered[0].userInfo["kw"]["tId"], "u1");
    EXPECT_EQ(delivered[0].userInfo["kw"]["oName"], "KW:TxtMsg");
    EXPECT_EQ(delivered[0].threadIdentifier, "PR:u1");  // one notification per conversation

    // The name is looked up before the delegate is asked, so the delegate still receives it
    // although the kit posts nothing.
    delegate->takeOver = true;
    ui::Application::shared().reset();
    kit_->onReceived(incoming(1, "u1", KWTextMessage::messageWithContent("hi")), 0, nullptr);
    answerStatusOn();
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(delegate->names.back(), "王老师");

    delegate->takeOver = false;
    // Sets the switch directly in place of a server answer; how the answers set it is tested on
    // its own below.
    kit_->setDisableMessageNotificaiton(true);
    kit_->onReceived(incoming(1, "u1", KWTextMessage::messageWithContent("hi")), 0, nullptr);
    answerStatusOn();
    EXPECT_TRUE(notices().empty()) << "quiet hours";
}

// The quiet hours belong to the parent the server gave them for: the next parent
// without any is notified again, whether a logout ended the session or the next
// background answer says she has none, and an answer asked for before a logout is
// not taken after it.
TEST_F(KWIMTest, QuietHoursLastOnlyAsLongAsTheSessionTheyWereAnsweredFor) {
    // Answers the oldest waiting query and takes it off the list first. A failed ASSERT inside a
    // lambda leaves just the lambda, which is why the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    auto answerQuietHours = [&](const char* start) {
        ASSERT_FALSE(engine_.quietHours.empty());
        auto* listener = engine_.quietHours.front();
        engine_.quietHours.erase(engine_.quietHours.begin());
        // 1440 minutes are 86400 s, and the time since the start is at most 86399 s, so the result
        // does not depend on when the test runs.
        listener->OnPushSetting(start, 1440);  // a whole day, whatever the hour now
        pump();
    };
    struct Case {
        const char* what;
        const char* secondStart;  // the next answer, nullptr: no quiet hours
        bool logoutBetween;
    };
    const Case cases[] = {
        {"the next parent has none", nullptr, false},
        {"the next parent's are empty", "", false},
        {"a logout", nullptr, true},
    };
    // The cases share one kit, so each begins by turning quiet hours on and asserting it;
    // otherwise a switch left off by the case before would let the final check pass for no reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit_->appEnterBackground();
        ASSERT_NO_FATAL_FAILURE(answerQuietHours("00:00:00"));
        ASSERT_TRUE(kit_->disableMessageNotificaiton());
        if (c.logoutBetween) {
            kit_->logout();
            pump();
            EXPECT_FALSE(kit_->disableMessageNotificaiton());
        } else {
            kit_->appEnterBackground();
            ASSERT_NO_FATAL_FAILURE(answerQuietHours(c.secondStart));
            EXPECT_FALSE(kit_->disableMessageNotificaiton());
        }
    }

    // Asked for while the first parent was signed in, answered after her logout.
    kit_->appEnterBackground();
    // The logout in the last case made the session number 1, which this query remembered. This
    // logout makes it 2, so the answer is dropped although it covers the whole day.
    kit_->logout();
    ASSERT_NO_FATAL_FAILURE(answerQuietHours("00:00:00"));
    EXPECT_FALSE(kit_->disableMessageNotificaiton());
}

TEST(KWIMQuietHours, SpansPastMidnightWrapAroundIt) {
    struct Case {
        const char* start;
        int span;
        const char* now;
        bool quiet;
    };
    // The rows sit on the edges. With a start of 22:00:00 and 28800 s, 06:00:00 is exactly 28800 s
    // in and still quiet, 06:00:01 is one too many, and 21:59:59 counts as 86399 s after the
    // start. The start itself is 0 s in and quiet; a start that cannot be parsed gives no quiet
    // hours.
    const Case cases[] = {
        {"22:00:00", 480, "23:30:00", true},  {"22:00:00", 480, "01:00:00", true},  {"22:00:00", 480, "06:00:00", true},
        {"22:00:00", 480, "06:00:01", false}, {"22:00:00", 480, "21:59:59", false}, {"08:00:00", 60, "08:00:00", true},
        {"08:00:00", 60, "09:30:00", false},  {"bad", 60, "08:00:00", false},
    };
    for (const auto& c : cases) {
        int h, m, s;
        // The time is split by hand, without the date parser that isInQuietHours uses, so an error
        // in that parser cannot cancel itself out.
        ASSERT_EQ(std::sscanf(c.now, "%d:%d:%d", &h, &m, &s), 3);
        EXPECT_EQ(KWIM::isInQuietHours(c.start, c.span, h * 3600 + m * 60 + s), c.quiet) << c.start << " " << c.now;
    }
}

TEST_F(KWIMTest, SettingsKeepTheirFloorsAndTheSoundSwitchPersists) {
    kit_->setGlobalConversationPortraitSize({50, 20});
    EXPECT_EQ(kit_->globalConversationPortraitSize().height, 36);
    EXPECT_EQ(kit_->globalConversationPortraitSize().width, 50);
    kit_->setDisableMessageAlertSound(true);
    // Reading the defaults again shows that the setter wrote the switch out and did not just
    // change it in memory.
    base::UserDefaults::standard().reload();
    EXPECT_TRUE(base::UserDefaults::standard().boolean(kKWMessageBeepKey));
    // A temporary kit stands for the next launch: its constructor takes the switch from the
    // defaults. Building it on the stack is enough, since neither the constructor nor the getter
    // needs a shared_ptr.
    EXPECT_TRUE(KWIM().disableMessageAlertSound());
    kit_->setDisableMessageAlertSound(false);
    EXPECT_FALSE(KWIM().disableMessageAlertSound());
}

// Loads the kit's default sound without playing it, so a missing or unreadable file is found here
// and not as a silent alert. The handle is given back at the end because the player is shared by
// the process.
TEST(KWSystemSoundPlayerFile, TheKitsOwnSoundIsAPlayableFile) {
    auto sound = media::SystemSoundPlayer::shared().createSystemSound(KWSystemSoundPlayer::defaultSoundFile());
    ASSERT_TRUE(sound.ok()) << KWSystemSoundPlayer::defaultSoundFile();
    media::SystemSoundPlayer::shared().dispose(sound.value());
}

}  // namespace
