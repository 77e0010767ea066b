#include "messaging/engine/CEngine.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "messaging/engine/AccountCommands.h"
#include "messaging/engine/CDatabase.h"
#include "messaging/engine/CDownFileCommand.h"
#include "messaging/engine/CMessageStore.h"
#include "messaging/engine/CSendFileCommand.h"
#include "messaging/engine/CommandArgs.h"
#include "messaging/engine/EngineCodes.h"
#include "messaging/engine/EngineUtilities.h"
#include "messaging/engine/GroupCommands.h"
#include "messaging/engine/Md5.h"
#include "messaging/engine/MessageCommands.h"
#include "messaging/engine/PayloadDescriptorSet.h"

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

void PublishHook(ChannelHandle, const std::string& topic, const std::string& targetId, int qos, int,
                 const unsigned char* payload, size_t length, Kestwin::ICallback* callback) {
    if (CEngine* engine = CEngine::Instance()) engine->OnPublish(topic, targetId, qos, payload, length, callback);
}

void StatusHook(int code, const char* text) {
    if (CEngine* engine = CEngine::Instance()) engine->OnChannelStatus(code, text);
}

void NaviDataHook(const std::string& text) {
    if (CEngine* engine = CEngine::Instance())
        if (NaviDataListener* listener = engine->GetNaviDataListener()) listener->OnNaviData(text.c_str());
}

std::atomic<bool> g_watchdogEnabled{true};

}  // namespace

// ---- callbacks ----

// The result of a connect. One instance serves every connect: a later connect takes
// over the listener, so each connect answers its listener at most once.
class CEngine::ConnectCallback : public Kestwin::ICallback {
public:
    explicit ConnectCallback(CEngine* engine) : engine_(engine) {}

    void Begin(CEngine* engine, ConnectAckListener* listener) {
        std::lock_guard<std::mutex> guard(lock_);
        engine_ = engine;
        listener_ = listener;
        // A user id belongs to the acknowledgement of this connect only; an older one
        // must never open a store for this token.
        userId_.clear();
    }
    void OnData(const unsigned char* data, size_t length) override {
        if (!data || length == 0) return;
        std::lock_guard<std::mutex> guard(lock_);
        userId_.assign(reinterpret_cast<const char*>(data), length);
    }
    void OnResult(int code, const char* text) override {
        ConnectAckListener* listener;
        std::string userId;
        CEngine* engine;
        {
            std::lock_guard<std::mutex> guard(lock_);
            engine = engine_;
            listener = listener_;
            listener_ = nullptr;
            userId = userId_;
        }
        if (code != 0) {
            if (listener)
                listener->OnConnectResult(code, text);
            else
                engine->ReportConnectStatus(code);
            engine->SetConnected(false);
            return;
        }
        // Without an id in the acknowledgement (a connect answered at once), the user
        // found offline for this same token is the one.
        if (userId.empty()) userId = engine->UserId();
        // The answer may come before ChannelConnect has returned the handle to Connect:
        // the commands launched from here must already go to the new channel.
        if (ChannelHandle current = ChannelCurrent()) {
            std::lock_guard<std::mutex> guard(engine->mutex_);
            engine->channel_ = current;
        }
        storeOpened_ = !userId.empty() && engine->SwitchUser(userId);
        if (!storeOpened_) engine->Store().Close();  // never leave an earlier user's file open for this connection
        const int result = storeOpened_ ? 0 : ResultCode::kStoreUnavailable;
        // The pull binds to the channel now: once the caller has its answer it may
        // connect again, and a pull launched after that would go to a channel that is
        // not up yet.
        engine->PullPublicServices();
        if (listener)
            listener->OnConnectResult(result, userId.c_str());
        else
            engine->ReportConnectStatus(result);
        engine->SetConnected(true);
    }

private:
    CEngine* engine_;
    std::mutex lock_;
    ConnectAckListener* listener_ = nullptr;
    std::string userId_;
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

template <typename Command>
void CEngine::Launch(CCommandArgs* args) {
    auto* command = new Command;
    command->Attach(this);
    if (args) command->SetArgs(args);
    command->Execute();
}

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
    deviceId_ = CutToField(deviceId, 255);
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

static ConnectAckListener* const kNoListener = nullptr;

void CEngine::Connect(const char* token, ConnectAckListener* listener) {
    std::string deviceId, tokenText;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        userId_.clear();
        const std::string next = CutToField(token, 512);
        // The channel being replaced belongs to another sign-in: it no longer counts
        // as connected, so the status agrees with the store, which is closed below
        // until the server names the new user.
        if (next != token_) connected_ = false;
        token_ = next;
        tokenText = token_;
        deviceId = deviceId_;
    }
    // The store of a user who signed in with this token before opens at once, so it
    // is readable before the server answers. A token no stored session knows may be
    // another user's: until the server names the user, no store is open, so nothing
    // read or written meanwhile lands in the previous user's file.
    std::string user = CDatabase(clock_).FindUserBySession(AppFolder(), Kestwin::Md5Hex(tokenText));
    if (user.empty() || !SwitchUser(user)) Store().Close();

    static ConnectCallback* callback = new ConnectCallback(this);
    callback->Begin(this, listener ? listener : kNoListener);
    ChannelHandle channel = ChannelConnect(bundleId_.c_str(), cacheDir_.c_str(), deviceId.c_str(), appKey_.c_str(),
                                           tokenText.c_str(), callback, clock_);
    std::lock_guard<std::mutex> guard(mutex_);
    channel_ = channel;
}

bool CEngine::SwitchUser(const std::string& userId) {
    std::string token;
    bool current;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        current = userId == userId_;
        token = token_;
    }
    // The current user counts only while their store is the open one (an open that
    // failed, or a sign-out, leaves none).
    CMessageStore& store = Store();
    if (current && store.IsOpen() && store.UserId() == userId) return true;
    if (!SafeFolderName(userId)) return false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        userId_ = userId;
    }
    std::string cache = cacheDir_ + "/" + userId + "/Cache/";
    std::string documents = AppFolder() + "/" + userId + "/";
    if (!Kestwin::FileExists(cache.c_str())) Kestwin::MakeDirs(cache.c_str(), 0777);
    if (!Kestwin::FileExists(documents.c_str())) Kestwin::MakeDirs(documents.c_str(), 0777);
    if (store.Open(AppFolder().c_str(), userId.c_str()) != 1) return false;
    store.SaveSession(Kestwin::Md5Hex(token).c_str());
    return true;
}

void CEngine::Disconnect(int status) {
    ChannelHandle channel;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        channel = channel_;
        channel_ = nullptr;
    }
    if (channel) ChannelDisconnect(status);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        connected_ = false;
        lastActivityTime_ = 0;
        notifyQueue_.clear();
    }
    Store().FailSendingMessages();
    publicServicesPulled_ = false;
    if (status == kLogoutStatus) {
        // Signing out ends the user's session here too: whoever signs in next must not
        // read or write this user's messages before the server has named them.
        {
            std::lock_guard<std::mutex> guard(mutex_);
            userId_.clear();
        }
        Store().Close();
    }
}

void CEngine::SetConnected(bool connected) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        connected_ = connected;
        lastActivityTime_ = 0;
    }
    if (!connected) Store().FailSendingMessages();
}

bool CEngine::IsConnected() {
    std::lock_guard<std::mutex> guard(mutex_);
    return connected_;
}

void CEngine::SetDeviceId(const char* deviceId) {
    std::lock_guard<std::mutex> guard(mutex_);
    deviceId_ = CutToField(deviceId, 255);
}

std::string CEngine::DeviceId() {
    std::lock_guard<std::mutex> guard(mutex_);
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
        std::lock_guard<std::mutex> guard(mutex_);
        if (!environmentCallback_) environmentCallback_ = new EnvironmentCallback(this, listener);
        callback = environmentCallback_;
    }
    ChannelNotifyEnvironment(Channel(), code, attachment, attachmentLength > 0 ? size_t(attachmentLength) : 0,
                             callback);
}

int CEngine::RegisterMessageType(const char* objectName, uint32_t flags) {
    std::lock_guard<std::mutex> guard(mutex_);
    messageTypes_[objectName ? objectName : ""] = flags;
    return 1;
}

uint32_t CEngine::FlagsOf(const std::string& objectName, bool* registered) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = messageTypes_.find(objectName);
    *registered = it != messageTypes_.end();
    return *registered ? it->second : 0;
}

ChannelHandle CEngine::Channel() {
    std::lock_guard<std::mutex> guard(mutex_);
    return channel_;
}

std::string CEngine::UserId() {
    std::lock_guard<std::mutex> guard(mutex_);
    return userId_;
}

CMessageStore& CEngine::Store() { return CMessageStore::GetInstance(); }

time_t CEngine::LastActivityTime() {
    std::lock_guard<std::mutex> guard(mutex_);
    return lastActivityTime_;
}

// ---- status and sync ----

void CEngine::OnChannelStatus(int code, const char* text) {
    if (code == 0) return;
    if (ExceptionListener* listener = exceptionListener_.load()) listener->OnException(code, text);
    if (code == ResultCode::kNetUnavailable || code == ResultCode::kSocketDisconnect ||
        code == ResultCode::kPingTimeout || code == ResultCode::kServerKick) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            connected_ = false;
            lastActivityTime_ = 0;
        }
        Store().FailSendingMessages();
    }
}

void CEngine::ReportConnectStatus(int code) { OnChannelStatus(code, "连接通知"); }

void CEngine::WatchdogTick() {
    bool due;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        due = connected_ && Kestwin::NowSeconds(clock_) - lastActivityTime_ > kIdleSyncSeconds;
    }
    if (due) StartSync(true);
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
        std::lock_guard<std::mutex> guard(mutex_);
        if (force) {
            syncRunning_ = false;
        } else if (syncRunning_) {
            lastActivityTime_ = Kestwin::NowSeconds(clock_);
            return;
        }
        syncRunning_ = true;
    }
    Launch<CSyncMessageCommand>(nullptr);
    std::lock_guard<std::mutex> guard(mutex_);
    lastActivityTime_ = Kestwin::NowSeconds(clock_);
}

int64_t CEngine::PopNotifyTime() {
    std::lock_guard<std::mutex> guard(mutex_);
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
            std::lock_guard<std::mutex> guard(mutex_);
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
    Launch<CAddRelationCommand>(args);
}

void CEngine::PullPublicServices() { Launch<CAccountCommand>(nullptr); }

// ---- receiving ----

void CEngine::OnPublish(const std::string& topic, const std::string& targetId, int qos, const unsigned char* payload,
                        size_t length, Kestwin::ICallback* ackCallback) {
    // A message the store could not take is not acknowledged, so the server sends it
    // again rather than it being lost.
    int result = 0;
    if (topic == "s_msg") {
        if (auto message = pbcEnv_.Decode("DownStreamMessage", payload, length)) {
            CMessageRecord record;
            ParseDownStreamMessage(*message, &record, qos);
            if (record.messageId == CMessageStore::kWriteFailed)
                result = kStoreWriteFailed;
            else if (record.messageId != CMessageStore::kDuplicate)
                DeliverMessage(&record, 0);
        }
    } else if (topic == "s_ntf") {
        if (auto note = pbcEnv_.Decode("NotifyMsg", payload, length)) {
            const int64_t type = note->Integer("type");
            const int64_t time = note->Integer("time");
            if (type == 1) {
                int64_t stored = 0;
                Store().GetSyncTime(&stored);
                if (time > stored) {
                    bool queued = false;
                    {
                        std::lock_guard<std::mutex> guard(mutex_);
                        if (syncRunning_) {
                            notifyQueue_.push_back(time);
                            queued = true;
                        }
                    }
                    if (!queued) StartSync(false);
                }
            } else if (note->Size("chrmId") > 0) {
                auto* args = new CChatMessageArgs;
                args->syncTime = time;
                args->count = 0;
                Launch<CChatMessageCommand>(args);
            }
        }
    } else {
        // The user's own send, echoed from another device.
        const size_t at = topic.find("Msg");
        if (at == 0 || at == 1) {
            if (ackCallback) ackCallback->OnResult(0, "");
            return;
        }
        const std::string kind = at == std::string::npos ? topic : topic.substr(0, at);
        int32_t type = ConversationType::kPrivate;
        if (kind == "pd")
            type = ConversationType::kDiscussion;
        else if (kind == "pg")
            type = ConversationType::kGroup;
        else if (kind == "chat")
            type = ConversationType::kChatRoom;
        else if (kind == "pc")
            type = ConversationType::kCustomerService;
        else if (kind == "pmc")
            type = ConversationType::kAppPublicService;
        else if (kind == "pmp")
            type = ConversationType::kPublicService;
        if (auto up = pbcEnv_.Decode("UpStreamMessage", payload, length)) {
            const std::string content = up->String("content");
            const std::string pushText = up->String("pushText");
            const std::string pushData = up->String("appData");
            const std::string classname = up->String("classname");
            const std::string user = UserId();
            const int64_t now = Kestwin::NowMs(clock_);
            bool registered = false;
            const uint32_t flags = FlagsOf(classname, &registered);
            int64_t id = 0;
            if (registered && (flags & 1)) {
                bool created = false;
                id = Store().InsertMessage(targetId.c_str(), type, classname.c_str(), user.c_str(), content.c_str(),
                                           pushText.c_str(), pushData.c_str(), false, 1, SendStatus::kSent, now, now,
                                           clockOffset_.load(), &created);
                if (created) AddRelation(targetId.c_str(), type);
            }
            CMessageRecord record;
            record.targetId.Assign(targetId);
            record.senderId.Assign(user);
            record.objectName.Assign(classname);
            record.content.Assign(content);
            record.pushText.Assign(pushText);
            record.pushData.Assign(pushData);
            record.conversationType = type;
            record.messageId = id;
            record.direction = false;
            record.readStatus = 1;
            record.sendStatus = SendStatus::kSent;
            record.sendTime = now;
            record.receiveTime = now;
            if (id == CMessageStore::kWriteFailed)
                result = kStoreWriteFailed;
            else if (id != CMessageStore::kDuplicate)
                DeliverMessage(&record, 0);
        }
    }
    if (ackCallback) ackCallback->OnResult(result, "");
}

// What one downstream message means before it is stored: the record (without its id)
// and, when its type asks for storing, the store's arguments.
struct CEngine::DownStreamItem {
    std::string target, from, classname, content;
    int32_t type = 0;
    bool direction = true;
    bool countFlag = false;
    bool doStore = false;
    bool movesSyncTime = false;
    int64_t dataTime = 0;
};

void CEngine::ReadDownStream(const PbcReadMessage& message, int qos, DownStreamItem* item) {
    item->from = message.String("fromUserId");
    item->type = static_cast<int32_t>(message.Integer("type"));
    item->classname = message.String("classname");
    item->content = message.String("content");
    item->dataTime = message.Integer("dataTime");
    const int64_t status = message.Integer("status");
    const int32_t type = item->type;
    const bool toGroup = type == ConversationType::kDiscussion || type == ConversationType::kGroup ||
                         type == ConversationType::kChatRoom;
    item->target = toGroup ? message.String("groupId") : item->from;
    CMessageStore& store = Store();

    // Moved once the message is safely stored (ParseDownStreamMessage).
    item->movesSyncTime = qos == 1 && (status & 1);
    bool registered = false;
    const uint32_t flags = FlagsOf(item->classname, &registered);
    bool storeFlag = registered ? (flags & 1) != 0 : (status & 16) != 0;
    bool countFlag = registered ? (flags & 2) != 0 : (status & 32) != 0;
    item->direction = !(type == ConversationType::kChatRoom && item->from == UserId());

    bool doStore = storeFlag;
    if (type == ConversationType::kAppPublicService || type == ConversationType::kPublicService) {
        if (publicServicesPulled_.load()) {
            doStore = storeFlag && store.UserExists(item->target.c_str(), type, 1);
        } else {
            countFlag = false;
            doStore = true;
        }
    }
    item->countFlag = countFlag;
    item->doStore = doStore;
}

void CEngine::FillRecord(const DownStreamItem& item, int64_t id, CMessageRecord* record) const {
    record->targetId.Assign(item.target);
    record->senderId.Assign(item.from);
    record->objectName.Assign(item.classname);
    record->content.Assign(item.content);
    record->conversationType = item.type;
    record->messageId = id;
    record->direction = item.direction;
    record->readStatus = 0;
    record->sendStatus = SendStatus::kSent;
    record->sendTime = item.dataTime;
    record->receiveTime = Kestwin::NowMs(clock_);
}

void CEngine::ParseDownStreamMessage(const PbcReadMessage& message, CMessageRecord* record, int qos) {
    DownStreamItem item;
    ReadDownStream(message, qos, &item);
    int64_t id = 0;
    if (item.doStore) {
        bool created = false;
        id = Store().InsertMessage(item.target.c_str(), item.type, item.classname.c_str(), item.from.c_str(),
                                   item.content.c_str(), nullptr, nullptr, item.direction, item.countFlag ? 0 : 1,
                                   SendStatus::kSent, 0, item.dataTime, clockOffset_.load(), &created);
        if (created) AddRelation(item.target.c_str(), item.type);
    }
    // A message that could not be written must come again: the sync time stays.
    if (item.movesSyncTime && id != CMessageStore::kWriteFailed) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            lastActivityTime_ = Kestwin::NowSeconds(clock_);
        }
        Store().SetSyncTime(item.dataTime);
    }
    FillRecord(item, id, record);
}

bool CEngine::StoreDownStreamBatch(const PbcReadMessage& reply, std::vector<CMessageRecord>* kept) {
    const int n = reply.Size("list");
    std::vector<DownStreamItem> items(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ReadDownStream(reply.Message("list", i), 0, &items[size_t(i)]);

    std::vector<CMessageStore::NewMessage> batch;
    std::vector<size_t> batchIndex;  // batch position -> item
    const int64_t offset = clockOffset_.load();
    for (size_t i = 0; i < items.size(); ++i) {
        const DownStreamItem& item = items[i];
        if (!item.doStore) continue;
        CMessageStore::NewMessage m;
        m.targetId = item.target.c_str();
        m.conversationType = item.type;
        m.objectName = item.classname.c_str();
        m.senderId = item.from.c_str();
        m.content = item.content.c_str();
        m.direction = item.direction;
        m.unreadFlag = item.countFlag ? 0 : 1;
        m.sendStatus = SendStatus::kSent;
        m.receiveTime = 0;
        m.sendTime = item.dataTime;
        m.clockOffset = offset;
        batch.push_back(m);
        batchIndex.push_back(i);
    }
    std::vector<int64_t> ids(items.size(), 0);
    bool committed = true;
    if (!batch.empty()) {
        std::vector<int64_t> stored;
        std::vector<bool> created;
        committed = Store().InsertMessages(batch, &stored, &created) == 1;
        for (size_t k = 0; k < batch.size(); ++k) {
            // A batch the store could not take keeps none of its stored messages.
            ids[batchIndex[k]] = committed ? stored[k] : -1;
            if (committed && created[k]) AddRelation(items[batchIndex[k]].target.c_str(), items[batchIndex[k]].type);
        }
    }
    kept->reserve(kept->size() + items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (ids[i] == -1) continue;
        CMessageRecord record;
        FillRecord(items[i], ids[i], &record);
        kept->push_back(std::move(record));
    }
    return committed;
}

void CEngine::DeliverMessage(const CMessageRecord* record, int left) {
    MessageListener* listener = messageListener_.load();
    if (listener && IsConnected()) listener->OnReceived(record, left);
}

// ---- chat room ----

std::string CEngine::ChatRoomId() {
    std::lock_guard<std::mutex> guard(chatRoomMutex_);
    return chatRoomId_;
}

void CEngine::SetChatRoomId(const std::string& roomId) {
    std::lock_guard<std::mutex> guard(chatRoomMutex_);
    chatRoomId_ = roomId;
}

void CEngine::AddChatRoomPull(CCommand* command) {
    std::lock_guard<std::mutex> guard(chatRoomMutex_);
    chatRoomPulls_.push_back(command);
}

void CEngine::RemoveChatRoomPull(CCommand* command) {
    std::lock_guard<std::mutex> guard(chatRoomMutex_);
    auto it = std::find(chatRoomPulls_.begin(), chatRoomPulls_.end(), command);
    if (it != chatRoomPulls_.end()) chatRoomPulls_.erase(it);
}

void CEngine::CancelChatRoomPulls() {
    // Under the lock a listed pull cannot complete (and delete itself) meanwhile.
    std::lock_guard<std::mutex> guard(chatRoomMutex_);
    for (CCommand* command : chatRoomPulls_) command->Cancel();
    chatRoomPulls_.clear();
}

// ---- operations ----

void CEngine::GetUserInfo(const char* userId, UserInfoListener* listener) {
    auto* args = new CUserInfoArgs;
    args->userId = ArgText(userId);
    args->category = 1;
    args->listener = listener;
    Launch<CUserInfoCommand>(args);
}

void CEngine::SendMessage(const char* targetId, int32_t type, int transferType, const char* objectName,
                          const char* content, const char* pushText, const char* pushData, int64_t messageId,
                          PublishAckListener* listener) {
    bool registered = false;
    const uint32_t flags = FlagsOf(ArgText(objectName), &registered);
    Launch<CMessageCommand>(new CMessageArgs(targetId, type, transferType, objectName, content, pushText, pushData,
                                             messageId, static_cast<int>(flags), listener));
}

void CEngine::UploadMedia(const char* targetId, int32_t type, int mediaType, const unsigned char* data, int length,
                          ImageListener* listener) {
    auto* args = new CSendFileArgs;
    args->targetId = ArgText(targetId);
    args->conversationType = type;
    args->mediaType = mediaType;
    if (data && length > 0) args->data.assign(data, data + length);
    args->data.push_back(0);
    args->length = length > 0 ? size_t(length) : 0;
    args->cacheDir = cacheDir_;
    args->listener = listener;
    Launch<CSendFileCommand>(args);
}

void CEngine::DownloadFile(const char* targetId, int32_t type, int mediaType, const char* url,
                           ImageListener* listener) {
    auto* args = new CDownFileArgs;
    args->targetId = ArgText(targetId);
    args->conversationType = type;
    args->mediaType = mediaType;
    args->url = ArgText(url);
    args->cacheDir = cacheDir_;
    args->listener = listener;
    Launch<CDownFileCommand>(args);
}

static std::vector<std::string> IdList(const char* const* ids, int count) {
    std::vector<std::string> out;
    for (int i = 0; ids && i < count; ++i) out.push_back(ArgText(ids[i]));
    return out;
}

void CEngine::CreateDiscussion(const char* name, const char* const* memberIds, int count,
                               CreateDiscussionListener* listener) {
    auto* args = new CCreateInviteDiscussionArgs;
    args->name = ArgText(name);
    args->userIds = IdList(memberIds, count);
    args->listener = listener;
    Launch<CCreateInviteDiscussionCommand>(args);
}

void CEngine::InviteDiscussionMembers(const char* discussionId, const char* const* memberIds, int count,
                                      PublishAckListener* listener) {
    auto* args = new CInviteMemberDiscussionArgs;
    args->discussionId = ArgText(discussionId);
    args->userIds = IdList(memberIds, count);
    args->listener = listener;
    Launch<CInviteMemberDiscussionCommand>(args);
}

void CEngine::QuitDiscussion(const char* discussionId, PublishAckListener* listener) {
    auto* args = new CQuitDiscussionArgs;
    args->discussionId = ArgText(discussionId);
    args->listener = listener;
    Launch<CQuitDiscussionCommand>(args);
}

void CEngine::RemoveDiscussionMember(const char* discussionId, const char* userId, PublishAckListener* listener) {
    auto* args = new CRemoveMemberDiscussionArgs;
    args->discussionId = ArgText(discussionId);
    args->userId = ArgText(userId);
    args->listener = listener;
    Launch<CRemoveMemberDiscussionCommand>(args);
}

void CEngine::RenameDiscussion(const char* discussionId, const char* name, PublishAckListener* listener) {
    auto* args = new CRenameDiscussionArgs;
    args->discussionId = ArgText(discussionId);
    args->name = ArgText(name);
    args->listener = listener;
    Launch<CRenameDiscussionCommand>(args);
}

void CEngine::GetDiscussion(const char* discussionId, int32_t, DiscussionInfoListener* listener) {
    auto* args = new CDiscussionInfoArgs;
    args->discussionId = ArgText(discussionId);
    args->listener = listener;
    Launch<CDiscussionInfoCommand>(args);
}

void CEngine::SetDiscussionInviteStatus(const char* discussionId, int status, PublishAckListener* listener) {
    auto* args = new CInviteStatusDiscussionArgs;
    args->discussionId = ArgText(discussionId);
    args->status = status;
    args->listener = listener;
    Launch<CInviteStatusDiscussionCommand>(args);
}

void CEngine::AddToBlacklist(const char* userId, PublishAckListener* listener) {
    auto* args = new CBlacklistArgs;
    args->userId = ArgText(userId);
    args->listener = listener;
    Launch<CAddBlacklistCommand>(args);
}

void CEngine::RemoveFromBlacklist(const char* userId, PublishAckListener* listener) {
    auto* args = new CBlacklistArgs;
    args->userId = ArgText(userId);
    args->listener = listener;
    Launch<CRemoveBlacklistCommand>(args);
}

void CEngine::GetBlacklistStatus(const char* userId, BizAckListener* listener) {
    auto* args = new CBlacklistArgsEx;
    args->userId = ArgText(userId);
    args->listener = listener;
    Launch<CBlacklistStatusCommand>(args);
}

void CEngine::GetBlacklist(BlacklistInfoListener* listener) {
    auto* args = new CBlacklistInfoArgs;
    args->listener = listener;
    Launch<CBlacklistInfoCommand>(args);
}

void CEngine::SetConversationNotificationStatus(const char* targetId, int32_t type, int blocked,
                                                BizAckListener* listener) {
    auto* args = new CBlockPushArgs;
    args->operation = CBlockPushArgs::OperationFor(type, true, blocked != 0);
    args->targetId = ArgText(targetId);
    args->conversationType = type;
    args->listener = listener;
    Launch<CBlockPushCommand>(args);
}

void CEngine::GetConversationNotificationStatus(const char* targetId, int32_t type, BizAckListener* listener) {
    auto* args = new CBlockPushArgs;
    args->operation = CBlockPushArgs::OperationFor(type, false, false);
    args->targetId = ArgText(targetId);
    args->conversationType = type;
    args->listener = listener;
    Launch<CBlockPushCommand>(args);
}

void CEngine::SyncGroups(const CGroupRecord* groups, int count, PublishAckListener* listener) {
    Launch<CSyncGroupCommand>(new CGroupArgs(groups, count, listener));
}

void CEngine::JoinGroup(const CGroupRecord* group, PublishAckListener* listener) {
    Launch<CJoinGroupCommand>(new CGroupArgs(group, group ? 1 : 0, listener));
}

void CEngine::QuitGroup(const CGroupRecord* group, PublishAckListener* listener) {
    Launch<CQuitGroupCommand>(new CGroupArgs(group, group ? 1 : 0, listener));
}

void CEngine::JoinChatRoom(const char* roomId, int32_t, int count, PublishAckListener* listener) {
    auto* args = new CChatRoomArgs;
    args->roomId = ArgText(roomId);
    args->count = count;
    args->listener = listener;
    Launch<CJoinChatRoomCommand>(args);
}

void CEngine::QuitChatRoom(const char* roomId, int32_t, PublishAckListener* listener) {
    auto* args = new CChatRoomArgs;
    args->roomId = ArgText(roomId);
    args->count = 0;
    args->listener = listener;
    Launch<CQuitChatRoomCommand>(args);
}

void CEngine::SetQuietHours(const char* startTime, int spanMinutes, PublishAckListener* listener) {
    auto* args = new CAddPushSettingArgs;
    args->startTime = ArgText(startTime);
    args->spanMinutes = spanMinutes;
    args->listener = listener;
    Launch<CAddPushSettingCommand>(args);
}

void CEngine::RemoveQuietHours(PublishAckListener* listener) {
    auto* args = new CRemovePushSettingArgs;
    args->listener = listener;
    Launch<CRemovePushSettingCommand>(args);
}

void CEngine::GetQuietHours(PushSettingListener* listener) {
    auto* args = new CQueryPushSettingArgs;
    args->listener = listener;
    Launch<CQueryPushSettingCommand>(args);
}

void CEngine::GetRemoteHistory(const char* targetId, int32_t type, int64_t recordTime, int count,
                               HistoryMessageListener* listener) {
    auto* args = new CHistoryArgs;
    args->targetId = ArgText(targetId);
    args->conversationType = type;
    args->recordTime = recordTime;
    args->count = count;
    args->currentUserId = UserId();
    args->listener = listener;
    Launch<CHistoryCommand>(args);
}

void CEngine::SubscribePublicService(const char* serviceId, int32_t type, int follow, PublishAckListener* listener) {
    auto* args = new CSubscribeArgs;
    args->serviceId = ArgText(serviceId);
    args->conversationType = type;
    args->follow = follow != 0;
    args->topic = CSubscribeArgs::TopicFor(type, follow != 0);
    args->listener = listener;
    Launch<CSubscribeCommand>(args);
}

void CEngine::SearchPublicService(const char* text, int kind, int searchType, AccountListener* listener) {
    auto* args = new CSearchAccountArgs;
    args->text = ArgText(text);
    args->kind = kind;
    args->searchType = searchType;
    args->listener = listener;
    Launch<CSearchAccountCommand>(args);
}

void CEngine::SyncUserData(const char* data, PublishAckListener* listener) {
    auto* args = new CUploadUserDataArgs;
    args->data = ArgText(data);
    args->listener = listener;
    Launch<CUploadUserDataCommand>(args);
}

void CEngine::GetUserData(CreateDiscussionListener* listener) {
    auto* args = new CDownloadUserDataArgs;
    args->listener = listener;
    Launch<CDownloadUserDataCommand>(args);
}

void CEngine::UploadUserInfo(const char* name, const char* data, int mode, TokenListener* listener) {
    auto* args = new CUploadUserInfoArgs;
    args->first = ArgText(name);
    args->second = ArgText(data);
    args->mode = mode;
    args->listener = listener;
    Launch<CUploadUserInfoCommand>(args);
}
