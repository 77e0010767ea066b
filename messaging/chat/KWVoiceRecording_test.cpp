// Recording a voice message from the chat screen's hold-to-talk button on the
// manual clock, with a tone for a microphone: what a release sends after how long,
// the microphone permission, the background, the 60 s limit and sliding off the
// button to cancel.
#include "messaging/chat/KWVoiceCaptureControl.h"

#include "messaging/chat/testing/ChatTestSupport.h"
#include "messaging/client/KWVoiceMessage.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/Base64.h"
#include "platform/media/AudioSession.h"
#include "platform/media/Microphone.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

namespace {

class VoiceRecordingTest : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        media::AudioSession::shared().reset();
        media::AudioSession::shared().setRecordPermission(media::RecordPermission::Granted);
        media::Microphone::setSource([] { return std::make_unique<media::ToneSource>(440.0, -12.0); });
        open();
    }
    void TearDown() override {
        KWVoiceRecorder::defaultVoiceRecorder()->cancelRecord();
        ui::AlertView::dismissAll();
        media::Microphone::setSource(nullptr);
        media::AudioSession::shared().reset();
        ChatFixture::TearDown();
    }
    void button(unsigned event) {
        auto& record = screen_->chatSessionInputBarControl()->recordButton();
        screen_->didTouchRecordButon(*record, event);
        pump();
    }
    bool overlayShown() const {
        return screen_->voiceCaptureControl && screen_->voiceCaptureControl->window() != nullptr;
    }
    // The durations of the voices the screen sent since the mark.
    std::vector<int64_t> sentVoices() const {
        std::vector<int64_t> out;
        const auto& list = screen_->conversationDataRepository;
        for (size_t i = mark_; i < list.size(); ++i)
            if (auto v = std::dynamic_pointer_cast<KWVoiceMessage>(list[i]->content)) out.push_back(v->duration);
        return out;
    }
    void mark() { mark_ = screen_->conversationDataRepository.size(); }
    // Holds the talk button for `seconds`, recording, and lets the recording's tail end.
    void holdToTalk(double seconds) {
        button(ui::ControlEventTouchDown);
        EXPECT_TRUE(overlayShown());
        advance(seconds);
        button(ui::ControlEventTouchUpInside);
        advance(0.5);
    }

    size_t mark_ = 0;
};

TEST_F(VoiceRecordingTest, ReleaseSendsOnlyRecordingsLongerThanASecond) {
    // The recording runs on for 0.4 s after the release: 0.5 s held gives 0.9 s,
    // 0.8 s gives 1.2 s.
    struct Case {
        double held;
        std::vector<int64_t> sent;
    } cases[] = {{0.5, {}}, {0.8, {1}}, {3.0, {3}}};
    for (const auto& c : cases) {
        mark();
        button(ui::ControlEventTouchDown);
        ASSERT_TRUE(overlayShown());
        advance(c.held);
        // A loud tone shows the fullest level picture.
        EXPECT_EQ(screen_->voiceCaptureControl->microPhoneView()->image(),
                  KWKitUtility::imageNamed("voice_volume4", "Kestwin.bundle"));
        button(ui::ControlEventTouchUpInside);
        advance(0.39);
        EXPECT_TRUE(sentVoices().empty()) << c.held;
        advance(0.02);
        EXPECT_EQ(sentVoices(), c.sent) << c.held;
        auto* notice = screen_->voiceCaptureControl->contentView()->viewWithTag(KWVoiceCaptureControl::kShortTag);
        EXPECT_EQ(notice != nullptr, c.sent.empty()) << c.held;
        EXPECT_EQ(overlayShown(), c.sent.empty()) << c.held;
        advance(1.0);
        EXPECT_FALSE(overlayShown()) << c.held;
    }
    // What went out is AMR.
    ASSERT_FALSE(engine_.sentContents.empty());
    const auto body = base::Json::parse(engine_.sentContents.back());
    const auto amr = base::base64Decode(body.value("content", std::string()));
    ASSERT_TRUE(amr);
    EXPECT_EQ(amr->substr(0, 6), "#!AMR\n");
    EXPECT_EQ(body.value("duration", 0), 3);
}

// Nothing asked yet, as in a new chat on a new home: with no question to show, the
// first hold records and is sent.
TEST_F(VoiceRecordingTest, TheFirstHoldRecordsWhereNoQuestionIsShown) {
    media::AudioSession::shared().reset();
    mark();
    holdToTalk(2);
    EXPECT_EQ(sentVoices(), std::vector<int64_t>{2});
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
}

TEST_F(VoiceRecordingTest, ADeniedMicrophoneRecordsNothingAndALaterAnswerWaitsForTheNextPress) {
    auto& session = media::AudioSession::shared();
    session.setRecordPermission(media::RecordPermission::Denied);
    button(ui::ControlEventTouchDown);
    EXPECT_FALSE(overlayShown());
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::topAlert()->message(), KWKitUtility::localized("speakerAccessRight"));
    button(ui::ControlEventTouchUpInside);
    advance(2);
    EXPECT_TRUE(sentVoices().empty());
    ui::AlertView::dismissAll();

    // Asked for the first time: the user answers after the press, so this press
    // records nothing; the next one does.
    session.reset();
    session.setPromptAnswer(std::nullopt);
    button(ui::ControlEventTouchDown);
    EXPECT_TRUE(session.promptShowing());
    EXPECT_FALSE(overlayShown());
    session.answerPrompt(true);
    pump();
    EXPECT_FALSE(overlayShown());
    holdToTalk(2);
    EXPECT_EQ(sentVoices(), std::vector<int64_t>{2});
}

TEST_F(VoiceRecordingTest, GoingToTheBackgroundThrowsTheRecordingAway) {
    button(ui::ControlEventTouchDown);
    advance(2);
    ui::Application::shared().enterBackground();
    pump();
    EXPECT_FALSE(overlayShown());
    EXPECT_FALSE(KWVoiceRecorder::defaultVoiceRecorder()->recorder());
    EXPECT_FALSE(std::filesystem::exists(KWVoiceRecorder::defaultVoiceRecorder()->recordTempFileURL()));
    ui::Application::shared().becomeActive();
    button(ui::ControlEventTouchUpInside);
    advance(2);
    EXPECT_TRUE(sentVoices().empty());
    EXPECT_FALSE(overlayShown());
}

TEST_F(VoiceRecordingTest, TheLimitSendsOnceAndAReleaseNearItDoesNotSendTwice) {
    // Released at 59 s: stopped by the release at 59.4 s, whose duration rounds up
    // to 60; only the release sends.
    button(ui::ControlEventTouchDown);
    advance(49.9);
    EXPECT_TRUE(screen_->voiceCaptureControl->escapeTimeLabel()->isHidden());
    advance(0.2);
    EXPECT_FALSE(screen_->voiceCaptureControl->escapeTimeLabel()->isHidden());
    EXPECT_EQ(screen_->voiceCaptureControl->escapeTimeLabel()->text(), "10");
    advance(8.9);
    button(ui::ControlEventTouchUpInside);
    advance(2);
    EXPECT_EQ(sentVoices(), std::vector<int64_t>{59});

    // Held past the limit: the recording stops itself just after 60 s, the overlay
    // goes and a 60 s voice is sent; the release later sends and shows nothing.
    mark();
    button(ui::ControlEventTouchDown);
    auto control = screen_->voiceCaptureControl;
    advance(59.95);
    EXPECT_EQ(control->escapeTimeLabel()->text(), "1");
    EXPECT_TRUE(sentVoices().empty());
    advance(0.1);
    EXPECT_EQ(control->escapeTimeLabel()->text(), "0");
    EXPECT_EQ(sentVoices(), std::vector<int64_t>{60});
    EXPECT_FALSE(overlayShown());
    button(ui::ControlEventTouchUpInside);
    advance(2);
    EXPECT_EQ(sentVoices(), std::vector<int64_t>{60});
    EXPECT_FALSE(overlayShown());
}

TEST_F(VoiceRecordingTest, SlidingOffShowsTheCancelPanelAndReleasingThereThrowsTheRecordingAway) {
    button(ui::ControlEventTouchDown);
    auto control = screen_->voiceCaptureControl;
    advance(2);
    button(ui::ControlEventTouchDragExit);
    EXPECT_FALSE(control->recordCancelView()->isHidden());
    button(ui::ControlEventTouchDragEnter);
    EXPECT_TRUE(control->recordCancelView()->isHidden());
    button(ui::ControlEventTouchDragExit);
    button(ui::ControlEventTouchUpOutside);
    EXPECT_FALSE(overlayShown());
    advance(2);
    EXPECT_TRUE(sentVoices().empty());
}

}  // namespace
