/*
 * Scans the headers in order; the length test keeps "Content" from matching "Content-Type", as
 * strncasecmp compares only name.size() characters.
 */
#include "platform/net/HttpResponse.h"

#include <strings.h>

namespace net {

std::string HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
            return value;
        }
    }
    return {};
}

}  // namespace net
