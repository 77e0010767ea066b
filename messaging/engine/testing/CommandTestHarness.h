// CommandTestHarness: what the command tests share. TestCommandEngine stands in for
// the engine behind a command (a real store in a test folder, recorded deliveries and
// chat-room pulls); CommandRecorder answers every listener interface and records each
// call as a line of text; CommandLoopback runs the stand-in navigation and messaging
// servers (with the messaging service behind them) on loopback and opens a channel to
// them signed in as one user. Test code only: header-only, for *_test.cpp files.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <thread>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "messaging/engine/EngineCommands.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/engine/KwMutex.h"
#include "messaging/engine/Listeners.h"
#include "messaging/wire/PbcEnv.h"
#include "platform/base/Config.h"
#include "platform/base/testing/InstantSleepClock.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"
#include "standin/navigation/NavigationServer.h"

// The bounds below only tell a hang from a slow run. A sanitizer build runs several
// times slower, and on a machine busy with four times its cores of other work slower
// again: there they are four times longer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kHangBoundFactor = 4;
#else
inline constexpr int kHangBoundFactor = 1;
#endif

// Answers every listener interface; each call becomes one line of text.
class CommandRecorder : public PublishAckListener,
                        public UserInfoListener,
                        public DiscussionInfoListener,
                        public CreateDiscussionListener,
                        public BizAckListener,
                        public BlacklistInfoListener,
                        public PushSettingListener,
                        public AccountListener,
                        public HistoryMessageListener,
                        public TokenListener,
                        public ImageListener {
public:
    void OnPublishAck(int status) override { Add("ack " + std::to_string(status)); }
    void OnUserInfo(const char* id, const char* name, const char* portrait) override {
        Add("user " + S(id) + "|" + S(name) + "|" + S(portrait));
    }
    void OnError(int code) override { Add("error " + std::to_string(code)); }
    void OnDiscussionInfo(const CDiscussionRecord* r, int count) override {
        Add("discussion " + r->discussionId.ToString() + "|" + r->name.ToString() + "|" + r->adminId.ToString() + "|" +
            r->memberIds.ToString() + "|" + std::to_string(r->conversationType) + "|" +
            std::to_string(r->inviteStatus) + " " + std::to_string(count));
    }
    void OnSuccess(const char* text) override { Add("success " + S(text)); }
    void OnBizAck(int code, int value) override { Add("biz " + std::to_string(code) + " " + std::to_string(value)); }
    void OnBlacklist(const char* ids) override { Add(ids ? "blacklist " + std::string(ids) : "blacklist null"); }
    void OnPushSetting(const char* start, int span) override { Add("quiet " + S(start) + " " + std::to_string(span)); }
    void OnAccounts(const CUserRecord* records, int count) override {
        std::string line = "accounts " + std::to_string(count);
        for (int i = 0; i < count; ++i)
            line += " " + records[i].id.ToString() + "/" + records[i].name.ToString() + "/" +
                    std::to_string(records[i].conversationType) + "/" + records[i].portrait.ToString() + "/" +
                    records[i].content.ToString();
        Add(line);
    }
    void OnHistory(const CMessageRecord* records, int count) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            history_.assign(records, records + count);
        }
        Add("history " + std::to_string(count));
    }
    void OnDropped() override { Add("dropped"); }
    void OnToken(int code, const char* text) override { Add("token " + std::to_string(code) + " " + S(text)); }
    void OnProgress(int percent) override { Add("progress " + std::to_string(percent)); }
    void OnComplete(int code, const char* text) override { Add("complete " + std::to_string(code) + " " + S(text)); }

    // Waits (bounded) for `count` calls; the calls so far.
    std::vector<std::string> Wait(size_t count = 1, int limitMs = 10000) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, std::chrono::milliseconds(limitMs * kHangBoundFactor),
                          [&] { return calls_.size() >= count; });
        return calls_;
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    std::vector<CMessageRecord> History() {
        std::lock_guard<std::mutex> guard(lock_);
        return history_;
    }

private:
    static std::string S(const char* text) { return text ? text : "(null)"; }
    void Add(std::string line) {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(std::move(line));
        changed_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::vector<CMessageRecord> history_;
};

// The engine as a command sees it, with a real store: its own, or the process's
// (CMessageStore::GetInstance(), the store every writer her chat session makes binds).
// Its clock is manual and lets the commands' pauses pass at once.
class TestCommandEngine : public ICommandEngine {
public:
    explicit TestCommandEngine(bool processStore = false)
        : store(processStore ? CMessageStore::GetInstance() : ownStore) {}

    ChannelHandle channel = nullptr;
    std::string userId;

    ChannelHandle Channel() override { return channel; }
    std::string UserId() override { return userId; }
    Kestwin::PbcEnv& Pbc() override { return Kestwin::PbcEnv::Process(); }
    CStoreView StoreView() override { return CStoreView(store); }
    base::Clock& Clock() override { return clock; }
    int64_t ClockOffset() override {
        std::lock_guard<std::mutex> guard(lock_);
        return clockOffset;
    }
    void SetClockOffset(int64_t ms) override {
        std::lock_guard<std::mutex> guard(lock_);
        clockOffset = ms;
        offsetSet = true;
    }
    std::string CacheDir() override { return cacheDir; }

    // Stores a message when its status asks for it (bit 16), as a received one whose
    // read flag is the inverse of its count flag (bit 32): a counted message is unread;
    // only through `writer`, into the file of its user.
    void ParseDownStreamMessage(const CBoundWriter& writer, const Kestwin::PbcReadMessage& m, CMessageRecord* record,
                                int) override {
        const int32_t type = static_cast<int32_t>(m.Integer("type"));
        const std::string from = m.String("fromUserId");
        const std::string target = (type >= 2 && type <= 4) ? m.String("groupId") : from;
        const int64_t status = m.Integer("status");
        record->targetId.Assign(target);
        record->senderId.Assign(from);
        record->objectName.Assign(m.String("classname"));
        record->content.Assign(m.String("content"));
        record->conversationType = type;
        record->direction = true;
        record->sendStatus = 30;
        record->sendTime = m.Integer("dataTime");
        record->messageId = 0;
        if (status & 16) {
            bool created = false;
            record->messageId = CMessageStore::kWriteFailed;
            writer.Write([&](CStoreWriter& writes) {
                record->messageId = writes.InsertMessage(
                    target.c_str(), type, record->objectName.GetData(), from.c_str(), record->content.GetData(),
                    nullptr, nullptr, true, (status & 32) ? 0 : 1, 30, 0, record->sendTime, 0, &created);
            });
        }
    }
    void DeliverMessage(const CMessageRecord* record, int left) override {
        std::lock_guard<std::mutex> guard(lock_);
        delivered.push_back(*record);
        deliveredLeft.push_back(left);
    }
    void SetSyncRunning(bool running) override { syncRunning = running; }
    void DrainNotifyQueue() override { ++drains; }
    void SetPublicServicesPulled(const std::string& owner, bool pulled) override {
        if (owner == userId) publicServicesPulled = pulled ? 1 : 0;
    }
    std::string ChatRoomId() override {
        std::lock_guard<std::mutex> guard(lock_);
        return chatRoomId;
    }
    void SetChatRoomId(const std::string& roomId) override {
        std::lock_guard<std::mutex> guard(lock_);
        chatRoomId = roomId;
    }
    KwMutex& ChatRoomLock() override { return chatLock; }
    void AddChatRoomPull(CCommand* command) override {
        std::lock_guard<std::mutex> guard(lock_);
        pulls.push_back(command);
        ++pullsStarted;
    }
    void RemoveChatRoomPull(CCommand* command) override {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = std::find(pulls.begin(), pulls.end(), command);
        if (it != pulls.end()) pulls.erase(it);
    }
    void CancelChatRoomPulls() override {
        std::lock_guard<std::mutex> guard(lock_);
        for (CCommand* c : pulls) c->Cancel();
        cancelled += static_cast<int>(pulls.size());
        pulls.clear();
    }

    std::vector<CMessageRecord> Delivered() {
        std::lock_guard<std::mutex> guard(lock_);
        return delivered;
    }
    std::vector<int> DeliveredLeft() {
        std::lock_guard<std::mutex> guard(lock_);
        return deliveredLeft;
    }
    size_t PullCount() {
        std::lock_guard<std::mutex> guard(lock_);
        return pulls.size();
    }

    base::InstantSleepClock clock;
    CMessageStore ownStore{clock};
    CMessageStore& store;
    std::string cacheDir;
    std::mutex lock_;
    int64_t clockOffset = 0;
    bool offsetSet = false;
    std::vector<CMessageRecord> delivered;
    std::vector<int> deliveredLeft;
    std::atomic<bool> syncRunning{true};
    std::atomic<int> drains{0};
    std::atomic<int> publicServicesPulled{-1};
    std::string chatRoomId;
    KwMutex chatLock;
    std::vector<CCommand*> pulls;
    int pullsStarted = 0;
    int cancelled = 0;
};

// The stand-in servers and a channel signed in as `user`, on the engine's manual clock
// (the channel's waits move it).
class CommandLoopback {
public:
    static constexpr const char* kAppKey = "key1";
    static constexpr const char* kToken = "tok1";

    // A teacher of the sample data, who answers private messages.
    static constexpr const char* kTeacherId = "301";
    static constexpr const char* kTeacherName = "王丽老师";

    // processStore: the engine's store is the process's (TestCommandEngine).
    explicit CommandLoopback(bool processStore = false) : service(messaging), engine(processStore) {
        service.AddTeacher(kTeacherId, kTeacherName, "http://127.0.0.1:1/t301.png");
    }

    // Starts everything and connects; false when the connection failed.
    bool Start(const std::filesystem::path& folder, const std::string& user) {
        ChannelResetForTesting();
        messaging.KeepReceivedFrames(true);
        if (!messaging.Start() || !navi.Start()) return false;
        messaging.AddAccount(kAppKey, kToken, user);
        navi.SetAppKey(kAppKey);
        navi.AcceptToken(kToken);
        navi.SetServer("127.0.0.1:" + std::to_string(messaging.Port()));
        base::Config::shared().set("naviAddress", navi.Address());
        connect = std::make_unique<CommandRecorderCallback>();
        ChannelHandle channel = ChannelConnect("org.cubby.parent", folder.string().c_str(), "dev-1", kAppKey, kToken,
                                               connect.get(), engine.clock);
        if (!channel || !connect->Wait()) return false;
        engine.channel = channel;
        engine.userId = user;
        engine.cacheDir = (folder / "cache").string();
        std::filesystem::create_directories(folder / user);
        return engine.store.Open(folder.string().c_str(), user.c_str()) == 1;
    }
    void Stop() {
        ChannelDisconnect(3);
        ChannelWaitForThreads(15000);
        navi.Stop();
        messaging.Stop();
        engine.store.Close();
        ChannelResetForTesting();
        base::Config::shared().resetToDefaults();
    }

    // The requests the server received on a topic, in order.
    std::vector<standin::ReceivedFrame> Requests(const std::string& topic) const {
        std::vector<standin::ReceivedFrame> out;
        for (auto& f : messaging.Received())
            if (f.topic == topic) out.push_back(f);
        return out;
    }
    // A request payload decoded as `type`.
    static Kestwin::PbcReadMessage Decode(const std::string& type, const std::string& bytes) {
        auto m = Kestwin::PbcEnv::Process().Decode(type, bytes.data(), bytes.size());
        return std::move(*m);
    }

    class CommandRecorderCallback : public Kestwin::ICallback {
    public:
        void OnData(const unsigned char*, size_t) override {}
        void OnResult(int code, const char*) override {
            std::lock_guard<std::mutex> guard(lock_);
            done_ = true;
            code_ = code;
            changed_.notify_all();
        }
        bool Wait() {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait_for(guard, std::chrono::seconds(10), [&] { return done_; });
            return done_ && code_ == 0;
        }

    private:
        std::mutex lock_;
        std::condition_variable changed_;
        bool done_ = false;
        int code_ = -1;
    };

    standin::MessagingServer messaging;
    standin::NavigationServer navi;
    standin::MessagingService service;
    TestCommandEngine engine;
    std::unique_ptr<CommandRecorderCallback> connect;
};

// Waits (bounded) until pred() holds, checking every millisecond: for state that the
// channel thread changes without a server event to wait on.
inline bool WaitUntil(const std::function<bool()>& pred, int limitMs = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs * kHangBoundFactor);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Launches a command the way the engine does: attach, arguments, owner (none: whoever
// is signed in), begin.
struct CommandTestLaunch {
    static void Launch(ICommandEngine& engine, std::unique_ptr<CCommand> command, CCommandArgs* args,
                       const char* owner) {
        CCommandLauncher::Launch(CommandTestKey(), &engine, std::move(command), args, owner);
    }
};
template <typename Command>
void LaunchCommand(ICommandEngine& engine, CCommandArgs* args, const char* owner = nullptr) {
    CommandTestLaunch::Launch(engine, NewCommand<Command>(), args, owner);
}
