/*
 * Runs an httplib server on its own thread and answers posts to /navi.xml from settings that can
 * be changed while it runs. Setters write into Impl under one mutex. Handle takes the same mutex
 * once per request to record it, choose a refusal or the document, and copy the chunk size and
 * delay, so a setter takes effect wholly before or after that step. Sleeping and building the
 * reply come after the lock is released. Start binds the port before it launches the thread, and
 * Stop ends the server and joins it.
 */
#include "standin/navigation/NavigationServer.h"

#include <signal.h>
#include <sys/socket.h>

#include <httplib.h>

#include <cctype>
#include <condition_variable>

namespace standin {

namespace {

// Returns 0 to 15, or -1 for a character that is no hex digit; PercentDecode tests for -1 before
// it combines two digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of one key of an "a=1&b=2" form, still encoded.
std::string FormValue(const std::string& body, const std::string& key) {
    // The first pair with the key wins. In "token=x&v=2" the key "v" fails on "token=x", then
    // matches "v=2" and gives "2". A missing key, a bare "v" and "v=" all give an empty string, so
    // callers can't tell them apart.
    size_t pos = 0;
    while (pos <= body.size()) {
        size_t amp = body.find('&', pos);
        std::string pair = body.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        size_t eq = pair.find('=');
        if (pair.substr(0, eq) == key) return eq == std::string::npos ? std::string() : pair.substr(eq + 1);
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return {};
}

}  // namespace

// Makes a single pass, so decoded output is not decoded again: "%252F" becomes "%2F", not "/".
std::string PercentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Both digits must lie inside the text and be valid, otherwise the "%" is copied like any
        // other character. "%2F" gives 2 * 16 + 15 = 47, the slash.
        if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else if (c == '+') {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// State shared by the worker threads and the callers of the public methods. Apart from the server
// itself, the fields are read and written with the lock held.
struct NavigationServer::Impl {
    httplib::Server server;

    // Mutable, as is the condition variable, so that const methods such as Document and
    // WaitForRequests can lock and wait.
    mutable std::mutex lock;
    mutable std::condition_variable recorded;
    std::string appKey;
    std::set<std::string> tokens;
    bool anyToken = false;
    std::map<std::string, std::string> elements{
        {"server", "127.0.0.1:1"},
        {"uploadServer", "127.0.0.1:1"},
        {"voipServer", "127.0.0.1:1"},
        {"location",
         R"({"configure":1,"conversationTypes":[1,2,3],"maxParticipant":5,"refreshInterval":10,"distanceFilter":50})"},
    };
    // Names only: the text stays in elements, so putting an element back restores its last value.
    std::set<std::string> omitted;
    // Zero in refusalStatus or forcedStatus means the knob is off.
    int refusalStatus = 0;
    int refusalCode = 0;
    int forcedStatus = 0;
    size_t chunkSize = 0;
    std::chrono::milliseconds delay{0};
    std::vector<Request> requests;

    // The caller must already hold the lock; taking it here would deadlock Handle and Document,
    // since std::mutex is not recursive.
    std::string DocumentLocked() const {
        std::string doc = "<navi>";
        // The order a real document has: messaging, upload, voice, then location.
        for (const char* name : {"server", "uploadServer", "voipServer", "location"}) {
            if (omitted.count(name)) continue;
            auto it = elements.find(name);
            if (it == elements.end()) continue;
            doc += "<" + std::string(name) + ">" + it->second + "</" + name + ">";
        }
        doc += "</navi>";
        return doc;
    }

    // Runs on a worker thread, possibly several at once, so it touches shared settings only inside
    // the locked block and works on its own copies afterwards.
    void Handle(const httplib::Request& req, httplib::Response& res) {
        Request seen;
        seen.appId = req.get_header_value("appId");
        seen.body = req.body;
        // Decoded because AcceptToken stores plain text; the version keeps its encoded form.
        seen.token = PercentDecode(FormValue(req.body, "token"));
        seen.version = FormValue(req.body, "v");
        seen.contentType = req.get_header_value("Content-type");
        // Lower case gives tests one spelling to look up. If a header is repeated, the later value
        // replaces the earlier one.
        for (const auto& [name, value] : req.headers) {
            std::string lower = name;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            seen.headers[lower] = value;
        }

        int status = 200;
        int code = 0;
        std::string document;
        size_t chunk;
        std::chrono::milliseconds wait;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Recorded before the checks, so refused requests count too, and a waiter can wake
            // while the reply is still delayed.
            requests.push_back(seen);
            recorded.notify_all();
            // The order decides which refusal wins: a forced one first, then the application key,
            // then the token. A request with both a wrong key and a wrong token therefore gets 403
            // with code 401.
            if (refusalStatus) {
                status = refusalStatus;
                code = refusalCode;
            } else if (seen.appId != appKey) {
                status = 403;
                code = 401;
            } else if (seen.token.empty() || (!anyToken && !tokens.count(seen.token))) {
                status = 401;
                code = 403;
            } else {
                status = forcedStatus ? forcedStatus : 200;
                document = DocumentLocked();
            }
            chunk = chunkSize;
            wait = delay;
        }
        // Sleeps without the lock, so setters and other requests go on meanwhile.
        if (wait.count() > 0) std::this_thread::sleep_for(wait);

        res.status = status;
        // A forced refusal with code 0 leaves both code and document unset, so its body is empty.
        std::string body = code ? "<code>" + std::to_string(code) + "</code>" : document;
        if (chunk == 0 || body.empty()) {
            res.set_content(body, "text/xml");
            return;
        }
        // The provider runs after Handle has returned, so the text and the position live in shared
        // pointers that the lambda keeps alive.
        auto shared = std::make_shared<std::string>(std::move(body));
        auto offset = std::make_shared<size_t>(0);
        res.set_chunked_content_provider("text/xml", [shared, offset, chunk](size_t, httplib::DataSink& sink) {
            if (*offset >= shared->size()) {
                sink.done();
                return true;
            }
            // The last chunk may be shorter: 12 bytes in chunks of 5 go out as 5, 5 and 2, and the
            // next call ends the reply.
            size_t n = std::min(chunk, shared->size() - *offset);
            bool ok = sink.write(shared->data() + *offset, n);
            *offset += n;
            return ok;
        });
    }
};

NavigationServer::NavigationServer() : impl_(std::make_unique<Impl>()) {
    auto& server = impl_->server;
    // Sends small chunks at once instead of letting TCP hold them back to merge them.
    server.set_tcp_nodelay(true);
    // Bind alone: httplib's default SO_REUSEPORT would let two servers share a port.
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.Post("/navi.xml", [this](const httplib::Request& req, httplib::Response& res) { impl_->Handle(req, res); });
}

NavigationServer::~NavigationServer() { Stop(); }

bool NavigationServer::Start(int port) {
    // A client that goes away mid-reply must not end the process.
    signal(SIGPIPE, SIG_IGN);
    auto& server = impl_->server;
    if (port == 0) {
        port_ = server.bind_to_any_port("127.0.0.1");
    } else {
        port_ = server.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    // Failure leaves port_ at 0 and no thread, so a later Stop does nothing.
    if (port_ <= 0) {
        port_ = 0;
        return false;
    }
    // The thread uses the server inside impl_, so it must be joined before impl_ is destroyed; the
    // destructor does this through Stop.
    thread_ = std::thread([&server] { server.listen_after_bind(); });
    // stop() only ends a server that is already listening: wait for that (bounded).
    for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// May be called repeatedly: after the join the thread is no longer joinable, so the destructor's
// call finds nothing to do.
void NavigationServer::Stop() {
    if (thread_.joinable()) {
        impl_->server.stop();
        thread_.join();
    }
}

std::string NavigationServer::Address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/navi.xml"; }

void NavigationServer::SetAppKey(const std::string& appKey) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->appKey = appKey;
}

void NavigationServer::AcceptToken(const std::string& token) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->tokens.insert(token);
}

void NavigationServer::RevokeToken(const std::string& token) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->tokens.erase(token);
}

void NavigationServer::AcceptAnyToken(bool any) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->anyToken = any;
}

void NavigationServer::SetServer(const std::string& value) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->elements["server"] = value;
}

void NavigationServer::SetUploadServer(const std::string& value) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->elements["uploadServer"] = value;
}

void NavigationServer::SetVoipServer(const std::string& value) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->elements["voipServer"] = value;
}

void NavigationServer::SetLocation(const std::string& json) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->elements["location"] = json;
}

void NavigationServer::OmitElement(const std::string& name, bool omit) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (omit)
        impl_->omitted.insert(name);
    else
        impl_->omitted.erase(name);
}

std::string NavigationServer::Document() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->DocumentLocked();
}

void NavigationServer::ForceRefusal(int status, int code) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->refusalStatus = status;
    impl_->refusalCode = code;
}

void NavigationServer::ForceStatus(int status) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->forcedStatus = status;
}

void NavigationServer::SetChunked(size_t chunkSize) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->chunkSize = chunkSize;
}

void NavigationServer::SetDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->delay = delay;
}

size_t NavigationServer::RequestCount() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->requests.size();
}

// The wait releases the lock so Handle can record. It returns at once if the count is already
// reached, and false if the limit passes first.
bool NavigationServer::WaitForRequests(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> guard(impl_->lock);
    return impl_->recorded.wait_for(guard, limit, [&] { return impl_->requests.size() >= count; });
}

// Returns a copy, so the caller can read it while new requests arrive.
std::vector<NavigationServer::Request> NavigationServer::Requests() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->requests;
}

}  // namespace standin
