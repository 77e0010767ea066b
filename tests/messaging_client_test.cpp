// Two parents chat with the class teacher through the client library, over real
// sockets against the stand-ins: sign in at the application server, connect with its
// chat token through navigation, send a text, a picture (uploaded to the file store
// first), a voice message and a place; the teacher's answers arrive through the
// receive delegate; the history pages back; a cut connection comes back on the retry
// series with nothing lost or doubled; after log-out the other parent sees none of
// the first parent's messages.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "messaging/chat/KWConversationViewController.h"
#include "messaging/chat/KWLocationMessageCell.h"
#include "messaging/client/testing/ChatSessionForTest.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/testing/ProcessEngine.h"
#include "messaging/client/KWLocationMessage.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/client/KWVoiceMessage.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/kit/KWIM.h"
#include "platform/base/Base64.h"
#include "platform/device/Geocoder.h"
#include "platform/device/LocationManager.h"
#include "platform/media/AmrConverter.h"
#include "platform/media/AudioSession.h"
#include "platform/media/Microphone.h"
#include "platform/media/WavFile.h"
#include "platform/media/testing/TestAudio.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "tests/StandinWorldFixture.h"

namespace {

using standin::MessagingService;

// Collects the connection statuses in the order the client reports them. The lock lets a report
// arrive on another thread than the one that calls take().
class Statuses : public KWConnectionStatusChangeDelegate {
public:
    void onConnectionStatusChanged(int status) override {
        std::lock_guard lock(m);
        seen.push_back(status);
    }
    // Hands over what was seen and leaves the list empty, so calling it just before an event makes
    // the next call return only what that event caused.
    std::vector<int> take() {
        std::lock_guard lock(m);
        return std::exchange(seen, {});
    }
    std::mutex m;
    std::vector<int> seen;
};

// Keeps the received messages in order of arrival and shares ownership of them, so a test can look
// into a message after the delegate call has returned.
class ClientInbox : public KWIMClientReceiveMessageDelegate {
public:
    void onReceived(std::shared_ptr<KWMessage> message, int, std::shared_ptr<void>) override {
        std::lock_guard lock(m);
        messages.push_back(message);
    }
    size_t count() {
        std::lock_guard lock(m);
        return messages.size();
    }
    std::mutex m;
    std::vector<std::shared_ptr<KWMessage>> messages;
};

class MessagingClientTest : public StandinWorldFixture {
protected:
    static constexpr const char* kTeacher = "301";  // a teacher of the sample class

    void wire() override { wireChatTokensAndListedTeachers(); }

    // Puts a fresh chat session for this user into parent_ and begins it before connecting; the
    // later sends and history reads use that session. The blocks capture the local ok and userId
    // by reference, so the function stays here pumping until the success block has run.
    void connectAs(const std::string& account, const std::string& password, const std::string& userId) {
        std::atomic<bool> ok{false};
        parent_ = ChatSessionForTest(userId);
        client_->beginChatSession(parent_);
        client_->connectWithToken(
            chatTokenFor(account, password),
            [&](const std::string& id) {
                EXPECT_EQ(id, userId);
                ok = true;
            },
            [](int code) { ADD_FAILURE() << "connect failed " << code; }, [] { ADD_FAILURE() << "token refused"; });
        ASSERT_TRUE(pumpUntil([&] { return ok.load(); }));
        EXPECT_EQ(client_->getConnectionStatus(), KWConnectionStatusConnected);
    }

    // Sends and waits for the engine's acknowledgement.
    int64_t sendAndWait(std::shared_ptr<KWMessageContent> content) {
        // 1 stands for "no answer yet": success writes 0 and failure its error code, so the wait
        // ends at the first value other than 1. This relies on no error code being 1 itself.
        std::atomic<int> result{1};
        auto m = client_->sendMessage(
            parent_, 1, std::string(kTeacher), std::move(content), std::nullopt, std::nullopt,
            [&](int64_t) { result = 0; }, [&](int code, int64_t) { result = code; });
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void and this one returns an id.
        EXPECT_TRUE(pumpUntil([&] { return result.load() != 1; }));
        EXPECT_EQ(result.load(), 0);
        return m ? m->messageId : 0;
    }

    // Reads the chat with the teacher in pages of three until a page is missing or empty. Eight
    // stored messages come as 3, 3 and 2, and the empty fourth page ends the loop.
    std::vector<std::shared_ptr<KWMessage>> wholeHistory() {
        std::vector<std::shared_ptr<KWMessage>> all;
        // No message id yet: the first page starts at the newest message.
        int64_t oldest = -1;
        for (;;) {
            auto page = client_->getHistoryMessages(parent_, 1, std::string(kTeacher), oldest, 3);
            if (!page || page->empty()) break;
            all.insert(all.end(), page->begin(), page->end());
            // Pages run newest first, so the last entry is the oldest and becomes the next cursor.
            // The loop ends only because a page holds messages strictly older than its cursor.
            oldest = page->back()->messageId;
        }
        return all;
    }
};

TEST_F(MessagingClientTest, ParentsChatWithTheTeacherThroughTheStandIns) {
    client_ = std::make_shared<KWIMClient>();
    client_->init(kAppKey);
    auto statuses = std::make_shared<Statuses>();
    auto inbox = std::make_shared<ClientInbox>();
    // Both delegates are in place before the connection is opened, so neither a status nor an
    // answer can come too early to be recorded.
    client_->setKWConnectionStatusChangeDelegate(statuses);
    client_->setReceiveMessageDelegate(inbox, nullptr);
    connectAs("zhangxiaoming", "123456", "20001");

    // A text; the teacher answers through the receive delegate.
    sendAndWait(KWTextMessage::messageWithContent("老师好"));
    // The acknowledgement of the send and the teacher's answer are separate events, so the answer
    // needs its own wait.
    ASSERT_TRUE(pumpUntil([&] { return inbox->count() >= 1; }));
    EXPECT_EQ(inbox->messages[0]->senderUserId, kTeacher);
    EXPECT_EQ(inbox->messages[0]->objectName, "KW:TxtMsg");

    // A picture: uploaded to the file store, then sent with its address.
    std::atomic<int> picture{1};
    auto image = KWImageMessage::messageWithImage(gfx::Image::colorImage(gfx::Color(0, 0.5, 1, 1), {1200, 900}, 1.0));
    client_->sendImageMessage(
        parent_, 1, std::string(kTeacher), image, std::nullopt, std::nullopt, nullptr, [&](int64_t) { picture = 0; },
        [&](int code, int64_t) { picture = code; });
    ASSERT_TRUE(pumpUntil([&] { return picture.load() != 1; }));
    EXPECT_EQ(picture.load(), 0);
    ASSERT_TRUE(image->imageUrl());
    // rfind with start position 0 can match only at index 0, which makes this a "begins with the
    // caches directory" check.
    EXPECT_EQ(image->imageUrl()->rfind(base::AppHome::caches().string(), 0), 0u);  // local copy again after the send

    sendAndWait(KWVoiceMessage::messageWithAudio(std::string(16000, '\0'), 1));
    sendAndWait(KWLocationMessage::messageWithLocationImage(nullptr, KWLocation{39.9, 116.4}, std::string("幼儿园")));
    // One answer for each of the four sends so far: text, picture, voice and place.
    ASSERT_TRUE(pumpUntil([&] { return inbox->count() >= 4; }));

    // The history pages back through everything, newest first, each message once.
    auto history = wholeHistory();
    // A set drops repeated ids, so equal sizes prove that no message turned up on two pages.
    std::set<int64_t> ids;
    for (auto& m : history) ids.insert(m->messageId);
    EXPECT_EQ(ids.size(), history.size());
    // Four messages sent and four answers received make eight.
    EXPECT_GE(history.size(), 8u);

    // The stand-in cuts the connection; the client comes back on the retry series.
    statuses->take();
    for (int connection : messaging_.Connections()) messaging_.CloseConnection(connection);
    // The clock may move only once the retry is waiting; advanced earlier, it would pass before
    // there was a retry to bring due.
    ASSERT_TRUE(pumpUntil([&] { return client_->retryPending(); }));
    base::RunLoop::main().advance(1.0);
    base::RunLoop::main().advance(0.1);
    ASSERT_TRUE(pumpUntil([&] { return client_->getConnectionStatus() == KWConnectionStatusConnected; }));
    auto seen = statuses->take();
    EXPECT_NE(std::find(seen.begin(), seen.end(), KWConnectionStatusConnecting), seen.end());
    EXPECT_EQ(seen.back(), KWConnectionStatusConnected);

    // The inbox still holds the answers from before the cut, so the new answer is counted from
    // here.
    size_t before = inbox->count();
    sendAndWait(KWTextMessage::messageWithContent("还在吗"));
    ASSERT_TRUE(pumpUntil([&] { return inbox->count() == before + 1; }));
    auto after = wholeHistory();
    std::set<int64_t> afterIds;
    for (auto& m : after) afterIds.insert(m->messageId);
    EXPECT_EQ(afterIds.size(), after.size());
    // With 8 messages before the cut this expects 10: a lost message would give fewer, one stored
    // twice more.
    EXPECT_EQ(after.size(), history.size() + 2);  // the new text and its answer

    // Log out; the other parent sees none of it.
    client_->logout();
    // Checked without pumping, so logout() has to set the status before it returns.
    EXPECT_EQ(client_->getConnectionStatus(), KWConnectionStatusSignOut);
    // The same client object goes on, but parent_ is now the second parent's session, so the
    // history and conversation list below are read as hers.
    connectAs("lixiaohong", "654321", "20002");
    EXPECT_TRUE(wholeHistory().empty());
    auto conversations = client_->getConversationList(base::Json::array({1, 2, 3}));
    // A missing list would mean the query gave no result, which is not the same as having no
    // conversations; only an existing, empty list passes.
    ASSERT_TRUE(conversations);
    EXPECT_TRUE(conversations->empty());
}

// The chat screen with the teacher over the stand-ins: a voice held for 3 s from a
// 440 Hz tone reaches the teacher as AMR that decodes to the recorded length (the
// 0.4 s after the release included) and pitch; a place picked on the map reaches the
// teacher, and a place the teacher sends shows as a location cell.
TEST_F(MessagingClientTest, TheChatScreenSendsARecordedVoiceAndAPlaceAndShowsAReceivedPlace) {
    client_ = std::make_shared<KWIMClient>();
    // The client is made the shared one before the kit starts, since here the app key goes to the
    // kit and client_ gets no init call of its own.
    KWIMClient::setShared(client_);
    auto kit = std::make_shared<KWIM>();
    KWIM::setShared(kit);
    kit->initWithAppKey(kAppKey);
    connectAs("zhangxiaoming", "123456", "20001");
    auto& session = media::AudioSession::shared();
    session.reset();
    session.setRecordPermission(media::RecordPermission::Granted);
    media::Microphone::setSource([] { return std::make_unique<media::ToneSource>(440.0, -12.0); });
    device::LocationManager::Script script;
    script.status = device::AuthorizationStatus::AuthorizedWhenInUse;
    script.positions = {{0.1, {39.9, 116.4}}};
    device::LocationManager::setScript(script);
    // The named place lies slightly north of the scripted position, 39.9001 against 39.9, so the
    // latitude that reaches the teacher tells which of the two was sent.
    device::Geocoder::setTable({{"幼儿园东门", device::Location({39.9001, 116.4})}});

    ui::Screen::main().reset();
    auto window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
    window->makeKeyAndVisible();
    auto screen = std::make_shared<KWConversationViewController>(1, std::string(kTeacher));
    // The session is set before the screen goes into the window, so it is there by the time the
    // screen shows and loads its messages.
    screen->setChatSession(parent_);
    auto nav = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(nav);
    base::RunLoop::main().advance(1.0);
    auto teacherGot = [&](const std::string& kind) -> std::optional<MessagingService::Message> {
        // Returns a copy of the first message of that kind, or nothing, so the same lambda serves
        // both for polling and for reading the content.
        for (const auto& m : service_.Inbox(kTeacher))
            if (m.classname == kind) return m;
        return std::nullopt;
    };

    auto& record = *screen->chatSessionInputBarControl()->recordButton();
    screen->didTouchRecordButon(record, ui::ControlEventTouchDown);
    base::RunLoop::main().advance(3.0);
    screen->didTouchRecordButon(record, ui::ControlEventTouchUpInside);
    // Recording runs on for 0.4 s after the release, so 0.5 s takes the clock past its end.
    base::RunLoop::main().advance(0.5);
    ASSERT_TRUE(pumpUntil([&] { return teacherGot("KW:VcMsg").has_value(); }));
    const auto voice = base::parseJson(teacherGot("KW:VcMsg")->content).value();
    // The message states the 3 s the button was held, while the sound itself is checked below at
    // 3.0 + 0.4 = 3.4 s.
    EXPECT_EQ(voice["duration"], 3);
    const auto amr = base::base64Decode(voice["content"].get<std::string>());
    ASSERT_TRUE(amr);
    // These six bytes open every narrow-band AMR file; without them the content could not be
    // decoded as one.
    ASSERT_EQ(amr->substr(0, 6), "#!AMR\n");
    const auto wav = media::AmrConverter::decodeToWav(*amr);
    ASSERT_TRUE(wav);
    const auto pcm = media::WavFile::read(*wav);
    ASSERT_TRUE(pcm);
    // AMR codes sound in frames of 20 ms, so the length can be off by a fraction of a frame; 0.05
    // s leaves room for two.
    EXPECT_NEAR(pcm->duration(), 3.4, 0.05);
    EXPECT_NEAR(media::testing::dominantFrequency(*pcm), 440, 10);

    screen->pluginBoardViewClickedItemWithTag(*screen->pluginBoardView(),
                                              KWConversationViewController::kPluginLocation);
    base::RunLoop::main().advance(1.0);
    auto picker = std::dynamic_pointer_cast<KWLocationPickerViewController>(nav->topViewController());
    ASSERT_TRUE(picker);
    // The place name that is sent comes from this list, so the button is pressed only after it has
    // filled.
    ASSERT_TRUE(pumpUntil([&] { return !picker->pois().empty(); }));
    picker->rightBarButtonItemPressed();
    ASSERT_TRUE(pumpUntil([&] { return teacherGot("KW:LBSMsg").has_value(); }));
    const auto place = base::parseJson(teacherGot("KW:LBSMsg")->content).value();
    EXPECT_EQ(place["poi"], "幼儿园东门");
    // 39.9 is the device's own position; the named place would have given 39.9001.
    EXPECT_DOUBLE_EQ(place["latitude"].get<double>(), 39.9);

    MessagingService::Message incoming;
    incoming.fromUserId = kTeacher;
    incoming.toId = "20001";
    incoming.classname = "KW:LBSMsg";
    // The content is encoded by the client's own message class, so the incoming place has the form
    // a real sender would give it. The small grey image is what the cell must show at the end.
    incoming.content =
        *KWLocationMessage::messageWithLocationImage(gfx::Image::colorImage(gfx::Color::gray(), {90, 90}),
                                                     KWLocation{39.91, 116.41}, std::string("操场"))
             ->encode();
    service_.Deliver("20001", incoming);
    // The direction matters: the place the parent sent is a location message in this same list,
    // and without the check it could end the wait before the teacher's arrives.
    ASSERT_TRUE(pumpUntil([&] {
        const auto& list = screen->conversationDataRepository;
        return !list.empty() && list.back()->messageDirection == kKWMessageDirectionReceive &&
               std::dynamic_pointer_cast<KWLocationMessage>(list.back()->content);
    }));
    // Lays out the new row first, so that the collection view has a cell to return for it.
    window->layoutIfNeeded();
    const auto last = static_cast<long>(screen->conversationDataRepository.size()) - 1;
    auto cell = std::dynamic_pointer_cast<KWLocationMessageCell>(
        screen->conversationMessageCollectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(last, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->locationNameLabel()->text(), "操场");
    EXPECT_TRUE(cell->pictureView()->image());

    // The screens go before the things they use. The microphone source, location script, geocoder
    // table and shared kit and client outlive the test, so each is put back for the next one.
    nav.reset();
    window.reset();
    screen.reset();
    media::Microphone::setSource(nullptr);
    session.reset();
    device::LocationManager::resetScript();
    device::Geocoder::resetTable();
    KWIM::setShared(nullptr);
    KWIMClient::setShared(nullptr);
}

}  // namespace
