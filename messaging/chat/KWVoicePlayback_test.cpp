// Playing received voice messages in the chat on the manual clock: the bubble
// widths, one voice at a time with the unread dot cleared and the cleared state
// kept in the store, stopping when the screen goes or the application goes to the
// background, and the earpiece while the phone is at the ear.
#include "messaging/chat/KWVoiceMessageCell.h"

#include "messaging/chat/testing/ChatTestSupport.h"
#include "messaging/client/KWVoiceMessage.h"
#include "messaging/kit/KWKitUtility.h"
#include "messaging/store/testing/StoreWrites.h"
#include "platform/base/Base64.h"
#include "platform/device/ProximitySensor.h"
#include "platform/media/AmrConverter.h"
#include "platform/media/AudioSession.h"
#include "platform/media/testing/TestAudio.h"
#include "platform/ui/Application.h"

namespace {

// Base time of the stored messages; adding 1000 places a later one after the first in the chat.
constexpr int64_t kPlaybackT0 = 1'700'000'000'000;

// Adds to the chat fixture a way to store a playable received voice, a lookup of its cell by row,
// and a model without audio for tests that check layout alone.
class VoicePlaybackTest : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        // The audio session and proximity sensor are shared by the whole process, so each test
        // starts them afresh and no route or sensor state carries over.
        media::AudioSession::shared().reset();
        device::ProximitySensor::shared().reset();
    }
    void TearDown() override {
        // The player goes first: stopping it ends its proximity monitoring, so the resets that
        // follow act on devices no longer in use.
        KWVoicePlayer::defaultPlayer()->stopPlayVoice();
        device::ProximitySensor::shared().reset();
        media::AudioSession::shared().reset();
        ChatFixture::TearDown();
    }
    // A received voice of `seconds` stored as the engine stores it; its id.
    int64_t storeVoice(int seconds, int64_t at) {
        // A real tone of the full length is encoded, so playback on the manual clock ends when the
        // stated seconds have passed.
        const auto tone = media::testing::tone(8000, 1, 440, seconds);
        const auto amr = media::AmrConverter::encodeToAmr(media::testing::rawBytes(tone), 1, 16);
        EXPECT_TRUE(amr);
        // The body carries the AMR bytes in base64 and the length as a separate number, which is
        // the one the bubble width is worked out from.
        const std::string body = base::Json{{"content", base::base64Encode(*amr)}, {"duration", seconds}}.dump();
        bool created = false;
        return WritesOf(CMessageStore::GetInstance())
            .InsertMessage("t1", 1, "KW:VcMsg", "t1", body.c_str(), nullptr, nullptr, true, 0, 30, at, at, 0, &created);
    }
    // Gives null when the row shows another kind of cell, so the tests assert on the result before
    // using it or rely on the row's known content.
    std::shared_ptr<KWVoiceMessageCell> voiceCell(long i) {
        return std::dynamic_pointer_cast<KWVoiceMessageCell>(messageCellAt(i));
    }
    static std::shared_ptr<KWMessageModel> model(uint64_t direction, int64_t seconds) {
        KWMessage m;
        m.conversationType = ConversationType::kPrivate;
        m.targetId = "t1";
        m.messageDirection = direction;
        // No audio is needed because the layout reads just the duration and direction.
        m.content = KWVoiceMessage::messageWithAudio(std::nullopt, seconds);
        return std::make_shared<KWMessageModel>(m);
    }
};

TEST_F(VoicePlaybackTest, BubblesGrowTwoPointsASecondBesideTheirLength) {
    // Fixes the portrait width that the sent layout subtracts; the expected right edge below
    // depends on it.
    KWIM::sharedKWIM()->setGlobalMessagePortraitSize({40, 40});
    // Widths follow 60 + 2 x seconds, so 0 s still gives 60 and 90 s gives 240, showing that the
    // width is not capped at one minute.
    struct Case {
        uint64_t direction;
        int64_t seconds;
        double width;
    } cases[] = {{kKWMessageDirectionSend, 0, 60},
                 {kKWMessageDirectionSend, 1, 62},
                 {kKWMessageDirectionSend, 60, 180},
                 {kKWMessageDirectionReceive, 90, 240}};
    for (const auto& c : cases) {
        auto cell = std::make_shared<KWVoiceMessageCell>();
        // The frame comes before the model, since setDataModel reads the cell's width to place a
        // sent voice.
        cell->setFrame({0, 0, 320, 66});
        cell->setDataModel(model(c.direction, c.seconds));
        const gfx::Rect bubble = cell->bubbleBackgroundView()->frame();
        const gfx::Rect content = cell->messageContentView()->frame();
        EXPECT_EQ(bubble.width(), c.width) << c.seconds;
        // The extra 41 is the 5-point gap plus the 36-point length label.
        EXPECT_EQ(content.width(), c.width + 41) << c.seconds;
        EXPECT_EQ(cell->voiceDurationLabel()->text(), std::to_string(c.seconds) + "''");
        if (c.direction == kKWMessageDirectionSend) {
            // The length label first, then the bubble, ending 22 pt plus the
            // portrait before the right edge.
            EXPECT_EQ(bubble.minX(), 49);
            // 62 is 12 + 40 + 10: the margins on both sides of the 40-point portrait.
            EXPECT_EQ(content.maxX(), 320 - 62) << c.seconds;
            EXPECT_FALSE(cell->voiceUnreadTagView());
        } else {
            EXPECT_EQ(bubble.minX(), -8);
            EXPECT_EQ(cell->voiceDurationLabel()->frame().minX(), c.width + 5);
            ASSERT_TRUE(cell->voiceUnreadTagView());
            // The dot stands 5 points after the label: a 90 s voice gives 240 + 5 + 36 + 5 = 286.
            EXPECT_EQ(cell->voiceUnreadTagView()->frame().minX(), c.width + 5 + 36 + 5);
        }
    }
}

// Follows two voices through a switch, a stop by second tap, a replay to the end and a reopened
// chat, checking the player, the icons and the stored status together.
TEST_F(VoicePlaybackTest, OneVoicePlaysAtATimeAndTheListenedStateIsKept) {
    const int64_t first = storeVoice(2, kPlaybackT0);
    const int64_t second = storeVoice(3, kPlaybackT0 + 1000);
    open();
    auto player = KWVoicePlayer::defaultPlayer();
    auto a = voiceCell(0), b = voiceCell(1);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->voiceUnreadTagView());
    ASSERT_TRUE(b->voiceUnreadTagView());

    a->tapBubbleBackgroundViewEvent();
    EXPECT_FALSE(a->voiceUnreadTagView());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->messageId(), std::to_string(first));
    EXPECT_TRUE(a->isAnimating());
    // Status 2 is the value the cell treats as listened; finding it in the screen's own model
    // shows the tap changed more than the cell's view.
    EXPECT_EQ(screen_->conversationDataRepository[0]->receivedStatus, 2u);

    // Another voice stops the first and plays; a second tap on it stops it.
    advance(0.5);
    b->tapBubbleBackgroundViewEvent();
    // The first cell was never told directly: its timer was invalidated through the state that all
    // voice cells share.
    EXPECT_FALSE(a->isAnimating());
    // The picture without a frame number is the resting icon of a received voice.
    EXPECT_EQ(a->playVoiceView()->image(), KWKitUtility::imageNamed("from_voice_play", "Kestwin.bundle"));
    EXPECT_EQ(player->messageId(), std::to_string(second));
    EXPECT_TRUE(b->isAnimating());
    // The same message is both last started and still playing, so this tap stops it and does not
    // start it over.
    b->tapBubbleBackgroundViewEvent();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(b->isAnimating());

    // Played to its end, the icon comes to rest.
    a->tapBubbleBackgroundViewEvent();
    // The first voice lasts 2 s and starts again from the beginning: at 1.9 s it still plays, at
    // 2.1 s it has ended.
    advance(1.9);
    EXPECT_TRUE(player->isPlaying());
    advance(0.2);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(a->isAnimating());

    // Opened again, the listened voices show no dot.
    open();
    // The cells are built anew from the store, so a missing dot means the status was saved and not
    // just hidden on screen.
    EXPECT_FALSE(voiceCell(0)->voiceUnreadTagView());
    EXPECT_FALSE(voiceCell(1)->voiceUnreadTagView());
}

// Goes through three reasons to stop: the application leaving the foreground, another screen being
// pushed, and the playing message being deleted.
TEST_F(VoicePlaybackTest, LeavingTheScreenOrTheApplicationStopsTheVoice) {
    storeVoice(5, kPlaybackT0);
    auto player = KWVoicePlayer::defaultPlayer();
    open();
    voiceCell(0)->tapBubbleBackgroundViewEvent();
    ASSERT_TRUE(player->isPlaying());
    ui::Application::shared().enterBackground();
    pump();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(voiceCell(0)->isAnimating());
    ui::Application::shared().becomeActive();

    // The message is still the last one started, but the player is idle, so the tap plays it again
    // and does not count as a stop.
    voiceCell(0)->tapBubbleBackgroundViewEvent();
    ASSERT_TRUE(player->isPlaying());
    nav_->pushViewController(std::make_shared<ui::ViewController>(), false);
    pump();
    EXPECT_FALSE(player->isPlaying());
    nav_->popViewController(false);
    pump();

    // Deleting another message leaves the voice playing; deleting it stops it.
    storeReceived("别的消息", kPlaybackT0 + 1000);
    open();
    voiceCell(0)->tapBubbleBackgroundViewEvent();
    // Row 1 is the later text message, and removing it leaves the voice at row 0, where the second
    // deletion finds it.
    screen_->longPressSelectedModel = screen_->conversationDataRepository.at(1);
    screen_->onDeleteMessage();
    EXPECT_TRUE(player->isPlaying());
    screen_->longPressSelectedModel = screen_->conversationDataRepository.at(0);
    screen_->onDeleteMessage();
    EXPECT_FALSE(player->isPlaying());
}

// Checks the one-second delay from both sides, at 0.9 s and again at 1.1 s, so a switch that comes
// too early fails as well as one that never comes.
TEST_F(VoicePlaybackTest, TheEarpieceTakesTheSoundASecondAfterThePhoneComesToTheEar) {
    storeVoice(10, kPlaybackT0);
    open();
    voiceCell(0)->tapBubbleBackgroundViewEvent();
    auto& session = media::AudioSession::shared();
    ASSERT_EQ(session.category(), media::AudioCategory::Playback);
    EXPECT_TRUE(device::ProximitySensor::shared().monitoringEnabled());
    device::ProximitySensor::shared().setNear(true);
    advance(0.9);
    EXPECT_EQ(session.currentRoute(), media::AudioRoute::Speaker);
    advance(0.2);
    EXPECT_EQ(session.currentRoute(), media::AudioRoute::Receiver);
    device::ProximitySensor::shared().setNear(false);
    // Moving away from the ear is given the same time, and the sound is back on the speaker 1.1 s
    // later.
    advance(1.1);
    EXPECT_EQ(session.currentRoute(), media::AudioRoute::Speaker);
    // Monitoring ends with the voice.
    KWVoicePlayer::defaultPlayer()->stopPlayVoice();
    // The sensor is watched only on behalf of a playing voice, so an explicit stop has to switch
    // it off.
    EXPECT_FALSE(device::ProximitySensor::shared().monitoringEnabled());

    // A voice that cannot be played leaves no monitoring behind.
    EXPECT_FALSE(KWVoicePlayer::defaultPlayer()->playVoice("7", "not audio", {}));
    EXPECT_FALSE(device::ProximitySensor::shared().monitoringEnabled());
}

}  // namespace
