// Test support for the client library: a scripted engine that records the facade's
// calls and answers when the test says so, and a fixture on the manual clock with
// manual dispatch queues.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "messaging/client/testing/ChatSessionForTest.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWNaviDataManager.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/wire/ConversationType.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/UserDefaults.h"

// Calls are kept as text lines in call order, and most listeners are parked in a list per kind
// until the test answers them. A parked listener belongs to the engine. To answer one, take it out
// of its list first: it frees itself when answered, and one left in the list would be deleted
// again by reset.
class ScriptedEngine : public KWEngineApi {
public:
    ~ScriptedEngine() override { reset(); }
    // Forgets every call and drops the listeners still waiting.
    void reset() {
        // Waiting listeners are deleted without being called. The message and exception listeners
        // stay set, so a client already attached to the engine still hears from it after a reset.
        std::lock_guard lock(mutex);
        for (auto* l : connects) delete l;
        for (auto* l : sends) delete l;
        for (auto* l : uploads) delete l;
        for (auto* l : downloads) delete l;
        for (auto* l : discussions) delete l;
        for (auto* l : acks) delete l;
        for (auto* l : bizAcks) delete l;
        for (auto* l : searches) delete l;
        for (auto* l : quietHours) delete l;
        quietHours.clear();
        searches.clear();
        acks.clear();
        bizAcks.clear();
        connects.clear();
        sends.clear();
        uploads.clear();
        downloads.clear();
        downloadUrls.clear();
        discussions.clear();
        calls.clear();
        connectTimes.clear();
        sentContents.clear();
        sendLabels.clear();
        owners.clear();
        uploaded.clear();
        registered.clear();
    }
    bool create(const char*, const char*, const char*, const char*, const char*) override {
        log("create");
        return true;
    }
    void setDeviceToken(const char* token) override { log(std::string("token ") + token); }
    void connect(const char* token, ConnectAckListener* listener) override {
        std::lock_guard lock(mutex);
        calls.push_back(std::string("connect ") + token);
        // The time is read from the installed clock, so under the fixture's manual clock a test
        // can check the exact delay between two attempts.
        connectTimes.push_back(base::clock().now());
        connects.push_back(listener);
    }
    void disconnect(int status) override { log("disconnect " + std::to_string(status)); }
    void setMessageListener(MessageListener* l) override { messageListener = l; }
    void setExceptionListener(ExceptionListener* l) override { exceptionListener = l; }
    void setNaviDataListener(NaviDataListener*) override {}
    int registerMessageType(const char* name, int flags) override {
        std::lock_guard lock(mutex);
        // Registering a name again overwrites its flags, so the map shows the last registration of
        // each type.
        registered[name] = flags;
        return 1;
    }
    void setEnvironment(int code, const char*, int, EnvironmentChangeNotifyListener*) override {
        log("env " + std::to_string(code));
    }
    void setDeviceInfo(const char*, const char*, const char*, const char*, const char*) override {}
    void sendMessage(const char* targetId, int32_t, int transferType, const char* objectName, const char* content,
                     const char*, const char*, int64_t messageId, const char* owner,
                     PublishAckListener* listener) override {
        std::lock_guard lock(mutex);
        // The line holds target, object name, transfer type and message id: a send to t1 without
        // an object name, with transfer type 3 and id 77, reads "send t1 - 3 77".
        calls.push_back(std::string("send ") + targetId + " " + (objectName ? objectName : "-") + " " +
                        std::to_string(transferType) + " " + std::to_string(messageId));
        // A null content is recorded as an empty text, so the two cannot be told apart here.
        sentContents.push_back(content ? content : "");
        // The label is taken on the calling queue, which lets a test check where sends are made
        // from.
        sendLabels.push_back(base::DispatchQueue::currentLabel());
        // Written as "(null)" so that a missing owner differs from an empty user id. Uploads and
        // discussion fetches add to the same list, so its index matches that of sends only when
        // neither came before.
        owners.push_back(owner ? owner : "(null)");
        sends.push_back(listener);
    }
    void uploadMedia(const char*, int32_t, int mediaType, const unsigned char* data, int length, const char* owner,
                     ImageListener* listener) override {
        std::lock_guard lock(mutex);
        calls.push_back("upload " + std::to_string(mediaType));
        // Copied by length, so zero bytes inside the media are kept and the test does not depend
        // on the caller's buffer.
        uploaded.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        owners.push_back(owner ? owner : "(null)");
        uploads.push_back(listener);
    }
    void downloadMedia(const char*, int32_t, int, const char* url, ImageListener* listener) override {
        // This takes the same mutex, which is not recursive, so it has to finish before the lock
        // below is taken.
        log("download");
        std::lock_guard lock(mutex);
        downloadUrls.push_back(url ? url : "");
        downloads.push_back(listener);
    }
    int getRemoteHistory(const char*, int32_t, int64_t, int, HistoryMessageListener* listener) override {
        log("history");
        history = listener;
        return 1;
    }
    void getDiscussion(const char* id, int32_t, const char* owner, DiscussionInfoListener* listener) override {
        log(std::string("discussion ") + id);
        std::lock_guard lock(mutex);
        owners.push_back(owner ? owner : "(null)");
        discussions.push_back(listener);
    }

    void syncGroups(const CGroupRecord*, int count, PublishAckListener* listener) override {
        log("syncGroups " + std::to_string(count));
        acks.push_back(listener);
    }
    void joinChatRoom(const char* roomId, int32_t type, int count, PublishAckListener* listener) override {
        log(std::string("joinChatRoom ") + roomId + " " + std::to_string(type) + " " + std::to_string(count));
        acks.push_back(listener);
    }
    void renameDiscussion(const char* id, const char* name, PublishAckListener* listener) override {
        log(std::string("rename ") + id + " " + name);
        acks.push_back(listener);
    }
    void setDiscussionInviteStatus(const char* id, int status, PublishAckListener* listener) override {
        log(std::string("invite status ") + id + " " + std::to_string(status));
        acks.push_back(listener);
    }
    void inviteDiscussionMembers(const char* id, const char* const*, int count, PublishAckListener* listener) override {
        log(std::string("invite ") + id + " " + std::to_string(count));
        acks.push_back(listener);
    }
    bool hasEngine() const override { return engineMade; }
    void searchPublicService(const char* text, int kind, int searchType, AccountListener* listener) override {
        log(std::string("search ") + text + " " + std::to_string(kind) + " " + std::to_string(searchType));
        std::lock_guard lock(mutex);
        searches.push_back(listener);
    }
    void getConversationNotificationStatus(const char* targetId, int32_t, BizAckListener* listener) override {
        log(std::string("notification status ") + targetId);
        bizAcks.push_back(listener);
    }
    void setConversationNotificationStatus(const char* targetId, int32_t, int blocked,
                                           BizAckListener* listener) override {
        log(std::string("set notification status ") + targetId + " " + std::to_string(blocked));
        bizAcks.push_back(listener);
    }
    // Answers the oldest acknowledged operation still waiting.
    void subscribePublicService(const char* id, int32_t type, int follow, PublishAckListener* listener) override {
        log(std::string("subscribe ") + id + " " + std::to_string(type) + " " + std::to_string(follow));
        acks.push_back(listener);
    }
    // Kept until the test answers it (the listener frees itself when answered).
    void getQuietHours(PushSettingListener* listener) override {
        log("quiet hours");
        std::lock_guard lock(mutex);
        quietHours.push_back(listener);
    }
    // Group syncs, chat room joins, discussion changes and subscriptions share one list, so the
    // order of the calls, whatever their kind, decides which is answered. Message sends wait in
    // their own list and are not touched.
    void answer(int status) {
        PublishAckListener* l;
        {
            std::lock_guard lock(mutex);
            // With nothing waiting this records a failure and returns from this function alone;
            // the calling test body goes on.
            ASSERT_FALSE(acks.empty());
            l = acks.front();
            acks.erase(acks.begin());
        }
        // Called after the lock is released, since a listener may make another engine call at
        // once, and that call would block on the mutex.
        l->OnPublishAck(status);
    }

    // Answers the oldest connect still waiting, on the calling thread (the channel's).
    void ack(int code, const char* userId = nullptr) {
        ConnectAckListener* l;
        {
            std::lock_guard lock(mutex);
            ASSERT_FALSE(connects.empty());
            l = connects.front();
            connects.erase(connects.begin());
        }
        // Outside the lock for the same reason: a listener that reconnects straight away comes
        // back into connect.
        l->OnConnectResult(code, userId);
    }
    size_t connectCount() {
        std::lock_guard lock(mutex);
        // Counts the recorded times, not the waiting listeners, so attempts already answered are
        // included until the next reset.
        return connectTimes.size();
    }
    // Matches at the start of a line only: "connect " does not find "disconnect 2", but "invite "
    // finds both the member invitations and the "invite status" lines. The result is a copy, so
    // later calls do not change it.
    std::vector<std::string> callsOf(const std::string& prefix) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (auto& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // Takes the lock itself; a caller that already holds it would deadlock.
    void log(std::string what) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(what));
    }

    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<double> connectTimes;
    std::vector<ConnectAckListener*> connects;
    std::vector<PublishAckListener*> sends;
    std::vector<std::string> sentContents;
    std::vector<std::string> sendLabels;
    // The user each send, upload and discussion fetch was made for, in call order.
    std::vector<std::string> owners;
    std::vector<ImageListener*> uploads;
    std::vector<std::string> uploaded;
    std::vector<ImageListener*> downloads;  // answered by the test, owned until then
    std::vector<std::string> downloadUrls;
    std::vector<DiscussionInfoListener*> discussions;
    std::vector<PublishAckListener*> acks;
    std::vector<BizAckListener*> bizAcks;
    std::vector<AccountListener*> searches;
    std::vector<PushSettingListener*> quietHours;
    bool engineMade = true;  // false: the engine could not be made
    std::map<std::string, int> registered;
    HistoryMessageListener* history = nullptr;
    // Borrowed, unlike the listeners in the lists: neither reset nor the destructor deletes it.
    MessageListener* messageListener = nullptr;
    ExceptionListener* exceptionListener = nullptr;
};

// Statuses as the delegate heard them, and whether every call came on main.
class StatusRecorder : public KWConnectionStatusChangeDelegate {
public:
    void onConnectionStatusChanged(int status) override {
        statuses.push_back(status);
        // Once a single status arrives off the main thread this stays false, whatever follows.
        onMain = onMain && base::RunLoop::main().isMainThread();
    }
    std::vector<int> statuses;
    bool onMain = true;
};

// Calls of blocks with the queue each ran on.
struct BlockRecorder {
    std::mutex m;
    std::vector<std::string> calls;
    void record(const std::string& what) {
        std::lock_guard lock(m);
        // The queue label follows the "@": a success for u1 on a queue labelled q is kept as
        // "success u1@q".
        calls.push_back(what + "@" + base::DispatchQueue::currentLabel());
    }
};

// Runs a real client against the scripted engine on the test's own thread. Dispatched work waits
// until pump runs it, so a typical test acts on the client, answers through the engine, pumps, and
// then reads the recorders. The store is opened only by tests that ask for it.
class ClientFixture : public ::testing::Test {
public:
    // The clock, manual queues and home folder are put in place before the client is made, so that
    // what its start reads or queues is already under the test's control.
    void SetUp() override {
        clock_ = std::make_shared<base::ManualClock>(1'700'000'000.0);
        base::setClock(clock_);
        base::RunLoop::main().reset();
        base::DispatchQueue::setManualMode(true);
        base::AppHome::setRoot(dir_.path());
        engine_.reset();
        // This manager is shared by the whole process, so state from an earlier test would
        // otherwise carry over.
        KWNaviDataManager::sharedInstance().resetForTesting();
        client_ = std::make_shared<KWIMClient>(engine_);
        client_->init("key");
        // The parent the fixture's client acts for, signed in from the start: her
        // store is the one openStore() opens.
        me_ = ChatSessionForTest("me");
        client_->beginChatSession(me_);
        status_ = std::make_shared<StatusRecorder>();
        client_->setKWConnectionStatusChangeDelegate(status_);
    }
    // Pending work runs while the client still exists. The client then goes before the store is
    // closed, and the queues are drained once more, before manual mode ends, for anything queued
    // meanwhile. The clock is taken away last because that work may still read it.
    void TearDown() override {
        pump();
        client_.reset();
        CMessageStore::GetInstance().Close();
        base::RunLoop::main().reset();
        base::DispatchQueue::drainAll();
        base::DispatchQueue::setManualMode(false);
        base::setClock(nullptr);
    }
    void openStore() {
        // The folder bears the user id passed to Open and is made beforehand.
        std::filesystem::create_directories(dir_.path() / "me");
        ASSERT_EQ(CMessageStore::GetInstance().Open(dir_.path().c_str(), "me"), 1);
    }
    // Runs every queue and the main loop until nothing is left to do now.
    void pump() {
        // Queues and main loop can post work to each other, so both are run until a round does
        // nothing. The limit of 100 rounds keeps work that posts itself again from hanging the
        // test; pump then returns with work still left.
        for (int i = 0; i < 100; ++i) {
            size_t n = base::DispatchQueue::drainAll() + base::RunLoop::main().runUntilIdle();
            if (n == 0) return;
        }
    }
    void advance(double seconds) {
        base::RunLoop::main().advance(seconds);
        // What came due may have dispatched further blocks, and these run before the caller checks
        // anything.
        pump();
    }
    void connect(const std::string& token) {
        // The outcome is not known on return: the test answers with the engine's ack and pumps,
        // and then finds one of these entries in blocks_.
        client_->connectWithToken(
            token, [this](const std::string& id) { blocks_.record("success " + id); },
            [this](int code) { blocks_.record("error " + std::to_string(code)); },
            [this] { blocks_.record("tokenIncorrect"); });
    }
    void connected(const char* user = "u1") {
        connect("tok");
        // There is no pump before this, so it relies on the connect call having reached the engine
        // already; otherwise the assertion in ack fails.
        engine_.ack(0, user);
        pump();
    }
    // A message record handed to the receive adapter, as the engine's channel would.
    void deliver(const char* objectName, const std::string& content, bool received = true, int left = 0) {
        CMessageRecord r;
        r.targetId.Assign("t1");
        // A message not received comes from u1, the user that connected signs in by default.
        r.senderId.Assign(received ? "teacher" : "u1");
        r.conversationType = ConversationType::kPrivate;
        // A null name leaves the record's field as constructed, for testing a message without a
        // type.
        if (objectName) r.objectName.Assign(objectName);
        r.content.Assign(content);
        r.direction = received;
        // The id is the same for each delivery, so a test cannot tell two of them apart by it.
        r.messageId = 77;
        // The record is a local, valid only during this call. A message listener must have been
        // set by then, as the pointer is not checked.
        engine_.messageListener->OnReceived(&r, left);
    }
    std::vector<int> told() {
        // Hands over the statuses heard since the last call and clears them, so each check sees
        // only new ones. The recorder's main-thread flag is kept.
        auto s = status_->statuses;
        status_->statuses.clear();
        return s;
    }

    // Declared first and therefore destroyed last, after the engine and client that may use the
    // folder.
    base::TestDir dir_;
    std::shared_ptr<base::ManualClock> clock_;
    // The client works on this very object, so it is declared before client_ to outlive it.
    ScriptedEngine engine_;
    // The parent whose chat session the fixture's client is begun with, and whose
    // store openStore() opens: the tests' writes and sends are hers.
    std::shared_ptr<KWChatSession> me_;
    std::shared_ptr<KWIMClient> client_;
    std::shared_ptr<StatusRecorder> status_;
    BlockRecorder blocks_;
};
