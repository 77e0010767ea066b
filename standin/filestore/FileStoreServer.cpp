/*
 * Serves an in-memory file store over HTTP on the loopback address, with switches that drop, hold,
 * cut or reshape its replies. One thread accepts connections and gives each a thread of its own,
 * which reads one request, answers it and closes. POST goes to ServeUpload, which checks the token
 * and stores the file; other methods go to ServeDownload. Files, switches and the records of
 * requests share one lock, and a condition variable wakes both held replies and callers waiting
 * for a number of requests. Start comes first, and Stop joins every thread.
 */
#include "standin/filestore/FileStoreServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace standin {

namespace {

constexpr size_t kMaxHead = 16 * 1024;
constexpr size_t kMaxBody = 64 * 1024 * 1024;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool SendAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        // MSG_NOSIGNAL turns a peer that has gone away into an error return; without it the write
        // could raise SIGPIPE and end the process.
        ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        // send may take only part of the data, so the loop goes on from the first unsent byte.
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

// Header fields of a request head, names in lower case.
std::map<std::string, std::string> HeadFields(const std::string& head) {
    std::map<std::string, std::string> fields;
    // Starts at the first line break and so skips the request line. A bare block of headers needs
    // a "\r\n" put in front, or its first field is lost.
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos && pos + 2 < head.size()) {
        size_t start = pos + 2;
        size_t end = head.find("\r\n", start);
        // An empty line ends the head. A line without its closing "\r\n" is not read either.
        if (end == std::string::npos || end == start) break;
        std::string line = head.substr(start, end - start);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            size_t value = line.find_first_not_of(' ', colon + 1);
            fields[Lower(line.substr(0, colon))] = value == std::string::npos ? "" : line.substr(value);
        }
        // Stays on this line's "\r\n", which the next round steps over as the break before the
        // next field.
        pos = end;
    }
    return fields;
}

std::string Reply(int status, const std::string& reason, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// The parts of a multipart body: name -> (headers block, content).
struct Part {
    std::string headers;
    std::string content;
};

// Walks from delimiter to delimiter. A part counts only when a further delimiter follows it, so a
// body cut off in the middle of a part loses that part but keeps the ones before it. When a name
// occurs twice, the later part wins.
std::map<std::string, Part> SplitMultipart(const std::string& body, const std::string& boundary) {
    std::map<std::string, Part> parts;
    const std::string delimiter = "--" + boundary;
    size_t pos = body.find(delimiter);
    while (pos != std::string::npos) {
        size_t start = pos + delimiter.size();
        if (body.compare(start, 2, "--") == 0) break;  // closing delimiter
        if (body.compare(start, 2, "\r\n") != 0) break;
        start += 2;
        size_t headersEnd = body.find("\r\n\r\n", start);
        if (headersEnd == std::string::npos) break;
        // The "\r\n" before a delimiter belongs to the delimiter, so searching for both together
        // keeps it out of the content. Line breaks inside the file's own bytes are kept.
        size_t next = body.find("\r\n" + delimiter, headersEnd + 4);
        if (next == std::string::npos) break;
        Part part{body.substr(start, headersEnd - start), body.substr(headersEnd + 4, next - headersEnd - 4)};
        // Lowering keeps the length, so positions found in the lowered copy also fit the original,
        // from which the name is cut with its case intact.
        std::string lower = Lower(part.headers);
        size_t name = lower.find("name=\"");
        if (name != std::string::npos) {
            size_t close = part.headers.find('"', name + 6);
            if (close != std::string::npos) parts[part.headers.substr(name + 6, close - name - 6)] = part;
        }
        // Steps over the "\r\n" so that pos is on the "--" of the next delimiter, as the top of
        // the loop expects.
        pos = next + 2;
    }
    return parts;
}

// Takes the text between the quotes after the first key=", and gives an empty string when the key
// or its closing quote is missing.
std::string Quoted(const std::string& headers, const std::string& key) {
    size_t at = headers.find(key + "=\"");
    if (at == std::string::npos) return {};
    size_t start = at + key.size() + 2;
    size_t close = headers.find('"', start);
    return close == std::string::npos ? std::string() : headers.substr(start, close - start);
}

}  // namespace

// State shared by the accept thread, the connection threads and the callers. The lock covers the
// files, tokens, switches, records and counters; the thread list has a lock of its own, and
// stopping is atomic because the accept loop reads it without either.
struct FileStoreServer::Impl {
    mutable std::mutex lock;
    // Signalled when a request is recorded and when a hold changes. One variable serves both kinds
    // of waiter, so notify_all is needed to reach the right one.
    mutable std::condition_variable changed;
    std::set<std::string> tokens;
    std::map<std::string, std::string> files;
    // Unset means that download bodies go out whole.
    std::optional<size_t> cutAfter;
    int dropCount = 0;
    bool acceptRanges = true;
    bool ignoreRange = false;
    bool omitLength = false;
    bool hold = false;
    bool holdUploads = false;
    // Keys whose uploads may be answered while holdUploads is on.
    std::set<std::string> releasedUploads;
    std::vector<Upload> uploads;
    std::vector<Download> downloads;
    size_t replyWrites = 0;
    size_t delayedReplyWrites = 0;

    int listenFd = -1;
    // The accept thread polls the read end next to the listening socket; one byte written to the
    // other end gets it out of a poll that has no timeout.
    int wakePipe[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::mutex connectionsLock;
    std::vector<std::thread> connections;
};

FileStoreServer::FileStoreServer() : impl_(std::make_unique<Impl>()) {}

// Stop returns at once when the server was never started or has already been stopped.
FileStoreServer::~FileStoreServer() { Stop(); }

// Returns false when already running or when a socket step fails. With port 0 the system picks a
// free port, which getsockname reads back into port_.
bool FileStoreServer::Start(int port) {
    if (thread_.joinable()) return false;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The pipe is made last, so on any failure here the socket is the only thing left to close.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || pipe(impl_->wakePipe) != 0) {
        close(fd);
        return false;
    }
    port_ = ntohs(address.sin_port);
    impl_->listenFd = fd;
    impl_->stopping = false;
    thread_ = std::thread([this] {
        for (;;) {
            pollfd watch[2] = {{impl_->listenFd, POLLIN, 0}, {impl_->wakePipe[0], POLLIN, 0}};
            if (poll(watch, 2, -1) < 0 && errno != EINTR) break;
            // Checked before accept, so a connection that arrives together with the wake byte is
            // not taken any more.
            if (impl_->stopping) break;
            // Also covers an interrupted poll: revents start at 0, so the loop simply polls again.
            if (!(watch[0].revents & POLLIN)) continue;
            int client = accept(impl_->listenFd, nullptr, nullptr);
            if (client < 0) continue;
            std::lock_guard<std::mutex> guard(impl_->connectionsLock);
            // The thread is kept in the list for Stop to join.
            impl_->connections.emplace_back([this, client] { Serve(client); });
        }
    });
    return true;
}

// The order matters: set stopping and lift both holds, wake the held replies and the accept
// thread, join the accept thread, then the connections. Only after that are the descriptors
// closed, as no thread can still use them.
void FileStoreServer::Stop() {
    if (!thread_.joinable()) return;
    impl_->stopping = true;
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        // Without lifting the holds, a connection waiting in ServeUpload or ServeDownload would
        // never finish and the join below would hang.
        impl_->hold = false;
        impl_->holdUploads = false;
    }
    impl_->changed.notify_all();
    char wake = 1;
    [[maybe_unused]] ssize_t ignored = write(impl_->wakePipe[1], &wake, 1);
    thread_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> guard(impl_->connectionsLock);
        // The accept thread has ended by now, so no connection can be added after the swap.
        connections.swap(impl_->connections);
    }
    for (auto& connection : connections) connection.join();
    close(impl_->listenFd);
    close(impl_->wakePipe[0]);
    close(impl_->wakePipe[1]);
    impl_->listenFd = -1;
}

std::string FileStoreServer::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::string FileStoreServer::UrlFor(const std::string& key) const { return "http://" + HostPort() + "/" + key; }

void FileStoreServer::AcceptToken(const std::string& token) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->tokens.insert(token);
}

void FileStoreServer::PutFile(const std::string& key, std::string bytes) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->files[key] = std::move(bytes);
}

std::optional<std::string> FileStoreServer::File(const std::string& key) const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    auto found = impl_->files.find(key);
    if (found == impl_->files.end()) return std::nullopt;
    return found->second;
}

void FileStoreServer::CutDownloadsAfter(std::optional<size_t> bodyBytes) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->cutAfter = bodyBytes;
}

void FileStoreServer::DropNextRequests(int count) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    // Sets the number still to drop rather than adding to it; 0 cancels drops that are pending.
    impl_->dropCount = count;
}

void FileStoreServer::SetAcceptRanges(bool on) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->acceptRanges = on;
}

void FileStoreServer::SetIgnoreRange(bool on) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->ignoreRange = on;
}

void FileStoreServer::SetOmitLength(bool on) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->omitLength = on;
}

void FileStoreServer::HoldDownloads(bool on) {
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        impl_->hold = on;
    }
    impl_->changed.notify_all();
}

void FileStoreServer::ReleaseDownloads() { HoldDownloads(false); }

void FileStoreServer::HoldUploads(bool on) {
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        impl_->holdUploads = on;
        // Releases are forgotten on each call, so a new hold starts with no key let through.
        impl_->releasedUploads.clear();
    }
    impl_->changed.notify_all();
}

void FileStoreServer::ReleaseUpload(const std::string& key) {
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        // The key stays released until the next HoldUploads call, so releasing it before its
        // upload arrives works as well.
        impl_->releasedUploads.insert(key);
    }
    impl_->changed.notify_all();
}

std::vector<FileStoreServer::Upload> FileStoreServer::Uploads() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->uploads;
}

std::vector<FileStoreServer::Download> FileStoreServer::Downloads() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->downloads;
}

bool FileStoreServer::WaitForUploads(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> guard(impl_->lock);
    // Counts the uploads since the server was made, not since this call, and returns false when
    // the limit passes first. Uploads are counted once recorded, which is before a held reply is
    // sent.
    return impl_->changed.wait_for(guard, limit, [&] { return impl_->uploads.size() >= count; });
}

bool FileStoreServer::WaitForDownloads(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> guard(impl_->lock);
    return impl_->changed.wait_for(guard, limit, [&] { return impl_->downloads.size() >= count; });
}

size_t FileStoreServer::ReplyWrites() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->replyWrites;
}

size_t FileStoreServer::DelayedReplyWrites() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->delayedReplyWrites;
}

// A reply goes out whole in one write: a head written alone would wait for the
// peer's acknowledgement before the body follows.
void FileStoreServer::WriteReply(int fd, const std::string& reply) {
    // Stays 0 when the option cannot be read, and the write is then counted as delayed.
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size);
    {
        // Takes the lock itself, so callers must have let go of it first; the mutex is not
        // recursive and would deadlock.
        std::lock_guard<std::mutex> guard(impl_->lock);
        ++impl_->replyWrites;
        if (!noDelay) ++impl_->delayedReplyWrites;
    }
    SendAll(fd, reply.data(), reply.size());
}

// One request as read from its connection.
struct FileStoreServer::Request {
    std::string data;  // the whole request, head and body
    std::string head;
    std::map<std::string, std::string> fields;
    std::string body;
    std::string method;
    std::string target;
};

// Reads the head, then as much body as Content-Length names (both bounded). Nothing
// when the connection ended first or the body is too large; the connection is then
// answered as needed and closed.
std::optional<FileStoreServer::Request> FileStoreServer::ReadRequest(int fd) {
    Request request;
    std::string& data = request.data;
    char piece[4096];
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
        ssize_t got = recv(fd, piece, sizeof piece, 0);
        // The size is checked before the new piece is added, so data can reach 16384 + 4096 =
        // 20480 bytes before a head without an end is given up.
        if (got <= 0 || data.size() > kMaxHead) {
            // Whenever nothing is returned, the descriptor is already closed here, so Serve must
            // not touch it again.
            close(fd);
            return std::nullopt;
        }
        data.append(piece, static_cast<size_t>(got));
        headEnd = data.find("\r\n\r\n");
    }
    // Includes the blank line, so the size of head is also where the body starts in data.
    request.head = data.substr(0, headEnd + 4);
    request.fields = HeadFields(request.head);
    size_t bodyLength = 0;
    if (request.fields.count("content-length"))
        bodyLength = std::strtoull(request.fields["content-length"].c_str(), nullptr, 10);
    if (bodyLength > kMaxBody) {
        WriteReply(fd, Reply(413, "Payload Too Large", ""));
        close(fd);
        return std::nullopt;
    }
    // The first reads may already hold part of the body. With a head of 200 bytes and a
    // Content-Length of 5000, reading goes on until data has 5200.
    while (data.size() < request.head.size() + bodyLength) {
        ssize_t got = recv(fd, piece, sizeof piece, 0);
        if (got <= 0) break;
        data.append(piece, static_cast<size_t>(got));
    }
    request.body = data.substr(request.head.size(), bodyLength);
    const std::string line = request.head.substr(0, request.head.find("\r\n"));
    const size_t space = line.find(' ');
    request.method = line.substr(0, space);
    // The target is what stands between the first two spaces: "GET /a?b HTTP/1.1" gives "/a?b".
    request.target = space == std::string::npos ? "" : line.substr(space + 1, line.find(' ', space + 1) - space - 1);
    return request;
}

void FileStoreServer::Serve(int fd) {
    int one = 1;
    // Sends small replies without waiting to gather more data. WriteReply reads this option back
    // to count the replies written without it.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto request = ReadRequest(fd);
    if (!request) return;

    // The handlers get the lock already held and release it themselves before they write.
    std::unique_lock<std::mutex> guard(impl_->lock);
    bool drop = impl_->dropCount > 0;
    // A drop is used up by the next request fully read, whatever its method.
    if (drop) --impl_->dropCount;

    if (request->method == "POST")
        ServeUpload(fd, *request, guard, drop);
    else
        ServeDownload(fd, *request, guard, drop);
}

void FileStoreServer::ServeUpload(int fd, Request& request, std::unique_lock<std::mutex>& guard, bool drop) {
    Upload upload;
    upload.request = request.data;
    std::string contentType = request.fields["content-type"];
    size_t boundaryAt = contentType.find("boundary=");
    auto parts = boundaryAt == std::string::npos ? std::map<std::string, Part>()
                                                 : SplitMultipart(request.body, contentType.substr(boundaryAt + 9));
    upload.token = parts["token"].content;
    upload.key = parts["key"].content;
    upload.file = parts["file"].content;
    upload.fileName = Quoted(parts["file"].headers, "filename");
    // HeadFields skips everything up to the first line break and wants each line closed, so the
    // block is wrapped to look like a request head.
    auto fileFields = HeadFields("\r\n" + parts["file"].headers + "\r\n\r\n");
    upload.contentType = fileFields["content-type"];
    std::string reply;
    if (!parts.count("file") || upload.key.empty()) {
        reply = Reply(400, "Bad Request", "{\"error\":\"missing field\"}");
    } else if (!impl_->tokens.count(upload.token)) {
        reply = Reply(401, "Unauthorized", "{\"error\":\"bad token\"}");
    } else if (!drop) {
        // Only an upload that is not dropped gets stored. A dropped one still appears in the
        // records, with its connection closed unanswered.
        upload.accepted = true;
        impl_->files[upload.key] = upload.file;
        reply = Reply(200, "OK", "{\"key\":\"" + upload.key + "\"}");
    }
    // Copied because upload is moved away on the next line, while the wait below still needs its
    // key.
    const std::string key = upload.key;
    impl_->uploads.push_back(std::move(upload));
    impl_->changed.notify_all();
    // Waiting gives up the lock, so other requests and the release calls can go on. The file is
    // already stored by then; only the reply is held.
    impl_->changed.wait(guard, [&] { return !impl_->holdUploads || impl_->releasedUploads.count(key); });
    guard.unlock();
    if (!drop) WriteReply(fd, reply);
    close(fd);
}

void FileStoreServer::ServeDownload(int fd, Request& request, std::unique_lock<std::mutex>& guard, bool drop) {
    Download download;
    download.path = request.target;
    download.head = request.head;
    std::string range = request.fields.count("range") ? request.fields["range"] : "";
    // Only the start is read: "bytes=40-59" gives 40, and the file is sent from there to its end.
    // "bytes=-5" gives -5, which is not treated as a range below.
    if (range.rfind("bytes=", 0) == 0) download.rangeStart = std::strtoll(range.c_str() + 6, nullptr, 10);
    impl_->downloads.push_back(download);
    // Recorded before anything is decided, so dropped, refused and missing downloads count for
    // WaitForDownloads too.
    impl_->changed.notify_all();
    if (drop || request.method != "GET") {
        guard.unlock();
        if (!drop) WriteReply(fd, Reply(405, "Method Not Allowed", ""));
        close(fd);
        return;
    }
    // The query is cut off before decoding, so an encoded "%3F" stays part of the key instead of
    // starting a query.
    std::string key = FileStorePercentDecode(request.target.substr(0, request.target.find('?')));
    if (!key.empty() && key.front() == '/') key.erase(0, 1);
    auto found = impl_->files.find(key);
    if (found == impl_->files.end()) {
        guard.unlock();
        std::string reply = Reply(404, "Not Found", "not found");
        WriteReply(fd, reply);
        close(fd);
        return;
    }
    const std::string file = found->second;
    const bool ranged = download.rangeStart >= 0 && !impl_->ignoreRange;
    const size_t start = ranged ? static_cast<size_t>(download.rangeStart) : 0;
    // For a file of 100 bytes the last valid start is 99. An empty file has none, so any ranged
    // request for it gets 416.
    if (ranged && start >= file.size()) {
        guard.unlock();
        std::string reply = Reply(416, "Range Not Satisfiable", "");
        WriteReply(fd, reply);
        close(fd);
        return;
    }
    // Built from the uncut size, so a cut shows as a broken transfer: 100 bytes from 40 on, cut
    // after 10, announce 60 and deliver 10.
    std::string reply = DownloadHead(file.size(), start, ranged);
    std::string bodyOut = file.substr(start);
    if (impl_->cutAfter && *impl_->cutAfter < bodyOut.size()) bodyOut.resize(*impl_->cutAfter);
    reply.reserve(reply.size() + bodyOut.size());
    // Head and body are ready before the wait, so switches or files changed during a hold do not
    // affect this reply.
    impl_->changed.wait(guard, [this] { return !impl_->hold; });
    guard.unlock();
    reply += bodyOut;
    WriteReply(fd, reply);
    // Ends the sending side, so the peer reads the end of the stream; that alone marks the end of
    // the body when Content-Length is left out.
    shutdown(fd, SHUT_WR);
    close(fd);
}

// The head of a file's reply from `start` on, as the server's switches shape it.
// Called with the lock held.
std::string FileStoreServer::DownloadHead(size_t fileSize, size_t start, bool ranged) const {
    std::string reply = ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    reply += "Content-Type: application/octet-stream\r\n";
    // Leaving out the length leaves out Content-Range too, as it would give the size away.
    if (!impl_->omitLength) {
        // For 100 bytes from 40 on, the length is 60 and the range reads "bytes 40-99/100"; the
        // end is inclusive, hence the size minus one.
        reply += "Content-Length: " + std::to_string(fileSize - start) + "\r\n";
        if (ranged)
            reply += "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(fileSize - 1) + "/" +
                     std::to_string(fileSize) + "\r\n";
    }
    // Only the announcement depends on this switch; a Range header is still honoured unless
    // ignoreRange is on.
    if (impl_->acceptRanges) reply += "Accept-Ranges: bytes\r\n";
    reply += "Connection: close\r\n\r\n";
    return reply;
}

// Decodes "a%20b" to "a b". A '%' without two hex digits after it is copied as it stands, and '+'
// is not turned into a space.
std::string FileStorePercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own step moves past the '%'.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace standin
