// The facade's messages: sends stored first and handed to the engine on the send
// queue, picture sends with their local copy and upload (the engine's or the
// caller's own), local history and changes, read receipts sent again after a
// connect, and the receive path with its hand-offs.
#include "messaging/client/testing/ClientTestSupport.h"

#include <algorithm>
#include <filesystem>

#include "messaging/client/KWListeners.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/client/KWRealTimeLocationMessages.h"
#include "messaging/client/KWRealTimeLocationService.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/store/CReceiptRecord.h"
#include "messaging/store/KWStore.h"
#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "messaging/store/testing/StoreTestAccess.h"

namespace {

class Received : public KWIMClientReceiveMessageDelegate {
public:
    void onReceived(std::shared_ptr<KWMessage> message, int left, std::shared_ptr<void>) override {
        std::lock_guard lock(m);
        // Both lists grow together under the lock, so lefts[i] belongs to messages[i].
        messages.push_back(message);
        lefts.push_back(left);
    }
    std::mutex m;
    std::vector<std::shared_ptr<KWMessage>> messages;
    std::vector<int> lefts;
};

// An engine that the store entry points find connected.
struct ConnectedEngine : StoreEngineAccess {
    // The store is given a bare pointer to this object, which the tests make as a local. Each test
    // that sets it must set it back to null before it ends, or the store would be left with a
    // dangling pointer.
    bool IsConnected() override { return true; }
    int64_t ClockOffset() override { return 0; }
    void StartRelation(const char*, int32_t) override {}
};

class KWIMClientMessagesTest : public ClientFixture {
public:
    void SetUp() override {
        ClientFixture::SetUp();
        // The store is opened before any test body runs, so sends made there get real row ids
        // without a connect. Tests that need a connected user call connected() themselves.
        openStore();
        received_ = std::make_shared<Received>();
        client_->setReceiveMessageDelegate(received_, nullptr);
    }
    // Reads the row itself and not the KWMessage in memory, because the two can differ. It looks
    // at the newest 50 messages of t1 and gives -1 if the id is not among them.
    int64_t storedStatus(int64_t id) {
        CMessageRecord* records = nullptr;
        int n = 0;
        KWStoreGetHistoryMessages("t1", 1, -1, 50, &records, &n);
        int64_t status = -1;
        for (int i = 0; i < n; ++i)
            if (records[i].messageId == id) status = records[i].sendStatus;
        delete[] records;
        return status;
    }
    std::shared_ptr<Received> received_;
};

TEST_F(KWIMClientMessagesTest, ASendIsStoredThenHandedToTheEngineOnTheSendQueue) {
    auto m = client_->sendMessage(
        me_, 1, std::string("t1"), KWTextMessage::messageWithContent("hi"), std::string("push"), std::nullopt,
        [this](int64_t id) { blocks_.record("sent " + std::to_string(id)); },
        [this](int code, int64_t) { blocks_.record("error " + std::to_string(code)); });
    ASSERT_TRUE(m);
    EXPECT_GT(m->messageId, 0);
    EXPECT_EQ(m->sentStatus, kKWSentStatusSending);
    // The message on show says sending while its row says failed, so the two are checked apart.
    EXPECT_EQ(storedStatus(m->messageId), kKWSentStatusFailed);  // not connected
    EXPECT_EQ(m->objectName, "KW:TxtMsg");
    // Nothing may reach the engine inside sendMessage. The call appears once pump() has run the
    // queue.
    EXPECT_TRUE(engine_.callsOf("send").empty());
    pump();
    // The recorded line holds the target, the object name, the transfer type and the stored id,
    // which must be the id of the message returned.
    ASSERT_EQ(engine_.callsOf("send"), std::vector<std::string>{"send t1 KW:TxtMsg 3 " + std::to_string(m->messageId)});
    EXPECT_EQ(engine_.sendLabels[0], "com.kestwin.sendmessageQueue");
    EXPECT_EQ(engine_.sentContents[0], R"({"content":"hi"})");
    // The answer comes on a plain thread, as from the engine's channel. The success block runs
    // right there, which the bare "@" without a queue name shows below.
    std::thread channel([&] { engine_.sends[0]->OnPublishAck(0); });
    channel.join();
    // An answered listener is taken off the list so that nothing answers it twice.
    engine_.sends.clear();
    EXPECT_EQ(blocks_.calls, std::vector<std::string>{"sent " + std::to_string(m->messageId) + "@"});

    // Contents that are never stored travel with id 0 and leave no row.
    auto receipt = client_->sendStatusMessage(me_, 1, std::string("t1"),
                                              KWHasReadNotificationMessage::notificationWithLastMessageSendTime(5),
                                              nullptr, nullptr);
    EXPECT_EQ(receipt->messageId, 0);
    pump();
    EXPECT_EQ(engine_.callsOf("send").back(), "send t1 KW:ReadNtf 1 0");
    // Still one row, the text message: the status message left none.
    EXPECT_EQ(client_->getLatestMessages(me_, 1, std::string("t1"), 10)->size(), 1u);

    // A missing target or content gives null, with nothing stored or queued.
    EXPECT_FALSE(client_->sendMessage(me_, 1, std::string(""), KWTextMessage::messageWithContent("x"), std::nullopt,
                                      std::nullopt, nullptr, nullptr));
    EXPECT_FALSE(
        client_->sendMessage(me_, 1, std::string("t1"), nullptr, std::nullopt, std::nullopt, nullptr, nullptr));
}

// A message the store cannot keep (here a file that takes no writes, as a full disk
// whose journal is full takes none) is shown failed and never sent: no text goes to
// the engine and no picture is uploaded or asked of the caller, and each error block
// hears why. Once the store takes writes again, sends go out as before.
TEST_F(KWIMClientMessagesTest, AMessageTheStoreRefusesIsShownFailedAndNeverSent) {
    connected("u1");
    // Drops what the connect recorded, so the exact comparison further down sees the sends alone.
    blocks_.calls.clear();
    auto& store = CMessageStore::GetInstance();
    // SQLite then refuses writes while the file stays open and readable. The messages are thus
    // refused by a working store, not held for want of one.
    ASSERT_EQ(StoreTestAccess::Exec(store, "PRAGMA query_only = ON", 1), 1);
    auto error = [this](int code, int64_t id) {
        blocks_.record("error " + std::to_string(code) + " " + std::to_string(id));
    };
    auto success = [this](int64_t) { blocks_.record("sent"); };
    auto picture = gfx::Image::colorImage(gfx::Color(1, 0, 0, 1), {20, 10}, 1.0);
    bool asked = false;
    // The three ways to send, each through its own code: a text, a picture the engine uploads and
    // a picture the caller uploads. All must end alike.
    const std::shared_ptr<KWMessage> refused[] = {
        client_->sendMessage(me_, 1, std::string("t1"), KWTextMessage::messageWithContent("hi"), std::nullopt,
                             std::nullopt, success, error),
        client_->sendImageMessage(me_, 1, std::string("t1"), KWImageMessage::messageWithImage(picture), std::nullopt,
                                  std::nullopt, nullptr, success, error),
        client_->sendImageMessage(
            me_, 1, std::string("t1"), KWImageMessage::messageWithImage(picture), std::nullopt, std::nullopt,
            [&](std::shared_ptr<KWUploadImageStatusListener>) { asked = true; }, nullptr, success, error)};
    // Checked before pump(): the failed status has to be there when the call returns, without any
    // queue having run.
    for (const auto& m : refused) {
        ASSERT_TRUE(m);
        EXPECT_EQ(m->messageId, kKWStoreRefused);
        EXPECT_EQ(m->sentStatus, kKWSentStatusFailed);
    }
    pump();
    EXPECT_TRUE(engine_.callsOf("send").empty());
    EXPECT_TRUE(engine_.callsOf("upload").empty());
    EXPECT_FALSE(asked);
    // 33010 is the store's write failure as a caller hears it. Pictures too are answered on the
    // send queue here, although errors of a real upload arrive on main.
    const std::string heard = "error 33010 " + std::to_string(kKWStoreRefused) + "@com.kestwin.sendmessageQueue";
    EXPECT_EQ(blocks_.calls, std::vector<std::string>(3, heard));

    // Writes are allowed again, and the next send must succeed: a refusal leaves no lasting mark
    // on the client.
    ASSERT_EQ(StoreTestAccess::Exec(store, "PRAGMA query_only = OFF", 1), 1);
    auto kept = client_->sendMessage(me_, 1, std::string("t1"), KWTextMessage::messageWithContent("hi"), std::nullopt,
                                     std::nullopt, success, error);
    EXPECT_GT(kept->messageId, 0);
    EXPECT_EQ(kept->sentStatus, kKWSentStatusSending);
    pump();
    EXPECT_EQ(engine_.callsOf("send").size(), 1u);
}

TEST_F(KWIMClientMessagesTest, LocalHistoryAndChanges) {
    std::vector<int64_t> ids;
    for (int i = 0; i < 3; ++i) {
        // The clock moves before each insert, so the three messages get different times and their
        // order is certain.
        clock_->advance(1);
        ids.push_back(client_
                          ->insertMessage(me_, 1, std::string("t1"), std::string("u1"), 30,
                                          KWTextMessage::messageWithContent("m" + std::to_string(i)))
                          ->messageId);
    }
    // Pages run from newest to oldest: two of the three messages are m2 and m1, so m2 comes first.
    auto newest = client_->getHistoryMessages(me_, 1, std::string("t1"), -1, 2);
    ASSERT_EQ(newest->size(), 2u);
    EXPECT_EQ((*newest)[0]->messageId, ids[2]);
    // The id given is not part of the page. Before ids[1] there is only m0, although five were
    // asked for.
    auto older = client_->getHistoryMessages(me_, 1, std::string("t1"), ids[1], 5);
    ASSERT_EQ(older->size(), 1u);
    EXPECT_EQ(static_cast<KWTextMessage&>(*(*older)[0]->content).content, "m0");
    EXPECT_FALSE(client_->getHistoryMessages(me_, 1, std::string("t1"), -2, 5));
    EXPECT_FALSE(client_->getLatestMessages(me_, 1, std::string("t1"), 0));

    // The first id is valid, but the text beside it voids the request; the count of 3 below proves
    // that nothing was deleted.
    EXPECT_FALSE(client_->deleteMessages(me_, base::Json::array({ids[0], "x"})));
    EXPECT_EQ(client_->getLatestMessages(me_, 1, std::string("t1"), 10)->size(), 3u);
    EXPECT_TRUE(client_->deleteMessages(me_, base::Json::array({ids[0]})));
    EXPECT_EQ(client_->getLatestMessages(me_, 1, std::string("t1"), 10)->size(), 2u);

    int cleared = 0;
    // The token keeps the observer registered, so it must stay in scope until the last check of
    // cleared.
    auto token = base::NotificationCenter::shared().observe(kKWClearConversationMessagesNotification, nullptr,
                                                            [&](const base::Notification& n) {
                                                                EXPECT_EQ(n.userInfo["targetId"], "t1");
                                                                ++cleared;
                                                            });
    EXPECT_TRUE(client_->clearMessages(me_, 1, std::string("t1")));
    EXPECT_EQ(cleared, 1);
    // With the store closed the clear fails, and the notification must not be posted: the counter
    // stays at 1. The unread total then reads -1, not 0.
    CMessageStore::GetInstance().Close();
    EXPECT_FALSE(client_->clearMessages(me_, 1, std::string("t1")));
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(client_->getTotalUnreadCount(), -1);
}

TEST_F(KWIMClientMessagesTest, APictureIsKeptLocallyUploadedAndThenSent) {
    connected("u1");
    auto picture = gfx::Image::colorImage(gfx::Color(1, 0, 0, 1), {2000, 1000}, 1.0);
    // Runs once for the reduced picture and once for the full one. Recorded calls are cleared at
    // the start of each round so that the exact counts hold.
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        engine_.reset();
        blocks_.calls.clear();
        auto content = KWImageMessage::messageWithImage(picture);
        content->full = full;
        auto m = client_->sendImageMessage(
            me_, 1, std::string("t1"), content, std::nullopt, std::nullopt,
            [this](int p, int64_t) { blocks_.record("progress " + std::to_string(p)); }, nullptr,
            [this](int code, int64_t) { blocks_.record("error " + std::to_string(code)); });
        // The path is put together by hand from the user and the message id, so a change of the
        // cache layout shows up here.
        auto local = base::AppHome::caches() / "Kestwin/u1/KWImageCache" / ("Image_" + std::to_string(m->messageId));
        ASSERT_TRUE(std::filesystem::exists(local));
        EXPECT_EQ(content->imageUrl(), local.string());
        // Read back from the store, which proves that the row's body was rewritten with the local
        // path after the file was saved.
        auto stored = client_->getLatestMessages(me_, 1, std::string("t1"), 1);
        auto& storedImage = static_cast<KWImageMessage&>(*(*stored)[0]->content);
        EXPECT_EQ(storedImage.imageUrl(), local.string());
        pump();
        ASSERT_EQ(engine_.uploaded.size(), 1u);
        auto uploaded = gfx::Image::fromData(engine_.uploaded[0]);
        // The full picture keeps its 2000 by 1000. The other is scaled by 960/2000 = 0.48 to 960
        // by 480.
        EXPECT_EQ(uploaded->size(), full ? (gfx::Size{2000, 1000}) : (gfx::Size{960, 480}));

        // Uploaded: sent with the remote address even though no success block was given.
        ImageListener* upload = engine_.uploads[0];
        // Taken off the list before it is answered, as a finished listener must not be used again.
        engine_.uploads.clear();
        upload->OnProgress(50);
        upload->OnComplete(0, "http://files/pic.jpg");
        ASSERT_EQ(engine_.callsOf("send").size(), 1u);
        // The body on the wire carries the remote address, while the content object the chat holds
        // still points at the local file. The two must not share one changed object.
        EXPECT_EQ(base::parseJson(engine_.sentContents[0])->at("imageUri"), "http://files/pic.jpg");
        // The content the chat shows keeps its local picture throughout.
        EXPECT_EQ(content->imageUrl(), local.string());
        engine_.sends[0]->OnPublishAck(0);
        engine_.sends.clear();
        EXPECT_EQ(content->imageUrl(), local.string());
        // No success block was given, so progress is the only call, and it arrives on main.
        EXPECT_EQ(blocks_.calls, std::vector<std::string>{"progress 50@main"});
    }
    // A failed upload sends nothing.
    engine_.reset();
    client_->sendImageMessage(me_, 1, std::string("t1"), KWImageMessage::messageWithImage(picture), std::nullopt,
                              std::nullopt, nullptr, nullptr,
                              [this](int code, int64_t) { blocks_.record("error " + std::to_string(code)); });
    pump();
    blocks_.calls.clear();
    ImageListener* upload = engine_.uploads[0];
    engine_.uploads.clear();
    // The upload's own error code reaches the caller unchanged, and no message is sent without an
    // address.
    upload->OnComplete(30008, nullptr);
    EXPECT_TRUE(engine_.callsOf("send").empty());
    EXPECT_EQ(blocks_.calls, std::vector<std::string>{"error 30008@main"});
}

TEST_F(KWIMClientMessagesTest, ACallerUploadedPictureIsSentWithTheAddressItReports) {
    connected("u1");
    blocks_.calls.clear();
    auto picture = gfx::Image::colorImage(gfx::Color(0, 1, 0, 1), {300, 200}, 1.0);
    // Sends a picture with the caller's own upload and returns the message with its status object,
    // so each part below can play the caller in its own way.
    auto sendWithOwnUpload = [&](std::shared_ptr<KWImageMessage> content) {
        std::shared_ptr<KWUploadImageStatusListener> status;
        auto m = client_->sendImageMessage(
            me_, 1, std::string("t1"), content, std::nullopt, std::nullopt,
            [&](std::shared_ptr<KWUploadImageStatusListener> s) { status = s; },
            [this](int p, int64_t id) { blocks_.record("progress " + std::to_string(p) + " " + std::to_string(id)); },
            [this](int64_t id) { blocks_.record("sent " + std::to_string(id)); },
            [this](int code, int64_t id) {
                blocks_.record("error " + std::to_string(code) + " " + std::to_string(id));
            });
        EXPECT_TRUE(status);  // handed over before the call returned
        // The status names the same message object that the call returned, so a caller can match
        // the two.
        EXPECT_EQ(status ? status->currentMessage : nullptr, m);
        return std::make_pair(m, status);
    };

    // Stored with its local copy like any picture, but nothing is uploaded by the engine.
    auto content = KWImageMessage::messageWithImage(picture);
    auto [m, status] = sendWithOwnUpload(content);
    auto local = base::AppHome::caches() / "Kestwin/u1/KWImageCache" / ("Image_" + std::to_string(m->messageId));
    EXPECT_TRUE(std::filesystem::exists(local));
    EXPECT_EQ(static_cast<KWImageMessage&>(*(*client_->getLatestMessages(me_, 1, std::string("t1"), 1))[0]->content)
                  .imageUrl(),
              local.string());
    // The queue is run to show that it holds neither an upload nor a send: everything now waits
    // for the caller.
    pump();
    EXPECT_TRUE(engine_.callsOf("upload").empty());
    EXPECT_TRUE(engine_.callsOf("send").empty());

    // The caller's reports: progress, then the address, which sends the message.
    std::string id = std::to_string(m->messageId);
    status->updateBlock(40);
    // The message goes out inside this call; no pump() is needed before the check that follows.
    status->successBlock("http://files/own.jpg");
    ASSERT_EQ(engine_.callsOf("send"), std::vector<std::string>{"send t1 KW:ImgMsg 3 " + id});
    EXPECT_EQ(base::parseJson(engine_.sentContents[0])->at("imageUri"), "http://files/own.jpg");
    engine_.sends[0]->OnPublishAck(0);
    engine_.sends.clear();
    EXPECT_EQ(content->imageUrl(), local.string());
    // The upload is over: later reports reach nobody.
    status->updateBlock(90);
    // After the verdict the blocks still exist and may be called, but they must change nothing.
    status->errorBlock(7);
    EXPECT_EQ(blocks_.calls, (std::vector<std::string>{"progress 40 " + id + "@main", "sent " + id + "@main"}));

    // A failure reported without a code is -1; nothing is sent.
    blocks_.calls.clear();
    auto failed = sendWithOwnUpload(KWImageMessage::messageWithImage(picture));
    // Code 0 would read as success, so it becomes -1. The address reported afterwards comes too
    // late and sends nothing, which the unchanged count of one send confirms.
    failed.second->errorBlock(0);
    failed.second->successBlock("http://files/late.jpg");
    EXPECT_EQ(blocks_.calls, std::vector<std::string>{"error -1 " + std::to_string(failed.first->messageId) + "@main"});
    EXPECT_EQ(engine_.callsOf("send").size(), 1u);

    // A caller who lets go of the listener without a verdict can never send it: the
    // upload ends as failed then, once, even with a block copied out and kept a while.
    blocks_.calls.clear();
    auto dropped = sendWithOwnUpload(KWImageMessage::messageWithImage(picture));
    // A copied block holds on to the upload, so releasing the status object alone does not end it.
    // The failure is reported when the last copy goes, two lines below.
    auto keptProgress = dropped.second->updateBlock;
    dropped.second.reset();
    EXPECT_TRUE(blocks_.calls.empty());
    keptProgress = nullptr;
    EXPECT_EQ(blocks_.calls,
              std::vector<std::string>{"error -1 " + std::to_string(dropped.first->messageId) + "@main"});
    EXPECT_EQ(engine_.callsOf("send").size(), 1u);
}

// Read receipts are off in this system; the test switches them on for private chats.
TEST_F(KWIMClientMessagesTest, ReceiptsThatCouldNotBeSentGoOutAgainAfterTheNextConnect) {
    ConnectedEngine engineAccess;
    KWStoreSetEngineAccess(&engineAccess);
    // The navigation data is shared by the whole process. It is reset at the end, or later tests
    // would find receipts switched on.
    auto navi = std::make_shared<KWNaviDataInfo>();
    navi->isOpenMessageReceipt = true;
    navi->messageReceiptSupportConversationTypes = std::vector<std::string>{"1"};
    KWNaviDataManager::sharedInstance().setNaviDataForTesting(navi);
    EXPECT_TRUE(client_->getConversationMessageReceiptStatus(1));
    EXPECT_FALSE(client_->getConversationMessageReceiptStatus(2));

    // Lists what the open store holds as pending, written as target@time. Sorting keeps the
    // expectations free of the store's row order.
    auto pendingTargets = [] {
        CReceiptRecord* records = nullptr;
        int n = 0;
        KWStoreGetPendingReceipts(&records, &n);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(records[i].targetId.ToString() + "@" + std::to_string(records[i].receiptTime));
        delete[] records;
        std::sort(out.begin(), out.end());
        return out;
    };
    // Two conversations whose receipts fail: both stay pending.
    for (const char* target : {"t1", "t2"}) {
        client_->insertMessage(me_, 1, std::string(target), std::string("teacher"), 30,
                               KWTextMessage::messageWithContent("x"));
        // Different times, 1000 and 2000, tell the two receipts apart later in the bodies and in
        // the pending list.
        client_->sendReceiptMessage(me_, 1, std::string(target), std::string(target) == "t1" ? 1000 : 2000);
    }
    pump();
    ASSERT_EQ(engine_.callsOf("send"), (std::vector<std::string>{"send t1 KW:ReadNtf 3 0", "send t2 KW:ReadNtf 3 0"}));
    // Both sends fail, so the error blocks record both receipts as pending.
    for (auto* l : engine_.sends) l->OnPublishAck(30001);
    engine_.sends.clear();
    // Clears the recorded calls, so the counts after the connect start from zero.
    engine_.reset();
    EXPECT_EQ(pendingTargets(), (std::vector<std::string>{"t1@1000", "t2@2000"}));

    // After the connect they go out on their own queue, a second apart; one that
    // arrives is no longer pending.
    connected("u1");
    // The connect itself sends nothing yet: the first receipt waits a full second and the second
    // waits two.
    EXPECT_TRUE(engine_.callsOf("send").empty());
    advance(1.0);
    ASSERT_EQ(engine_.callsOf("send").size(), 1u);
    advance(1.0);
    ASSERT_EQ(engine_.callsOf("send").size(), 2u);
    // Sorted, because the test does not fix which of the two goes first.
    std::vector<std::string> bodies = engine_.sentContents;
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{R"({"lastMessageSendTime":1000})", R"({"lastMessageSendTime":2000})"}));
    // Remembers which receipt went first. That one is acknowledged and the other fails, so exactly
    // the other must still be pending.
    std::string first = engine_.callsOf("send")[0];
    engine_.sends[0]->OnPublishAck(0);
    engine_.sends[1]->OnPublishAck(30003);
    engine_.sends.clear();
    EXPECT_EQ(pendingTargets(),
              std::vector<std::string>{first.find("t1") != std::string::npos ? "t2@2000" : "t1@1000"});

    // Both settings outlive the test, and the second points at a local object, so they are undone
    // here.
    KWNaviDataManager::sharedInstance().resetForTesting();
    KWStoreSetEngineAccess(nullptr);
}

// What the send queue does for a user may run after that user signed out and another
// signed in. A message, a picture and a read receipt each carry the user whose store
// was open when they were made (the engine sends them only while that user is signed
// in), and the receipt's outcome, answered after the switch, stays out of the next
// user's store.
TEST_F(KWIMClientMessagesTest, QueuedSendsCarryTheirUserAcrossASwitch) {
    ConnectedEngine engineAccess;
    KWStoreSetEngineAccess(&engineAccess);
    auto& store = CMessageStore::GetInstance();
    std::filesystem::create_directories(dir_.path() / "other");
    // The store is switched by hand between two users' files, which changes the open store while
    // me_ stays the chat that sends.
    ASSERT_EQ(store.Open(dir_.path().c_str(), "other"), 1);
    client_->insertMessage(me_, 1, std::string("t1"), std::string("teacher"), 30,
                           KWTextMessage::messageWithContent("x"));
    ASSERT_EQ(store.Open(dir_.path().c_str(), "me"), 1);

    client_->sendMessage(me_, 1, std::string("t1"), KWTextMessage::messageWithContent("hi"), std::nullopt, std::nullopt,
                         nullptr, nullptr);
    auto picture = gfx::Image::colorImage(gfx::Color(1, 0, 0, 1), {20, 10}, 1.0);
    client_->sendImageMessage(me_, 1, std::string("t1"), KWImageMessage::messageWithImage(picture), std::nullopt,
                              std::nullopt, nullptr, nullptr, nullptr);
    client_->sendReceiptMessage(me_, 1, std::string("t1"), 1000);
    // The switch happens before pump(), so all the queued blocks run while the other user's store
    // is open.
    ASSERT_EQ(store.Open(dir_.path().c_str(), "other"), 1);
    pump();
    ASSERT_EQ(engine_.uploads.size(), 1u);
    engine_.uploads[0]->OnComplete(0, "http://files/pic.jpg");
    engine_.uploads.clear();
    // The picture was sent before the receipt but comes last, as its message waits for the upload
    // to finish. The text and the picture have rows 1 and 2 in the first user's store; the receipt
    // has none.
    EXPECT_EQ(engine_.callsOf("send"),
              (std::vector<std::string>{"send t1 KW:TxtMsg 3 1", "send t1 KW:ReadNtf 3 0", "send t1 KW:ImgMsg 3 2"}));
    // Four entries for three sends, since the upload carries its owner as well.
    EXPECT_EQ(engine_.owners, (std::vector<std::string>{"me", "me", "me", "me"}));  // and the upload

    // The receipt is the second recorded send. It is taken off the list before it is answered.
    PublishAckListener* receipt = engine_.sends[1];
    engine_.sends.erase(engine_.sends.begin() + 1);
    // A failed receipt would normally be recorded as pending. The store now open is the other
    // user's, so nothing may appear in it.
    receipt->OnPublishAck(30011);
    CReceiptRecord* pending = nullptr;
    // Starts at -1 so that the 0 expected below must come from the store and not from an untouched
    // variable.
    int n = -1;
    KWStoreGetPendingReceipts(&pending, &n);
    delete[] pending;
    EXPECT_EQ(n, 0);
    KWStoreSetEngineAccess(nullptr);
}

TEST_F(KWIMClientMessagesTest, TheReceivePathHandsOffInOrder) {
    connected("u1");
    deliver("KW:TxtMsg", R"({"content":"hello"})", true, 2);
    // A message without an object name is still delivered, and its JSON is kept as it came.
    deliver(nullptr, R"({"raw":1})", true, 1);
    // Another user's picture never points at a file on this device.
    deliver("KW:ImgMsg", R"({"imageUri":"/home/x/Documents/secret.jpg"})", true, 0);
    // Marked as not received, so it is the user's own picture. Its path is moved to this app's
    // folder: /home/x/Documents/mine.jpg becomes Documents/mine.jpg under the app's root.
    deliver("KW:ImgMsg", R"({"imageUri":"/home/x/Documents/mine.jpg"})", false, 0);
    ASSERT_EQ(received_->messages.size(), 4u);
    EXPECT_EQ(received_->lefts, (std::vector<int>{2, 1, 0, 0}));
    EXPECT_EQ(static_cast<KWTextMessage&>(*received_->messages[0]->content).content, "hello");
    EXPECT_EQ(received_->messages[1]->content->rawJSONData, R"({"raw":1})");
    EXPECT_FALSE(static_cast<KWImageMessage&>(*received_->messages[2]->content).imageUrl());
    EXPECT_EQ(static_cast<KWImageMessage&>(*received_->messages[3]->content).imageUrl(),
              (base::AppHome::root() / "Documents/mine.jpg").string());

    // Location-sharing messages go to their share, not to the delegate; the end does not.
    client_->locationService().configure(true, std::vector<int64_t>{1}, 5, 5, 50);
    deliver("KW:RLJoin", "{}");
    deliver("KW:RLEnd", "{}");
    // Four messages had arrived before. The join adds none and the end adds one, which makes five.
    EXPECT_EQ(received_->messages.size(), 5u);
    EXPECT_TRUE(isExactly<KWRealTimeLocationEndMessage>(received_->messages.back()->content.get()));
    // The join is handled on a queue, so the participant is looked up after it has run.
    pump();
    EXPECT_EQ(client_->locationService().getRealTimeLocation(1, "t1")->getParticipants(),
              std::vector<std::string>{"teacher"});

    // A discussion renamed: the store follows, then the fresh discussion is announced.
    std::shared_ptr<void> announced;
    auto token = base::NotificationCenter::shared().observe(kKWNeedReloadDiscussionListNotification, nullptr,
                                                            [&](const base::Notification& n) { announced = n.object; });
    // The notice itself does not carry the full discussion. The client asks the engine for it, and
    // the announcement has to wait for the answer.
    deliver("KW:DizNtf", R"({"type":3,"operator":"teacher","extension":"New name"})");
    pump();
    ASSERT_EQ(engine_.callsOf("discussion"), std::vector<std::string>{"discussion t1"});
    CDiscussionRecord record;
    record.discussionId.Assign("t1");
    record.name.Assign("New name");
    // Member ids come in one text, separated by line breaks, and must arrive as the list a, b.
    record.memberIds.Assign("a\nb");
    engine_.discussions[0]->OnDiscussionInfo(&record, 1);
    engine_.discussions.clear();
    // Set only by the observer, so this shows that the announcement was made as soon as the engine
    // had answered.
    ASSERT_TRUE(announced);
    EXPECT_EQ(std::static_pointer_cast<KWDiscussion>(announced)->memberIdList, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
