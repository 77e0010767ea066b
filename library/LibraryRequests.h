// LibraryRequests: how the library's screens ask the application server, over the
// application's one request path (frame::AppServerRequest): a "Common.action"
// command with its query values (each sent as data), the reply read as a JSON
// object (a reply that is no JSON object reads as one without keys). A success
// without a body calls nothing but `ended`; a failure shows the overlay error with
// the failure's description, then calls `ended` too. The download address, with
// the two "&" the server's command has always had before "libId", is built here as
// well. Static functions; main thread (the client answers there).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Json.h"
#include "platform/net/HttpRequest.h"
#include "frame/Session.h"

namespace net {
class HttpTask;
}

namespace library {

// One command and its values. A "tokenId" given first is the token the request
// carries (a screen may keep the one of its loading); otherwise the session's.
struct LibraryRequest {
    std::string command;
    std::optional<std::string> token;
    net::Params values;

    LibraryRequest& query(std::string_view key, std::string_view value);
};

class LibraryRequests {
public:
    static LibraryRequest command(std::string_view name) { return LibraryRequest{std::string(name), {}, {}}; }
    static std::string downloadUrl(std::string_view tokenId, std::string_view libId);

    // Sent in `session`, the one the asking screen works in.
    static std::shared_ptr<net::HttpTask> get(frame::Session& session, const LibraryRequest& request,
                                              std::function<void(const base::Json&)> replied,
                                              std::function<void()> ended = {});

    // A reply as the log shows it: its length and its first kLoggedPrefix bytes (a
    // reply may be megabytes; the log stays readable).
    static constexpr size_t kLoggedPrefix = 200;
    static std::string forLog(const base::Json& reply);
};

}  // namespace library
