/*
 * Runs an HTTP server that sends its GET and POST requests through one dispatcher. A request is
 * parsed into an AppRequest, matched to a handler by action and command or else by exact path, and
 * answered by that handler unless a fault replaces, damages, delays or cuts the reply. The
 * constructor lets the command groups register their handlers; start() then binds the port and
 * listens on a thread of its own, and stop() ends it. One mutex guards the handler tables and the
 * request log, and handlers run outside it.
 */
#include "standin/appserver/AppServer.h"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>

#include "platform/base/Log.h"
#include "standin/appserver/AccountCommands.h"
#include "standin/appserver/ConnectionSocket.h"
#include "standin/appserver/ClassCircleCommands.h"
#include "standin/appserver/FrameCommands.h"
#include "standin/appserver/HomeworkCommands.h"
#include "standin/appserver/LibraryCommands.h"
#include "standin/appserver/SessionCommands.h"

namespace standin {
namespace {

// 64 MiB, that is 67,108,864 bytes.
constexpr size_t kMaxPayload = size_t{64} << 20;
// httplib keeps a worker on a connection for as long as it is open, so a delayed or stalled reply
// occupies one of these threads.
constexpr size_t kWorkerThreads = 16;
// The router matches paths with a recursive pattern, one level per character: longer
// paths are answered before they reach it.
constexpr size_t kMaxPath = 1024;

bool isActionChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// "/pallido/mobile/<Action>.action" -> "<Action>" (letters, digits, "_"); "" otherwise.
std::string actionOf(std::string_view path) {
    constexpr std::string_view prefix = "/pallido/mobile/";
    constexpr std::string_view suffix = ".action";
    // The length test also keeps the subtraction below from wrapping. "/pallido/mobile/.action"
    // has exactly the 23 characters of prefix and suffix and gives "";
    // "/pallido/mobile/Common.action" has 29, leaving the six of "Common".
    if (path.size() <= prefix.size() + suffix.size() || !path.starts_with(prefix) || !path.ends_with(suffix)) return {};
    const std::string_view name = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    for (char c : name) {
        if (!isActionChar(c)) return {};
    }
    return std::string(name);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes form encoding: "a%26b+c" becomes "a&b c". A "%" without two hex digits after it, as in
// "%zz" or a trailing "%4", is copied as it stands.
std::string decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// "a=1&b&&c=" -> ordered decoded pairs; empty items are skipped.
std::vector<std::pair<std::string, std::string>> parsePairs(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t start = 0;
    // `<=` lets an empty last item be visited and skipped; once `end` is the text's size, `start`
    // moves past it and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = text.substr(start, end - start);
        if (!item.empty()) {
            const size_t eq = item.find('=');
            // Decoding follows the splitting, so an encoded "&" or "=" stays inside its value.
            // Only the first "=" separates: "a=b=c" gives "a" and "b=c". Without one, the whole
            // item is the key.
            out.emplace_back(decode(item.substr(0, eq)),
                             eq == std::string_view::npos ? "" : decode(item.substr(eq + 1)));
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

class AppServer::Impl {
public:
    explicit Impl(AppServer& owner) : owner_(owner) {}

    void dispatch(const httplib::Request& req, httplib::Response& res);
    // The steps of one dispatch: the request as handlers read it, its handler (the
    // request logged on the way), the reply a fault or the handler gives, and the reply
    // written out.
    AppRequest readRequest(const httplib::Request& req) const;
    Handler handlerFor(const AppRequest& request);
    static AppReply replyTo(const AppRequest& request, const Handler& handler, const Fault& fault);
    void send(AppReply& reply, const Fault& fault, httplib::Response& res);

    httplib::Server server;
    AppServer& owner_;
    // Guards commands, paths, log and keepLog. AppServer's registration and log methods take it as
    // well.
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Handler> commands;
    std::map<std::string, Handler> paths;
    std::vector<AppRequest> log;
    bool keepLog = false;
};

AppRequest AppServer::Impl::readRequest(const httplib::Request& req) const {
    AppRequest request;
    request.method = req.method;
    request.path = req.path;
    request.action = actionOf(request.path);
    // Parsed from the raw target because httplib's own parameters are a multimap sorted by key,
    // which would lose the order and with it the command.
    const auto q = req.target.find('?');
    if (q != std::string::npos) request.query = parsePairs(std::string_view(req.target).substr(q + 1));
    // Both "?changePwd&tokenId=..." and "?getUserCardList=&userId=..." name their command this
    // way; a value after the key is ignored here.
    if (!request.query.empty()) request.command = request.query.front().first;
    for (const auto& [name, value] : req.headers) request.headers.emplace_back(name, value);
    request.contentType = req.get_header_value("Content-Type");
    request.bodySize = req.body.size();
    request.localPort = req.local_port;
    request.remotePort = req.remote_port;
    // A prefix test, so that a "; charset=..." may follow.
    if (request.contentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
        request.form = parsePairs(req.body);
    }
    for (const auto& [name, part] : req.files) {
        // A multipart part without a file name is an ordinary field and joins the form, where
        // param() finds it.
        if (part.filename.empty()) {
            request.form.emplace_back(part.name, part.content);
        } else {
            request.files.push_back({part.name, part.filename, part.content_type, part.content});
        }
    }
    // Has to come after the form is filled, as the token may be sent there.
    if (const auto token = request.param("tokenId"); token && !token->empty()) {
        request.account = owner_.sessions().accountFor(*token);
    }
    return request;
}

// Returns a copy of the handler, so the lock is released before it runs and a slow handler does
// not hold up other requests.
AppServer::Handler AppServer::Impl::handlerFor(const AppRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (keepLog) {
        AppRequest logged = request;
        // The log keeps each upload's names and type but not its content, so large files do not
        // pile up in memory; bodySize still tells the size.
        for (auto& file : logged.files) file.content.clear();
        log.push_back(std::move(logged));
    }
    // A path of the action form is looked up by command only and never falls back to `paths`.
    if (!request.action.empty()) {
        auto it = commands.find({request.action, request.command});
        if (it != commands.end()) return it->second;
    } else {
        auto it = paths.find(request.path);
        if (it != paths.end()) return it->second;
    }
    // An empty handler makes replyTo() answer 404.
    return {};
}

// A fault's body comes before its HTTP status, and that before its error code. With any of the
// three the handler is not called, so the request changes nothing.
AppReply AppServer::Impl::replyTo(const AppRequest& request, const Handler& handler, const Fault& fault) {
    if (fault.body) return AppReply::text(200, *fault.body, kJsonContentType);
    if (fault.httpStatus) return AppReply::text(fault.httpStatus, "stand-in fault\n");
    if (fault.errorCode) return AppReply::errorCode(*fault.errorCode, "stand-in fault");
    if (handler) {
        AppReply reply = handler(request);
        // Mangling happens after the handler has done its work, and the damaged body goes out as
        // 200 whatever status the handler chose. Streamed replies are left alone.
        if (fault.mangle != Fault::Mangle::None && !reply.stream) {
            reply.body = fault.mangled(reply.body);
            reply.status = 200;
        }
        return reply;
    }
    AppReply reply = AppReply::json({{"errorCode", "10001"}, {"msg", "unknown command"}});
    reply.status = 404;
    return reply;
}

void AppServer::Impl::send(AppReply& reply, const Fault& fault, httplib::Response& res) {
    // Left unset for 200, so httplib answers a Range request with 206.
    if (reply.status != 200) res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.stream) {
        // httplib calls the provider after send() and dispatch() have returned, so it needs its
        // own copy of the function; `reply` is gone by then.
        auto stream = reply.stream;
        res.set_content_provider(static_cast<size_t>(std::max<int64_t>(reply.streamLength, 0)), reply.contentType,
                                 [stream](size_t, size_t, httplib::DataSink& sink) {
                                     std::string piece;
                                     // Returning false makes httplib drop the connection; an empty
                                     // piece counts as the end in the same way.
                                     if (!stream(piece) || piece.empty()) return false;
                                     return sink.write(piece.data(), piece.size());
                                 });
    } else if (fault.truncateAfter || fault.stallAfter) {
        auto body = std::make_shared<std::string>(std::move(reply.body));
        // When both are set, truncation wins.
        const bool stall = !fault.truncateAfter;
        const size_t cut = static_cast<size_t>(std::max<int64_t>(stall ? *fault.stallAfter : *fault.truncateAfter, 0));
        // Shared between calls of the provider, so that the stall happens once and the rest of the
        // body then follows.
        auto stalled = std::make_shared<bool>(false);
        Impl* self = this;
        res.set_content_provider(
            body->size(), reply.contentType,
            [self, body, cut, stall, stalled](size_t offset, size_t length, httplib::DataSink& sink) {
                if (offset >= cut && !stall) return false;  // cut the connection
                if (offset >= cut && !*stalled) {
                    *stalled = true;
                    self->owner_.faults().hold(30);
                }
                // A piece never crosses the cut. With a 100,000-byte body and a cut at 70,000 the
                // pieces are 65,536 and 4,464; then truncation ends the connection, while a stall
                // holds and sends the last 30,000. A cut beyond the body changes nothing, since
                // `length` limits the piece.
                const size_t end = offset < cut ? cut : body->size();
                const size_t n = std::min({length, end - offset, size_t{65536}});
                return sink.write(body->data() + offset, n);
            });
    } else {
        res.set_content(reply.body, reply.contentType);
    }
}

void AppServer::Impl::dispatch(const httplib::Request& req, httplib::Response& res) {
    const AppRequest request = readRequest(req);
    const Handler handler = handlerFor(request);

    // take() is called even if the request's own header then replaces the fault.
    Fault fault = owner_.faults().take(request.command);
    if (const std::string header = request.header("X-Standin-Fault"); !header.empty()) {
        fault = Fault::parse(header);
    }
    // The delay comes before the handler runs, and also before a connection is closed.
    if (fault.delaySeconds > 0) owner_.faults().hold(fault.delaySeconds);

    if (fault.closeConnection) {
        // httplib offers handlers no access to the socket, so it is found by the connection's two
        // ports. The command's handler is not run in this case.
        const int fd = ConnectionSocket::find(req.local_port, req.remote_port);
        if (fd >= 0) ConnectionSocket::shutdownBoth(fd);
        LOG_DEBUG("appserver " << request.method << " " << request.path << " [" << request.command
                               << "] closed without answer");
        res.status = 500;
        return;
    }
    AppReply reply = replyTo(request, handler, fault);
    send(reply, fault, res);
    // Only the command's name is printed, not the query, which can carry tokens and passwords.
    LOG_DEBUG("appserver " << request.method << " " << request.path << " [" << request.command << "] -> "
                           << reply.status);
}

AppServer::AppServer(std::shared_ptr<SampleData> data)
    : data_(data ? std::move(data) : SampleData::fromJson(base::Json::object())), impl_(std::make_unique<Impl>(*this)) {
    auto& server = impl_->server;
    // httplib takes ownership of the pool and deletes it.
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server.set_tcp_nodelay(true);
    // httplib's default also sets SO_REUSEPORT, which lets a second server share a
    // busy port and split the requests between the two: bind alone instead.
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_keep_alive_max_count(1000000);
    server.set_keep_alive_timeout(5);
    server.set_payload_max_length(kMaxPayload);
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) { impl_->dispatch(req, res); };
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (req.path.size() <= kMaxPath) return httplib::Server::HandlerResponse::Unhandled;
        res.status = 414;
        res.set_content(R"({"errorCode":"10001","msg":"path too long"})", "application/json;charset=UTF-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    // One pattern for any path leaves the choice to handlerFor(), so a handler registered later
    // needs no route of its own.
    server.Get(".*", dispatch);
    server.Post(".*", dispatch);
    SessionCommands::install(*this);
    FrameCommands::install(*this);
    HomeworkCommands::install(*this);
    ClassCircleCommands::install(*this);
    LibraryCommands::install(*this);
    AccountCommands::install(*this);
}

// Destroying a std::thread that is still joinable would end the process.
AppServer::~AppServer() { stop(); }

// Port 0 lets the system pick a free port, and port_ then holds the real one, so baseUrl() is
// meaningful only after a successful start. Binding is done on the caller's thread so that a
// failure can be returned with error_ set.
bool AppServer::start(const std::string& host, int port) {
    // A peer that goes away mid-reply must not end the process.
    signal(SIGPIPE, SIG_IGN);
    auto& server = impl_->server;
    host_ = host;
    if (port == 0) {
        port_ = server.bind_to_any_port(host);
    } else {
        port_ = server.bind_to_port(host, port) ? port : -1;
    }
    if (port_ <= 0) {
        error_ = "cannot listen on " + host + ":" + std::to_string(port);
        port_ = 0;
        return false;
    }
    thread_ = std::thread([&server] { server.listen_after_bind(); });
    // stop() only reaches a server that is running: wait until it is, so a stop
    // right after start cannot leave the thread blocked in accept().
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// The faults are shut down first because the join waits for the workers, and one of them may be
// inside hold(). After the join the thread is no longer joinable, so a second call, such as the
// destructor's, skips this part.
void AppServer::stop() {
    faults_.shutdown();
    if (thread_.joinable()) {
        impl_->server.stop();
        thread_.join();
    }
}

std::string AppServer::baseUrl() const { return "http://" + host_ + ":" + std::to_string(port_); }

std::string AppServer::mobileUrl() const { return baseUrl() + "/pallido/mobile/"; }

// Registering the same action and command again replaces the earlier handler.
void AppServer::handle(const std::string& action, const std::string& command, Handler handler) {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    impl_->commands[{action, command}] = std::move(handler);
}

void AppServer::handlePath(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    impl_->paths[path] = std::move(handler);
}

// Returns a copy, which later requests do not change.
std::vector<AppRequest> AppServer::requestLog() const {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    return impl_->log;
}

// Switching the log off also discards what it has collected.
void AppServer::keepRequestLog(bool on) {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    impl_->keepLog = on;
    if (!on) impl_->log.clear();
}

void AppServer::clearRequestLog() {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    impl_->log.clear();
}

}  // namespace standin
