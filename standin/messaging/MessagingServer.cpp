/*
 * Serves the messaging wire protocol on a loopback TCP port, with one thread that does the socket
 * work and runs the handlers. Other threads hand it commands through a queue and wake its poll
 * with an eventfd; what they share with it directly, such as accounts, handlers, sessions and
 * received frames, is guarded by lock_. Incoming bytes are cut into frames, dispatched by type and
 * answered through Answer, which may hold or delay a frame, then Write, which applies the write
 * faults, and Flush, which sends. A write can end in Drop, which destroys the connection, so code
 * that goes on afterwards looks it up again by id.
 */
#include "standin/messaging/MessagingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "messaging/wire/CKmtpPackage.h"
#include "messaging/wire/KmtpBuffer.h"
#include "messaging/wire/KmtpCutFrame.h"
#include "messaging/wire/KmtpFrame.h"
#include "messaging/wire/KmtpProtocol.h"
#include "messaging/wire/KmtpReader.h"
#include "messaging/wire/KwRingBuffer.h"
#include "messaging/wire/ResultCodes.h"

namespace standin {

using namespace Kestwin;

// Owned by connections_ and used on the server thread. The socket is closed by Drop or Stop, not
// by destroying this object, so erasing an entry without closing its fd would leak it.
struct MessagingServer::Connection {
    int id = 0;
    int fd = -1;
    KwRingBuffer input;
    std::unique_ptr<KmtpFrame> partial;
    std::string output;  // bytes the kernel did not take yet
    // Flush acts on this once output is empty, so the last frame leaves before the socket closes.
    bool closeWhenFlushed = false;
    // The rest of a split frame, and the frames written after it, wait here.
    bool splitPending = false;
    // Kept in sending order: first the rest of the split frame, then whole frames written later.
    std::string behindSplit;
    Session session;
};

namespace {

std::vector<uint8_t> Frame(uint8_t type, uint8_t qos, KmtpBuffer& body) {
    KmtpBuffer frame;
    KmtpWriteFrame(KmtpHeaderByte(type, qos), body, frame);
    return std::vector<uint8_t>(frame.Data(), frame.Data() + frame.Length());
}

// A frame written by hand, announcing `length` body bytes: the body's own (scrambled),
// then filler. The length may be more than the codec writes, up to four length bytes.
std::vector<uint8_t> LengthenedFrame(uint8_t type, uint8_t qos, const KmtpBuffer& body, uint32_t length) {
    uint8_t lengthBytes[kKmtpMaxLengthBytes];
    const size_t count = KmtpEncodeAnyLength(length, lengthBytes);
    // A length below the body's size cuts the body: 10 bytes with length 4 send 4. With length 300
    // the 10 are followed by 290 bytes of filler.
    const size_t own = std::min<size_t>(body.Length(), length);
    const uint8_t header = KmtpHeaderByte(type, qos);
    std::vector<uint8_t> frame(2 + count + length, 'x');
    frame[0] = header;
    // The check byte covers the header and the length bytes, so both must be final before it is
    // computed.
    frame[1] = KmtpCheckByte(header, lengthBytes, count);
    std::copy(lengthBytes, lengthBytes + count, frame.begin() + 2);
    std::copy(body.Data(), body.Data() + own, frame.begin() + 2 + static_cast<long>(count));
    KmtpScrambleBody(frame.data() + 2 + count, own);
    return frame;
}

// Makes an absent string the same as an empty one for the lookups and records below.
std::string Text(const std::optional<std::string>& value) { return value.value_or(""); }

// Appends the header of a PUBLISH announcing the longest body four length bytes can
// say, far past what any frame may carry.
void AppendImpossibleFrameHeader(std::vector<uint8_t>& frame) {
    uint8_t lengthBytes[kKmtpMaxLengthBytes];
    const size_t count = KmtpEncodeAnyLength(0x0FFFFFFF, lengthBytes);
    const uint8_t header = KmtpHeaderByte(KMTP_PUBLISH, 0);
    frame.push_back(header);
    frame.push_back(KmtpCheckByte(header, lengthBytes, count));
    // Only the header is added; none of the announced body follows it.
    for (size_t i = 0; i < count; ++i) frame.push_back(lengthBytes[i]);
}

}  // namespace

MessagingServer::MessagingServer() {
    // Defaults are installed at once, so a topic without a handler always has something to call
    // unless an empty function is set later.
    defaultQuery_ = [](const Session&, const Request&) { return QueryReply{}; };
    defaultPublish_ = [](const Session&, const Request&) -> uint16_t { return 0; };
}

// The thread must be joined before its std::thread is destroyed, or the program would be
// terminated.
MessagingServer::~MessagingServer() { Stop(); }

bool MessagingServer::Start() {
    // Non-blocking, because Accept calls accept4 until it fails; on a blocking socket the server
    // thread would hang there.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) return false;
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back below.
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    socklen_t length = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Set before the thread starts, since Run tests it at once and would otherwise end
    // immediately.
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Does nothing when the server is not running, so the destructor may follow an explicit call. It
// must not be called on the server thread, which would then wait to join itself.
void MessagingServer::Stop() {
    if (!running_) return;
    // Cleared by a command, so the flag changes on the server thread and the same step wakes its
    // poll.
    Post([this] { running_ = false; });
    thread_.join();
    // After the join no other thread uses the connections, so they are closed here directly.
    for (auto& [id, connection] : connections_) ::close(connection->fd);
    connections_.clear();
    ::close(listenFd_);
    ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
}

// --- Configuration -------------------------------------------------------------

void MessagingServer::AddAccount(const std::string& appKey, const std::string& token, const std::string& userId) {
    std::lock_guard<std::mutex> guard(lock_);
    // Keyed by token: adding a known token replaces its account, while one user may hold several
    // tokens.
    accounts_[token] = Account{appKey, userId};
}

void MessagingServer::RemoveToken(const std::string& token) {
    std::lock_guard<std::mutex> guard(lock_);
    // Later sign-ins with the token are refused; a connection already signed in stays.
    accounts_.erase(token);
}

void MessagingServer::SignInAnew(const std::string& appKey, const std::string& token, const std::string& userId) {
    std::vector<int> live;
    {
        // Tokens are erased and live sessions listed under one hold of the lock. OnConnect checks
        // the token and stores the session under the same lock, so a concurrent sign-in either is
        // listed here or finds its old token gone.
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = accounts_.begin(); it != accounts_.end();)
            it = it->second.userId == userId ? accounts_.erase(it) : std::next(it);
        for (const auto& [id, session] : sessions_)
            if (session.userId == userId) live.push_back(id);
        // Added after the erasing loop, which would otherwise remove this token too.
        accounts_[token] = Account{appKey, userId};
    }
    // Sent after the lock is released, because SendDisconnect posts a command and Post takes the
    // same non-recursive lock.
    for (int id : live) SendDisconnect(id, DisconnectStatus::kServerKick);
}

void MessagingServer::RegisterQueryHandler(const std::string& topic, QueryHandler handler) {
    std::lock_guard<std::mutex> guard(lock_);
    // Replaces an earlier handler for the topic. A call under way is not disturbed, as the server
    // thread calls a copy.
    queryHandlers_[topic] = std::move(handler);
}

void MessagingServer::RegisterPublishHandler(const std::string& topic, PublishHandler handler) {
    std::lock_guard<std::mutex> guard(lock_);
    publishHandlers_[topic] = std::move(handler);
}

void MessagingServer::SetDefaultQueryHandler(QueryHandler handler) {
    std::lock_guard<std::mutex> guard(lock_);
    defaultQuery_ = std::move(handler);
}

void MessagingServer::SetDefaultPublishHandler(PublishHandler handler) {
    std::lock_guard<std::mutex> guard(lock_);
    defaultPublish_ = std::move(handler);
}

void MessagingServer::SetTimeSource(TimeSource source) {
    std::lock_guard<std::mutex> guard(lock_);
    timeSource_ = std::move(source);
}

int64_t MessagingServer::NowMs() const {
    TimeSource source;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Copied out and called without the lock, so a time source may itself call the server.
        source = timeSource_;
    }
    if (source) return source();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// --- Faults on the connections --------------------------------------------------

void MessagingServer::ReleaseHeldAnswers() {
    Post([this] {
        // Taken out whole, so the list is empty again before frames are sent, and they go out in
        // the order they were held.
        auto held = std::move(held_);
        held_.clear();
        for (auto& [connection, frame] : held) {
            auto it = connections_.find(connection);
            // The connection ended while its answer was held, so the answer is discarded.
            if (it == connections_.end()) continue;
            // Held bytes go out as they are (a split frame's rest is not split again).
            it->second->output.append(frame.begin(), frame.end());
            Flush(*it->second);
        }
    });
}

void MessagingServer::ReleaseSplitFrame() {
    Post([this] {
        for (auto& [id, connection] : connections_) {
            if (!connection->splitPending) continue;
            connection->splitPending = false;
            // What waited joins output behind bytes still unsent, which keeps the stream in order.
            connection->output += connection->behindSplit;
            connection->behindSplit.clear();
            Flush(*connection);
            break;  // Flush may drop the connection; one split is pending at a time
        }
    });
}

void MessagingServer::RunLater(std::chrono::milliseconds delay, std::function<void()> task) {
    // The due time is fixed on the calling thread, so time spent in the command queue counts
    // towards the delay. RunDueAnswers later runs the task on the server thread.
    Post([this, due = std::chrono::steady_clock::now() + delay, task = std::move(task)]() mutable {
        deferred_.push_back({due, 0, {}, std::move(task)});
    });
}

// --- Observation ----------------------------------------------------------------

std::vector<ReceivedFrame> MessagingServer::Received() const {
    std::lock_guard<std::mutex> guard(lock_);
    return std::vector<ReceivedFrame>(received_.begin(), received_.end());
}

void MessagingServer::KeepReceivedFrames(bool keep) {
    std::lock_guard<std::mutex> guard(lock_);
    keepFrames_ = keep;
    // Turning this off also forgets the frames kept so far; the counts by type stay and go on
    // rising.
    if (!keep) received_.clear();
}

size_t MessagingServer::CountReceived(uint8_t type) const {
    std::lock_guard<std::mutex> guard(lock_);
    return type < receivedCounts_.size() ? receivedCounts_[type] : 0;
}

std::vector<int> MessagingServer::Connections() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<int> ids;
    // Accept stores a session for each new connection, so ids that have not signed in yet are
    // listed too.
    for (const auto& [id, session] : sessions_) ids.push_back(id);
    return ids;
}

std::optional<Session> MessagingServer::SessionOf(int connection) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = sessions_.find(connection);
    if (it == sessions_.end()) return std::nullopt;
    return it->second;
}

bool MessagingServer::WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit) const {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The count is read before the predicate runs (without the lock: it may ask
        // the server), so an event between the two still ends the wait below.
        uint64_t seen;
        {
            std::lock_guard<std::mutex> guard(lock_);
            seen = events_;
        }
        // May run several times, on the waiting thread, so it must bear being repeated.
        if (pred()) return true;
        std::unique_lock<std::mutex> guard(lock_);
        // Waits for the count to move, not just for a wake-up, so a spurious one does not rerun
        // the predicate.
        if (!changed_.wait_until(guard, deadline, [&] { return events_ != seen; })) {
            guard.unlock();
            // One last look after the limit, with the lock released because the predicate may take
            // it.
            return pred();
        }
    }
}

void MessagingServer::Notify() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Raised under the lock, so a waiter cannot miss it between testing the count and going to
        // sleep. Callers must not hold lock_.
        ++events_;
    }
    changed_.notify_all();
}

void MessagingServer::Record(ReceivedFrame frame) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Counted even when frames are not kept, and before the move below empties the record. A
        // type beyond the table is not counted.
        if (frame.type < receivedCounts_.size()) ++receivedCounts_[frame.type];
        if (keepFrames_) received_.push_back(std::move(frame));
        ++events_;
    }
    changed_.notify_all();
}

// --- Server-initiated frames ------------------------------------------------------

void MessagingServer::Push(int connection, const std::string& topic, const std::string& targetId, uint8_t qos,
                           const std::string& payload, uint16_t messageId) {
    Post([=, this] {
        KmtpBuffer body;
        // Fills the tag's place with '0' characters, so that the fields after it land where a
        // reader expects them.
        body.PutBytes("00000000", kKmtpTagLength);
        body.PutU32(static_cast<uint32_t>(NowMs() / 1000));
        body.PutString(topic);
        body.PutString(targetId);
        // A message id of 0 means none was given, and the next push number is used; an id passed
        // in leaves that counter alone.
        body.PutU16(messageId ? messageId : ++pushId_);
        body.PutBytes(payload.data(), payload.size());
        Write(connection, Frame(KMTP_PUBLISH, qos, body));
    });
}

void MessagingServer::SendDisconnect(int connection, uint16_t status) {
    Post([=, this] {
        KmtpBuffer body;
        body.PutU16(status);
        Write(connection, Frame(KMTP_DISCONNECT, 0, body));
        // Looked up again because Write may already have dropped the connection.
        auto it = connections_.find(connection);
        if (it != connections_.end()) {
            it->second->closeWhenFlushed = true;
            // Write may have emptied output before the flag was set; this call then closes the
            // connection. If bytes still wait, a later Flush closes it.
            Flush(*it->second);
        }
    });
}

void MessagingServer::CutUser(const std::string& userId, std::chrono::milliseconds duration) {
    // Posted, so that the answer to the request being handled goes out first.
    Post([=, this] {
        // Set before the connections are dropped, so that a client that comes back at once is met
        // by the cut in OnConnect.
        CutUntil(userId, std::chrono::steady_clock::now() + duration);
        std::vector<int> ids;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (const auto& [id, session] : sessions_)
                if (session.userId == userId) ids.push_back(id);
        }
        // Dropped from a list of ids after the lock is released: Drop takes the lock and erases
        // from sessions_, which the loop above walks.
        for (int id : ids) Drop(id);
    });
}

void MessagingServer::CloseConnection(int connection) {
    // Ends the connection without a DISCONNECT frame; output not yet sent is lost.
    Post([=, this] { Drop(connection); });
}

// --- Server thread ----------------------------------------------------------------

void MessagingServer::Post(std::function<void()> command) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        commands_.push_back(std::move(command));
    }
    // Needed on the server thread as well: a command posted by a handler comes after this pass
    // took its commands, and poll may have no timeout to end it.
    Wake();
}

void MessagingServer::Wake() {
    uint64_t one = 1;
    // A counter that cannot take more wakes the loop already: a failed write loses nothing.
    if (::write(wakeFd_, &one, sizeof one) < 0) return;
}

void MessagingServer::Run() {
    while (running_) {
        std::vector<pollfd> fds;
        // The listener and the wake descriptor hold slots 0 and 1, so the connection at ids[i] is
        // at fds[i + 2].
        fds.push_back({listenFd_, POLLIN, 0});
        fds.push_back({wakeFd_, POLLIN, 0});
        std::vector<int> ids;
        for (auto& [id, connection] : connections_) {
            short events = POLLIN;
            // Asked for only while bytes wait: an idle socket is nearly always writable, and poll
            // would return without end.
            if (!connection->output.empty()) events |= POLLOUT;
            fds.push_back({connection->fd, events, 0});
            ids.push_back(id);
        }
        int timeout = -1;
        if (!deferred_.empty()) {
            auto next = std::min_element(deferred_.begin(), deferred_.end(), [](auto& a, auto& b) {
                            return a.due < b.due;
                        })->due;
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
            // A due time already past gives a negative wait, which poll would take as no limit, so
            // it becomes 0. Part milliseconds are cut off: 1.6 ms left waits 1 ms, and the loop
            // comes round again until the time is reached.
            timeout = int(std::max<int64_t>(0, wait.count()));
        }
        ::poll(fds.data(), fds.size(), timeout);

        // Emptied before the commands are taken. One posted after the swap below leaves the
        // counter raised, so the next poll returns at once.
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            if (::read(wakeFd_, &count, sizeof count) < 0) count = 0;  // emptied, or empty already
        }
        std::vector<std::function<void()>> commands;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Swapped out so that commands run without the lock, which many of them take, and
            // those they post wait for the next pass.
            commands.swap(commands_);
        }
        for (auto& command : commands) command();
        // The command posted by Stop ends the loop here, before sockets are touched again.
        if (!running_) break;
        // New connections are not in ids, so they are first read on the next pass.
        if (fds[0].revents & POLLIN) Accept();
        for (size_t i = 0; i < ids.size(); ++i) {
            // The commands above may have dropped connections that were polled, so each id is
            // looked up first.
            auto it = connections_.find(ids[i]);
            if (it == connections_.end()) continue;
            short revents = fds[i + 2].revents;
            if (revents & POLLOUT) Flush(*it->second);
            // Flush may have dropped the connection, which would leave the earlier iterator
            // dangling.
            it = connections_.find(ids[i]);
            if (it == connections_.end()) continue;
            // A hang-up or error is also sent to recv, which yields any bytes left and then the
            // end or the error that leads to Drop.
            if (revents & (POLLIN | POLLHUP | POLLERR)) ReadFrom(*it->second);
        }
        RunDueAnswers();
        // Raised on each pass, so a WaitFor predicate is tried again after commands and due
        // answers, not only after received frames.
        Notify();
    }
}

void MessagingServer::Accept() {
    for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        int one = 1;
        // Small writes leave at once instead of being gathered by the kernel, which the split and
        // piecewise writes depend on.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto connection = std::make_unique<Connection>();
        // Ids only count up, while the kernel reuses descriptors; an answer kept for a closed
        // connection cannot reach a newer one.
        connection->id = nextConnection_++;
        connection->fd = fd;
        connection->session.connection = connection->id;
        {
            std::lock_guard<std::mutex> guard(lock_);
            sessions_[connection->id] = connection->session;
        }
        // std::move is only a cast here, so the id is still readable for the index; the assignment
        // then takes the pointer.
        connections_[connection->id] = std::move(connection);
    }
}

// An unknown id is ignored, so dropping twice does no harm. The Connection is destroyed here, and
// references to it held by callers end with it.
void MessagingServer::Drop(int id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    ::close(it->second->fd);
    connections_.erase(it);
    {
        std::lock_guard<std::mutex> guard(lock_);
        sessions_.erase(id);
    }
    Notify();
}

void MessagingServer::ReadFrom(Connection& connection) {
    // Copied because the connection may be gone before the loop below ends.
    const int id = connection.id;
    unsigned char chunk[KwRingBuffer::kChunkSize];
    // One chunk is read per pass; poll reports the socket again while more is waiting.
    ssize_t count = ::recv(connection.fd, chunk, sizeof chunk, 0);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // Zero means the peer closed, a negative count is a real error here, and a buffer that refuses
    // the bytes would lose part of the stream; each ends the connection.
    if (count <= 0 || !connection.input.Write(chunk, size_t(count))) {
        Drop(id);
        return;
    }
    for (;;) {
        // Dispatch can drop the connection, and one read can hold several frames, so the lookup is
        // repeated for each.
        auto it = connections_.find(id);
        if (it == connections_.end()) return;
        KmtpCutResult cut = KmtpCutFrame(it->second->input, it->second->partial);
        if (cut.error == KmtpCutError::Oversize) {
            Drop(id);
            return;
        }
        if (!cut.frame) return;
        Dispatch(*it->second, *cut.frame);
    }
}

void MessagingServer::Dispatch(Connection& connection, KmtpFrame& frame) {
    // Must come first: the cases below read the body in its plain form.
    frame.Unscramble();
    const int id = connection.id;
    switch (frame.type) {
        case KMTP_CONNECT:
            OnConnect(connection, frame.body);
            break;
        case KMTP_PUBLISH: {
            const std::chrono::milliseconds delay = TakePublishDelay();
            if (delay.count() > 0) {
                // The body and QoS are copied because the frame dies before the task runs, and the
                // connection is found again by id. Until then the PUBLISH is neither recorded nor
                // answered, and frames that arrive later may be handled first.
                deferred_.push_back({std::chrono::steady_clock::now() + delay,
                                     connection.id,
                                     {},
                                     [this, id = connection.id, qos = frame.qos, body = frame.body] {
                                         auto it = connections_.find(id);
                                         if (it != connections_.end()) OnPublish(*it->second, qos, body);
                                     }});
                break;
            }
            OnPublish(connection, frame.qos, frame.body);
            break;
        }
        case KMTP_QUERY:
            OnQuery(connection, frame.qos, frame.body);
            break;
        case KMTP_PUBACK:
        case KMTP_QUERYCON: {
            ReceivedFrame record;
            record.connection = id;
            record.type = frame.type;
            KmtpReader reader(frame.body.data(), frame.body.size());
            reader.GetU16(record.messageId);
            Record(std::move(record));
            break;
        }
        case KMTP_PINGREQ: {
            ReceivedFrame record;
            record.connection = id;
            record.type = frame.type;
            // A withheld ping is still recorded, so a waiting caller can see that it came although
            // no answer goes out.
            if (!PingWithheld()) {
                KmtpBuffer body(16, 16);
                Answer(id, Frame(KMTP_PINGRESP, 0, body), &record);
            } else {
                Record(std::move(record));
            }
            break;
        }
        case KMTP_DISCONNECT: {
            ReceivedFrame record;
            record.connection = id;
            record.type = frame.type;
            KmtpReader reader(frame.body.data(), frame.body.size());
            reader.GetU16(record.status);
            Record(std::move(record));
            // The client waits for the server to end the connection.
            Drop(id);
            break;
        }
        // Other frame types are ignored, and neither recorded nor counted.
        default:
            break;
    }
}

void MessagingServer::OnConnect(Connection& connection, const std::vector<uint8_t>& body) {
    KmtpReader reader(body.data(), body.size());
    std::optional<std::string> name, clientId, willTopic, willMessage, userName, password;
    const uint8_t* version = nullptr;
    const uint8_t* flags = nullptr;
    const uint8_t* keepAlive = nullptr;
    // The chain stops at the first field that does not read, so version, flags and keepAlive are
    // non-null whenever ok is true. They point into the body.
    bool ok = reader.GetString(name) && (version = reader.Take(1)) && (flags = reader.Take(1)) &&
              (keepAlive = reader.Take(2)) && reader.GetString(clientId);
    // The flags say which strings follow, in this fixed order: 0xC0 means a user name and a
    // password and no will, while 0xC4 adds the will's topic and message before them.
    if (ok && (*flags & 0x04)) ok = reader.GetString(willTopic) && reader.GetString(willMessage);
    if (ok && (*flags & 0x80)) ok = reader.GetString(userName);
    if (ok && (*flags & 0x40)) ok = reader.GetString(password);
    if (!ok) {
        // A body that does not read ends the connection with no reply and no record.
        Drop(connection.id);
        return;
    }
    ReceivedFrame record;
    record.connection = connection.id;
    record.type = KMTP_CONNECT;
    record.clientId = Text(clientId);
    record.willTopic = Text(willTopic);
    record.willMessage = Text(willMessage);
    record.userName = Text(userName);
    record.password = Text(password);

    uint16_t status = ConnAckStatus::kAccepted;
    std::string userId;
    bool cut = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (Text(name) != kKmtpProtocolName || *version != kKmtpProtocolVersion) {
            status = ConnAckStatus::kBadVersion;
        } else {
            // The password field carries the token and the user name the app key; the token is
            // looked up first, so an unknown one is reported whatever the app key.
            auto account = accounts_.find(Text(password));
            if (account == accounts_.end())
                status = ConnAckStatus::kTokenIncorrect;
            else if (account->second.appKey != Text(userName))
                status = ConnAckStatus::kNotAuthorized;
            else
                userId = account->second.userId;
        }
        cut = IsCut(userId);
        // Taken last, so a forced status replaces the verdict reached above, whether that was
        // acceptance or refusal.
        if (auto forced = TakeConnAckStatus()) status = *forced;
        if (status == ConnAckStatus::kAccepted) {
            connection.session.appKey = Text(userName);
            connection.session.userId = userId;
            connection.session.clientId = Text(clientId);
            // sessions_ holds a copy for other threads, so it has to be stored again after the
            // connection's own session changes.
            sessions_[connection.id] = connection.session;
        }
    }
    // A cut user gets no CONNACK, just a closed connection. Handled outside the block above
    // because Record and Drop take the lock.
    if (cut) {
        Record(std::move(record));
        Drop(connection.id);
        return;
    }
    KmtpBuffer reply;
    reply.PutU16(status);
    if (status == ConnAckStatus::kAccepted) reply.PutString(userId);
    std::vector<uint8_t> frame = Frame(KMTP_CONNACK, 0, reply);
    const int id = connection.id;
    // A status past kLast is answered like an acceptance: the connection stays open, but no user
    // id is sent and no session is filled in.
    if (status == ConnAckStatus::kAccepted || status > ConnAckStatus::kLast) {
        if (status == ConnAckStatus::kAccepted && ConnAcksFollowedByImpossibleFrame())
            AppendImpossibleFrameHeader(frame);
        Answer(id, std::move(frame), &record);
    } else {
        // A refusal bypasses Answer and its holding or delay. Were the frame held back, output
        // would be empty and the Flush below would close the connection before it was sent.
        Record(std::move(record));
        // A refused connection is ended by the server once the answer is out.
        Write(id, std::move(frame));
        auto it = connections_.find(id);
        if (it != connections_.end()) {
            it->second->closeWhenFlushed = true;
            Flush(*it->second);
        }
    }
}

namespace {

// Reads tag, topic, target id, message id and payload of a client PUBLISH or QUERY
// into the request, and fills the record kept of it; false when the body does not
// read (nothing is answered then).
bool ReadRequest(int connection, uint8_t type, uint8_t qos, const std::vector<uint8_t>& body, Request& request,
                 ReceivedFrame& record) {
    KmtpReader reader(body.data(), body.size());
    std::optional<std::string> topic, target;
    if (!reader.Skip(kKmtpTagLength) || !reader.GetString(topic) || !reader.GetString(target) ||
        !reader.GetU16(request.messageId))
        return false;
    request.qos = qos;
    request.topic = Text(topic);
    request.targetId = Text(target);
    // The payload has no length of its own; it is whatever remains of the body.
    request.payload.assign(reinterpret_cast<const char*>(reader.Rest()), reader.Remaining());
    record.connection = connection;
    record.type = type;
    record.qos = qos;
    record.messageId = request.messageId;
    record.topic = request.topic;
    record.targetId = request.targetId;
    record.payload = request.payload;
    // The tag is checked on its own here, not by trusting the writer's code path.
    std::vector<uint8_t> zeroed(body);
    // The tag is computed over the body with the tag's own bytes set to zero. Skip succeeded
    // above, so the body is at least that long.
    std::fill(zeroed.begin(), zeroed.begin() + kKmtpTagLength, 0);
    // A mismatch is only noted in the record; the request is handled all the same.
    record.tagValid = KmtpComputeTag(zeroed.data(), zeroed.size()) ==
                      std::string(reinterpret_cast<const char*>(body.data()), kKmtpTagLength);
    return true;
}

// The handler registered for the topic, else the default one.
template <class Handler>
Handler HandlerFor(std::mutex& lock, const std::map<std::string, Handler>& handlers, const Handler& fallback,
                   const std::string& topic) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = handlers.find(topic);
    // Returns a copy, so the handler runs after the lock is released and may call the server's own
    // methods.
    return it != handlers.end() ? it->second : fallback;
}

}  // namespace

void MessagingServer::OnPublish(Connection& connection, uint8_t qos, const std::vector<uint8_t>& body) {
    Request request;
    ReceivedFrame record;
    if (!ReadRequest(connection.id, KMTP_PUBLISH, qos, body, request, record)) return;
    uint16_t status = HandlerFor(lock_, publishHandlers_, defaultPublish_, request.topic)(connection.session, request);
    // Taken after the handler ran, so a forced status changes the acknowledgement but not what the
    // handler did.
    if (auto forced = TakePubAckStatus()) status = *forced;
    // Every PUBLISH is acknowledged, QoS 0 too: the client waits for it.
    int64_t now = NowMs();
    KmtpBuffer reply;
    reply.PutU16(request.messageId);
    // The time is sent in two parts around the status: 5250 ms goes out as 5 seconds here and 250
    // milliseconds below.
    reply.PutU32(static_cast<uint32_t>(now / 1000));
    reply.PutU16(status);
    reply.PutU16(static_cast<uint16_t>(now % 1000));
    Answer(connection.id, Frame(KMTP_PUBACK, 0, reply), &record);
}

void MessagingServer::OnQuery(Connection& connection, uint8_t qos, const std::vector<uint8_t>& body) {
    Request request;
    ReceivedFrame record;
    if (!ReadRequest(connection.id, KMTP_QUERY, qos, body, request, record)) return;
    QueryReply answer = HandlerFor(lock_, queryHandlers_, defaultQuery_, request.topic)(connection.session, request);
    KmtpBuffer reply;
    reply.PutU16(request.messageId);
    reply.PutU32(static_cast<uint32_t>(NowMs() / 1000));
    reply.PutU16(answer.status);
    reply.PutBytes(answer.payload.data(), answer.payload.size());
    // Without a forced length the frame is built normally; with one, the same reply is cut or
    // padded to it.
    const std::optional<uint32_t> length = TakeQueryAckLength();
    Answer(
        connection.id,
        length ? LengthenedFrame(KMTP_QUERYACK, answer.qos, reply, *length) : Frame(KMTP_QUERYACK, answer.qos, reply),
        &record);
}

void MessagingServer::Answer(int connection, std::vector<uint8_t> frame, ReceivedFrame* request) {
    const AnswerTiming timing = Answers();
    // Recorded after the knobs were read and before the answer can reach the peer.
    if (request) Record(std::move(*request));
    // Holding wins over a delay: a held answer waits for ReleaseHeldAnswers, however long that
    // takes.
    if (timing.hold) {
        held_.emplace_back(connection, std::move(frame));
    } else if (timing.delay.count() > 0) {
        // Answers with different delays may overtake each other, since each has its own due time.
        deferred_.push_back({std::chrono::steady_clock::now() + timing.delay, connection, std::move(frame), nullptr});
    } else {
        Write(connection, std::move(frame));
    }
}

void MessagingServer::RunDueAnswers() {
    auto now = std::chrono::steady_clock::now();
    // Due entries are moved out first, because a task may answer a PUBLISH and so add to deferred_
    // while it would still be walked. They run in the order they were queued, not by due time.
    std::vector<Deferred> due;
    for (auto it = deferred_.begin(); it != deferred_.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = deferred_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& answer : due) {
        if (answer.task)
            answer.task();
        else
            Write(answer.connection, std::move(answer.frame));
    }
}

void MessagingServer::Write(int id, std::vector<uint8_t> frame) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    // Taken after the lookup, so a frame for a connection that is gone uses up no fault.
    const WriteFaults faults = TakeWriteFaults();
    Connection& connection = *it->second;
    // A frame written now must not pass the rest of the split one, or the peer would read it as
    // part of that frame's body.
    if (connection.splitPending) {
        connection.behindSplit.append(frame.begin(), frame.end());
        return;
    }
    if (faults.dropAt) {
        // At most the whole frame: dropAt 5 on a 20-byte frame sends 5 bytes, and 0 sends none
        // before the close.
        frame.resize(std::min(*faults.dropAt, frame.size()));
        WriteNow(connection, frame);
        // WriteNow may have dropped the connection already; going by id makes the second call
        // harmless.
        Drop(id);
        return;
    }
    // A split at or past the end is no split. At 8, a 20-byte frame sends 8 bytes and keeps 12.
    if (faults.splitAt && *faults.splitAt < frame.size()) {
        connection.splitPending = true;
        // The rest is saved before resize discards it, and before WriteNow, after which the
        // connection may no longer exist.
        connection.behindSplit.assign(frame.begin() + *faults.splitAt, frame.end());
        frame.resize(*faults.splitAt);
        WriteNow(connection, frame);
        return;
    }
    // Only with nothing waiting, as a piece would otherwise leave together with the earlier bytes.
    if (faults.pieceSize > 0 && connection.output.empty()) {
        // Each piece is its own write, a moment apart, so that the peer sees it arrive
        // in several reads.
        for (size_t at = 0; at < frame.size(); at += faults.pieceSize) {
            auto live = connections_.find(id);
            if (live == connections_.end()) return;
            std::vector<uint8_t> piece(frame.begin() + at,
                                       frame.begin() + std::min(frame.size(), at + faults.pieceSize));
            WriteNow(*live->second, piece);
            CountPiece();
            if (at + faults.pieceSize < frame.size()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return;
    }
    WriteNow(connection, frame);
}

void MessagingServer::WriteNow(Connection& connection, const std::vector<uint8_t>& frame) {
    // Joined behind bytes still waiting, so frames are never sent out of order.
    connection.output.append(frame.begin(), frame.end());
    Flush(connection);
}

void MessagingServer::Flush(Connection& connection) {
    while (!connection.output.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; the default SIGPIPE
        // would end the process.
        ssize_t sent = ::send(connection.fd, connection.output.data(), connection.output.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            // The bytes stay in output, and Run asks for POLLOUT while any are there, which brings
            // the next Flush.
            if (errno == EAGAIN || errno == EINTR) return;
            Drop(connection.id);
            return;
        }
        // The kernel may take only part, so just that part is removed and the loop tries the rest.
        connection.output.erase(0, size_t(sent));
    }
    // Must stay the last step: Drop destroys the connection this method was given.
    if (connection.closeWhenFlushed) Drop(connection.id);
}

}  // namespace standin
