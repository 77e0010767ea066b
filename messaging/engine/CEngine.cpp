// The engine object's callbacks (connect, environment), its life cycle (creation,
// the user's folder and store, connecting and switching users, the device), the
// channel's status, the watchdog and the sync after a connect. Receiving and the
// chat room are in CEngineReceiving.cpp, the commands it starts in
// CEngineOperations.cpp.
#include "messaging/engine/CEngine.h"

#include <cstring>

#include "messaging/engine/AccountCommands.h"
#include "messaging/store/CDatabase.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/engine/CommandArgs.h"
#include "messaging/engine/DetachedThread.h"
#include "messaging/store/StoreCodes.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/engine/EngineUtilities.h"
#include "messaging/engine/HttpTransfer.h"
#include "messaging/engine/MessageCommands.h"
#include "messaging/wire/Md5.h"
#include "messaging/wire/PayloadDescriptorSet.h"
#include "platform/base/Files.h"

using Kestwin::PbcReadMessage;

namespace {

std::atomic<CEngine*> g_instance{nullptr};

// The engine keeps its texts in fixed fields: a copy is cut to the field size less one.
std::string CutToField(const char* text, size_t fieldSize) {
    if (!text) return std::string();
    size_t n = strnlen(text, fieldSize - 1);
    return std::string(text, n);
}

// A user id becomes a folder name: only a single plain path component is accepted.
bool SafeFolderName(const std::string& id) {
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
           id.find('\\') == std::string::npos;
}

void PublishHook(ChannelHandle channel, const std::string& topic, const std::string& targetId, int qos, int,
                 const unsigned char* payload, size_t length, Kestwin::ICallback* callback) {
    if (CEngine* engine = CEngine::Instance())
        engine->OnPublish(channel, topic, targetId, qos, payload, length, callback);
}

void StatusHook(int code, const char* text) {
    if (CEngine* engine = CEngine::Instance()) engine->OnChannelStatus(code, text);
}

void NaviDataHook(const std::string& text) {
    if (CEngine* engine = CEngine::Instance())
        if (NaviDataListener* listener = engine->GetNaviDataListener()) listener->OnNaviData(text.c_str());
}

std::atomic<bool> g_watchdogEnabled{true};

// The messages still sending in the store open now count as failed: the connection
// that would send them is gone.
void FailSendingMessages(CMessageStore& store) {
    store.Write(store.UserId(), [](CStoreWriter& writer) { writer.FailSendingMessages(); });
}

}  // namespace

// ---- callbacks ----

// The result of a connect. One instance serves every connect: a later connect takes
// over the listener, so each connect answers its listener at most once.
class CEngine::ConnectCallback : public Kestwin::ICallback {
public:
    explicit ConnectCallback(CEngine* engine) : engine_(engine) {}

    void Begin(CEngine* engine, ConnectAckListener* listener) {
        base::MutexLock guard(lock_);
        engine_ = engine;
        listener_ = listener;
        // A user id belongs to the acknowledgement of this connect only; an older one
        // must never open a store for this token.
        userId_.clear();
    }
    void OnData(const unsigned char* data, size_t length) override {
        if (!data || length == 0) return;
        base::MutexLock guard(lock_);
        userId_.assign(reinterpret_cast<const char*>(data), length);
    }
    void OnResult(int code, const char* text) override {
        ConnectAckListener* listener;
        std::string userId;
        CEngine* engine;
        {
            base::MutexLock guard(lock_);
            engine = engine_;
            listener = listener_;
            listener_ = nullptr;
            userId = userId_;
        }
        // The engine's state is settled before anyone hears the answer: whoever acts on
        // it finds the engine connected (or not), and a disconnect made from the answer
        // is never undone by it.
        if (code != 0) {
            engine->SetConnected(false);
            if (listener)
                listener->OnConnectResult(code, text);
            else
                engine->ReportConnectStatus(code);
            return;
        }
        // Without an id in the acknowledgement (a connect answered at once), the user
        // found offline for this same token is the one.
        if (userId.empty()) userId = engine->UserId();
        // The answer may come before ChannelConnect has returned the handle to Connect:
        // the commands launched from here must already go to the new channel.
        if (ChannelHandle current = ChannelCurrent()) {
            base::MutexLock guard(engine->mutex_);
            engine->channel_ = current;
        }
        storeOpened_ = !userId.empty() && engine->SwitchUser(userId);
        if (!storeOpened_) engine->Store().Close();  // never leave an earlier user's file open for this connection
        const int result = storeOpened_ ? 0 : ResultCode::kStoreUnavailable;
        // The pull binds to the channel now: once the caller has its answer it may
        // connect again, and a pull launched after that would go to a channel that is
        // not up yet.
        engine->PullPublicServices();
        engine->SetConnected(true);
        if (listener)
            listener->OnConnectResult(result, userId.c_str());
        else
            engine->ReportConnectStatus(result);
    }

private:
    base::Mutex lock_;
    CEngine* engine_ GUARDED_BY(lock_);
    ConnectAckListener* listener_ GUARDED_BY(lock_) = nullptr;
    std::string userId_ GUARDED_BY(lock_);
    bool storeOpened_ = false;
};

// Answers the first environment listener, whatever the channel reports.
class CEngine::EnvironmentCallback : public Kestwin::ICallback {
public:
    EnvironmentCallback(CEngine* engine, EnvironmentChangeNotifyListener* listener)
        : engine_(engine), listener_(listener) {}
    void OnData(const unsigned char*, size_t) override { Notify(); }
    void OnResult(int, const char*) override { Notify(); }

private:
    void Notify() {
        if (listener_) listener_->OnEnvironmentChanged(0, nullptr);
    }
    CEngine* engine_;
    EnvironmentChangeNotifyListener* listener_;
};

// ---- life cycle ----

CEngine::CEngine(base::Clock& clock) : clock_(clock), deviceId_(kDefaultDeviceId) {}

CEngine::~CEngine() {
    ShutdownForTesting();
    delete environmentCallback_;
}

CEngine* CEngine::Instance() { return g_instance.load(); }

void CEngine::SetWatchdogThreadEnabled(bool enabled) { g_watchdogEnabled.store(enabled); }

std::string CEngine::AppFolder() const {
    std::string folder = documentsDir_;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + appKey_;
}

void CEngine::Init(const char* appKey, const char* bundleId, const char* deviceId, const char* cacheDir,
                   const char* documentsDir) {
    cacheDir_ = CutToField(cacheDir, 255);
    documentsDir_ = CutToField(documentsDir, 255);
    {
        base::MutexLock guard(mutex_);
        deviceId_ = CutToField(deviceId, 255);
    }
    appKey_ = CutToField(appKey, 255);
    bundleId_ = CutToField(bundleId, 255);
    Store().SetClock(clock_);
    CDatabase(clock_).UpgradeAll(AppFolder(), kDatabaseVersion);

    g_instance.store(this);
    ChannelSetPublishHook(&PublishHook);
    ChannelSetStatusHook(&StatusHook);
    ChannelSetNaviDataHook(&NaviDataHook);
    KWStoreSetEngineAccess(this);

    if (!thread_.joinable() && g_watchdogEnabled.load()) {
        stopThread_ = false;
        thread_ = std::thread([this] { WatchdogLoop(); });
    }
    if (pbcEnv_.MessageTypeCount() == 0) {
        std::vector<uint8_t> schema = Kestwin::PbcEnv::DecodeHex(Kestwin::kPayloadDescriptorSetHex);
        pbcEnv_.Register(schema.data(), schema.size());
    }
}

void CEngine::ShutdownForTesting() {
    stopThread_ = true;
    if (thread_.joinable()) thread_.join();
    delivery_.Stop();
    // The process store stops reading a clock that may go with this engine.
    if (&Store().Clock() == &clock_) Store().SetClock(base::systemClock());
    CEngine* self = this;
    if (g_instance.compare_exchange_strong(self, nullptr)) {
        KWStoreSetEngineAccess(nullptr);
        ChannelSetPublishHook(nullptr);
        ChannelSetStatusHook(nullptr);
        ChannelSetNaviDataHook(nullptr);
    }
}

bool CEngine::End(int limitMs) {
    // A connect in flight answers nobody now: its thread ends without opening a store.
    {
        base::MutexLock guard(mutex_);
        channel_ = nullptr;
        connected_ = false;
        notifyQueue_.clear();
    }
    ChannelEnd();
    bool ended = ChannelWaitForThreads(limitMs);
    // The tick launches pulls; the transfers and commands on threads of their own
    // deliver into the queue, which is stopped after them.
    stopThread_ = true;
    if (thread_.joinable()) thread_.join();
    // An upload still going would hold its thread until its socket times out.
    Kestwin::CancelUploads();
    ended = Kestwin::WaitForDetachedThreads(limitMs) && ended;
    delivery_.Stop();
    Store().CloseAndEndThreads();
    return ended && !Store().WindowThreadRunning();
}

static ConnectAckListener* const kNoListener = nullptr;

void CEngine::Connect(const char* token, ConnectAckListener* listener) {
    std::string deviceId, tokenText, known;
    {
        base::MutexLock guard(mutex_);
        userId_.clear();
        const std::string next = CutToField(token, 512);
        if (next != token_) tokenUser_.clear();
        known = tokenUser_;
        // The channel being replaced belongs to another sign-in: it no longer counts
        // as connected, so the status agrees with the store, which is closed below
        // until the server names the new user, nor as current, so what it still
        // receives is never taken for the user who signs in now; nor do the public
        // services it pulled count as pulled for them.
        if (next != token_) {
            connected_ = false;
            channel_ = nullptr;
            publicServicesPulled_ = false;
        }
        token_ = next;
        tokenText = token_;
        deviceId = deviceId_;
    }
    // The store of a user who signed in with this token before opens at once, so it
    // is readable before the server answers. A token no stored session knows may be
    // another user's: until the server names the user, no store is open, so nothing
    // read or written meanwhile lands in the previous user's file.
    // So does the user the server named for this token already, whose store could not
    // be opened then (a full disk): a connect the channel answers at once names no one.
    std::string user = CDatabase(clock_).FindUserBySession(AppFolder(), Kestwin::Md5Hex(tokenText));
    if (user.empty()) user = known;
    if (user.empty() || !SwitchUser(user)) Store().Close();

    static ConnectCallback* callback = new ConnectCallback(this);
    callback->Begin(this, listener ? listener : kNoListener);
    ChannelHandle channel = ChannelConnect(bundleId_.c_str(), cacheDir_.c_str(), deviceId.c_str(), appKey_.c_str(),
                                           tokenText.c_str(), callback, clock_);
    base::MutexLock guard(mutex_);
    channel_ = channel;
}

bool CEngine::SwitchUser(const std::string& userId) {
    std::string token;
    bool current;
    {
        base::MutexLock guard(mutex_);
        current = userId == userId_;
        token = token_;
    }
    // The current user counts only while their store is the open one (an open that
    // failed, or a sign-out, leaves none).
    CMessageStore& store = Store();
    if (current && store.IsOpen() && store.UserId() == userId) return true;
    if (!SafeFolderName(userId)) return false;
    {
        base::MutexLock guard(mutex_);
        userId_ = userId;
        tokenUser_ = userId;
    }
    // The user's folders are the user's only (a folder made before that rule is
    // tightened here).
    (void)base::makePrivateFolders(cacheDir_ + "/" + userId + "/Cache");
    (void)base::makePrivateFolders(AppFolder() + "/" + userId);
    if (store.Open(AppFolder().c_str(), userId.c_str()) != 1) return false;
    store.Write(userId, [&](CStoreWriter& writer) { writer.SaveSession(Kestwin::Md5Hex(token).c_str()); });
    return true;
}

void CEngine::Disconnect(int status) {
    ChannelHandle channel;
    {
        base::MutexLock guard(mutex_);
        channel = channel_;
        channel_ = nullptr;
    }
    if (channel) ChannelDisconnect(status);
    {
        base::MutexLock guard(mutex_);
        connected_ = false;
        lastActivityTime_ = 0;
        notifyQueue_.clear();
    }
    FailSendingMessages(Store());
    publicServicesPulled_ = false;
    if (status == kLogoutStatus) {
        // Signing out ends the user's session here too: whoever signs in next must not
        // read or write this user's messages before the server has named them, nor
        // wait behind the files still going up for this one.
        Kestwin::CancelUploads();
        {
            base::MutexLock guard(mutex_);
            userId_.clear();
            tokenUser_.clear();
        }
        Store().Close();
    }
}

void CEngine::SetPublicServicesPulled(const std::string& owner, bool pulled) {
    // Under the lock a connect clears the user with, so a pull of the user before never
    // marks the next user's services as pulled.
    base::MutexLock guard(mutex_);
    if (!owner.empty() && owner == userId_) publicServicesPulled_ = pulled;
}

void CEngine::SetConnected(bool connected) {
    {
        base::MutexLock guard(mutex_);
        connected_ = connected;
        lastActivityTime_ = 0;
    }
    if (!connected) FailSendingMessages(Store());
}

bool CEngine::IsConnected() {
    base::MutexLock guard(mutex_);
    return connected_;
}

void CEngine::SetDeviceId(const char* deviceId) {
    base::MutexLock guard(mutex_);
    deviceId_ = CutToField(deviceId, 255);
}

std::string CEngine::DeviceId() {
    base::MutexLock guard(mutex_);
    return deviceId_;
}

void CEngine::SetDeviceInfo(const char* manufacturer, const char* model, const char* systemVersion, const char* network,
                            const char* carrier) {
    ChannelSetDeviceInfo(manufacturer, model, systemVersion, network, carrier);
}

void CEngine::SetEnvironment(int code, const void* attachment, int attachmentLength,
                             EnvironmentChangeNotifyListener* listener) {
    EnvironmentCallback* callback;
    {
        base::MutexLock guard(mutex_);
        if (!environmentCallback_) environmentCallback_ = new EnvironmentCallback(this, listener);
        callback = environmentCallback_;
    }
    ChannelNotifyEnvironment(Channel(), code, attachment, attachmentLength > 0 ? size_t(attachmentLength) : 0,
                             callback);
}

int CEngine::RegisterMessageType(const char* objectName, uint32_t flags) {
    base::MutexLock guard(mutex_);
    messageTypes_[objectName ? objectName : ""] = flags;
    return 1;
}

uint32_t CEngine::FlagsOf(const std::string& objectName, bool* registered) {
    base::MutexLock guard(mutex_);
    auto it = messageTypes_.find(objectName);
    *registered = it != messageTypes_.end();
    return *registered ? it->second : 0;
}

ChannelHandle CEngine::Channel() {
    base::MutexLock guard(mutex_);
    return channel_;
}

std::string CEngine::UserId() {
    base::MutexLock guard(mutex_);
    return userId_;
}

std::string CEngine::UserOfChannel(ChannelHandle channel) {
    // One hold for both: the channel is replaced only after its user is cleared (a
    // connect) or its link taken away (a disconnect), so a current channel's user is
    // the one it was opened for.
    base::MutexLock guard(mutex_);
    return channel && channel == channel_ ? userId_ : std::string();
}

CMessageStore& CEngine::Store() { return CMessageStore::GetInstance(); }

// ---- status and sync ----

void CEngine::OnChannelStatus(int code, const char* text) {
    if (code == 0) return;
    if (ExceptionListener* listener = exceptionListener_.load()) listener->OnException(code, text);
    if (code == ResultCode::kNetUnavailable || code == ResultCode::kSocketDisconnect ||
        code == ResultCode::kPingTimeout || code == ResultCode::kServerKick) {
        {
            base::MutexLock guard(mutex_);
            connected_ = false;
            lastActivityTime_ = 0;
        }
        FailSendingMessages(Store());
    }
}

void CEngine::ReportConnectStatus(int code) { OnChannelStatus(code, "连接通知"); }

void CEngine::WatchdogTick() {
    bool connected, due;
    {
        base::MutexLock guard(mutex_);
        connected = connected_;
        due = connected_ && Kestwin::NowSeconds(clock_) - lastActivityTime_ > kIdleSyncSeconds;
    }
    if (due) {
        pullOwed_ = false;
        StartSync(true);
        return;
    }
    // Messages the store refused (a full disk) wait on the server: they are pulled again
    // as soon as the store may commit, so they arrive within seconds of room coming
    // back rather than with the next message. A pull that is refused again owes another.
    if (connected && pullOwed_.load() && !syncRunning_.load() && !Store().CommitsHeld()) {
        pullOwed_ = false;
        StartSync(false);
    }
}

void CEngine::WatchdogLoop() {
    // The 1 s wait is on the engine's clock, in slices so a stop is noticed within a
    // tenth of a second of that clock.
    while (!stopThread_) {
        WatchdogTick();
        for (int slice = 0; slice < 10 && !stopThread_; ++slice) Kestwin::SleepMs(clock_, 100);
        std::this_thread::yield();
    }
}

void CEngine::StartSync(bool force) {
    {
        base::MutexLock guard(mutex_);
        if (force) {
            syncRunning_ = false;
        } else if (syncRunning_) {
            lastActivityTime_ = Kestwin::NowSeconds(clock_);
            return;
        }
        syncRunning_ = true;
    }
    Launch(NewCommand<CSyncMessageCommand>(), nullptr);
    base::MutexLock guard(mutex_);
    lastActivityTime_ = Kestwin::NowSeconds(clock_);
}

int64_t CEngine::PopNotifyTime() {
    base::MutexLock guard(mutex_);
    if (notifyQueue_.empty()) return 0;
    int64_t time = notifyQueue_.front();
    notifyQueue_.erase(notifyQueue_.begin());
    return time;
}

void CEngine::DrainNotifyQueue() {
    int64_t stored = 0;
    Store().GetSyncTime(&stored);
    for (;;) {
        {
            base::MutexLock guard(mutex_);
            if (notifyQueue_.empty()) return;
        }
        int64_t time = PopNotifyTime();
        if (time != 0 && time > stored) {
            StartSync(false);
            return;
        }
    }
}

void CEngine::AddRelation(const char* targetId, int32_t type) {
    auto* args = new CAddRelationArgs;
    args->targetId = ArgText(targetId);
    args->conversationType = type;
    Launch(NewCommand<CAddRelationCommand>(), args);
}

void CEngine::PullPublicServices() { Launch(NewCommand<CAccountCommand>(), nullptr); }
