/*
 * Uploads a file as a multipart POST and downloads one with a resumable GET, speaking HTTP over
 * plain blocking sockets on detached threads. Either way the host is looked up, with the last
 * known address as a fallback, a socket is connected, and progress and the result go to the task's
 * callback. Running uploads share a locked list of sockets and a cancel counter, through which
 * CancelUploads reaches them from another thread. An interrupted download may leave its bytes in a
 * file named after the URL, and the next download of that URL picks them up.
 */
#include "messaging/engine/HttpTransfer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "messaging/engine/CHttpResponse.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/engine/DetachedThread.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/engine/EngineUtilities.h"
#include "messaging/engine/SocketAddress.h"
#include "platform/base/Files.h"

namespace Kestwin {

namespace {

// Last address found for a host name, guarded by lock because transfers run on several threads.
// LookupTransferHost falls back on it when a fresh lookup fails.
struct AddressCache {
    std::mutex lock;
    std::map<std::string, std::string> addresses;
};

AddressCache& Cache() {
    static AddressCache* cache = new AddressCache();  // used by detached threads at exit
    return *cache;
}

// recv returning 0 means the peer closed and sets no errno, so callers pass 0 for that case.
std::string ErrorText(int error) { return error ? std::strerror(error) : "connection closed"; }

// The uploads under way, by socket, and how many times they were all cancelled. An
// upload belongs to the cancels that come after it was started.
struct RunningUploads {
    std::mutex lock;
    std::set<int> sockets;
    uint64_t cancels = 0;
};

RunningUploads& Running() {
    static RunningUploads* running = new RunningUploads();  // used by detached threads at exit
    return *running;
}

// Keeps an upload's socket listed while it is open; false (and not listed) when a
// cancel has come since the upload started.
bool ListUpload(int fd, uint64_t startedAt) {
    std::lock_guard<std::mutex> guard(Running().lock);
    // The check and the insert share one lock with CancelUploads, so no cancel can slip between
    // them. An upload started at count 3 and cancelled while connecting finds 4 here and is
    // refused; one already listed has its socket shut down instead.
    if (Running().cancels != startedAt) return false;
    Running().sockets.insert(fd);
    return true;
}

// The socket leaves the list before it is closed. The system may hand the same number to a new
// socket at once, and a cancel would then shut down a connection that is not an upload.
void CloseUpload(int fd) {
    {
        std::lock_guard<std::mutex> guard(Running().lock);
        Running().sockets.erase(fd);
    }
    close(fd);
}

// A blocking socket with the transfer time-outs, connected to address:port; -1 with
// errno set on failure. *created tells whether a socket existed.
int ConnectTransferSocket(const std::string& address, int port, bool* created) {
    return ConnectBlocking(SocketAddress(address, static_cast<uint16_t>(port)), kTransferTimeoutSeconds, created);
}

// Sends all of data[0, length); false on an error (broken pipes raise no signal).
bool SendAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
        // A signal that interrupts send is no failure, so the same bytes are tried again. send may
        // also take only part of them, hence the moving pointer and the shrinking length.
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

// Repeats a recv that a signal interrupted. The result is the byte count, 0 when the peer has
// closed, or -1 with errno set.
ssize_t Receive(int fd, unsigned char* into, size_t room) {
    ssize_t got;
    do {
        got = recv(fd, into, room, 0);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Maps the transfer onto 2 to 100, since 1 and 2 are reported before data moves: 0 of 200 bytes
// gives 2, 50 gives 26 (24.5 + 2, cut off), and 200 gives 100. A total of zero or less gives 2 and
// avoids the division.
int Percent(int64_t done, int64_t total) {
    return total > 0 ? static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 98 + 2) : 2;
}

std::atomic<unsigned> partialLoads{0};

std::mutex partialFolderLock;
std::optional<std::string> partialFolderOverride;

}  // namespace

// Writes three form parts, token, key and file, and puts the key in as the file name too. The part
// heads are built first because Content-Length precedes them and needs their size. Values are
// inserted as they come, without escaping.
std::string BuildUploadRequest(std::string_view host, int port, std::string_view token, std::string_view key,
                               std::string_view contentType, std::string_view bytes) {
    const std::string delimiter = kUploadDelimiter;
    std::string head;
    head += delimiter + "\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\n";
    head.append(token);
    head += "\r\n" + delimiter + "\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\n";
    head.append(key);
    head += "\r\n" + delimiter + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"";
    head.append(key);
    head += "\"\r\nContent-Type: ";
    head.append(contentType);
    head += "\r\n\r\n";

    std::string request = "POST / HTTP/1.1\r\nHost: ";
    request.append(host);
    request += ":" + std::to_string(port) + "\r\n";
    // In multipart syntax a delimiter line is "--" followed by the boundary, so the header names
    // the delimiter without its first two characters.
    request += "Content-Type: multipart/form-data; boundary=" + delimiter.substr(2) + "\r\n";
    // kUploadClosingLength has to equal the closing piece appended below: CR LF, the delimiter and
    // "--", that is, the delimiter's length plus 4. If the delimiter changes and the constant does
    // not, the announced length is wrong.
    request += "Content-Length: " + std::to_string(head.size() + bytes.size() + kUploadClosingLength) + "\r\n\r\n";
    request += head;
    request.append(bytes);
    request += "\r\n" + delimiter + "--";
    return request;
}

bool SplitDownloadUrl(std::string_view url, DownloadTarget& target) {
    if (url.size() <= 7) return false;
    std::string_view rest = url.substr(7);
    if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    size_t hostEnd = rest.find_first_of("/:");
    target.host = std::string(rest.substr(0, hostEnd));
    // A name longer than DNS allows is refused before anything looks it up.
    if (target.host.empty() || target.host.size() > kMaxHostLength) return false;
    target.port = 80;
    target.path = "/";
    if (hostEnd == std::string_view::npos) return true;
    if (rest[hostEnd] == ':') {
        size_t portEnd = rest.find('/', hostEnd);
        std::string_view digits = rest.substr(
            hostEnd + 1, portEnd == std::string_view::npos ? std::string_view::npos : portEnd - hostEnd - 1);
        int64_t port = ParseDecimal(digits.data(), digits.size());
        // The range check comes before the cast, so a value too large for a port is refused rather
        // than cut down.
        if (port < 1 || port > 65535) return false;
        target.port = static_cast<int>(port);
        hostEnd = portEnd;
        if (hostEnd == std::string_view::npos) return true;
    }
    target.path = std::string(rest.substr(hostEnd));
    return true;
}

std::string BuildDownloadRequest(const DownloadTarget& target, int64_t resumeOffset) {
    std::string request = "GET " + target.path + " HTTP/1.1\r\n";
    request += "Host: " + target.host + "\r\n";
    request += "Connection: keep-alive\r\n";
    request += "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8\r\n";
    request +=
        "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_3) AppleWebKit/537.36 (KHTML, like "
        "Gecko) Chrome/35.0.1916.153 Safari/537.36\r\n";
    request += "Accept-Encoding: gzip,deflate,sdch\r\n";
    request += "Accept-Language: zh-CN,zh;q=0.8\r\n";
    // Asks for the rest of the file from the first byte not yet held: 500 kept bytes are numbers 0
    // to 499, so the header reads "bytes=500-". At offset 0 the header is left out and the whole
    // file is requested.
    if (resumeOffset >= 1) request += "Range: bytes=" + std::to_string(resumeOffset) + "-\r\n";
    request += "\r\n";
    return request;
}

std::optional<std::string> PartialDownloadPath(std::string_view url) {
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(partialFolderLock);
        // The argument of value_or is evaluated even when an override is set, and under the lock,
        // so ChannelNavigationFolder must not take partialFolderLock itself.
        folder = partialFolderOverride.value_or(ChannelNavigationFolder());
    }
    // Without a folder, a file name or a path that stays inside the folder, there is no partial
    // file. Loading then yields nothing and saving does nothing, and the download simply runs
    // without resuming.
    if (folder.empty()) return std::nullopt;
    auto name = DownloadFileName(url);
    if (!name) return std::nullopt;
    auto path = base::confinedJoin(folder, *name + ".tmp");
    if (!path) return std::nullopt;
    return path->string();
}

void SetPartialDownloadFolderForTesting(std::optional<std::string> folder) {
    std::lock_guard<std::mutex> guard(partialFolderLock);
    partialFolderOverride = std::move(folder);
}

std::string LoadPartialDownload(std::string_view url) {
    auto path = PartialDownloadPath(url);
    if (!path) return {};
    // Taken over under a name of its own first, so only one download ever resumes it.
    std::string taken = *path + ".load" + std::to_string(partialLoads.fetch_add(1)) + "-" + std::to_string(getpid());
    std::error_code error;
    std::filesystem::rename(*path, taken, error);
    // A missing partial file ends here too; it is the usual case and means starting from byte 0.
    if (error) return {};
    auto bytes = base::readFile(taken);
    std::filesystem::remove(taken, error);
    return bytes ? *bytes : std::string();
}

void SavePartialDownload(std::string_view url, const unsigned char* bytes, size_t length) {
    auto path = PartialDownloadPath(url);
    if (!path || !bytes || length == 0) return;
    (void)base::writeFileAtomic(*path, std::string_view(reinterpret_cast<const char*>(bytes), length), 0600);
}

// Tries a fresh lookup first and remembers its result; if that fails, the last address known for
// this host is used. Since the resolver is given error before the fallback is tried, callers
// should go by the returned value and not by the text.
std::optional<std::string> LookupTransferHost(const std::string& host, std::string* error) {
    auto address = SocketAddress::ResolveIPv4(host, error);
    // The lock is taken after the lookup, so a slow name server does not hold up other transfers.
    std::lock_guard<std::mutex> guard(Cache().lock);
    if (address) {
        Cache().addresses[host] = *address;
        return address;
    }
    auto found = Cache().addresses.find(host);
    if (found == Cache().addresses.end()) return std::nullopt;
    return found->second;
}

void ResetTransferAddressCacheForTesting() {
    std::lock_guard<std::mutex> guard(Cache().lock);
    Cache().addresses.clear();
}

// Runs one upload from start to end on the calling thread. OnResult is called exactly once, as the
// last callback, whichever way the upload ends.
void HttpUploadFile(std::unique_ptr<CUploadTask> task) {
    // The pointer is copied out because the task is destroyed midway while callbacks go on. The
    // callback object therefore has to outlive the upload on its own.
    IUpdownCallback* callback = task->callback;
    if (task->bytes.empty()) {
        callback->OnResult(ResultCode::kEmptyTransfer, ResultText::kEmptyUpload);
        return;
    }
    std::string host;
    int port = 80;
    ChannelUploadServer(host, port);
    std::string error;
    auto address = LookupTransferHost(host, &error);
    if (!address) {
        callback->OnResult(ResultCode::kNetUnavailable, error.c_str());
        return;
    }
    bool created = false;
    int fd = ConnectTransferSocket(*address, port, &created);
    if (fd < 0) {
        callback->OnResult(ResultCode::kNetUnavailable,
                           created ? "the upload server cannot be reached" : "could not create socket");
        return;
    }
    if (!ListUpload(fd, task->startedAt)) {
        // The socket was not listed, so it is closed directly and not through CloseUpload.
        close(fd);
        callback->OnResult(ResultCode::kSocketDisconnect, ResultText::kSocketDisconnect);
        return;
    }
    callback->OnProgress(1);

    const std::string request = BuildUploadRequest(host, port, task->token, task->key, task->contentType, task->bytes);
    task.reset();  // the request holds its own copy of the file bytes
    callback->OnProgress(2);

    const int64_t total = static_cast<int64_t>(request.size());
    size_t sent = 0;
    while (sent < request.size()) {
        // Sending in pieces lets progress be reported between them; SendAll already copes with a
        // short send.
        size_t chunk = std::min(kTransferChunk, request.size() - sent);
        if (!SendAll(fd, request.data() + sent, chunk)) break;  // the reply tells what happened
        sent += chunk;
        int percent = Percent(static_cast<int64_t>(sent), total);
        // The last piece computes to 100, which is held back: the server has not answered yet, and
        // 100 is reported only for status 200.
        if (percent <= 99) callback->OnProgress(percent);
    }

    // One reply is read; a status line split over several pieces is still read whole.
    char reply[kUploadReplyBytes];
    size_t got = 0;
    while (got < sizeof reply) {
        ssize_t n = Receive(fd, reinterpret_cast<unsigned char*>(reply) + got, sizeof reply - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        // The status line is enough to judge the upload, so reading stops at the first newline. It
        // also stops when the buffer is full, the peer closes or an error occurs.
        if (std::memchr(reply, '\n', got)) break;
    }
    // Taken off the list and closed before the outcome is reported, so a cancel made from the
    // callback no longer touches this socket.
    CloseUpload(fd);
    if (got == 0) {
        callback->OnResult(ResultCode::kNetUnavailable, ResultText::kReceiveFailed);
        return;
    }
    UploadReply parsed = ParseUploadReply(reply, got);
    if (parsed.status == 200) {
        callback->OnProgress(100);
        callback->OnResult(0, "success");
    } else if (parsed.status == 0) {
        // Not a status line: never reported as code 0, which would read as success.
        callback->OnResult(ResultCode::kNetUnavailable, ResultText::kReceiveFailed);
    } else {
        callback->OnResult(parsed.status, parsed.reason.c_str());
    }
}

void HttpDownloadFile(std::unique_ptr<CDownloadTask> task) {
    IUpdownCallback* callback = task->callback;
    DownloadTarget target;
    if (!SplitDownloadUrl(task->url, target)) {
        callback->OnResult(ResultCode::kNetUnavailable, "invalid download address");
        return;
    }
    std::string error;
    auto address = LookupTransferHost(target.host, &error);
    if (!address) {
        callback->OnResult(ResultCode::kNetUnavailable, error.c_str());
        return;
    }
    bool created = false;
    int fd = ConnectTransferSocket(*address, target.port, &created);
    if (fd < 0) {
        callback->OnResult(ResultCode::kNetUnavailable, ErrorText(errno).c_str());
        return;
    }

    // Loading removes the partial file, so it waits until the connection stands: a failed lookup
    // or connect leaves the file for the next try.
    const std::string kept = LoadPartialDownload(task->url);
    callback->OnProgress(1);
    const std::string request = BuildDownloadRequest(target, static_cast<int64_t>(kept.size()));
    callback->OnProgress(2);
    if (!SendAll(fd, request.data(), request.size())) {
        // errno is saved first because close may overwrite it.
        int saved = errno;
        close(fd);
        callback->OnResult(ResultCode::kNetUnavailable, ErrorText(saved).c_str());
        return;
    }

    // The response starts out with the kept bytes, matching the Range header that asked the server
    // to leave them out.
    CHttpResponse response(reinterpret_cast<const unsigned char*>(kept.data()), kept.size());
    int code = 0;
    std::string text;
    unsigned char piece[kTransferChunk];
    for (;;) {
        ssize_t got = Receive(fd, piece, sizeof piece);
        // The loop leaves with success only through BodyComplete below, so a connection closed
        // early is an error even if the peer closed it in good order.
        if (got <= 0) {
            code = ResultCode::kNetUnavailable;
            text = ErrorText(got < 0 ? errno : 0);
            break;
        }
        response.Feed(piece, static_cast<size_t>(got));
        if (!response.HeaderComplete()) continue;
        int status = response.Status();
        // 206 answers a range request and 200 a plain one. The status is tested before the
        // lengths, so an error page is reported by its status and not judged as file data.
        if (status != 200 && status != 206) {
            // A head without a status number still fails: code 0 would read as success.
            code = status ? status : ResultCode::kNetUnavailable;
            text = "download failed with HTTP status " + std::to_string(status);
            break;
        }
        if (response.GetFault() == CHttpResponse::Fault::TooLarge) {
            code = ResultCode::kEmptyTransfer;
            text = "download data size is too large";
            break;
        }
        if (response.GetFault() == CHttpResponse::Fault::RangeMismatch) {
            code = ResultCode::kNetUnavailable;
            text = "download range mismatch";
            break;
        }
        // A total below 1 is reported as an empty download, before it could reach Percent as a
        // divisor.
        if (response.TotalLength() < 1) {
            code = ResultCode::kEmptyTransfer;
            text = ResultText::kEmptyDownload;
            break;
        }
        callback->OnProgress(Percent(response.Received(), response.TotalLength()));
        if (response.BodyComplete()) {
            code = 0;
            text = "ok";
            break;
        }
    }
    close(fd);

    if (code == 0) {
        callback->OnProgress(100);
        callback->OnData(static_cast<size_t>(response.TotalLength()), response.Body());
    } else if (response.Body() && response.Received() > 0) {
        // Kept before the result is reported, so a download started right after it
        // already resumes.
        const char* ranges = response.Header("Accept-Ranges");
        // The bytes are kept only if the server says it serves byte ranges; otherwise a later
        // request could not ask for the remainder.
        if (ranges && std::strcmp(ranges, "bytes") == 0)
            SavePartialDownload(task->url, response.Body(), static_cast<size_t>(response.Received()));
    }
    callback->OnResult(code, text.c_str());
}

// Stops the uploads started so far; later ones read the raised counter and are not affected.
// Listed sockets are shut down here, and an upload still connecting is refused by ListUpload.
// Holding the lock keeps a listed socket from being closed, and its number reused, during the
// loop.
void CancelUploads() {
    std::lock_guard<std::mutex> guard(Running().lock);
    ++Running().cancels;
    // Each exchange then fails where it stands and closes its socket itself.
    for (int fd : Running().sockets) shutdown(fd, SHUT_RDWR);
}

bool StartUploadThread(std::unique_ptr<CUploadTask> task) {
    {
        std::lock_guard<std::mutex> guard(Running().lock);
        // Read here and not in the new thread, so a cancel that comes before the thread gets going
        // still counts against this upload.
        task->startedAt = Running().cancels;
    }
    auto* raw = task.release();
    // Ownership passes through the raw pointer: a started thread wraps it again and frees it, and
    // if none starts it is deleted here. In that case no callback is made, so the caller must act
    // on the false.
    if (StartDetachedThread([raw] { HttpUploadFile(std::unique_ptr<CUploadTask>(raw)); })) return true;
    delete raw;
    return false;
}

// Hands the task over in the same way as StartUploadThread but records no cancel count, as
// CancelUploads does not reach downloads.
bool StartDownloadThread(std::unique_ptr<CDownloadTask> task) {
    auto* raw = task.release();
    if (StartDetachedThread([raw] { HttpDownloadFile(std::unique_ptr<CDownloadTask>(raw)); })) return true;
    delete raw;
    return false;
}

}  // namespace Kestwin
