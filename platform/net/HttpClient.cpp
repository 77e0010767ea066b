#include "platform/net/HttpClient.h"

#include <curl/curl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/net/DownloadFiles.h"
#include "platform/net/HttpErrorText.h"

namespace net {
namespace {

constexpr size_t kMaxFreeHandles = 16;

std::string toLower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

// "Application/JSON; charset=UTF-8" -> "application/json".
std::string mediaTypeOf(std::string_view headerValue) {
    const auto semi = headerValue.find(';');
    return toLower(trim(headerValue.substr(0, semi)));
}

// What a log line may say about a request: scheme, host, path and the command
// (the first query key), never a query value.
std::string logNameOf(const std::string& url) {
    const auto q = url.find('?');
    std::string name = url.substr(0, q);
    if (q != std::string::npos) {
        const std::string_view query = std::string_view(url).substr(q + 1);
        const auto end = query.find_first_of("=&#");
        const std::string command(query.substr(0, end));
        if (!command.empty()) name += " [" + command + "]";
    }
    return name;
}

// Whether the URL's host is a name to look up rather than an address.
bool namesAHost(const std::string& url) {
    CURLU* parsed = curl_url();
    char* host = nullptr;
    bool name = false;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
        std::string text(host);
        if (!text.empty() && text.front() == '[') text = text.substr(1, text.size() - 2);
        unsigned char address[sizeof(in6_addr)];
        name = inet_pton(AF_INET, text.c_str(), address) != 1 && inet_pton(AF_INET6, text.c_str(), address) != 1;
    }
    curl_free(host);
    curl_url_cleanup(parsed);
    return name;
}

// Name look-ups a cancel or a stop left to end by themselves, in the whole process.
std::atomic<size_t> gLookUpsLeft{0};

int setNoDelay(void*, curl_socket_t fd, curlsocktype) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return CURL_SOCKOPT_OK;
}

}  // namespace

// Progress reports are coalesced: while one is waiting on the main queue, later
// figures join it instead of queueing more work.
struct ProgressMailbox {
    std::mutex mutex;
    int64_t reportedTotal = 0;
    int64_t total = 0;
    int64_t expected = -1;
    bool posted = false;
    bool delivered = false;
};

// One request as the network thread sees it. Only the network thread touches it,
// apart from the mailboxes.
struct Transfer {
    std::shared_ptr<HttpTask> task;
    HttpRequest request;
    std::string url;
    std::string logName;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    long status = 0;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool tooLarge = false;

    // Downloads.
    FILE* file = nullptr;
    std::filesystem::path tempPath;
    bool writeFailed = false;
    bool appendLocked = false;
    bool counted = true;  // still in the client's active count

    double lastActivity = 0;
    double startedAt = 0;  // on the system clock: how long a look-up has waited
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    bool reportDownload = false;
    bool reportUpload = false;
    std::shared_ptr<ProgressMailbox> downMail;
    std::shared_ptr<ProgressMailbox> upMail;
};

class HttpClient::Impl : public std::enable_shared_from_this<HttpClient::Impl> {
public:
    Impl();
    ~Impl();
    void begin(std::shared_ptr<Transfer> transfer);
    void cancel(std::shared_ptr<HttpTask> task);
    // Stops the network thread: waits for it up to `withinSeconds` (negative: for as
    // long as it takes); false, with a log line, when it ran past that.
    bool stop(double withinSeconds = -1);
    size_t activeCount() const { return active_->load(); }
    bool isRunning() {
        std::lock_guard<std::mutex> lock(mutex_);
        return !stop_;
    }

private:
    void run();
    void add(const std::shared_ptr<Transfer>& transfer);
    void finish(const std::shared_ptr<Transfer>& transfer, CURLcode result);
    void fail(const std::shared_ptr<Transfer>& transfer, HttpError error);
    // Hands a reply to the caller on the main queue; `counted` requests stop counting
    // as active once their callback has run.
    void deliver(const std::shared_ptr<HttpTask>& task, HttpResponse response, bool counted);
    void release(const std::shared_ptr<Transfer>& transfer);
    void checkTimeouts();
    int pollTimeoutMs();
    // Logs a transfer dropped by `by` while its host name was still being looked up.
    void noteUnfinishedLookUp(const Transfer& transfer, const char* by);

    static size_t onWrite(char* data, size_t size, size_t count, void* user);
    static size_t onHeader(char* data, size_t size, size_t count, void* user);
    static int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);
    static void postProgress(const std::shared_ptr<HttpTask>& task, const std::shared_ptr<ProgressMailbox>& mail,
                             bool upload, int64_t total, int64_t expected);
    static bool writeToFile(Transfer& transfer, const char* data, size_t length);

    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::shared_ptr<base::DispatchQueue> mainQueue_;

    std::mutex mutex_;  // guards the inbox and stop_
    std::vector<std::shared_ptr<Transfer>> inbox_;
    std::vector<std::shared_ptr<HttpTask>> cancels_;
    bool stop_ = false;
    bool runEnded_ = false;  // the network thread has left run()
    std::condition_variable stopped_;
    // Shared with the outcomes waiting on the main queue: a request counts until its
    // callback has run.
    std::shared_ptr<std::atomic<size_t>> active_ = std::make_shared<std::atomic<size_t>>(0);

    // Network thread only.
    std::map<CURL*, std::shared_ptr<Transfer>> running_;
    std::vector<CURL*> freeHandles_;
};

// Hands the latest figures to the main queue, joining a report still waiting there.
void HttpClient::Impl::postProgress(const std::shared_ptr<HttpTask>& task, const std::shared_ptr<ProgressMailbox>& mail,
                                    bool upload, int64_t total, int64_t expected) {
    {
        std::lock_guard<std::mutex> lock(mail->mutex);
        mail->total = total;
        mail->expected = expected;
        if (mail->posted) return;
        mail->posted = true;
    }
    base::DispatchQueue::main()->async([task, mail, upload] {
        HttpProgress progress;
        {
            std::lock_guard<std::mutex> lock(mail->mutex);
            progress.total = mail->total;
            progress.expected = mail->expected;
            progress.bytes = mail->total - mail->reportedTotal;
            mail->reportedTotal = mail->total;
            mail->posted = false;
            // The closing report repeats nothing already said.
            if (progress.bytes == 0 && mail->delivered) return;
            mail->delivered = true;
        }
        if (upload) {
            task->deliverUploadProgress(progress);
        } else {
            task->deliverDownloadProgress(progress);
        }
    });
}

HttpClient::Impl::Impl() : mainQueue_(base::DispatchQueue::main()) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 16L);
    thread_ = std::thread([this] { run(); });
}

HttpClient::Impl::~Impl() {
    stop();
    for (CURL* easy : freeHandles_) curl_easy_cleanup(easy);
}

// The network thread may free the multi handle as soon as it sees stop_, so it is
// only woken under the lock, and never once stop_ is set.
bool HttpClient::Impl::stop(double withinSeconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!stop_) {
        stop_ = true;
        curl_multi_wakeup(multi_);
    }
    if (!thread_.joinable()) return true;
    if (withinSeconds >= 0 &&
        !stopped_.wait_for(lock, std::chrono::duration<double>(withinSeconds), [this] { return runEnded_; })) {
        LOG_ERROR("HTTP: the client's thread did not stop within " << withinSeconds << " s; it is left behind");
        thread_.detach();  // only the shared client, which is never destroyed, is left so
        return false;
    }
    lock.unlock();
    thread_.join();
    return true;
}

void HttpClient::Impl::begin(std::shared_ptr<Transfer> transfer) {
    ++*active_;
    std::lock_guard<std::mutex> lock(mutex_);
    inbox_.push_back(std::move(transfer));
    if (!stop_) curl_multi_wakeup(multi_);
}

void HttpClient::Impl::cancel(std::shared_ptr<HttpTask> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    cancels_.push_back(std::move(task));
    if (!stop_) curl_multi_wakeup(multi_);
}

void HttpClient::Impl::run() {
    std::vector<std::shared_ptr<Transfer>> adds;
    std::vector<std::shared_ptr<HttpTask>> cancels;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) break;
            adds.swap(inbox_);
            cancels.swap(cancels_);
        }
        for (auto& transfer : adds) add(transfer);
        adds.clear();
        for (const auto& task : cancels) {
            for (auto it = running_.begin(); it != running_.end(); ++it) {
                if (it->second->task == task) {
                    auto transfer = it->second;
                    LOG_DEBUG("HTTP cancelled " << transfer->logName);
                    noteUnfinishedLookUp(*transfer, "a cancel");
                    release(transfer);
                    break;
                }
            }
        }
        cancels.clear();

        int stillRunning = 0;
        curl_multi_perform(multi_, &stillRunning);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = running_.find(message->easy_handle);
            if (it == running_.end()) continue;
            auto transfer = it->second;
            finish(transfer, message->data.result);
        }
        checkTimeouts();
        curl_multi_poll(multi_, nullptr, 0, pollTimeoutMs(), nullptr);
    }
    // Stopping: drop what is still running without calling anyone back, and close the
    // connections kept alive, so servers see them end now. A look-up still waiting on
    // its name server is not waited for; the log says so.
    // A copy of the pointer: release() erases the map node it would otherwise refer to.
    while (!running_.empty()) {
        const std::shared_ptr<Transfer> transfer = running_.begin()->second;
        noteUnfinishedLookUp(*transfer, "the HTTP client's stop");
        release(transfer);
    }
    curl_multi_cleanup(multi_);
    multi_ = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& transfer : inbox_) {
        if (transfer->appendLocked) {
            releaseAppendTarget(*transfer->request.downloadTo);
        }
    }
    inbox_.clear();
    runEnded_ = true;
    stopped_.notify_all();
}

void HttpClient::Impl::noteUnfinishedLookUp(const Transfer& transfer, const char* by) {
    if (!transfer.easy) return;
    curl_off_t lookedUp = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_NAMELOOKUP_TIME_T, &lookedUp);
    if (lookedUp > 0 || !namesAHost(transfer.url)) return;
    const double waited = base::systemClock().now() - transfer.startedAt;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", waited);
    gLookUpsLeft.fetch_add(1, std::memory_order_relaxed);
    LOG_WARN("HTTP: " << by << " did not wait for the name look-up of " << transfer.logName << " (" << seconds
                      << " s without an answer); it ends by itself");
}

int HttpClient::Impl::pollTimeoutMs() {
    long curlMs = -1;
    curl_multi_timeout(multi_, &curlMs);
    long ms = curlMs < 0 ? 1000 : std::min(curlMs, 1000L);
    if (running_.empty()) return static_cast<int>(ms);
    if (base::manualClock() != nullptr) {
        // A manual clock moves without waking us: look again soon.
        return static_cast<int>(std::min(ms, 20L));
    }
    const double now = base::clock().now();
    for (const auto& [easy, transfer] : running_) {
        const double left = transfer->lastActivity + transfer->request.timeout - now;
        ms = std::min(ms, static_cast<long>(std::max(0.0, left) * 1000.0) + 1);
    }
    return static_cast<int>(ms);
}

void HttpClient::Impl::checkTimeouts() {
    if (running_.empty()) return;
    const double now = base::clock().now();
    std::vector<std::shared_ptr<Transfer>> expired;
    for (const auto& [easy, transfer] : running_) {
        if (transfer->request.timeout > 0 && now - transfer->lastActivity >= transfer->request.timeout) {
            expired.push_back(transfer);
        }
    }
    for (auto& transfer : expired) {
        fail(transfer, makeError(HttpErrorCode::TimedOut, "请求超时。"));
    }
}

void HttpClient::Impl::add(const std::shared_ptr<Transfer>& transfer) {
    if (transfer->task->isCancelled()) {
        release(transfer);
        return;
    }
    CURL* easy = nullptr;
    if (!freeHandles_.empty()) {
        easy = freeHandles_.back();
        freeHandles_.pop_back();
    } else {
        easy = curl_easy_init();
    }
    transfer->easy = easy;
    const HttpRequest& request = transfer->request;
    transfer->lastActivity = base::clock().now();
    transfer->startedAt = base::systemClock().now();

    curl_easy_setopt(easy, CURLOPT_URL, transfer->url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A request dropped while its host name is still being looked up (a cancel, the
    // client's stop) leaves the look-up to end by itself: libcurl would otherwise join
    // its resolver thread, which waits on the name server for as long as its time-outs
    // allow, and hold this thread, every other request and the application's end.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");  // loopback goes direct
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &setNoDelay);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "cubby/1.0");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());

    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) {
        list = curl_slist_append(list, (name + ": " + value).c_str());
    }
    if (request.ignoreCache) {
        list = curl_slist_append(list, "Cache-Control: no-cache");
        list = curl_slist_append(list, "Pragma: no-cache");
    }
    if (request.method == HttpRequest::Method::Post) {
        // The body goes at once; waiting for "100 Continue" only adds a round trip.
        list = curl_slist_append(list, "Expect:");
        // libcurl sends a request again by itself when a kept-alive connection turns
        // out closed, which a server may have done after reading it: a submission
        // would then be made twice. A POST therefore always opens its own connection,
        // on which libcurl never retries; a broken one fails back to the caller.
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        if (request.multipart || request.file) {
            curl_mime* mime = curl_mime_init(easy);
            for (const auto& [name, value] : request.form) {
                curl_mimepart* part = curl_mime_addpart(mime);
                curl_mime_name(part, name.c_str());
                curl_mime_data(part, value.data(), value.size());
            }
            if (request.file) {
                const MultipartFile& file = *request.file;
                curl_mimepart* part = curl_mime_addpart(mime);
                curl_mime_name(part, file.name.c_str());
                if (file.path) {
                    curl_mime_filedata(part, file.path->c_str());
                } else {
                    curl_mime_data(part, file.data.data(), file.data.size());
                }
                // Set after filedata, which would otherwise name the part after the path.
                curl_mime_filename(part, file.fileName.c_str());
                if (!file.mimeType.empty()) curl_mime_type(part, file.mimeType.c_str());
            }
            curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
            transfer->mime = mime;
        } else {
            const std::string body = UrlBuilder::formEncode(request.form);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
        }
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    transfer->headerList = list;
    if (list) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    LOG_DEBUG("HTTP " << (request.method == HttpRequest::Method::Post ? "POST " : "GET ") << transfer->logName);
    running_[easy] = transfer;
    curl_multi_add_handle(multi_, easy);
}

size_t HttpClient::Impl::onHeader(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    transfer.lastActivity = base::clock().now();
    std::string_view line(data, length);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after a redirect or an interim reply) starts over.
        transfer.headers.clear();
        transfer.contentType.clear();
        transfer.body.clear();
        transfer.status = 0;
        return length;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    std::string name = trim(line.substr(0, colon));
    std::string value = trim(line.substr(colon + 1));
    const std::string lower = toLower(name);
    if (lower == "content-type") transfer.contentType = mediaTypeOf(value);
    // Bodies held in memory are bounded before they grow (anything large is a
    // download into a file): an announced length past the request's bound ends it.
    if (lower == "content-length" && !transfer.request.downloadTo) {
        char* end = nullptr;
        const unsigned long long announced = std::strtoull(value.c_str(), &end, 10);
        if (end != value.c_str() && announced > transfer.request.maxBodyBytes) {
            transfer.tooLarge = true;
            return 0;
        }
    }
    transfer.headers.emplace_back(std::move(name), std::move(value));
    return length;
}

bool HttpClient::Impl::writeToFile(Transfer& transfer, const char* data, size_t length) {
    if (!transfer.file) {
        const auto& target = *transfer.request.downloadTo;
        if (transfer.request.append) {
            transfer.file = base::openPrivateStream(target, true);
        } else {
            std::string pattern;
            const int fd = makePartFile(target, pattern);
            if (fd >= 0) {
                transfer.tempPath = pattern;
                transfer.file = fdopen(fd, "wb");
                if (!transfer.file) ::close(fd);
            }
        }
        if (!transfer.file) return false;
    }
    return length == 0 || std::fwrite(data, 1, length, transfer.file) == length;
}

size_t HttpClient::Impl::onWrite(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    transfer.lastActivity = base::clock().now();
    if (transfer.status == 0) curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &transfer.status);
    const bool ok = transfer.status >= 200 && transfer.status < 300;
    if (transfer.request.downloadTo && ok) {
        if (!writeToFile(transfer, data, length)) {
            transfer.writeFailed = true;
            return 0;  // stops the transfer
        }
        return length;
    }
    if (transfer.body.size() + length > transfer.request.maxBodyBytes) {
        transfer.tooLarge = true;
        return 0;
    }
    transfer.body.append(data, length);
    return length;
}

int HttpClient::Impl::onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                 curl_off_t ulNow) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (dlNow != transfer.lastDown || ulNow != transfer.lastUp) {
        transfer.lastActivity = base::clock().now();
    }
    // Only the reply of a request that asked for one is reported.
    if (transfer.reportDownload && dlNow != transfer.lastDown) {
        postProgress(transfer.task, transfer.downMail, false, dlNow, dlTotal > 0 ? dlTotal : -1);
    }
    if (transfer.reportUpload && ulNow != transfer.lastUp) {
        postProgress(transfer.task, transfer.upMail, true, ulNow, ulTotal > 0 ? ulTotal : -1);
    }
    transfer.lastDown = dlNow;
    transfer.lastUp = ulNow;
    return 0;
}

void HttpClient::Impl::release(const std::shared_ptr<Transfer>& transfer) {
    if (transfer->easy) {
        curl_multi_remove_handle(multi_, transfer->easy);
        running_.erase(transfer->easy);
        if (transfer->mime) curl_mime_free(transfer->mime);
        if (transfer->headerList) curl_slist_free_all(transfer->headerList);
        transfer->mime = nullptr;
        transfer->headerList = nullptr;
        if (freeHandles_.size() < kMaxFreeHandles) {
            curl_easy_reset(transfer->easy);
            freeHandles_.push_back(transfer->easy);
        } else {
            curl_easy_cleanup(transfer->easy);
        }
        transfer->easy = nullptr;
    }
    if (transfer->file) {
        std::fclose(transfer->file);
        transfer->file = nullptr;
    }
    if (!transfer->tempPath.empty()) {
        std::error_code ec;
        std::filesystem::remove(transfer->tempPath, ec);
        forgetPartFile(transfer->tempPath.string());
        transfer->tempPath.clear();
    }
    if (transfer->appendLocked) {
        releaseAppendTarget(*transfer->request.downloadTo);
        transfer->appendLocked = false;
    }
    if (transfer->counted) {
        transfer->counted = false;
        --*active_;
    }
}

void HttpClient::Impl::fail(const std::shared_ptr<Transfer>& transfer, HttpError error) {
    LOG_WARN("HTTP failed " << transfer->logName << ": " << error.description << (transfer->errorBuffer[0] ? " (" : "")
                            << transfer->errorBuffer << (transfer->errorBuffer[0] ? ")" : ""));
    // Tidied first, so the caller finds no temporary file or lock left.
    const bool counted = std::exchange(transfer->counted, false);
    release(transfer);
    mainQueue_->async([task = transfer->task, error = std::move(error), active = counted ? active_ : nullptr] {
        task->deliverFailure(error);
        if (active) --*active;
    });
}

void HttpClient::Impl::deliver(const std::shared_ptr<HttpTask>& task, HttpResponse response, bool counted) {
    mainQueue_->async([task, response = std::move(response), active = counted ? active_ : nullptr] {
        task->deliverSuccess(response);
        if (active) --*active;
    });
}

void HttpClient::Impl::finish(const std::shared_ptr<Transfer>& transfer, CURLcode result) {
    Transfer& t = *transfer;
    if (t.task->isCancelled()) {
        release(transfer);
        return;
    }
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.status);
    if (result != CURLE_OK) {
        if (t.writeFailed) {
            fail(transfer, makeError(HttpErrorCode::FileWriteFailed, "无法写入下载的文件。"));
        } else if (t.tooLarge) {
            fail(transfer, makeError(HttpErrorCode::ReplyTooLarge, "服务器的回复过大。"));
        } else {
            fail(transfer, errorFromCurl(result));
        }
        return;
    }
    if (t.status < 200 || t.status >= 300) {
        fail(transfer, makeError(HttpErrorCode::BadStatus, badStatusMessage(t.status), t.status));
        return;
    }
    const auto& accepted = t.request.acceptedContentTypes;
    const bool nothingToJudge = t.contentType.empty() && t.body.empty() && !t.file;
    if (!accepted.empty() && !nothingToJudge &&
        std::find(accepted.begin(), accepted.end(), t.contentType) == accepted.end()) {
        fail(transfer, makeError(HttpErrorCode::UnacceptableContentType,
                                 "请求失败：不可接受的内容类型 " +
                                     (t.contentType.empty() ? std::string("(无)") : t.contentType) + "。",
                                 t.status));
        return;
    }
    HttpResponse response;
    response.status = t.status;
    response.contentType = t.contentType;
    response.headers = std::move(t.headers);
    if (t.request.downloadTo) {
        // An empty body still makes (or keeps) the target.
        if (!t.file && !writeToFile(t, nullptr, 0)) {
            fail(transfer, makeError(HttpErrorCode::FileWriteFailed, "无法写入下载的文件。"));
            return;
        }
        const bool flushed = std::fflush(t.file) == 0 && fsync(fileno(t.file)) == 0;
        const bool closed = std::fclose(t.file) == 0;
        t.file = nullptr;
        if (!flushed || !closed) {
            fail(transfer, makeError(HttpErrorCode::FileWriteFailed, "无法写入下载的文件。"));
            return;
        }
        if (!t.request.append) {
            std::error_code ec;
            std::filesystem::rename(t.tempPath, *t.request.downloadTo, ec);
            if (ec) {
                fail(transfer, makeError(HttpErrorCode::FileWriteFailed, "无法写入下载的文件。"));
                return;
            }
            forgetPartFile(t.tempPath.string());
            t.tempPath.clear();
        }
    } else {
        response.body = std::move(t.body);
    }
    if (t.request.parseJson && !trim(response.body).empty()) {
        response.json = base::parseJson(response.body);
        if (!response.json) {
            fail(transfer, makeError(HttpErrorCode::BadReply, "服务器的回复不是有效的数据。", t.status));
            return;
        }
    }
    // The last figures, so a progress handler always sees the transfer complete.
    if (t.reportDownload) {
        curl_off_t size = 0;
        curl_easy_getinfo(t.easy, CURLINFO_SIZE_DOWNLOAD_T, &size);
        postProgress(t.task, t.downMail, false, size, std::max<int64_t>(size, t.downMail->expected));
    }
    if (t.reportUpload) {
        curl_off_t size = 0;
        curl_easy_getinfo(t.easy, CURLINFO_SIZE_UPLOAD_T, &size);
        postProgress(t.task, t.upMail, true, size, std::max<int64_t>(size, t.upMail->expected));
    }
    LOG_DEBUG("HTTP " << t.status << " " << t.logName);
    auto task = t.task;
    if (t.request.downloadTo) {
        // The file and its lock are settled before the caller hears.
        const bool counted = std::exchange(t.counted, false);
        release(transfer);
        deliver(task, std::move(response), counted);
        return;
    }
    // Otherwise the caller hears first; tidying the handle can wait a moment.
    deliver(task, std::move(response), std::exchange(t.counted, false));
    release(transfer);
}

// --- HttpClient --------------------------------------------------------------

namespace {
std::atomic<HttpClient*> gShared{nullptr};
}  // namespace

HttpClient& HttpClient::shared() {
    static HttpClient* client = [] {
        auto* c = new HttpClient();  // lives as long as the process
        gShared.store(c, std::memory_order_release);
        return c;
    }();
    return *client;
}

bool HttpClient::stopShared(double withinSeconds) {
    HttpClient* c = gShared.load(std::memory_order_acquire);
    return !c || c->impl_->stop(withinSeconds);
}

size_t HttpClient::lookUpsLeft() { return gLookUpsLeft.load(std::memory_order_relaxed); }

bool HttpClient::isRunning() const { return impl_->isRunning(); }

HttpClient::HttpClient() : impl_(std::make_shared<Impl>()) {}

HttpClient::~HttpClient() { impl_->stop(); }

size_t HttpClient::activeCount() const { return impl_->activeCount(); }

std::shared_ptr<HttpTask> HttpClient::start(HttpRequest request, HttpCallbacks callbacks) {
    auto transfer = std::make_shared<Transfer>();
    const bool isDownload = request.downloadTo.has_value();
    transfer->reportDownload = isDownload || static_cast<bool>(callbacks.downloadProgress);
    transfer->reportUpload = request.file.has_value() || static_cast<bool>(callbacks.uploadProgress);
    transfer->downMail = std::make_shared<ProgressMailbox>();
    transfer->upMail = std::make_shared<ProgressMailbox>();
    auto task = std::make_shared<HttpTask>(std::move(callbacks));
    transfer->task = task;
    transfer->url = request.query.empty() ? request.url : UrlBuilder(request.url).query(request.query).str();
    transfer->logName = logNameOf(transfer->url);
    transfer->request = std::move(request);

    std::weak_ptr<Impl> weakImpl = impl_;
    std::weak_ptr<HttpTask> weakTask = task;  // the task holds this: no cycle
    {
        std::lock_guard<std::mutex> lock(task->mutex_);
        task->onCancel_ = [weakImpl, weakTask] {
            auto impl = weakImpl.lock();
            auto cancelled = weakTask.lock();
            if (impl && cancelled) impl->cancel(std::move(cancelled));
        };
    }

    auto failNow = [&](HttpError error) {
        LOG_WARN("HTTP not started " << transfer->logName << ": " << error.description);
        base::DispatchQueue::main()->async([task, error] { task->deliverFailure(error); });
        return task;
    };
    const HttpRequest& r = transfer->request;
    if (r.file && r.file->path) {
        std::ifstream probe(*r.file->path, std::ios::binary);
        std::error_code ec;
        if (!probe || !std::filesystem::is_regular_file(*r.file->path, ec)) {
            return failNow(makeError(HttpErrorCode::FileMissing, "要上传的文件不存在：" + r.file->fileName));
        }
    }
    if (isDownload && r.append) {
        if (!claimAppendTarget(*r.downloadTo)) {
            return failNow(makeError(HttpErrorCode::Busy, "同一个文件正在下载中。"));
        }
        transfer->appendLocked = true;
    }
    impl_->begin(std::move(transfer));
    return task;
}

}  // namespace net
