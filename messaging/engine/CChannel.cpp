#include "messaging/engine/CChannel.h"

#include <atomic>
#include <exception>
#include <new>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "messaging/engine/DetachedThread.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/engine/EngineUtilities.h"
#include "messaging/engine/NaviHttp.h"
#include "messaging/wire/Md5.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

using namespace Kestwin;

namespace {

constexpr const char* kNavCacheName = "navcache";
// The socket time-out armed before the connect (the connect replaces it with its own).
constexpr int kOpenTimeoutSeconds = 30;

std::string Copy(const char* text) { return text ? std::string(text) : std::string(); }

// 64 bits do not run out in the life of a process, so a serial is never given twice.
uint64_t NextSerial() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A cache file of the navigation folder; none without a folder or for a name that is
// not a single safe path component (the host name comes from a setting).
std::optional<std::filesystem::path> CacheFile(const std::string& folder, const std::string& name) {
    if (folder.empty()) return std::nullopt;
    return base::confinedJoin(folder, name);
}

// Reads the leading decimal number of a line; nullopt when it has none.
std::optional<long long> ReadClock(const std::string& line) {
    if (line.empty() || line.size() > 20) return std::nullopt;
    size_t i = 0;
    bool negative = line[0] == '-';
    if (negative) i = 1;
    if (i >= line.size() || line[i] < '0' || line[i] > '9') return std::nullopt;
    long long value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) value = value * 10 + (line[i] - '0');
    return negative ? -value : value;
}

// Splits a file's text at its first `count` newlines.
std::vector<std::string> Lines(const std::string& text, size_t count, std::string* rest) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (lines.size() < count) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(pos));
            pos = text.size();
            break;
        }
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    if (rest) *rest = pos < text.size() ? text.substr(pos) : std::string();
    return lines;
}

}  // namespace

CChannel::Link::~Link() {
    socket.reset();
    handler.reset();
}

CChannel::CChannel(const char* bundleId, const char* appKey, const char* token, const char* deviceId,
                   Kestwin::ICallback* connectCallback, base::Clock& clock, Kestwin::IChannelOwner& owner)
    : serial_(NextSerial()),
      clock_(clock),
      owner_(owner),
      bundleId_(Copy(bundleId)),
      appKey_(Copy(appKey)),
      token_(Copy(token)),
      deviceId_(Copy(deviceId)),
      connectAnswer_(connectCallback),
      connectCallback_(connectCallback ? &connectAnswer_ : nullptr) {
    link_ = MakeLink();
}

CChannel::~CChannel() = default;

std::shared_ptr<CChannel::Link> CChannel::MakeLink() {
    auto link = std::make_shared<Link>();
    link->handler = std::make_unique<Kestwin::SocketHandler>();
    link->socket = std::make_unique<Kestwin::CKwSocket>(*link->handler, *this, connectCallback_, clock_);
    return link;
}

std::shared_ptr<CChannel::Link> CChannel::CurrentLink() const {
    std::lock_guard<std::mutex> guard(linkLock_);
    return link_;
}

bool CChannel::Start() {
    std::shared_ptr<CChannel> self = shared_from_this();
    owner_.ThreadStarted();
    if (Kestwin::StartDetachedThread([self, &owner = owner_]() mutable {
            self->Run();
            // Let go of the channel before counting the thread out, so a waiter that
            // sees no thread left sees no channel left either.
            self.reset();
            owner.ThreadEnded();
        }))
        return true;
    owner_.ThreadEnded();
    return false;
}

std::string CChannel::ServerHost() const {
    std::lock_guard<std::mutex> guard(serverLock_);
    return serverHost_;
}

int CChannel::ServerPort() const {
    std::lock_guard<std::mutex> guard(serverLock_);
    return serverPort_;
}

// --- Navigation clock and cache files ---------------------------------------------

time_t CChannel::NavigationClockAt(time_t now) {
    tm utc{};
    gmtime_r(&now, &utc);
    return mktime(&utc);
}

time_t CChannel::NavigationClock() const { return NavigationClockAt(Kestwin::NowSeconds(clock_)); }

CChannel::NavCacheEntry CChannel::ReadNavCache() const {
    NavCacheEntry entry;
    auto path = CacheFile(owner_.NavigationFolder(), kNavCacheName);
    if (!path) return entry;
    auto content = base::readFile(*path);
    if (!content) return entry;
    std::string text;
    std::vector<std::string> lines = Lines(*content, 3, &text);
    if (lines.size() < 3) return entry;
    if (lines[0] != appKey_ || lines[1] != Kestwin::Md5Hex(token_)) return entry;
    entry.matched = true;
    entry.text = std::move(text);
    if (lines[2] != "<navi>") {
        if (auto written = ReadClock(lines[2])) entry.fresh = NavigationClock() - *written < kNavCacheLifetimeSeconds;
    }
    return entry;
}

void CChannel::DropNavCache(bool reconnect) {
    if (auto path = CacheFile(owner_.NavigationFolder(), kNavCacheName)) {
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
    }
    reconnectRequested_.store(reconnect);
}

// --- Navigation text ----------------------------------------------------------------

bool CChannel::SplitHostPort(const std::string& value, std::string& host, int& port) {
    size_t colon = value.find(':');
    std::string name = value.substr(0, colon);
    // The host must fit the 31 characters kept for it: a longer one is refused rather
    // than cut into another address.
    if (name.size() > kMaxHostLength) return false;
    host = name;
    if (colon != std::string::npos) {
        long value10 = 0;
        for (size_t i = colon + 1; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
            value10 = value10 * 10 + (value[i] - '0');
            if (value10 > 65535) {
                value10 = 0;  // no such port: the connect fails
                break;
            }
        }
        port = static_cast<int>(value10);
    }
    return true;
}

int CChannel::ParseNavigationXml(const std::string& text) {
    if (text.empty()) return ResultCode::kNaviNoServer;
    int rc = ResultCode::kNaviNoServer;
    std::string server = NaviElementText(text, "<server>", "</server>");
    if (!server.empty()) {
        std::lock_guard<std::mutex> guard(serverLock_);
        if (SplitHostPort(server, serverHost_, serverPort_)) rc = 0;
    }
    std::string upload = NaviElementText(text, "<uploadServer>", "</uploadServer>");
    if (!upload.empty()) {
        std::string host;
        int port;
        owner_.UploadServer(host, port);
        if (SplitHostPort(upload, host, port)) owner_.SetUploadServer(host, port);
    }
    return rc;
}

int CChannel::FetchNavigation() {
    // 1. The cached answer, when it is this key's and token's.
    bool haveFallback = false;
    std::string fallbackHost;
    int fallbackPort = 0;
    NavCacheEntry cache = ReadNavCache();
    if (cache.matched && ParseNavigationXml(cache.text) == 0) {
        if (cache.fresh) return 0;
        haveFallback = true;
        fallbackHost = ServerHost();
        fallbackPort = ServerPort();
    }
    auto useFallback = [&] {
        std::lock_guard<std::mutex> guard(serverLock_);
        serverHost_ = fallbackHost;
        serverPort_ = fallbackPort;
    };

    // 2-3. Who to ask.
    if (appKey_.empty() || token_.empty()) return ResultCode::kTokenIncorrect;
    std::string host, path;
    int port = 80;
    if (!NaviSplitUrl(owner_.NavigationAddress(), host, port, path)) return ResultCode::kTokenIncorrect;

    // 4. The host's address: as is, from its cache file, or resolved.
    std::string address;
    bool mayResolve = false;
    bool hostIsName = !NaviIsDottedHost(host);
    if (!hostIsName) {
        address = host;
    } else {
        if (auto file = CacheFile(owner_.NavigationFolder(), host)) {
            if (auto content = base::readFile(*file)) {
                std::vector<std::string> lines = Lines(*content, 2, nullptr);
                if (lines.size() == 2 && NaviIsDottedHost(lines[1]) && lines[1].size() <= 15) {
                    if (auto written = ReadClock(lines[0])) {
                        if (NavigationClock() - *written < kHostCacheLifetimeSeconds) {
                            address = lines[1];
                            mayResolve = true;
                        }
                    }
                }
            }
        }
        if (address.empty() && !NaviResolve(host, address)) return ResultCode::kNaviResolveFailed;
    }

    // 5-6. The request; the expired cache stands in when it fails.
    std::string body;
    try {
        body = NaviBuildBody(token_);
    } catch (const std::bad_alloc&) {
        return ResultCode::kNoMemory;
    }
    std::string reply;
    int rc = NaviHttpPost(host, address, port, path, body, appKey_, reply, mayResolve);
    if (rc != 0) {
        if (haveFallback) {
            useFallback();
            return 0;
        }
        return rc;
    }

    // 7. The reply. Only a 200 reply carries navigation: a refusal never connects.
    int status = NaviReplyStatus(reply);
    std::string text = status == 200 ? NaviReplyText(reply) : std::string();
    if (ParseNavigationXml(text) != 0) {
        if (status == 401 || status == 403) {
            int code = NaviReplyCode(reply);
            if ((status == 401 && code == 403) || (status == 403 && code == 401)) return ResultCode::kTokenIncorrect;
        }
        return status == 200 ? ResultCode::kNaviNoServer : ResultCode::kNaviHttpStatus;
    }

    // 8. A fresh answer: to the engine, and into the cache files.
    owner_.DeliverNaviData(text);
    if (!owner_.NavigationFolder().empty()) {
        time_t clock = NavigationClock();
        if (hostIsName) {
            if (auto file = CacheFile(owner_.NavigationFolder(), host))
                (void)base::writeFileAtomic(*file, std::to_string(clock) + "\n" + address, 0600);
        }
        if (auto file = CacheFile(owner_.NavigationFolder(), kNavCacheName)) {
            (void)base::writeFileAtomic(
                *file, appKey_ + "\n" + Kestwin::Md5Hex(token_) + "\n" + std::to_string(clock) + "\n" + text, 0600);
        }
    }
    return 0;
}

// --- Thread ----------------------------------------------------------------------------

void CChannel::AnswerConnect(int code, const char* text) {
    Kestwin::ICallback* callback = connectCallback_;
    ForgetConnectCallback();
    if (callback) callback->OnResult(code, text);
}

void CChannel::ForgetConnectCallback() {
    connectCallback_ = nullptr;
    if (auto link = CurrentLink()) link->socket->ClearConnectCallback();
}

void CChannel::Run() {
    if (running_.load()) return;
    retryCount_ = 0;
    try {
        for (;;) {
            int rc = FetchNavigation();
            if (rc != 0) {
                AnswerConnect(rc, ResultText::kNaviFailed);
                break;
            }
            // Closed while navigating (replaced by a newer connect): no connection.
            if (closed_.load()) break;
            if (!Connect()) break;
        }
    } catch (const std::exception& error) {
        LOG_ERROR("channel thread ended: " << error.what());
        running_.store(false);
    } catch (...) {
        LOG_ERROR("channel thread ended: unknown error");
        running_.store(false);
    }
    ended_.store(true);
    Finish();
}

bool CChannel::Connect() {
    std::shared_ptr<Link> link = CurrentLink();
    Kestwin::CKwSocket& socket = *link->socket;
    Kestwin::SocketHandler& handler = *link->handler;

    socket.SetTimeout(kOpenTimeoutSeconds);
    if (!socket.Open(ServerHost(), static_cast<uint16_t>(ServerPort()))) {
        AnswerConnect(ResultCode::kSocketCreateFailed, ResultText::kSocketCreateFailed);
        return false;
    }
    handler.Add(&socket);
    time_t lastLoopPing = Kestwin::NowSeconds(clock_);
    stopLoop_.store(false);
    running_.store(true);
    // A close that came while the socket opened has nothing to disconnect yet.
    if (closed_.load()) stopLoop_.store(true);
    handler.Select(0, 0);
    while (!stopLoop_.load()) {
        handler.SelectMs(selectTimeoutMs_.load());
        time_t now = Kestwin::NowSeconds(clock_);
        if (now - lastLoopPing >= kLoopPingSeconds) {
            socket.SendPing();
            lastLoopPing = now;
        }
        socket.CheckPingTimeout();
        socket.CheckConnectAckTimeout();
        socket.CheckResponseTimeout();
    }
    running_.store(false);

    if (closed_.load()) return false;
    if (!reconnectRequested_.load()) {
        if (connectCallback_) {
            (void)pause_.PauseMs(clock_, 1000);  // a close ends the pause: the answer goes at once
            ForgetConnectCallback();
            if (environment_.load() == 102)
                connectAnswer_.Repeat(ResultCode::kNetUnavailable, ResultText::kNetworkUnavailable);
            else
                connectAnswer_.OnResult(ResultCode::kSocketDisconnect,
                                        ResultText::kSocketDisconnect);  // when still unanswered
        }
        return false;
    }
    if (retryCount_ >= kMaxRedirects) {
        AnswerConnect(ResultCode::kServerUnavailable, ResultText::kServerUnavailable);
        return false;
    }
    ++retryCount_;
    if (!pause_.PauseMs(clock_, 5000)) return false;
    RecreateSocket();
    return !closed_.load();
}

void CChannel::RecreateSocket() {
    if (auto link = CurrentLink()) link->socket->Close();
    (void)pause_.PauseMs(clock_, 500);
    std::shared_ptr<Link> old;
    std::shared_ptr<Link> fresh = MakeLink();
    {
        std::lock_guard<std::mutex> guard(linkLock_);
        old.swap(link_);
        link_ = std::move(fresh);
    }
    // The old socket and handler go here, or with the last sender still using them.
    old.reset();
}

void CChannel::Finish() {
    // The connection ended before the server accepted it (closed by the engine, or
    // the link ended without an answer): the connect still gets its one answer.
    if (connectCallback_ && connectAnswer_.Pending())
        AnswerConnect(ResultCode::kSocketDisconnect, ResultText::kSocketDisconnect);
    // The server reads the DISCONNECT and closes its side; one that does not is not
    // waited for longer than a moment.
    if (auto link = CurrentLink()) link->socket->CloseAfterPeer(kPeerCloseWaitMs);
    std::shared_ptr<Link> old;
    {
        std::lock_guard<std::mutex> guard(linkLock_);
        old.swap(link_);
    }
    old.reset();
    owner_.ChannelEnded(this);
}

// --- Calls from other threads ----------------------------------------------------------

void CChannel::Close(int status) {
    if (closed_.exchange(true)) return;
    pause_.End();
    std::shared_ptr<Link> link = CurrentLink();
    bool linked = running_.load() && link && link->socket->LinkUp() && link->socket->Connected();
    if (linked) link->socket->Disconnect(status);
    // Without a link nothing would end the loop (Disconnect sends only on a live
    // link); with kCloseNow the socket has already asked for this.
    if (!linked || status == DisconnectStatus::kCloseNow) StopLoop();
    // The requests of this connection end with it, here and now: the caller closes it
    // to sign out or in as another user, and their results must be written while the
    // store they belong to is still the open one, not when the thread ends later.
    if (link) link->socket->AnswerWaiters(ResultCode::kSocketDisconnect, ResultText::kSocketDisconnect);
}

void CChannel::StopLoop() {
    // Only a redirect goes on to another connection; every other stop is the end.
    if (!reconnectRequested_.load()) ended_.store(true);
    stopLoop_.store(true);
    if (auto link = CurrentLink()) link->handler->Wake();
}

void CChannel::Publish(const std::string& topic, const std::string& targetId, int qos, int flag,
                       const unsigned char* payload, size_t length, Kestwin::ICallback* callback) {
    std::shared_ptr<Link> link = CurrentLink();
    if (!link) {
        if (callback) callback->OnResult(ResultCode::kNoChannel, "");
        owner_.ReportStatus(ResultCode::kNoChannel, "");
        return;
    }
    link->socket->Publish(topic, targetId, static_cast<uint8_t>(qos), flag, payload, length, callback);
}

void CChannel::Query(const std::string& topic, const std::string& targetId, int qos, int flag,
                     const unsigned char* payload, size_t length, Kestwin::ICallback* callback) {
    std::shared_ptr<Link> link = CurrentLink();
    if (!link) {
        if (callback) callback->OnResult(ResultCode::kNoChannel, "");
        owner_.ReportStatus(ResultCode::kNoChannel, "");
        return;
    }
    link->socket->Query(topic, targetId, static_cast<uint8_t>(qos), flag, payload, length, callback);
}

void CChannel::NotifyEnvironment(int code) {
    environment_.store(code);
    if (closed_.load()) return;
    if (auto link = CurrentLink()) link->socket->OnEnvironment(code);
}

// --- IKwSocketOwner ----------------------------------------------------------------------

std::string CChannel::DeviceInfoText() const { return owner_.DeviceInfoText(); }

void CChannel::ReportStatus(int code, const char* text) {
    // A channel the engine closed (signed out, or replaced by a newer connect) has
    // nothing more to say: the peer closing it is no lost connection.
    if (closed_.load()) return;
    owner_.ReportStatus(code, text);
}

void CChannel::DeliverPublish(const std::string& topic, const std::string& targetId, uint8_t qos,
                              const unsigned char* payload, size_t length) {
    AcceptPublish(topic, targetId, qos, payload, length);
}

bool CChannel::AcceptPublish(const std::string& topic, const std::string& targetId, uint8_t qos,
                             const unsigned char* payload, size_t length) {
    return owner_.DeliverPublish(this, topic, targetId, qos, payload, length);
}
