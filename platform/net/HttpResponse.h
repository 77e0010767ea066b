// HttpResponse: what a successful request hands to its success callback: the
// status, the reply's media type, headers and body (empty for downloads, whose body
// is in the file), and the parsed JSON when the request asked for it.
// A value type; any thread.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Json.h"

namespace net {

struct HttpResponse {
    long status = 0;
    // The media type, lower case, without parameters: "application/json".
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Set for requests made with parseJson when the body was not empty.
    std::optional<base::Json> json;

    // The first header of that name (case-insensitive), or "".
    std::string header(std::string_view name) const;
};

}  // namespace net
