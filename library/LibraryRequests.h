// LibraryRequests: how the library's screens talk to the application server: the
// command addresses on "Common.action" (every value percent-encoded as a query
// value) and a GET whose reply body is read as JSON. A reply that is no JSON
// object reads as an object without keys; a success without a body calls nothing
// but `ended`; a failure shows the overlay error with the failure's description,
// then calls `ended` too. Static functions; main thread (the client answers there).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Json.h"
#include "platform/net/UrlBuilder.h"

namespace net {
class HttpTask;
}

namespace library {

class LibraryRequests {
public:
    static std::string commonAction();
    static net::UrlBuilder command(std::string_view name);
    // The download address, with the two "&" the server's command has always had
    // before "libId".
    static std::string downloadUrl(std::string_view tokenId, std::string_view libId);

    static std::shared_ptr<net::HttpTask> get(const std::string& url, std::function<void(const base::Json&)> replied,
                                              std::function<void()> ended = {});
};

}  // namespace library
