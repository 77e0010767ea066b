// CEngine: the one engine object of the process. It keeps the identity of the
// application, device and user, the registered message types, the client library's
// listeners and the current channel; it opens the user's store around a connection,
// turns server pushes into stored messages and MessageListener calls, decides when to
// pull new messages (notifications and a once-a-second engine thread that forces a
// pull after 180 s without activity, and pulls again what the store refused once it
// may commit), and launches one command per operation.
//
// Created once by the entry points and never destroyed (Instance() finds it from the
// hooks). Any thread may call its operations: callers' threads start connections and
// commands, the channel thread runs the hooks and command results, the delivery
// thread (CDeliveryQueue) hands received messages to the message listener, the
// engine thread runs only the watchdog. The identity fields that change after Init (user
// id, token, device id), the channel, the connected flag, the activity time, the
// notification queue, the message types and the environment callback are guarded by
// one engine mutex, held only for the field access; the sync and pull flags, the
// clock offset and the listeners are atomics; the chat-room state has its own mutex;
// chatRoomLock serialises chat-room pull results. The two mutexes are annotated, and
// clang checks their fields are read and written under them (thread_safety.messaging_engine).
//
// Time: the engine, its channels and sockets, its commands and the process store read
// the clock given at creation (the system clock unless a test gives a manual one), so
// a test that moves the process clock never moves the engine's time-outs.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "messaging/engine/CCommand.h"
#include "messaging/engine/CDeliveryQueue.h"
#include "messaging/engine/EngineCommands.h"
#include "messaging/store/CGroupRecord.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/store/StoreCodes.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/engine/ICommandEngine.h"
#include "messaging/store/StoreEngineAccess.h"
#include "messaging/engine/KwMutex.h"
#include "messaging/engine/Listeners.h"
#include "messaging/wire/PbcEnv.h"
#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/base/ThreadAnnotations.h"

class CCommandArgs;

class CEngine : public ICommandEngine, public StoreEngineAccess {
public:
    static constexpr int kIdleSyncSeconds = 180;
    static constexpr const char* kDefaultDeviceId = "hx6ptqm2nc8va";
    static constexpr const char* kDatabaseVersion = "1.2000";
    // What a pushed message's acknowledgement callback hears when the store could not
    // take it (the message is then not acknowledged to the server).
    static constexpr int kStoreWriteFailed = ResultCode::kStoreWriteFailed;
    // The disconnect status of signing out (no push wanted any more).
    static constexpr int kLogoutStatus = DisconnectStatus::kLogout;

    // The clock must outlive the engine and every channel it starts.
    explicit CEngine(base::Clock& clock = base::systemClock());
    ~CEngine() override;
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // The process-wide engine (null before Init).
    static CEngine* Instance();

    // ---- life cycle and connection ----
    void Init(const char* appKey, const char* bundleId, const char* deviceId, const char* cacheDir,
              const char* documentsDir);
    void Connect(const char* token, ConnectAckListener* listener);
    bool SwitchUser(const std::string& userId);
    void Disconnect(int status);
    // The application's end: the connect in flight is abandoned and the channel
    // closed, every engine thread (channel, engine tick, delivery, transfers, the
    // store's) is waited for, up to `limitMs` each, and the store is closed cleanly.
    // True when no engine thread is left. The user stays signed in: the next start
    // opens their store before the server answers. Nothing may use the engine after it.
    bool End(int limitMs);
    void SetConnected(bool connected);
    bool IsConnected() override;
    void SetDeviceId(const char* deviceId);
    void SetDeviceInfo(const char* manufacturer, const char* model, const char* systemVersion, const char* network,
                       const char* carrier);
    void SetEnvironment(int code, const void* attachment, int attachmentLength,
                        EnvironmentChangeNotifyListener* listener);
    void SetMessageListener(MessageListener* listener) { messageListener_.store(listener); }
    void SetExceptionListener(ExceptionListener* listener) { exceptionListener_.store(listener); }
    void SetNaviDataListener(NaviDataListener* listener) { naviDataListener_.store(listener); }
    NaviDataListener* GetNaviDataListener() const { return naviDataListener_.load(); }
    int RegisterMessageType(const char* objectName, uint32_t flags);
    int64_t GetClockOffset() const { return clockOffset_.load(); }

    // ---- receiving ----
    // A push that `channel` received.
    void OnPublish(ChannelHandle channel, const std::string& topic, const std::string& targetId, int qos,
                   const unsigned char* payload, size_t length, Kestwin::ICallback* ackCallback);
    void StartSync(bool force);
    int64_t PopNotifyTime();
    void AddRelation(const char* targetId, int32_t type);
    void OnChannelStatus(int code, const char* text);
    void ReportConnectStatus(int code);
    void PullPublicServices();
    // One pass of the engine thread: a forced pull when connected and idle too long,
    // else a pull owed for messages the store refused once it may commit again.
    void WatchdogTick();

    // ---- operations (each launches one command) ----
    // Those that take an `owner` were made for that user (null: whoever is signed in):
    // while another user, or none, is signed in, the listener hears 30011 at once and
    // nothing is sent (a message's result is then written as failed into its owner's
    // store).
    void GetUserInfo(const char* userId, UserInfoListener* listener);
    void SendMessage(const char* targetId, int32_t type, int transferType, const char* objectName, const char* content,
                     const char* pushText, const char* pushData, int64_t messageId, const char* owner,
                     PublishAckListener* listener);
    void UploadMedia(const char* targetId, int32_t type, int mediaType, const unsigned char* data, int length,
                     const char* owner, ImageListener* listener);
    void DownloadFile(const char* targetId, int32_t type, int mediaType, const char* url, ImageListener* listener);
    void CreateDiscussion(const char* name, const char* const* memberIds, int count,
                          CreateDiscussionListener* listener);
    void InviteDiscussionMembers(const char* discussionId, const char* const* memberIds, int count,
                                 PublishAckListener* listener);
    void QuitDiscussion(const char* discussionId, PublishAckListener* listener);
    void RemoveDiscussionMember(const char* discussionId, const char* userId, PublishAckListener* listener);
    void RenameDiscussion(const char* discussionId, const char* name, PublishAckListener* listener);
    void GetDiscussion(const char* discussionId, int32_t type, const char* owner, DiscussionInfoListener* listener);
    void SetDiscussionInviteStatus(const char* discussionId, int status, PublishAckListener* listener);
    void AddToBlacklist(const char* userId, PublishAckListener* listener);
    void RemoveFromBlacklist(const char* userId, PublishAckListener* listener);
    void GetBlacklistStatus(const char* userId, BizAckListener* listener);
    void GetBlacklist(BlacklistInfoListener* listener);
    void SetConversationNotificationStatus(const char* targetId, int32_t type, int blocked, BizAckListener* listener);
    void GetConversationNotificationStatus(const char* targetId, int32_t type, BizAckListener* listener);
    void SyncGroups(const CGroupRecord* groups, int count, PublishAckListener* listener);
    void JoinGroup(const CGroupRecord* group, PublishAckListener* listener);
    void QuitGroup(const CGroupRecord* group, PublishAckListener* listener);
    void JoinChatRoom(const char* roomId, int32_t type, int count, PublishAckListener* listener);
    void QuitChatRoom(const char* roomId, int32_t type, PublishAckListener* listener);
    void SetQuietHours(const char* startTime, int spanMinutes, PublishAckListener* listener);
    void RemoveQuietHours(PublishAckListener* listener);
    void GetQuietHours(PushSettingListener* listener);
    void GetRemoteHistory(const char* targetId, int32_t type, int64_t recordTime, int count,
                          HistoryMessageListener* listener);
    void SubscribePublicService(const char* serviceId, int32_t type, int follow, PublishAckListener* listener);
    void SearchPublicService(const char* text, int kind, int searchType, AccountListener* listener);
    void SyncUserData(const char* data, PublishAckListener* listener);
    void GetUserData(CreateDiscussionListener* listener);
    void UploadUserInfo(const char* name, const char* data, int mode, TokenListener* listener);

    // ---- ICommandEngine ----
    ChannelHandle Channel() override;
    std::string UserId() override;
    // The user signed in on `channel` while it is the current channel; empty for any
    // other (one closed for a sign-out or another user's sign-in) and for none.
    std::string UserOfChannel(ChannelHandle channel) override;
    Kestwin::PbcEnv& Pbc() override { return pbcEnv_; }
    CStoreView StoreView() override { return CStoreView(Store()); }
    base::Clock& Clock() override { return clock_; }
    void SetClockOffset(int64_t ms) override { clockOffset_.store(ms); }
    std::string CacheDir() override { return cacheDir_; }
    void ParseDownStreamMessage(const CBoundWriter& writer, const Kestwin::PbcReadMessage& message,
                                CMessageRecord* record, int qos) override;
    bool StoreDownStreamBatch(const CBoundWriter& writer, const Kestwin::PbcReadMessage& reply,
                              std::vector<CMessageRecord>* kept) override;
    void DeliverMessage(const CMessageRecord* record, int left) override;
    // Queued for the delivery thread; dropped when another user has signed in by then.
    void DeliverInOrder(const std::string& owner, std::vector<CMessageRecord> records, int pauseMs,
                        std::shared_ptr<std::atomic<bool>> cancelled, std::function<void()> done) override;
    void SetSyncRunning(bool running) override { syncRunning_.store(running); }
    void DrainNotifyQueue() override;
    void SetPublicServicesPulled(const std::string& owner, bool pulled) override;
    std::string ChatRoomId() override;
    void SetChatRoomId(const std::string& roomId) override;
    KwMutex& ChatRoomLock() override { return chatRoomLock_; }
    void AddChatRoomPull(CCommand* command) override;
    void RemoveChatRoomPull(CCommand* command) override;
    void CancelChatRoomPulls() override;

    // ---- StoreEngineAccess (and ICommandEngine) ----
    int64_t ClockOffset() override { return clockOffset_.load(); }
    void StartRelation(const char* targetId, int32_t type) override { AddRelation(targetId, type); }

    // The process store, which the engine opens for its user (commands reach it only
    // through StoreView and their WriteStore).
    CMessageStore& Store();

    // ---- read by tests ----
    bool SyncRunning() const { return syncRunning_.load(); }
    // Nothing received waits to be delivered.
    bool DeliveriesIdle() { return delivery_.Idle(); }
    bool PublicServicesPulled() const { return publicServicesPulled_.load(); }
    std::string DeviceId();
    std::string AppFolder() const;
    // The engine thread's id (a default id when it is not running).
    std::thread::id WatchdogThreadId() const { return thread_.get_id(); }
    // Whether Init starts the engine thread (tests drive WatchdogTick themselves).
    static void SetWatchdogThreadEnabled(bool enabled);
    // Stops the engine thread and withdraws the process-wide pointer and hooks (tests).
    void ShutdownForTesting();

private:
    class ConnectCallback;
    class EnvironmentCallback;

    struct DownStreamItem;
    struct DownStreamFields;
    // `fields`: the message type's fields, looked up once for a batch's items.
    void ReadDownStream(const Kestwin::PbcReadMessage& message, const DownStreamFields& fields, int qos,
                        DownStreamItem* item);
    void FillRecord(const DownStreamItem& item, int64_t id, CMessageRecord* record) const;
    // The pushes of each topic, for the user `writer` is bound to: a message pushed to
    // him, a note that asks for a pull, and his own send echoed from another device.
    // The result the push is acknowledged with (kStoreWriteFailed: not stored).
    int OnPushedMessage(const CBoundWriter& writer, const unsigned char* payload, size_t length, int qos);
    void OnNotify(const unsigned char* payload, size_t length);
    int OnEchoedSend(const CBoundWriter& writer, const std::string& topic, const std::string& targetId,
                     const unsigned char* payload, size_t length);
    // The store refused messages of `owner` that the server keeps: pull again (WatchdogTick).
    void OwePull(const std::string& owner);
    void WatchdogLoop();
    uint32_t FlagsOf(const std::string& objectName, bool* registered);
    // Runs one command on this engine; the command takes `args` (none: nullptr) and is
    // made for `owner` (null: whoever is signed in).
    void Launch(std::unique_ptr<CCommand> command, CCommandArgs* args, const char* owner = nullptr) {
        CCommandLauncher::Launch(this, std::move(command), args, owner);
    }

    base::Clock& clock_;

    // The engine mutex: held only for the access to the fields it guards.
    base::Mutex mutex_;
    time_t lastActivityTime_ GUARDED_BY(mutex_) = 0;
    std::string userId_ GUARDED_BY(mutex_);
    std::string token_ GUARDED_BY(mutex_);
    // The user the server named for token_ (kept across connects with it).
    std::string tokenUser_ GUARDED_BY(mutex_);
    std::string deviceId_ GUARDED_BY(mutex_);
    ChannelHandle channel_ GUARDED_BY(mutex_) = nullptr;
    std::vector<int64_t> notifyQueue_ GUARDED_BY(mutex_);
    bool connected_ GUARDED_BY(mutex_) = false;
    std::map<std::string, uint32_t> messageTypes_ GUARDED_BY(mutex_);
    // Made on the first environment change; lives as long as the engine.
    EnvironmentCallback* environmentCallback_ GUARDED_BY(mutex_) = nullptr;

    std::atomic<bool> syncRunning_{false};
    // A pull or push whose messages the store refused waits for the next pull.
    std::atomic<bool> pullOwed_{false};
    std::atomic<int64_t> clockOffset_{0};
    std::atomic<bool> publicServicesPulled_{false};
    // Written by Init before the engine is published; read-only afterwards.
    std::string bundleId_, appKey_, cacheDir_, documentsDir_;

    // Serialises chat-room pull results: a reply is parsed, stored and delivered under it.
    KwMutex chatRoomLock_;
    // Held for the chat room's fields only; a pull is cancelled under it (so it cannot
    // complete and delete itself meanwhile), and nothing else is taken under it.
    base::Mutex chatRoomMutex_;
    std::vector<CCommand*> chatRoomPulls_ GUARDED_BY(chatRoomMutex_);
    // The cancel flags of chat-room replies handed to the delivery thread, cancelled
    // with the pulls.
    std::vector<std::weak_ptr<std::atomic<bool>>> chatRoomDeliveries_ GUARDED_BY(chatRoomMutex_);
    std::string chatRoomId_ GUARDED_BY(chatRoomMutex_);

    std::atomic<MessageListener*> messageListener_{nullptr};
    std::atomic<ExceptionListener*> exceptionListener_{nullptr};
    std::atomic<NaviDataListener*> naviDataListener_{nullptr};
    std::thread thread_;
    std::atomic<bool> stopThread_{false};
    Kestwin::PbcEnv pbcEnv_;
    // Received messages on their way to the message listener.
    CDeliveryQueue delivery_{clock_, [this](const CMessageRecord& record, int left) { DeliverMessage(&record, left); }};
};
