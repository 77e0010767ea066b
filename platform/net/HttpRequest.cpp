/*
 * Builds the list once, on the first call; callers share it.
 */
#include "platform/net/HttpRequest.h"

namespace net {

const std::vector<std::string>& jsonContentTypes() {
    static const std::vector<std::string> types = {"application/json", "text/json", "text/javascript"};
    return types;
}

}  // namespace net
